#!/bin/sh
# Times zov against ImageMagick's convert on the same picture work in the same run: a
# 4000 x 3000 BMP resized to 2000 x 1500, turned a quarter turn, converted to PNG and the PNG
# back to BMP, each result written to a file. zov does it in one script; convert in four
# commands, as its users write it. Runs alternate in pairs (ROUNDS, default 5); each pair
# gives a ratio, and the median and range of the ratios are reported with each side's
# median seconds and peak memory.
#   [ROUNDS=n] bench/pictures/run.sh [ZOV_BINARY]
#   (default: build-rel/bin/zov, then build-bench/bin/zov, then build/bin/zov)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/zov_binary.sh"
command -v convert > /dev/null || { echo "ImageMagick's convert is missing" >&2; exit 1; }
rounds=${ROUNDS:-5}
case $rounds in '' | *[!0-9]* | 0) echo "ROUNDS must be a positive whole number" >&2; exit 1 ;; esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/zov" "$work/magick"
convert -seed 1 -size 4000x3000 plasma:fractal BMP3:"$work/source.bmp"
# 2000 x 1500 pixels are 25000 x 18750 twids at 96 dots per inch.
cat > "$work/pictures.zov" <<ZOV
let source = b2bmp (file "$work/source.bmp") in
let small = resizeimage (source, 25000, 18750) and turned = rotate (source, 90) and png = bmp2png source in
let back = png2bmp png in
valof (save ("$work/zov/small.bmp", small); save ("$work/zov/turned.bmp", turned);
       save ("$work/zov/source.png", png); save ("$work/zov/back.bmp", back); res "")
ZOV
cat > "$work/magick.sh" <<MAGICK
convert "$work/source.bmp" -resize 2000x1500! BMP3:"$work/magick/small.bmp"
convert "$work/source.bmp" -rotate 90 BMP3:"$work/magick/turned.bmp"
convert "$work/source.bmp" "$work/magick/source.png"
convert "$work/magick/source.png" BMP3:"$work/magick/back.bmp"
MAGICK

# Seconds and peak resident kilobytes of a command, as "seconds kilobytes".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

round=0
while [ "$round" -lt "$rounds" ]; do
  z=$(measure env TARVO_HEADLESS=1 "$zov" "$work/pictures.zov")
  m=$(measure sh "$work/magick.sh")
  echo "$z" >> "$work/zov.times"
  echo "$m" >> "$work/magick.times"
  echo "$(echo "$z" | cut -d' ' -f1) / $(echo "$m" | cut -d' ' -f1)" | bc -l >> "$work/ratios"
  round=$((round + 1))
done
ratios=$(sort -n "$work/ratios")
printf 'zov     median %.2f s, peak %d MB\n' "$(cut -d' ' -f1 "$work/zov.times" | median)" \
  "$(($(cut -d' ' -f2 "$work/zov.times" | sort -n | tail -1) / 1024))"
printf 'convert median %.2f s, peak %d MB (largest of its four commands)\n' \
  "$(cut -d' ' -f1 "$work/magick.times" | median)" "$(($(cut -d' ' -f2 "$work/magick.times" | sort -n | tail -1) / 1024))"
printf 'zov/convert median %.2f, range %.2f - %.2f over %d pairs\n' "$(echo "$ratios" | median)" \
  "$(echo "$ratios" | head -1)" "$(echo "$ratios" | tail -1)" "$rounds"
