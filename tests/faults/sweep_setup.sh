#!/usr/bin/env bash
# D: of the allocation sweeps: 20006 files, so that an index build and a disk scan flush
# two full batches of 8192 files and a remainder, and the store and the scan rows grow
# twice; with five small files for the to-do commands and a destination for the copy, and
# the folders of the move and the delete, whose files each run writes afresh. The folder
# names are long enough that the paths pass the store's first MiB of path text in the
# remainder, and no sooner (D:\tree\alpha-files\a00000.txt: 30 units).
set -eu
cd "$1/d"
mkdir -p tree/alpha-files tree/beta-files todo/src todo/dest todo/move/src todo/move/dest todo/delete/src
(cd tree/alpha-files && seq -f "a%05g.txt" 0 11999 | xargs touch)
(cd tree/beta-files && seq -f "b%05g.dat" 0 7999 | xargs touch)
for name in a b c d e; do printf 'contents of %s' "$name" > "todo/src/$name.txt"; done
printf 'other' > todo/dest/other.txt
