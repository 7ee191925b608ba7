#!/usr/bin/env bash
# run_scan_bench.sh: builds the test preset and runs scan_bench.exe, whose index is made
# in memory, in a Wine prefix of the benchmark's own.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tamlo_install_packages
tamlo_build test
tamlo_prepare_prefix "$TAMLO_BUILD/bench"
trap tamlo_stop EXIT
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/scan_bench.exe"
