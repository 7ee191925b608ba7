#!/usr/bin/env bash
# run_index_bench.sh [files] [--rounds N] [--walkers 1,15] [B|R]...: builds the test preset,
# makes the generated trees once (one of 500000 files in folders of 100 unless told, and one
# of 700000 files of the shape real disks have), maps them as drives B: and R: of a Wine
# prefix of the benchmark's own and runs index_bench.exe on both, or on the drives named,
# with the rounds and walker counts given.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
files=500000
if [[ ${1:-} =~ ^[0-9]+$ ]]; then files=$1; shift; fi
options=()
drives=()
while [ $# -gt 0 ]; do
  case $1 in
    --rounds | --walkers) options+=("$1" "${2:?$1 needs a value}"); shift 2 ;;
    *) drives+=("$1"); shift ;;
  esac
done
[ ${#drives[@]} -gt 0 ] || drives=(B R)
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
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/index_bench.exe" "${options[@]}" "${drives[@]}"
