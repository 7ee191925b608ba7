#!/usr/bin/env bash
# D: (indexed by the tests) and E: (never indexed) hold the same small tree of known sizes
# and times; F: holds 20000 empty files in one folder, more than two batches of 8192.
set -eu

# tree <drive folder>
tree() {
  cd "$1"
  mkdir -p Data/Sub/Deeper DataOld
  # file <path> <size> <time>: sparse, so the 3 GiB one costs nothing
  file() {
    truncate -s "$2" "$1"
    touch -m -d "$3 UTC" "$1"
  }
  file root.txt 3 "2020-01-02 03:04:05.250"
  file Data/a.txt 100 "2021-03-04 05:06:07.891"
  file Data/empty.dat 0 "2021-03-04 05:06:08.100"
  file Data/k10.bin 10240 "2021-03-04 05:06:09.999"
  file Data/under10k.bin 10239 "2021-03-04 05:06:10.500"
  file Data/Sub/m1.bin 1048576 "2021-03-04 05:06:11.001"
  file Data/Sub/under1m.bin 1048575 "2021-03-04 05:06:12.750"
  file Data/Sub/Deeper/m2.bin 2097152 "2021-03-04 05:06:13.333"
  file Data/Sub/Deeper/over2m.bin 2097153 "2021-03-04 05:06:14.666"
  file Data/Sub/Deeper/huge.bin 3221225472 "2021-03-04 05:06:15.123"
  file DataOld/a.txt 100 "2021-03-04 05:06:16.456"
  cd - > /dev/null
}
tree "$1/d"
tree "$1/e"

mkdir -p "$1/f/many"
(cd "$1/f/many" && seq -f "f%05g" 0 19999 | xargs touch)
