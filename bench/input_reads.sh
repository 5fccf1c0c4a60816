#!/usr/bin/env bash
# What reading its input costs the compressor: GStreamer's videotestsrc ball
# at 320x240, 60 frames with one palette, as a numbered series of BMP files
# (RLE8, as ImageMagick writes them) and of GIF files, compressed by flivocw
# at the default rate. For each flivocw given (a build folder or the program
# itself, to hold two builds side by side): CPU seconds, user + system and
# the system part (medians of ROUNDS runs), and, when strace is there, the
# system calls of one run: opens, path look-ups (stat family), reads, all;
# and the opens of one input file.
#
#   bash bench/input_reads.sh [build-dir or flivocw ...]      (ROUNDS=9)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-9}
[ $# -gt 0 ] || set -- build/release
work=$(mktemp -d /tmp/flivo_input_reads_XXXXXX)
trap 'rm -rf "$work"' EXIT
export FLIVO_HEADLESS=1
cc -O2 -o "$work/cpu_of" bench/cpu_of.c
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

clip=$work/ball
mkdir -p "$clip"
gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=60 ! video/x-raw,width=320,height=240 ! videoconvert ! \
  pngenc ! multifilesink location="$clip/g%02d.png"
convert "$clip"/g{00,12,24,36,48}.png -append -colors 256 +dither -unique-colors "$clip/pal.gif"
for i in $(seq 0 59); do
  f=$clip/f$(printf %02d $((i + 1)))
  convert "$clip/g$(printf %02d "$i").png" +dither -remap "$clip/pal.gif" "$f.gif"
  convert "$f.gif" "BMP3:$f.bmp"
done
if ! command -v strace >/dev/null; then echo "(strace is not installed: no system call counts; apt-get install strace)"; fi

printf '%-28s %-4s %9s %9s %7s %7s %7s %7s %12s\n' flivocw input "CPU s" "system s" opens stats reads calls "opens f30"
for given in "$@"; do
  program=$given
  [ -d "$program" ] && program=$program/bin/flivocw
  program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
  for ext in bmp gif; do
    cd "$clip"
    : > "$work/cpu"
    for _ in $(seq "$rounds"); do "$work/cpu_of" "$program" "f??.$ext*1-60" out.fvo /O >> "$work/cpu"; done
    cpu=$(awk '{ print $1 }' "$work/cpu" | median) system=$(awk '{ print $3 }' "$work/cpu" | median)
    opens=- stats=- reads=- calls=- file=-
    if command -v strace >/dev/null; then
      strace -f -c -o "$work/summary" "$program" "f??.$ext*1-60" out.fvo /O >/dev/null 2>&1
      count() { awk -v re="$1" '$NF ~ re && $4 ~ /^[0-9]+$/ { n += $4 } END { print n + 0 }' "$work/summary"; }
      opens=$(count '^(open|openat)$') stats=$(count '^(stat|lstat|newfstatat|statx)$') reads=$(count '^(read|pread64)$')
      calls=$(awk '$NF == "total" { print $4 }' "$work/summary")
      strace -f -e trace=openat,open -o "$work/trace" "$program" "f??.$ext*1-60" out.fvo /O >/dev/null 2>&1
      file=$(grep -c "\"f30.$ext\"" "$work/trace" || true)
    fi
    printf '%-28s %-4s %9.3f %9.3f %7s %7s %7s %7s %12s\n' "$given" \
      "$ext" "$cpu" "$system" "$opens" "$stats" "$reads" "$calls" "$file"
    cd - >/dev/null
  done
done
echo "(stats: stat, lstat, newfstatat and statx, including those on open files; calls: all system calls of the run)"
