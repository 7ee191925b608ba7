#!/usr/bin/env bash
# Fails when an executable imports a function that Windows 7 lacks: the program finds each
# of them at run time (GetProcAddress), since an import Windows cannot resolve stops the
# program before it starts.
# Usage: windows7_imports_check.sh <objdump> <executable>...
set -eu
objdump=$1
shift
newer='GetDpiForWindow|GetDpiForSystem|SetThreadDpiAwarenessContext|GetThreadDpiAwarenessContext|SetProcessDpiAwarenessContext|AdjustWindowRectExForDpi|GetSystemMetricsForDpi|SystemParametersInfoForDpi|EnableNonClientDpiScaling|SetProcessDpiAwareness|GetDpiForMonitor'
status=0
for exe in "$@"; do
  if [ ! -f "$exe" ]; then
    echo "windows7_imports_check: $exe does not exist (scripts/test.sh builds it when this test runs)" >&2
    status=1
    continue
  fi
  table=$("$objdump" -p "$exe")
  # An import table that lists user32 is one that was read.
  if ! grep -qi 'DLL Name: user32.dll' <<< "$table"; then
    echo "windows7_imports_check: no import table with user32.dll in $exe" >&2
    status=1
    continue
  fi
  if found=$(grep -Ew "$newer" <<< "$table"); then
    echo "windows7_imports_check: $exe imports functions that Windows 7 lacks:" >&2
    echo "$found" >&2
    status=1
  fi
done
exit $status
