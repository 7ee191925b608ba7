#!/usr/bin/env bash
# The static check on its own: cppcheck over the program's code, its tests and benchmarks
# (scripts/lib.sh, tamlo_static_check). The test command runs it before a whole run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tamlo_install_packages
tamlo_static_check
