#!/bin/bash
# Times whole programs in zov against Debian's /usr/bin/python3 and /usr/bin/lua5.4 on the
# same machine in the same run. Each language's program does the same work, written the way
# that language's users write it; NAME.zov, NAME.py and NAME.lua are templates whose @N@ the
# table below fills in.
# A round runs each interpreter once, in an order that turns from round to round, and zov's
# time divided by a peer's time in the same round is one ratio: on a shared machine the load
# changes between rounds far more than within one. The table gives the median seconds, the
# median ratio with its range over the rounds, and each interpreter's largest resident
# memory. Times are CPU seconds (user and system) by default, which a loaded machine
# disturbs far less than wall time; CLOCK=wall reports wall time instead. Both include
# start-up. The load average is printed before and after, since it says how far the
# figures can be trusted.
#   [ROUNDS=n] [CLOCK=cpu|wall] bench/zov_peers/run.sh [ZOV_BINARY] [PROGRAM...]
#   (binary default: build-rel/bin/zov, then build-bench/bin/zov, then build/bin/zov;
#   programs default: all of the table)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# program, its @N@
programs=(
  "start 1"
  "fib 27"
  "fib 32"
  "loop 10000000"
  "aug 1000000"
  "append 100000"
  "sort 200000"
  "trees 16"
  "trees 19"
)

. "$root/bench/zov_binary.sh"
[ $# -gt 0 ] && shift
for tool in /usr/bin/python3 /usr/bin/lua5.4 /usr/bin/time; do
  [ -x "$tool" ] || { echo "$tool is missing; run scripts/install-deps" >&2; exit 1; }
done
rounds=${ROUNDS:-11}
case $rounds in '' | *[!0-9]* | 0) echo "ROUNDS must be a positive whole number" >&2; exit 1 ;; esac
clock=${CLOCK:-cpu}
case $clock in wall) column=1 ;; cpu) column=2 ;; *) echo "CLOCK must be cpu or wall" >&2; exit 1 ;; esac
if [ $# -gt 0 ]; then
  chosen=()
  for entry in "${programs[@]}"; do
    for name in "$@"; do [ "${entry%% *}" = "$name" ] && chosen+=("$entry"); done
  done
  programs=("${chosen[@]}")
fi
# Windows of the zov runs stay off any screen.
export TARVO_HEADLESS=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
interpreters=(zov python3 lua5.4)
extensions=(zov py lua)
commands=("$zov" /usr/bin/python3 /usr/bin/lua5.4)

# Runs one interpreter on one program; appends its seconds and its peak resident KiB.
measure() {
  local figures
  figures=$(/usr/bin/python3 "$here/measure.py" "$1" "$2")
  echo "$figures" | cut -d' ' -f$column >> "$3.seconds"
  echo "$figures" | cut -d' ' -f3 >> "$3.kib"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.2f-%.2f", low, high }'; }
largest_mib() { sort -g | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores, $rounds rounds, $clock seconds, zov $zov"
printf '%-14s %8s %8s %8s  %-17s %-17s %8s %8s %8s\n' program zov python3 lua5.4 \
  'zov/python3' 'zov/lua5.4' 'MiB zov' python3 lua5.4
for entry in "${programs[@]}"; do
  name=${entry%% *}
  size=${entry#* }
  for i in 0 1 2; do
    sed "s/@N@/$size/g" "$here/$name.${extensions[$i]}" > "$work/$name.${extensions[$i]}"
    rm -f "$work/${interpreters[$i]}.seconds" "$work/${interpreters[$i]}.kib"
  done
  rm -f "$work/ratio.python3" "$work/ratio.lua5.4"
  for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < 3; k++)); do
      i=$(((round + k) % 3))
      measure "${commands[$i]}" "$work/$name.${extensions[$i]}" "$work/${interpreters[$i]}"
    done
    z=$(tail -n 1 "$work/zov.seconds")
    for peer in python3 lua5.4; do
      echo "$z $(tail -n 1 "$work/$peer.seconds")" | awk '{ print $1 / $2 }' >> "$work/ratio.$peer"
    done
  done
  ratios=()
  for peer in python3 lua5.4; do
    ratios+=("$(printf '%.2f (%s)' "$(median < "$work/ratio.$peer")" "$(range < "$work/ratio.$peer")")")
  done
  printf '%-14s %8.3f %8.3f %8.3f  %-17s %-17s %8s %8s %8s\n' "$name $size" \
    "$(median < "$work/zov.seconds")" "$(median < "$work/python3.seconds")" "$(median < "$work/lua5.4.seconds")" \
    "${ratios[0]}" "${ratios[1]}" \
    "$(largest_mib < "$work/zov.kib")" "$(largest_mib < "$work/python3.kib")" "$(largest_mib < "$work/lua5.4.kib")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
