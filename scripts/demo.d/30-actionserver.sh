#!/usr/bin/env bash
# Serves the sample company with actionserver on a free loopback port, lists its debtors
# with a zov script that reads them through record requests, and stops the server.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
company="$(cd "$bin/.." && pwd)/sample-company"
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
echo viewer | "$bin/actionserver" --set-password "$company" viewer
"$bin/actionserver" --port 0 --bind 127.0.0.1 "$company" > "$work/server.log" &
server=$!
for _ in $(seq 100); do
  grep -q 'serving' "$work/server.log" 2>/dev/null && break
  sleep 0.1
done
port=$(head -1 "$work/server.log" | sed 's/.*://')
sed "s/PORT/$port/" "$here/actionserver/scripts/ListDebtors.zov" > "$work/ListDebtors.zov"
echo "actionserver on 127.0.0.1:$port; zov actionserver/scripts/ListDebtors.zov:"
"$bin/zov" "$work/ListDebtors.zov"
echo
echo "actionserver log (last lines):"
tail -4 "$work/server.log"
