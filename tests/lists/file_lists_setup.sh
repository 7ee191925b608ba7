#!/usr/bin/env bash
# D: for the list and menu tests: a file in the root and files two folders down, with
# known sizes and modification times (UTC).
set -eu
cd "$1/lists"
mkdir -p docs/deep
head -c 1536 /dev/zero > top.txt
head -c 1023 /dev/zero > docs/deep/report.txt
head -c 2097152 /dev/zero > docs/deep/big.bin
head -c 0 /dev/zero > docs/empty.log
touch -d "2021-03-04 05:06:07 UTC" top.txt
touch -d "1999-12-31 23:59:00 UTC" docs/deep/report.txt
touch -d "2030-06-15 12:00:59 UTC" docs/deep/big.bin
touch -d "1970-01-01 00:00:00 UTC" docs/empty.log
