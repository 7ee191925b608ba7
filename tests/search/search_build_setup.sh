#!/usr/bin/env bash
# D: of the search during a build: 40000 files, so that the build flushes four full
# batches of 8192 before its last.
set -eu
cd "$1/many"
for folder in one two three four; do
  mkdir -p "$folder"
  (cd "$folder" && seq -f "$folder%05g.txt" 0 9999 | xargs touch)
done
