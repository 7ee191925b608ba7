#!/usr/bin/env bash
# Drives of the bad-input tests. D: (indexed) and E: (never indexed) hold the same tree:
# four data files of known sizes, a file to give as a scan root, a name with a character
# outside the BMP (two UTF-16 units), a file whose path has exactly 518 units beside one
# of 519, folders of 518 and 519 units, and names that hold a backslash or end in a dot or
# a blank. U: holds a file
# and a folder that nobody may list. V: and W: are indexed one after the other while
# folders of both vanish.
set -eu
cd "$1"
repeat() { printf "%${2}s" "" | tr ' ' "$1"; }

tree() {
  mkdir -p "$1/data" "$1/names"
  printf 'plain' > "$1/plain.txt"
  truncate -s 100 "$1/data/a.txt"
  truncate -s 0 "$1/data/empty.dat"
  truncate -s 10240 "$1/data/k10.bin"
  truncate -s 1048576 "$1/data/m1.bin"
  : > "$1/names/smile😀.txt"
  # Names that hold a backslash, which Linux allows and Wine shows as they are: a file
  # "odd\b.txt" beside a folder odd with a b.txt, and a folder "dir\sub" beside dir\sub.
  mkdir -p "$1/names/odd" "$1/names/dir/sub" "$1/names/dir\\sub"
  : > "$1/names/odd\\b.txt"
  : > "$1/names/odd/b.txt"
  : > "$1/names/dir\\sub/x.txt"
  : > "$1/names/dir/sub/y.txt"
  # Names that end in a dot or a blank, which Windows drops from a path: beside "trail."
  # stands trail, beside "blank " blank, beside the folder "dots." the folder dots.
  : > "$1/names/trail."
  : > "$1/names/trail"
  : > "$1/names/blank "
  : > "$1/names/blank"
  mkdir -p "$1/names/dots." "$1/names/dots"
  : > "$1/names/dots./hidden.txt"
  : > "$1/names/dots/in.txt"
  # "X:\limit\" is 9 units, each folder 250 and a separator more: the folder is 510 units.
  local deep
  deep="$1/limit/$(repeat a 250)/$(repeat b 250)"
  mkdir -p "$deep"
  : > "$deep/f518.id"
  : > "$deep/f519.idx"
  # Folders of 518 and 519 units: nothing inside either has a path that can be recorded.
  mkdir -p "$deep/sub518a" "$deep/sub519ab"
  : > "$deep/sub518a/inner.txt"
  : > "$deep/sub519ab/inner.txt"
}
tree d
tree e

mkdir -p u/locked
printf 'open' > u/open.txt
printf 'secret' > u/locked/secret.txt
chmod 000 u/locked

mkdir -p v/gone/sub w/keep w/later
(cd v/gone && seq -f "g%04g.txt" 0 8999 | xargs touch)
(cd v/gone/sub && seq -f "s%02g.txt" 0 9 | xargs touch)
printf 'one' > w/keep/k1.txt
printf 'two' > w/keep/k2.txt
(cd w/later && seq -f "l%g.txt" 1 5 | xargs touch)
