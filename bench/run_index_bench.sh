#!/usr/bin/env bash
# run_index_bench.sh [files]: builds the test preset, makes the generated tree once
# (500000 files unless told), maps it as drive B: of a Wine prefix of the benchmark's own
# and runs index_bench.exe on it.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
files=${1:-500000}
tamlo_install_packages
tamlo_build test
tree="$TAMLO_BUILD/fixtures/tree-$files"
tamlo_log "making the tree $tree"
"$TAMLO_ROOT/bench/make_tree.sh" "$tree" "$files"
tamlo_prepare_prefix "$TAMLO_BUILD/bench" "b:hd:$tree"
trap tamlo_stop EXIT
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/index_bench.exe" B
