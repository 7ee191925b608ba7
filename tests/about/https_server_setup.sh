#!/usr/bin/env bash
# SETUP of update_https_test: makes a self-signed certificate for "localhost" and starts
# the HTTPS server that serves the version file with it. The test finds the port and the
# certificate on drive D: (the folder "tls" of the fixture root). The server ends by
# itself once the test's runner, this script's parent, has gone.
set -eu
folder="$1/tls"
"$(dirname "$0")/make_certificate.sh" "$folder"
# A second server with the same certificate that speaks only TLS 1.0 and 1.1.
legacy="$folder/legacy"
mkdir -p "$legacy"
cp "$folder/cert.pem" "$folder/key.pem" "$legacy/"
python3 "$(dirname "$0")/https_server.py" "$folder" "$PPID" \
  </dev/null >"$folder/server.out" 2>&1 &
python3 -W ignore::DeprecationWarning "$(dirname "$0")/https_server.py" "$legacy" "$PPID" 0 tls1.1 \
  </dev/null >"$legacy/server.out" 2>&1 &
for _ in $(seq 100); do
  [ -s "$folder/port" ] && [ -s "$legacy/port" ] && exit 0
  sleep 0.1
done
echo "https_server_setup: the HTTPS servers did not start" >&2
cat "$folder/server.out" "$legacy/server.out" >&2
exit 1
