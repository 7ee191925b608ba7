#!/usr/bin/env bash
# SETUP of a test on a screen of its own kind, read from the test's environment: its DPI
# (TAMLO_SCREEN_DPI, 144 for 150 %), the size of the prefix's virtual desktop, which is the
# screen every window of the prefix sees (TAMLO_SCREEN_SIZE, "1920x1080"), and a taskbar
# on that desktop, which takes its strip out of the work area (TAMLO_SCREEN_TASKBAR=1).
# Wine reads all of it when the prefix's server starts, which is after this script.
set -eu
user="${WINEPREFIX:?set by scripts/wine-run}/user.reg"
if [ -n "${TAMLO_SCREEN_DPI:-}" ]; then
  printf '\n[Control Panel\\\\Desktop] 0\n"LogPixels"=dword:%08x\n' "$TAMLO_SCREEN_DPI" >> "$user"
fi
if [ -n "${TAMLO_SCREEN_SIZE:-}" ]; then
  printf '\n[Software\\\\Wine\\\\Explorer\\\\Desktops] 0\n"Default"="%s"\n' "$TAMLO_SCREEN_SIZE" >> "$user"
fi
if [ -n "${TAMLO_SCREEN_TASKBAR:-}" ]; then
  printf '\n[Software\\\\Wine\\\\Explorer\\\\Desktops\\\\Default] 0\n"EnableShell"=dword:00000001\n' >> "$user"
fi
