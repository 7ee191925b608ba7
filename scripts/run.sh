#!/usr/bin/env bash
# Builds Tamlo.exe (release) and runs it under Wine on your display. With no display it
# runs on Xvfb for a while, saves screenshots of the window into the folder it names,
# and closes it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tamlo_install_packages
tamlo_build release
# C: is Wine's own drive, T: the build tree holding Tamlo.exe, H: your home folder.
tamlo_prepare_prefix "$TAMLO_BUILD" "t:hd:$TAMLO_BUILD" "h:hd:${HOME:-/root}"
trap tamlo_stop EXIT
exe='T:\bin\Tamlo.exe'
cd "$TAMLO_BUILD"
if [ -n "${DISPLAY:-}" ]; then
  tamlo_start_wineserver
  wine "$exe"
  exit 0
fi

tamlo_start_display
tamlo_start_wineserver
shots="${TAMLO_SCREENSHOTS:-$TAMLO_BUILD/screenshots}"
mkdir -p "$shots"
# A Wine desktop of its own gives the window its title bar without a window manager; the
# window is centred on it, so the shot is cut from the desktop at the window's place.
desk_w=1000 desk_h=780
wine explorer /desktop=Tamlo,${desk_w}x${desk_h} "$exe" &
app=$!
desktop=""
for i in $(seq 150); do
  desktop=$(xdotool search --name '^Tamlo - Wine' 2>/dev/null | head -n1 || true)
  [ -n "$desktop" ] && break
  sleep 0.2
done
if [ -z "$desktop" ]; then
  tamlo_log "the Wine desktop did not appear"
  exit 1
fi
# Let the first index build and the drive information pass report.
sleep "${TAMLO_SCREENSHOT_DELAY:-8}"
import -window "$desktop" -crop "940x740+$(( (desk_w - 940) / 2 ))+$(( (desk_h - 740) / 2 ))" +repage \
  "$shots/tamlo-search.png"
tamlo_log "screenshot saved: $shots/tamlo-search.png"
# Without a window manager nobody asks the window to close; stopping the wineserver ends
# the program.
tamlo_stop
wait "$app" 2>/dev/null || true
tamlo_log "screenshots are in $shots"
