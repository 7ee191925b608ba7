#!/usr/bin/env bash
# D: for the walker pool: trees whose walk order is easy to get wrong. Made on the Linux side,
# where thousands of files take a moment.
set -eu
cd "$1/tree"

repeat() { printf "%${2}s" "" | tr ' ' "$1"; }
# files <folder> <count> <prefix>
files() {
  mkdir -p "$1"
  (cd "$1" && seq -f "$3%05g" 0 $(($2 - 1)) | xargs touch)
}

# Files and folders mixed in one listing, folders within folders, and empty ones at every level.
mkdir -p mixed/empty mixed/a/empty mixed/a/b/empty mixed/c
for i in 1 2 3; do : > "mixed/m$i.txt"; : > "mixed/a/a$i.txt"; : > "mixed/a/b/b$i.txt"; : > "mixed/c/c$i.txt"; done
printf 'sized' > mixed/a/sized.bin
touch -d '2019-05-06 07:08:09 UTC' mixed/a/sized.bin
for i in $(seq 1 40); do mkdir -p "mixed/many/f$i"; : > "mixed/many/f$i/x$i"; done

# One very wide folder.
files wide 20000 w

# A chain of folders down to the path limit: D:\chain is 8 units and each level adds 10,
# so the 50th level's path has 508 units: a name of 9 units there makes a path of 518, one
# of 10 a path of 519. The 51st level (518 units) is entered, and nothing in it recorded.
path=chain
for i in $(seq 1 50); do path="$path/$(repeat l 9)"; done
mkdir -p "$path/$(repeat l 9)"
: > "$path/$(repeat e 9)"
: > "$path/$(repeat f 10)"
: > "$path/$(repeat l 9)/end"
: > chain/top.txt

# Folders the walk cannot list, between folders it can.
mkdir -p locked/before locked/closed/inside locked/after
: > locked/before/b.txt
: > locked/closed/inside/hidden.txt
: > locked/after/a.txt
chmod 000 locked/closed

# A folder that goes while the walk runs (the test removes it once its parent is listed).
mkdir -p vanish/first vanish/gone/deeper vanish/last
: > vanish/first/1.txt
for i in $(seq 1 50); do : > "vanish/gone/g$i.txt"; done
: > vanish/gone/deeper/d.txt
: > vanish/last/9.txt

# About 3000 folders in one listing, so that the queue of found folders grows past its
# first capacity at once.
for i in $(seq -f "%04g" 0 2999); do mkdir -p "folders/d$i"; done
(cd folders && for d in d*; do : > "$d/f"; done)

# Names a Windows walk passes by (they would name another item) beside names it keeps.
mkdir -p names/kept names/skipped.
: > names/kept.txt
: > 'names/a\b.txt'
: > names/trail.
: > 'names/blank '
: > names/trail.x
: > names/kept/inner.txt
: > names/skipped./inner.txt
