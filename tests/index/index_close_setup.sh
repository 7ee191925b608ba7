#!/usr/bin/env bash
# D: is the generated tree of the benchmark, made once: large enough that Tamlo.exe is
# still indexing it seconds after it starts.
set -eu
"$(dirname "$0")/../../bench/make_tree.sh" "${TAMLO_LARGE_TREE:?set by tests/CMakeLists.txt}" 500000
