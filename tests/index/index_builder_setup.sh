#!/usr/bin/env bash
# D: for the builder tests: 20000 files in three folders, enough for two full batches of
# 8192 and a remainder.
set -eu
cd "$1/tree"
mkdir -p alpha beta/inner gamma
(cd alpha && seq -f "a%05g.txt" 0 7999 | xargs touch)
(cd beta/inner && seq -f "b%05g.txt" 0 7999 | xargs touch)
(cd gamma && seq -f "g%05g.txt" 0 3999 | xargs touch)
