#!/bin/sh
# selvok against Debian's nginx: both serve the sample company's web folder over TLS 1.3
# with the same certificate and key, on loopback, and log every request to a file (selvok its
# console log, nginx its access log); nginx runs one worker per core. wrk fetches a small
# and a large file with "Connection: close" (a new TLS handshake per request) at 1, 16 and
# 128 connections; each round runs selvok and nginx one after the other (the order
# alternating), and each pair gives a ratio of requests per second and of p99 latency.
# Prints the median and range of the ratios over the rounds, and each server's peak memory.
#   [ROUNDS=n] [SECONDS_PER_RUN=n] bench/selvok/run.sh [BIN_FOLDER]
#   (default: build-bench/bin, then build/bin; it must hold selvok and makesample)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for candidate in "$root/build-bench/bin" "$root/build/bin"; do
    [ -x "$candidate/selvok" ] && bin=$candidate && break
  done
fi
[ -n "$bin" ] && [ -x "$bin/selvok" ] && [ -x "$bin/makesample" ] || { echo "no selvok; run make build first" >&2; exit 1; }
for tool in nginx wrk openssl; do
  command -v $tool > /dev/null || [ -x /usr/sbin/$tool ] || { echo "$tool is missing: scripts/install-deps" >&2; exit 1; }
done
rounds=${ROUNDS:-5}
duration=${SECONDS_PER_RUN:-5}
case "$rounds$duration" in *[!0-9]*) echo "ROUNDS and SECONDS_PER_RUN must be whole numbers" >&2; exit 1 ;; esac
cores=$(nproc)

work=$(mktemp -d)
selvok_pid=""
nginx_pid=""
stop() {
  [ -n "$selvok_pid" ] && kill "$selvok_pid" 2> /dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap stop EXIT INT TERM

"$bin/makesample" "$work/company" > /dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
small=/HJ01/logo.png
large=/HJ01/workshop.bmp

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
selvok_port=$(free_port)
nginx_port=$(free_port)

user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" << CONF
$user_line
worker_processes $cores;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  access_log $work/nginx/access.log;
  server_tokens off;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    ssl_protocols TLSv1.3;
    root $work/company;
  }
}
CONF

(cd "$work/company" && exec env SELVOK_BIND=127.0.0.1 SELVOK_PORT=$selvok_port \
  "$bin/selvok" HJ01 "$work/cert.pem" "$work/key.pem" "" > "$work/selvok.log" 2>&1) &
selvok_pid=$!
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
for port in $selvok_port $nginx_port; do
  tries=0
  until curl -skf -o /dev/null "https://127.0.0.1:$port$small"; do
    tries=$((tries + 1))
    [ $tries -lt 50 ] || { echo "a server did not start:" >&2; cat "$work/selvok.log" "$work/nginx/error.log" >&2; exit 1; }
    sleep 0.2
  done
done

# Requests per second and p99 in milliseconds of one wrk run.
measure() {
  threads=$(( $2 < 4 ? $2 : 4 ))
  wrk -t "$threads" -c "$2" -d "${duration}s" --latency -H "Connection: close" "https://127.0.0.1:$1$3" |
    awk '/Requests\/sec/ { rate = $2 }
         $1 == "99%" { v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
                       p99 = unit == "us" ? v / 1000 : unit == "s" ? v * 1000 : v }
         END { printf "%s %s\n", rate, p99 }'
}

# Peak resident memory in KiB of a process and its children (nginx's workers).
peak_kib() {
  total=0
  for pid in $1 $(pgrep -P "$1" || true); do
    kib=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo $total
}

median_range() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'; }

echo "selvok against nginx ($cores workers), TLS 1.3 with Connection: close, ${duration}s per run, $rounds rounds"
printf '%-22s %12s %12s %24s %24s\n' "file, connections" "selvok req/s" "nginx req/s" "rate ratio (range)" "p99 ratio (range)"
for path in $small $large; do
  for connections in 1 16 128; do
    rm -f "$work/ratios" "$work/p99s" "$work/rates"
    round=0
    while [ $round -lt "$rounds" ]; do
      if [ $((round % 2)) -eq 0 ]; then
        s=$(measure $selvok_port $connections $path); n=$(measure $nginx_port $connections $path)
      else
        n=$(measure $nginx_port $connections $path); s=$(measure $selvok_port $connections $path)
      fi
      echo "$s $n" | awk '{ print $1 / $3 }' >> "$work/ratios"
      echo "$s $n" | awk '{ print $2 / $4 }' >> "$work/p99s"
      echo "$s $n" >> "$work/rates"
      round=$((round + 1))
    done
    srate=$(awk '{ print $1 }' "$work/rates" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    nrate=$(awk '{ print $3 }' "$work/rates" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    printf '%-22s %12.0f %12.0f %24s %24s\n' "$(basename $path) x $connections" "$srate" "$nrate" \
      "$(median_range < "$work/ratios")" "$(median_range < "$work/p99s")"
  done
done
echo "peak memory: selvok $(peak_kib $selvok_pid) KiB, nginx (master and workers) $(peak_kib $(cat "$work/nginx/nginx.pid")) KiB"
echo "requests logged: selvok $(grep -c '^Request: ' "$work/selvok.log"), nginx $(wc -l < "$work/nginx/access.log")"
