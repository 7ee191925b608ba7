#!/usr/bin/env bash
# SETUP of the end-to-end test: the files of drives D:, E:, F: and G:, and the HTTPS server
# that the update host of the end-to-end build (localhost) points at. The server takes a
# free port and writes it to F:\tls\port, from where the test hands it to Tamlo.exe.
# D:, E: and G: are indexed; their number of files goes to F:\expected-count.txt. F: is
# left out of the index, so a scan there walks the disk; it also holds the copy target
# and the server's folder.
set -eu
root=$1

# A run at another display scale (TAMLO_SCREEN_DPI): Wine reads LogPixels when the prefix's
# server starts, which is after this script.
if [ -n "${TAMLO_SCREEN_DPI:-}" ]; then
  printf '\n[Control Panel\\\\Desktop] 0\n"LogPixels"=dword:%08x\n' "$TAMLO_SCREEN_DPI" >> "${WINEPREFIX:?set by scripts/wine-run}/user.reg"
fi

# file <path> <bytes>: a file of that size whose bytes are its own path below the root,
# repeated, so that no two files hold the same bytes and a copy proves what it copied.
file() {
  mkdir -p "$(dirname "$1")"
  yes "${1#"$root"/}" | head -c "$2" > "$1"
}

d="$root/data"
file "$d/abc.txt" 100
file "$d/xABCy.doc" 10
file "$d/readme_abc" 10
file "$d/Docs/ABC.txt" 10
file "$d/old docs/abc/x.bin" 10
file "$d/中文文件.txt" 20
file "$d/资料/中文报告.doc" 20
file "$d/my new file.txt" 30
file "$d/new_file.txt" 30
file "$d/Data/a.txt" 2048
file "$d/Data/big.bin" 1572864
file "$d/Data/sub/c.txt" 10
file "$d/DataOld/a.txt" 4096

e="$root/more"
file "$e/abc-more.txt" 40
file "$e/other.txt" 40

file "$root/extra/g.txt" 5

f="$root/disk"
file "$f/scan/one.txt" 5000
file "$f/scan/two.txt" 300
file "$f/scan/deep/three.txt" 7000
mkdir -p "$f/copies"
md5sum "${TAMLO_E2E_EXE:?set by tests/CMakeLists.txt}" | cut -d' ' -f1 | tr -d '\n' > "$f/tamlo.md5"
find "$d" "$e" "$root/extra" -type f | wc -l | tr -d ' \n' > "$f/expected-count.txt"

# Pictures come from the virtual display itself, where Wine's windows and menus all show:
# the test asks for one with <name>.request ("x y width height" in screen pixels) on S:.
shots=${TAMLO_E2E_SHOTS:?set by tests/CMakeLists.txt}
runner=$PPID
(
  while kill -0 "$runner" 2>/dev/null; do
    for request in "$shots"/*.request; do
      [ -e "$request" ] || continue
      read -r x y width height < "$request" || continue
      picture="${request%.request}"
      import -window root -crop "${width}x${height}+${x}+${y}" +repage "$picture.partial.png" \
        && mv "$picture.partial.png" "$picture"
      rm -f "$request"
    done
    sleep 0.1
  done
) </dev/null >/dev/null 2>&1 &

tls="$f/tls"
"$(dirname "$0")/../about/make_certificate.sh" "$tls"
printf '1.3' > "$tls/reply"
python3 "$(dirname "$0")/../about/https_server.py" "$tls" "$PPID" \
  </dev/null >"$tls/server.out" 2>&1 &
for _ in $(seq 100); do
  [ -s "$tls/port" ] && exit 0
  sleep 0.1
done
echo "e2e_setup: the HTTPS server did not start" >&2
cat "$tls/server.out" >&2
exit 1
