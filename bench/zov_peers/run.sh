#!/bin/sh
# Times whole programs in zov, lua5.4 and python3 on the same machine in the same run and
# prints each one's seconds and zov's ratio to each peer. The peers are Debian's own
# /usr/bin/lua5.4 and /usr/bin/python3. Each program runs ROUNDS times (default 5), the three
# interpreters taking turns, and the median of each is reported: one run on a shared or
# virtual machine says little.
#   [ROUNDS=n] bench/zov_peers/run.sh [ZOV_BINARY]   (default: build-bench/bin/zov, then build/bin/zov)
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

rounds=${ROUNDS:-5}
case $rounds in '' | *[!0-9]* | 0) echo "ROUNDS must be a positive whole number" >&2; exit 1 ;; esac

seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

times=$(mktemp -d)
trap 'rm -rf "$times"' EXIT
printf '%-8s %9s %9s %9s %10s %10s\n' program zov lua5.4 python3 zov/lua zov/python
for program in fib loop aug append sort trees; do
  round=0
  while [ "$round" -lt "$rounds" ]; do
    seconds "$zov" "$here/$program.zov" >> "$times/zov"
    seconds /usr/bin/lua5.4 "$here/$program.lua" >> "$times/lua"
    seconds /usr/bin/python3 "$here/$program.py" >> "$times/python"
    round=$((round + 1))
  done
  z=$(median < "$times/zov")
  l=$(median < "$times/lua")
  p=$(median < "$times/python")
  rm -f "$times/zov" "$times/lua" "$times/python"
  printf '%-8s %9.3f %9.3f %9.3f %10.2f %10.2f\n' "$program" "$z" "$l" "$p" \
    "$(echo "$z / $l" | bc -l)" "$(echo "$z / $p" | bc -l)"
done
