#!/bin/sh
# Times whole programs in zov, lua5.4 and python3 on the same machine in the same run and
# prints each one's seconds and zov's ratio to each peer. The peers are Debian's own
# /usr/bin/lua5.4 and /usr/bin/python3.
#   bench/zov_peers/run.sh [ZOV_BINARY]      (default: build-bench/bin/zov, then build/bin/zov)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
zov=${1:-}
if [ -z "$zov" ]; then
  for candidate in "$root/build-bench/bin/zov" "$root/build/bin/zov"; do
    [ -x "$candidate" ] && zov=$candidate && break
  done
fi
[ -n "$zov" ] && [ -x "$zov" ] || { echo "no zov binary; run make bench first" >&2; exit 1; }

seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

printf '%-8s %9s %9s %9s %10s %10s\n' program zov lua5.4 python3 zov/lua zov/python
for program in fib loop aug append sort trees; do
  z=$(seconds "$zov" "$here/$program.zov")
  l=$(seconds /usr/bin/lua5.4 "$here/$program.lua")
  p=$(seconds /usr/bin/python3 "$here/$program.py")
  printf '%-8s %9.3f %9.3f %9.3f %10.2f %10.2f\n' "$program" "$z" "$l" "$p" \
    "$(echo "$z / $l" | bc -l)" "$(echo "$z / $p" | bc -l)"
done
