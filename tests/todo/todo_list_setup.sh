#!/usr/bin/env bash
# D: for the to-do list tests: three small files with a known time, two names that differ
# only in letter case, and 300 files for the growth of the list past 256 rows.
set -eu
cd "$1/marks"
mkdir -p three case many
for name in one two three; do printf 'hello' > "three/$name.txt"; done
touch -d '2021-03-04 05:06:07 UTC' three/*.txt
printf 'upper' > case/Report.txt
printf 'lower' > case/report.txt
(cd many && seq -f "f%03g.txt" 0 299 | xargs touch)
