#!/usr/bin/env bash
# Serves the sample company's web folder with selvok on a free loopback port, fetches a file,
# a page a zov script answers and a page the site lacks, and stops the server.
set -euo pipefail
bin=$(cd "$1" && pwd)
company="$(cd "$bin/.." && pwd)/sample-company"
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$company" && exec env SELVOK_BIND=127.0.0.1 SELVOK_PORT="$port" TARVO_DESKTOP="$work/desktop" \
  "$bin/selvok" HJ01 "$work/cert.pem" "$work/key.pem" "") > "$work/selvok.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q "Running . . ." "$work/selvok.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Running . . ." "$work/selvok.log" || { echo "selvok did not start:" >&2; cat "$work/selvok.log" >&2; exit 1; }
fetch() { curl --silent --show-error --cacert "$work/cert.pem" --include "https://localhost:$port$1"; }
echo "selvok on 127.0.0.1:$port serving $company/HJ01:"
echo "GET /style.css (a file of the web folder):"
fetch /style.css | head -8
echo
echo "GET /?item=door (ws/TLSZovInterface.zov answers):"
fetch '/?item=door'
echo
echo "GET /nosuch (ws/FileNotFound.zov answers):"
fetch /nosuch | head -1
echo "selvok log:"
cat "$work/selvok.log"
