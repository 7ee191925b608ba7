# Shared set-up of the README's two commands; sourced, not run.
# Installs what is missing, builds a preset, prepares a private Wine prefix in the build
# tree, and starts (and later stops) a display and a persistent wineserver.

TAMLO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAMLO_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth x11-utils
                xdotool imagemagick fonts-wqy-microhei fonts-dejavu-core googletest cppcheck
                python3 openssl)  # the version check's local HTTPS server
TAMLO_STARTED_XVFB=""
TAMLO_STARTED_WINESERVER=""
# Size of a Wine virtual desktop for the prefix, or empty for windows on the X display.
TAMLO_VIRTUAL_DESKTOP=""

tamlo_log() { printf '== %s\n' "$*" >&2; }

tamlo_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

tamlo_install_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    tamlo_log "this is not a Debian system; install the Debian packages ${TAMLO_PACKAGES[*]} or their equivalents"
    return 1
  fi
  local missing=() pkg
  for pkg in "${TAMLO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ] && ! command -v sudo >/dev/null 2>&1; then
    tamlo_log "missing packages, and neither root nor sudo to install them; as root, run:"
    printf '  apt-get update && apt-get install --no-install-recommends %s\n' "${missing[*]}" >&2
    return 1
  fi
  tamlo_log "installing: ${missing[*]}"
  tamlo_as_root apt-get update -q
  tamlo_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# tamlo_static_check: cppcheck over the program's code, its tests and benchmarks, with the
# Windows and GoogleTest knowledge it ships; any finding fails. Findings that are wrong are
# suppressed where they are, with the reason, or in scripts/cppcheck-suppressions.txt.
tamlo_static_check() {
  tamlo_log "cppcheck"
  cppcheck --std=c++17 --platform=win64 --enable=warning,style,performance,portability \
    --library=windows --library=googletest --inline-suppr --quiet --error-exitcode=1 \
    --suppressions-list="$TAMLO_ROOT/scripts/cppcheck-suppressions.txt" \
    -DUNICODE -D_UNICODE -D_WIN32 -D_WIN64 -DTAMLO_TEST_HOOKS \
    -DTAMLO_UPDATE_HOST='"localhost"' -DTAMLO_FEEDBACK_EMAIL='"x@localhost"' \
    -I "$TAMLO_ROOT" \
    "$TAMLO_ROOT"/{app,index,search,scan,todo,drives,lists,about,tests,bench}
}

# tamlo_build <preset>: configures and builds; sets TAMLO_BUILD to the build tree.
tamlo_build() {
  local preset=$1
  TAMLO_BUILD="$TAMLO_ROOT/build/$preset"
  tamlo_log "building preset $preset"
  cmake --preset "$preset" -S "$TAMLO_ROOT" >/dev/null
  # A parallelism the user set (CMAKE_BUILD_PARALLEL_LEVEL) is cmake's own to apply; -j
  # would override it, so every core is asked for only when none was set.
  if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    cmake --build --preset "$preset"
  else
    cmake --build --preset "$preset" -j "$(nproc)"
  fi
}

# tamlo_drive <letter:type:folder>: splits one drive of a drive list into DRIVE_LETTER,
# DRIVE_TYPE (a Wine drive type: hd, cdrom, floppy, network, ramdisk) and DRIVE_FOLDER. The
# test runner (scripts/wine-run) reads the drives of a test in the same form.
tamlo_drive() {
  IFS=: read -r DRIVE_LETTER DRIVE_TYPE DRIVE_FOLDER <<< "$1"
}

