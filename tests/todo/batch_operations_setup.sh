#!/usr/bin/env bash
# D: for the batch operation tests: a folder per case with four source files, a
# destination that already holds a b.txt of its own, and a file beside them. E: is the
# test's XDG_DATA_HOME, where Wine's recycle bin keeps what it is given (E:\Trash).
set -eu
cd "$1/files"
for case in copy move cancel-copy cancel-move declined recycle permanent \
            vanish-move vanish-recycle vanish-permanent; do
  mkdir -p "$case/src" "$case/dest"
  printf 'alpha' > "$case/src/a.txt"
  printf 'bravo' > "$case/src/b.txt"
  printf 'charlie' > "$case/src/c.txt"
  printf 'delta' > "$case/src/d.txt"
  printf 'old bravo' > "$case/dest/b.txt"
  printf 'other' > "$case/dest/other.txt"
  printf 'keep' > "$case/keep.txt"
done
