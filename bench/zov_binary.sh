# Sourced by the benchmark scripts: sets zov to the binary given as $1, else the first of the
# release builds' that exists, and stops when there is none.
zov=${1:-}
if [ -z "$zov" ]; then
  for candidate in "$root/build-rel/bin/zov" "$root/build-bench/bin/zov" "$root/build/bin/zov"; do
    [ -x "$candidate" ] && zov=$candidate && break
  done
fi
[ -n "$zov" ] && [ -x "$zov" ] || { echo "no zov binary; build one with make bench or make build" >&2; exit 1; }
