#!/usr/bin/env bash
# Script player input benchmark:
#  1. CPU time while INPUTCHARORDELAY waits 5 s for a key that does not
#     come, as a share of one core (headless, real clock; the wait must
#     sleep, not spin);
#  2. key-to-result latency under Xvfb: xdotool presses a key, the script's
#     INPUTCHAR result becomes the window title, the time until xdotool sees
#     the new title (20 keys; median and worst, xdotool's own calls included).
#
#   bash bench/script_input.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target flivoscw >/dev/null
flivoscw=$PWD/$build/bin/flivoscw
work=$(mktemp -d /tmp/flivo_input_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
export FLIVO_HEADLESS=1
unset FLIVO_TEST_CLOCK
cd "$work"

printf 'SCREENGRAPHICS ok 320 200\nINPUTCHARORDELAY k 5000\n' > wait.fs
printf 'SCREENGRAPHICS ok 320 200\n' > start.fs
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$flivoscw" "$1" >/dev/null 2>&1; } 2>&1
}
read -r wall0 user0 sys0 < <(measure start.fs)
read -r wall user sys < <(measure wait.fs)
awk -v w="$wall" -v u="$user" -v s="$sys" -v w0="$wall0" -v u0="$user0" -v s0="$sys0" 'BEGIN {
  printf "INPUTCHARORDELAY 5000: %.2f s wall, %.3f s CPU: %.2f %% of one core (%.2f %% without the %.3f s of start-up)\n",
         w, u + s, 100 * (u + s) / w, 100 * (u + s - u0 - s0) / (w - w0), u0 + s0 }'

keys=20
{
  echo 'SCREENGRAPHICS ok 320 200'
  echo 'SCREENWINDOWTITLE "ready"'
  for _ in $(seq "$keys"); do
    echo 'INPUTCHAR k'
    echo 'SCREENWINDOWTITLE k'
  done
  echo 'INPUTCHAR k'
} > keys.fs
cat > latency.sh <<'INNER'
set -euo pipefail
"$1" keys.fs &
pid=$!
win=$(timeout 20 xdotool search --sync --name '^ready$' | head -1)
xdotool windowfocus --sync "$win"
sleep 0.3
for i in $(seq "$2"); do
  key=$([ $((i % 2)) = 1 ] && echo a || echo b)
  start=$(date +%s%N)
  xdotool key "$key"
  for _ in $(seq 5000); do
    [ "$(xdotool getwindowname "$win")" = "$key" ] && break
  done
  echo $(( ($(date +%s%N) - start) / 1000 ))
done
xdotool key q
wait "$pid"
INNER
env -u FLIVO_HEADLESS -u FLIVO_TEST_CLOCK xvfb-run -a bash latency.sh "$flivoscw" "$keys" | sort -n |
  awk '{ v[NR] = $1 } END { printf "key to INPUTCHAR result under Xvfb: median %.1f ms, worst %.1f ms (%d keys)\n", v[int((NR + 1) / 2)] / 1000, v[NR] / 1000, NR }'
