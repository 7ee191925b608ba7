#!/usr/bin/env bash
# Builds the test preset and runs every test under Wine, on Xvfb when there is no display.
# Extra arguments go to ctest (for example -R layout).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tamlo_install_packages
tamlo_static_check
# The end-to-end tests drive this release build of Tamlo.exe; the test build finds it.
tamlo_build e2e
tamlo_build test
TAMLO_VIRTUAL_DESKTOP=2048x1536
# T: holds the test executables and Tamlo.exe, so they run from a drive path; the window
# tests index it, so it holds nothing else.
tamlo_prepare_prefix "$TAMLO_BUILD" "t=$TAMLO_BUILD/bin"
trap tamlo_stop EXIT
tamlo_start_display
tamlo_start_wineserver
tamlo_log "running tests"
ctest --test-dir "$TAMLO_BUILD" --output-on-failure -j "$(nproc)" "$@"
