#!/usr/bin/env bash
# make_certificate.sh <folder>: a self-signed certificate for "localhost" in the folder, as
# key.pem and cert.pem for an HTTPS server and cert.der for a Windows certificate store.
set -eu
folder=$1
mkdir -p "$folder"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost" \
  -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null
openssl x509 -in "$folder/cert.pem" -outform DER -out "$folder/cert.der"
