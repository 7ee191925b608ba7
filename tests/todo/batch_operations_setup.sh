#!/usr/bin/env bash
# D: for the batch operation tests: a folder per case with four source files, a
# destination that already holds a b.txt of its own, and a file beside them; a folder of
# files of one name in two places, and one where a file is a link to a folder. E: is the
# test's XDG_DATA_HOME, where Wine's recycle bin keeps what it is given (E:\Trash).
set -eu
cd "$1/files"
for case in copy move cancel-copy cancel-move declined recycle permanent \
            vanish-copy vanish-move vanish-recycle vanish-permanent \
            changed-copy changed-move changed-recycle changed-permanent unusable no-memory \
            reenter became-file-copy became-file-move own-copy own-move reparse \
            recycle-refused-no recycle-refused-yes move-asked-no move-asked-default move-asked-yes \
            unverified-copy unverified-replace unverified-move unverified-copied-not-moved \
            unverified-recycle unverified-permanent unverified-half close-during inaccessible; do
  mkdir -p "$case/src" "$case/dest"
  printf 'alpha' > "$case/src/a.txt"
  printf 'bravo' > "$case/src/b.txt"
  printf 'charlie' > "$case/src/c.txt"
  printf 'delta' > "$case/src/d.txt"
  printf 'old bravo' > "$case/dest/b.txt"
  printf 'other' > "$case/dest/other.txt"
  printf 'keep' > "$case/keep.txt"
done
mkdir -p same/one same/two same/dest
printf 'first' > same/one/x.txt
printf 'second' > same/two/X.TXT
printf 'third' > same/two/y.txt
# A symbolic link to a folder shows in Wine as a reparse point.
for case in changed-copy changed-move changed-recycle changed-permanent; do
  ln -s ../dest "$case/src/linked.txt"
done
# Files of one name apart from a letter beyond ASCII, which Windows folds too.
mkdir -p same-folded/one same-folded/two same-folded/dest
printf 'first' > same-folded/one/ä.txt
printf 'second' > same-folded/two/Ä.txt
# Six files for the delete question that names them.
mkdir -p names
for n in 1 2 3 4 5 6; do printf "file $n" > "names/f$n.txt"; done
# A path of 300 units, and a file whose path in a deep folder would pass 259 units.
deep=long/$(printf 'd%.0s' $(seq 150))
mkdir -p "$deep" long/src
printf 'far' > "$deep/$(printf 'n%.0s' $(seq 137)).txt"
printf 'wide' > "long/src/$(printf 'w%.0s' $(seq 106)).txt"
# XDG_DATA_HOME of the run where the recycle bin cannot take files (recycle_refused_test):
# a file, under which Wine cannot make its Trash folder.
printf 'not a folder' > xdg-data-home
# A file at the root of D:, which a copy into D:\ would lay onto itself.
printf 'at the root' > root.txt
# The files' own folder under other names: a link to it, and drive F: (a subst drive on
# Windows) for the folder itself. Its name is no 8.3 name, so it has a short name too.
mkdir -p own-id/sourcefolder own-id/dest
printf 'bravo' > own-id/sourcefolder/b.txt
ln -s sourcefolder own-id/link
# Paths at the shell's limit of 259 units and one unit past it: D:\limits\<150 p>\ with
# names of 98 and 99 units, and names of 98 and 99 units to be put into D:\limits\<150 t>.
p150=$(printf 'p%.0s' $(seq 150))
t150=$(printf 't%.0s' $(seq 150))
q94=$(printf 'q%.0s' $(seq 94))
mkdir -p "limits/$p150" "limits/$t150" limits/src
for name in "${q94}.txt" "${q94}q.txt"; do
  printf 'at the limit' > "limits/$p150/$name"
  printf 'to the limit' > "limits/src/$name"
done
# Names with a line break and a right-to-left override, shown escaped and acted on as they are.
mkdir -p odd/src "odd/dest$(printf '\xe2\x80\xae')txt.exe"
printf 'odd' > "odd/src/two"$'\n'"lines.txt"
printf 'odd' > "odd/src/evil$(printf '\xe2\x80\xae')txt.exe"
