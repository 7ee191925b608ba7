#!/usr/bin/env bash
# The drives of the stress run. D: is the generated tree of 100,000 files, made once and
# kept (bench/make_tree.sh), each file given a size here: source-file-NNNNN.cpp holds
# (NNNNN % 100) * 512 bytes, sparse; beside its project folders, D:\data and D:\database.
# E: is small and made afresh: files of many sizes for the
# scan bounds, a deep folder, two names that differ only in case, a Chinese name and a
# path too long to be indexed. R: is the folder of the build tree that receives the
# figures of the run.
set -eu
tree=${TAMLO_STRESS_TREE:?set by tests/CMakeLists.txt}
"$(dirname "$0")/../../bench/make_tree.sh" "$tree" 100000
perl -e '
  use File::Find;
  find(sub { truncate($_, ($1 % 100) * 512) or die "$File::Find::name: $!" if /^source-file-(\d+)\.cpp$/ }, $ARGV[0]);
' "$tree"
for drive in "$tree" "$1/sizes"; do
  mkdir -p "$drive/data/inner" "$drive/database"
  truncate -s 512 "$drive/data/d-1.bin" "$drive/database/db-1.bin"
  truncate -s 1024 "$drive/data/inner/d-2.bin" "$drive/database/db-2.bin"
done
report=${TAMLO_STRESS_REPORT:?set by tests/CMakeLists.txt}
mkdir -p "$report"
rm -f "$report/stress-figures.txt"

cd "$1/sizes"
mkdir -p small kb mb gb case 中文
for n in $(seq 0 199); do truncate -s $((n * 41)) "small/s-$(printf %03d "$n").bin"; done
for n in $(seq 1 40); do
  truncate -s $((n * 1024)) "kb/k-$(printf %02d "$n").dat"
  truncate -s $((n * 1024 + 1)) "kb/k-$(printf %02d "$n")-plus.dat"
done
truncate -s 1048575 mb/m-1-minus.bin
truncate -s 1048576 mb/m-1.bin
truncate -s 1048577 mb/m-1-plus.bin
truncate -s 2097152 mb/m-2.bin
truncate -s 2097153 mb/m-2-plus.bin
truncate -s 5242880 mb/m-5.bin
# Sparse: a gigabyte that takes no room.
truncate -s 1073741824 gb/huge.bin
truncate -s 1073741825 gb/huge-plus.bin
deep=deep
for level in $(seq -w 1 20); do deep="$deep/level-$level"; done
mkdir -p "$deep"
printf 'abc' > "$deep/deep.txt"
printf 'one' > case/Dup.txt
printf 'two' > case/dup.txt
printf '报告' > 中文/报告.txt
printf 'top' > root-file.txt
# E:\long\a…\b…\c….txt is 614 units long, beyond the 518 a row can hold: no walk records it.
long="long/$(printf 'a%.0s' $(seq 200))/$(printf 'b%.0s' $(seq 200))"
mkdir -p "$long"
printf 'x' > "$long/$(printf 'c%.0s' $(seq 200)).txt"
