#!/usr/bin/env bash
# The walker's fixture on D:, made on the Linux side: Wine programs cannot make symbolic
# links, and thousands of files are made here in a moment.
set -eu
cd "$1/tree"

# repeat <unit> <count>
repeat() { printf "%${2}s" "" | tr ' ' "$1"; }
# files <folder> <count> <prefix>: empty files prefix00000 .. in one folder
files() {
  mkdir -p "$1"
  (cd "$1" && seq -f "$3%05g" 0 $(($2 - 1)) | xargs touch)
}

printf 'abc' > root.txt

mkdir -p small/empty-dir small/nested/deeper small/nested/empty linked
printf '12345' > small/Alpha.TXT
printf 'x' > small/.dotfile
printf 'hh' > small/hidden.bin
printf '1234567' > small/nested/deeper/leaf.dat
ln -s Alpha.TXT small/file-link
ln -s ../linked small/dir-link
printf 't' > linked/through-link.txt

mkdir sizes
for n in 0 9 10 20 21; do head -c "$n" /dev/zero > "sizes/s$n"; done
mkdir large
truncate -s 5368709121 large/huge.bin

mkdir -p flat/sub
: > flat/a.txt
: > flat/sub/b.txt

# D:\deep is 7 units and each of the four folders adds 121: the innermost folder's path
# has 491 units, so a name of 26 units makes a 518-unit path and 27 units one of 519.
deepest="deep/$(repeat a 120)/$(repeat b 120)/$(repeat c 120)/$(repeat d 120)"
mkdir -p "$deepest/$(repeat z 26)"
: > "$deepest/$(repeat x 26)"
: > "$deepest/$(repeat y 27)"
: > "$deepest/$(repeat z 26)/f"
: > "deep/$(repeat n 255)"

files many8191 8191 f
files many8192 8192 f
files stop 100 top
files stop/inner 8192 mid
files stop/inner/deeper 100 low

mkdir times
for name in early epoch-plus-one new-year last-second beyond; do : > "times/$name.txt"; done
