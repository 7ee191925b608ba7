#!/usr/bin/env bash
# run_index_bench.sh [files]: builds the test preset, makes the generated trees once (one of
# 500000 files in folders of 100 unless told, and one of 700000 files of the shape real disks
# have), maps them as drives B: and R: of a Wine prefix of the benchmark's own and runs
# index_bench.exe on both.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
files=${1:-500000}
tamlo_install_packages
tamlo_build test
tree="$TAMLO_BUILD/fixtures/tree-$files"
shaped="$TAMLO_BUILD/fixtures/shaped-700000"
tamlo_log "making the trees $tree and $shaped"
"$TAMLO_ROOT/bench/make_tree.sh" "$tree" "$files"
"$TAMLO_ROOT/bench/make_shaped_tree.sh" "$shaped" 700000
tamlo_prepare_prefix "$TAMLO_BUILD/bench" "b:hd:$tree" "r:hd:$shaped"
trap tamlo_stop EXIT
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/index_bench.exe" B R
