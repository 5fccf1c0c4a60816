#!/usr/bin/env bash
# Script animation benchmark under Xvfb (640x480x24), on the real clock: a
# 320x240, 25 fps, 250-frame clip (GStreamer's videotestsrc through
# flivocw), 10 s long, played
#  1. by ANIMATIONPLAY (one command from start to end);
#  2. by a script loop of ANIMATIONADVANCE and ANIMATIONDELAY.
# Each figure is the wall time and the CPU time (user + system) of a whole
# run less a run of the same script without the play (start-up and window).
#
#   bash bench/script_animation.sh [build-dir]
set -euo pipefail
if [ "${1:-}" = --inner ]; then
  flivoscw=$2
  # Wall, user and system seconds of one run.
  measure() {
    local TIMEFORMAT='%R %U %S'
    { time "$flivoscw" "$1" >/dev/null 2>&1; } 2>&1
  }
  head='SCREENWINDOWPOS 0 0
SCREENGRAPHICS OK 320 240'
  printf '%s\nANIMATIONPLAY R 0 0 1 0 "clip"\n' "$head" > play.fs
  printf '%s\nANIMATIONOPEN A 0 "clip"\nANIMATIONTOSCREEN A 0 0\nANIMATIONFRAMES N A\n:Loop\nANIMATIONADVANCE A\nANIMATIONDELAY A\nCOMPUTE N = N - 1\nIF N > 0 GOTO Loop\n' "$head" > advance.fs
  printf '%s\n' "$head" > base.fs
  for f in play advance base; do echo "$f $(measure $f.fs)"; done
  exit 0
fi
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target flivoscw flivocw >/dev/null
bin=$PWD/$build/bin
work=$(mktemp -d /tmp/flivo_animation_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
unset FLIVO_HEADLESS FLIVO_TEST_CLOCK SDL_VIDEODRIVER
script=$PWD/bench/script_animation.sh
cd "$work"
gst-launch-1.0 -q avimux name=mux ! filesink location=clip.avi \
  videotestsrc num-buffers=250 ! video/x-raw,width=320,height=240,framerate=25/1 ! jpegenc ! mux.
FLIVO_HEADLESS=1 FLIVO_STATUS=plain "$bin/flivocw" clip.avi clip.fvo /O >/dev/null 2>&1
xvfb-run -a -s "-screen 0 640x480x24" bash "$script" --inner "$bin/flivoscw" > times.txt
awk '
  { wall[$1] = $2; cpu[$1] = $3 + $4 }
  END {
    for (i = 1; i <= 2; ++i) {
      f = i == 1 ? "play" : "advance"
      name = i == 1 ? "ANIMATIONPLAY" : "ANIMATIONADVANCE/ANIMATIONDELAY loop"
      w = wall[f] - wall["base"]; c = cpu[f] - cpu["base"]
      printf "%s: %.2f s wall for the 10 s clip, %.2f s CPU (%.1f%% of one core)\n", name, w, c, 100 * c / w
    }
  }' times.txt
