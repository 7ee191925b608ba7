#!/usr/bin/env bash
# The drives of the stress run. D: is the generated tree of 100,000 empty files, made once
# and kept (bench/make_tree.sh). E: is small and made afresh: files of many sizes for the
# scan bounds, a deep folder, two names that differ only in case, a Chinese name and a
# path too long to be indexed. R: is the folder of the build tree that receives the
# figures of the run.
set -eu
"$(dirname "$0")/../../bench/make_tree.sh" "${TAMLO_STRESS_TREE:?set by tests/CMakeLists.txt}" 100000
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
