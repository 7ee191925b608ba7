#!/usr/bin/env bash
# D:, E: and F: of the search tests: 18 files whose names and paths hold the cases of the
# search, made on the Linux side so that names keep the exact units written here.
set -eu
cd "$1"
repeat() { printf "%${2}s" "" | tr ' ' "$1"; }
file() {
  mkdir -p "$(dirname "$1")"
  : > "$1"
}

file d/abc.txt
file d/xABCy.doc
file d/readme_abc
file d/notes.txt
file d/abc/inside.txt
file d/Docs/ABC.txt
file "d/old docs/abc/x.bin"
file "d/my new file.txt"
file d/new_file.txt
file d/Accents/café.txt
file d/ACCENTS2/CAFÉ.TXT
file d/中文/文件.txt
file d/中文/文档.txt
# A path of 280 units: D:\deep\, then two folders of 90 units and a name of 90.
file "d/deep/$(repeat a 90)/$(repeat b 90)/$(repeat c 86).txt"
file e/abc_e.txt
file e/Docs/abc/e_docs.txt
file f/abc_f.txt
file f/docs/abc/f.bin
