#!/usr/bin/env bash
# run_scan_bench.sh: builds the test preset, makes a generated tree of 100,000 files once,
# maps it as drive B: of a Wine prefix of the benchmark's own and runs scan_bench.exe, whose
# index is made in memory, and whose scan from disk walks that tree.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tamlo_install_packages
tamlo_build test
tree="$TAMLO_BUILD/fixtures/tree-100000"
tamlo_log "making the tree $tree"
"$TAMLO_ROOT/bench/make_tree.sh" "$tree" 100000
tamlo_prepare_prefix "$TAMLO_BUILD/bench" "b:hd:$tree"
trap tamlo_stop EXIT
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/scan_bench.exe" 'B:'
