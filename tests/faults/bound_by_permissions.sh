#!/usr/bin/env bash
# Runs a test through scripts/wine-run bound by file permissions even as root: without the
# two capabilities that let root read any folder, a folder of mode 000 is as unreadable to
# Wine as it is to any user. Without root, or without setpriv, the test runs as it is.
# The fixture folders are made readable again before and after, so that wine-run and
# anyone else can remove them.
set -eu
runner="$(dirname "$0")/../../scripts/wine-run"
fixtures="$(dirname "${WINEPREFIX:?}")/tests/${TAMLO_TEST_NAME:?}/drives"
restore() { chmod -R u+rwX "$fixtures" 2>/dev/null || true; }
restore
trap restore EXIT
bound=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
  bound=(setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search)
fi
status=0
${bound[@]+"${bound[@]}"} "$runner" "$@" || status=$?
exit $status
