#!/usr/bin/env bash
# What reading its input costs the compressor and the graphics processor:
# GStreamer's videotestsrc ball at 320x240, 60 frames with one palette, as a
# numbered series of BMP files (RLE8, as ImageMagick writes them) and of GIF
# files, compressed by flivocw at the default rate and converted to a flic by
# pixtoolw (beside it in the same folder). For each flivocw given (a build
# folder or the program itself, to hold two builds side by side): CPU
# seconds, user + system and the system part (medians of ROUNDS runs); the
# instructions of one run under valgrind's callgrind (millions; a count that
# does not depend on the machine's load, so two builds compare exactly; set
# INSTRUCTIONS=0 to leave it out); and, when strace is there, the system
# calls of one run: opens, path look-ups (stat family), reads, all; and the
# opens of one input file.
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

instructions=${INSTRUCTIONS:-1}
command -v valgrind >/dev/null || { instructions=0; echo "(valgrind is not installed: no instruction counts)"; }
printf '%-28s %-8s %-4s %9s %9s %9s %7s %7s %7s %7s %12s\n' build tool input "CPU s" "system s" "Ir M" opens stats reads calls "opens f30"
for given in "$@"; do
  folder=$given
  [ -d "$folder" ] && folder=$folder/bin/flivocw
  folder=$(cd "$(dirname "$folder")" && pwd)
  for tool in flivocw pixtoolw; do
    program=$folder/$tool
    [ -x "$program" ] || continue
    out=out.fvo
    [ "$tool" = pixtoolw ] && out=out.flc
    for ext in bmp gif; do
      cd "$clip"
      run=("$program" "f??.$ext*1-60" "$out" /O)
      : > "$work/cpu"
      for _ in $(seq "$rounds"); do "$work/cpu_of" "${run[@]}" >> "$work/cpu"; done
      cpu=$(awk '{ print $1 }' "$work/cpu" | median) system=$(awk '{ print $3 }' "$work/cpu" | median)
      ir=- opens=- stats=- reads=- calls=- file=-
      if [ "$instructions" != 0 ]; then
        ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "${run[@]}" 2>&1 >/dev/null |
          awk '/Collected :/ { printf "%.1f", $NF / 1e6 }')
      fi
      if command -v strace >/dev/null; then
        strace -f -c -o "$work/summary" "${run[@]}" >/dev/null 2>&1
        count() { awk -v re="$1" '$NF ~ re && $4 ~ /^[0-9]+$/ { n += $4 } END { print n + 0 }' "$work/summary"; }
        opens=$(count '^(open|openat)$') stats=$(count '^(stat|lstat|newfstatat|statx)$') reads=$(count '^(read|pread64)$')
        calls=$(awk '$NF == "total" { print $4 }' "$work/summary")
        strace -f -e trace=openat,open -o "$work/trace" "${run[@]}" >/dev/null 2>&1
        file=$(grep -c "\"f30.$ext\"" "$work/trace" || true)
      fi
      printf '%-28s %-8s %-4s %9.3f %9.3f %9s %7s %7s %7s %7s %12s\n' "$given" "$tool" \
        "$ext" "$cpu" "$system" "$ir" "$opens" "$stats" "$reads" "$calls" "$file"
      cd - >/dev/null
    done
  done
done
echo "(stats: stat, lstat, newfstatat and statx, including those on open files; calls: all system calls of the run)"
