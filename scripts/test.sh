#!/usr/bin/env bash
# Builds the test preset and runs every test under Wine, on Xvfb when there is no display.
# Extra arguments go to ctest (for example -R layout). A run of every test begins with the
# static check (scripts/static-check.sh); the end-to-end suite's release build is made only
# when a test that uses it is among those run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tamlo_install_packages
# The end-to-end test is defined once the e2e preset is configured; the build it drives is
# made below, when that test runs.
cmake --preset e2e -S "$TAMLO_ROOT" >/dev/null
tamlo_build test
chosen=$(ctest --test-dir "$TAMLO_BUILD" -N "$@")
selected=$(sed -n 's/^Total Tests: //p' <<< "$chosen")
every=$(ctest --test-dir "$TAMLO_BUILD" -N | sed -n 's/^Total Tests: //p')
if [ "$selected" = "$every" ]; then
  tamlo_static_check
fi
# The end-to-end suites drive the e2e preset's Tamlo.exe; the import check reads it.
if grep -Eq ' (tamlo_e2e_test|tamlo_e2e_150_test|windows7_imports_test)$' <<< "$chosen"; then
  test_build=$TAMLO_BUILD
  tamlo_build e2e
  TAMLO_BUILD=$test_build
fi
TAMLO_VIRTUAL_DESKTOP=2048x1536
# T: holds the test executables and Tamlo.exe, so they run from a drive path; the window
# tests index it, so it holds nothing else.
tamlo_prepare_prefix "$TAMLO_BUILD" "t:hd:$TAMLO_BUILD/bin"
trap tamlo_stop EXIT
tamlo_start_display
tamlo_start_wineserver
tamlo_log "running tests"
ctest --test-dir "$TAMLO_BUILD" --output-on-failure -j "$(nproc)" "$@"