# tamlo_prepare_prefix <build tree> <drive>...: a private Wine prefix in the build tree,
# initialised once. Each drive is letter:type:folder (tamlo_drive); C: is Wine's own and is
# always kept, every other letter (Z: among them) is replaced by the drives given.
tamlo_prepare_prefix() {
  local build=$1; shift
  export WINEPREFIX="$build/wine/prefix"
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # A server left by a run that was killed may still serve this prefix, bound to a display
  # that is gone; everything started against it would wait for that display.
  wineserver -k 2>/dev/null || true
  if [ ! -f "$WINEPREFIX/.tamlo-initialised" ]; then
    tamlo_log "initialising Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    local booted=0
    wineboot -i >/dev/null 2>&1 && wineserver -w && booted=1
    # Only a prefix that came up whole is marked; the next run starts this one again.
    if [ "$booted" != 1 ] || [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
      tamlo_log "wineboot could not initialise $WINEPREFIX"
      return 1
    fi
    touch "$WINEPREFIX/.tamlo-initialised"
  fi
  local font
  font=$(fc-list : family | grep -m1 -o 'WenQuanYi Micro Hei' || echo 'WenQuanYi Micro Hei')
  # The stand-in lacks symbols that Windows' fonts have, the mark glyphs ☐ and ☑ among them:
  # DejaVu Sans is linked to every replaced face and supplies them, as a linked font does on
  # Windows. The link is the list "DejaVuSans.ttf,DejaVu Sans", written as regedit's hex(7).
  local dejavu
  dejavu=$(printf 'DejaVuSans.ttf,DejaVu Sans' | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//')00,00
  # Kept on C:, the one drive every prefix has, so regedit can always read it.
  local reg="$WINEPREFIX/drive_c/tamlo-settings.reg"
  cat > "$reg.new" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Microsoft YaHei UI"="$font"
"Microsoft YaHei"="$font"
"Tahoma"="$font"
"MS Shell Dlg"="$font"
"MS Shell Dlg 2"="$font"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]
"Microsoft YaHei UI"=hex(7):$dejavu
"Microsoft YaHei"=hex(7):$dejavu
"Tahoma"=hex(7):$dejavu
"MS Shell Dlg"=hex(7):$dejavu
"MS Shell Dlg 2"=hex(7):$dejavu
"$font"=hex(7):$dejavu

[-HKEY_CURRENT_USER\\Software\\Wine\\Explorer]

[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]

[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]
REG
  local drive
  for drive in "$@"; do
    tamlo_drive "$drive"
    printf '"%s:"="%s"\n' "$DRIVE_LETTER" "$DRIVE_TYPE" >> "$reg.new"
  done
  if [ -n "$TAMLO_VIRTUAL_DESKTOP" ]; then
    # Wine's own desktop window: no window manager has to map the program's windows, so
    # showing and hiding them waits for nobody.
    cat >> "$reg.new" <<REG

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Default"="$TAMLO_VIRTUAL_DESKTOP"
REG
  fi
  if ! cmp -s "$reg.new" "$reg"; then
    wine regedit /S 'C:\tamlo-settings.reg.new' >/dev/null 2>&1
    wineserver -w
    mv "$reg.new" "$reg"
  else
    rm -f "$reg.new"
  fi
  local link
  for link in "$WINEPREFIX"/dosdevices/?:; do
    [ "$(basename "$link")" = "c:" ] || rm -f "$link"
  done
  for drive in "$@"; do
    tamlo_drive "$drive"
    ln -sfn "$DRIVE_FOLDER" "$WINEPREFIX/dosdevices/$DRIVE_LETTER:"
  done
}

tamlo_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  # Xvfb picks a free display number itself and writes it to the file: two runs started
  # at once never share (and later kill) one display.
  local numberFile
  numberFile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  TAMLO_STARTED_XVFB=$!
  local i number=""
  for i in $(seq 100); do
    number=$(tr -dc '0-9' < "$numberFile")
    [ -n "$number" ] && break
    sleep 0.1
  done
  rm -f "$numberFile"
  if [ -z "$number" ]; then
    tamlo_log "Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$number"
  tamlo_log "started Xvfb on $DISPLAY"
  for i in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  tamlo_log "Xvfb on $DISPLAY does not answer"
  return 1
}

# One wineserver for the whole run makes the many short test processes start fast. Wine's
# own services start with the first program; starting them here, detached from our
# output, keeps them from holding the pipes of a test runner open. The server stays until
# tamlo_stop: were it to end while tests run elsewhere (in prefixes of their own), the
# next test of this prefix would start a new one, whose services would hold that test's
# output open long after it ended. A run that is killed leaves it behind until the next
# run's tamlo_prepare_prefix stops it.
tamlo_start_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -p
  TAMLO_STARTED_WINESERVER=1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tamlo_stop() {
  if [ -n "$TAMLO_STARTED_WINESERVER" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$TAMLO_STARTED_XVFB" ]; then kill "$TAMLO_STARTED_XVFB" 2>/dev/null || true; fi
  TAMLO_STARTED_WINESERVER=""
  TAMLO_STARTED_XVFB=""
}
