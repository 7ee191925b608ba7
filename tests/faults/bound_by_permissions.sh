#!/usr/bin/env bash
# Runs a test through scripts/wine-run bound by file permissions even as root: without the
# two capabilities that let root read any folder, a folder of mode 000 is as unreadable to
# Wine as it is to any user. TAMLO_RIGHTS_BOUND=1 tells the test that file permissions
# bind it (it runs without root, or root gave the rights up), so that a folder of mode 000
# that it can still list is a fault. Where root cannot give them up, the test runs as it
# is, and the case that needs the folder unreadable says it cannot run, or fails when CI
# is set, since a CI run must not pass that case by skipping it. The fixture
# folders are made readable again before and after, so that wine-run and anyone else can
# remove them.
set -eu
runner="$(dirname "$0")/../../scripts/wine-run"
fixtures="$(dirname "${WINEPREFIX:?}")/tests/${TAMLO_TEST_NAME:?}/drives"
restore() { chmod -R u+rwX "$fixtures" 2>/dev/null || true; }
restore
trap restore EXIT
bound=()
drop=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search)
if [ "$(id -u)" != 0 ]; then
  export TAMLO_RIGHTS_BOUND=1
elif "${drop[@]}" true 2>/dev/null; then
  bound=("${drop[@]}")
  export TAMLO_RIGHTS_BOUND=1
fi
status=0
${bound[@]+"${bound[@]}"} "$runner" "$@" || status=$?
exit $status
