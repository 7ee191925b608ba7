#!/usr/bin/env bash
# Fails when the AVX2 kernels hold an aligned vector move to or from memory: GCC for Win64
# keeps the stack aligned to 16 bytes only, so such a move of a 32-byte value may fault.
# The non-temporal moves (vmovnt*) take aligned addresses only, and the assembler cannot
# turn them into unaligned ones, so they count too.
# Arguments: the objdump of the toolchain and the build tree whose kernel objects are read.
set -eu
objdump=$1
build=$2
mapfile -t objects < <(find "$build" -name 'search_scan_wide.cpp.obj' -o -name 'search_scan_wide.cpp.o')
if [ ${#objects[@]} -eq 0 ]; then
  echo "no object of the AVX2 kernels under $build" >&2
  exit 1
fi
status=0
for object in "${objects[@]}"; do
  aligned=$("$objdump" -d "$object" | grep -E '\bvmov(dqa|dqa32|dqa64|aps|apd|nt[a-z0-9]*)\b.*\(' || true)
  if [ -n "$aligned" ]; then
    echo "aligned vector moves in $object:" >&2
    echo "$aligned" >&2
    status=1
  else
    echo "$object: $("$objdump" -d "$object" | grep -cE '\bvmov') vector moves, none aligned"
  fi
done
exit $status
