#!/usr/bin/env bash
# run_todo_bench.sh: builds the test preset and runs todo_bench.exe in a Wine prefix of the
# benchmark's own, on Xvfb when there is no display.
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
tamlo_install_packages
tamlo_build test
tamlo_prepare_prefix "$TAMLO_BUILD/bench"
trap tamlo_stop EXIT
tamlo_start_display
tamlo_start_wineserver
"$TAMLO_ROOT/scripts/wine-run" "$TAMLO_BUILD/bin/todo_bench.exe"
