#!/usr/bin/env bash
# run_search_bench.sh [--sse2] [entries...]: builds the test preset and runs search_bench.exe in a
# Wine prefix of its own on generated in-memory indexes (1000000 and 4000000 entries
# unless told).
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tamlo_install_packages
tamlo_build test
tamlo_prepare_prefix "$TAMLO_BUILD/search-bench"
trap tamlo_stop EXIT
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/search_bench.exe" "$@"
