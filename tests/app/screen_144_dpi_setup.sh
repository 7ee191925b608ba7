#!/usr/bin/env bash
# SETUP of a test whose screen is at 144 DPI (150 %): Wine reads LogPixels when the prefix's
# server starts, which is after this script.
set -eu
printf '\n[Control Panel\\\\Desktop] 0\n"LogPixels"=dword:00000090\n' >> "${WINEPREFIX:?set by scripts/wine-run}/user.reg"
