#!/usr/bin/env bash
# Script screen benchmark under Xvfb (640x480x24), on the real clock:
#  1. 64x64 BITMAPTOSCREEN calls per second;
#  2. full 320x200 redraws (BITMAPTOSCREEN of a 320x200 bitmap) per second;
#  3. the time of SCREENFADEOUTCLEAR against 16 x SCREENFADESPEED.
# Each figure is a whole run less a run of the same script without the
# measured lines (start-up, window and loop costs taken off).
#
#   bash bench/script_screen.sh [build-dir]
set -euo pipefail
if [ "${1:-}" = --inner ]; then
  flivoscw=$2
  # Wall seconds of one run.
  measure() {
    local TIMEFORMAT='%R'
    { time "$flivoscw" "$1" >/dev/null 2>&1; } 2>&1
  }
  loop() {  # name, turns, setup lines, the measured line (empty for the baseline)
    cat > "$1.fs" <<SCRIPT
SCREENWINDOWPOS 0 0
SCREENGRAPHICS OK 320 200
$3
VARSET N 0
:Loop
$4
COMPUTE N = N + 1
IF N < $2 GOTO Loop
SCRIPT
  }
  turns=20000
  loop small "$turns" $'BITMAPALLOC B 64 64\nBITMAPCLEAR B 9' 'BITMAPTOSCREEN B 100 50'
  loop small0 "$turns" $'BITMAPALLOC B 64 64\nBITMAPCLEAR B 9' ''
  full=3000
  loop full "$full" $'BITMAPALLOC B 320 200\nBITMAPCLEAR B 9' 'BITMAPTOSCREEN B 0 0'
  loop full0 "$full" $'BITMAPALLOC B 320 200\nBITMAPCLEAR B 9' ''
  printf 'SCREENWINDOWPOS 0 0\nSCREENGRAPHICS OK 320 200\nSCREENFADESPEED %s\nSCREENFADEOUTCLEAR 0\n' 30 > fade.fs
  printf 'SCREENWINDOWPOS 0 0\nSCREENGRAPHICS OK 320 200\nSCREENFADESPEED %s\n' 30 > fade0.fs
  for f in small small0 full full0 fade fade0; do echo "$f $(measure $f.fs)"; done
  exit 0
fi
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target flivoscw >/dev/null
flivoscw=$PWD/$build/bin/flivoscw
work=$(mktemp -d /tmp/flivo_screen_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
unset FLIVO_HEADLESS FLIVO_TEST_CLOCK SDL_VIDEODRIVER
script=$PWD/bench/script_screen.sh
cd "$work"
xvfb-run -a -s "-screen 0 640x480x24" bash "$script" --inner "$flivoscw" > times.txt
awk -v turns=20000 -v full=3000 '
  { t[$1] = $2 }
  END {
    printf "64x64 BITMAPTOSCREEN: %.0f calls/s (%d calls in %.2f s over the loop alone)\n",
           turns / (t["small"] - t["small0"]), turns, t["small"] - t["small0"]
    printf "320x200 BITMAPTOSCREEN (full redraw): %.0f redraws/s (%d in %.2f s)\n",
           full / (t["full"] - t["full0"]), full, t["full"] - t["full0"]
    printf "SCREENFADEOUTCLEAR at SCREENFADESPEED 30: %.0f ms against 16 x 30 = 480 ms\n",
           1000 * (t["fade"] - t["fade0"])
  }' times.txt
