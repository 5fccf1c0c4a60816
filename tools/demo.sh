#!/usr/bin/env bash
# The main job end to end: installs what the project needs, builds all
# programs (into build/release/bin), compresses the sample animation (a
# numbered GIF series) into a Flivoer file, mixes the sample sound into it,
# prints the tools' reports and plays the
# file: in a window when there is a display, otherwise headless with the
# player's statistics summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target programs
bin=$build/bin

out=build/demo
mkdir -p "$out"
echo "== compressing samples/rose??.gif (24 frames) into $out/pictures.fvo"
# The tools report on stderr; /O replaces the file of an earlier run.
"$bin/flivocw" "samples/rose??.gif*1-24" "$out/pictures.fvo" /O 2>&1
echo "== mixing samples/rose.wav into track 1: $out/rose.fvo"
"$bin/flivomiw" "$out/pictures.fvo" samples/rose.wav "$out/rose.fvo" /O 2>&1
ls -l "$out/rose.fvo"

echo "== playing $out/rose.fvo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${FLIVO_HEADLESS:-}" ]; then
  "$bin/flivoplw" "$out/rose.fvo"
else
  # Without a display the player runs headless; /S prints its statistics.
  # The sound goes to SDL's dummy driver, which plays at the clock's pace.
  FLIVO_HEADLESS=1 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$bin/flivoplw" "$out/rose.fvo" /S 2>&1
fi
echo "== done"
