#!/usr/bin/env bash
# Workbench start-up: the milliseconds from starting flivoer until its window
# is mapped, in an empty folder and in a folder of 3,000 files (numbered
# frames), with fresh settings (the Main tab) and with the Player tab saved
# as the current one (its file list shows the folder at once). Median of 9
# runs each, the folders taken in turn, under Xvfb; the ratios of the large
# folder to the empty one at the end.
#
#   bash bench/workbench_start.sh [build-dir] [scratch-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --inner ]; then
  build=${1:-build/release}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target flivoer >/dev/null
  work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/workbench_start.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cc -O2 -o "$work/window_shown" bench/window_shown.c -lX11
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inner "$PWD/$build/bin/flivoer" "$work"
fi
flivoer=$2 work=$3 runs=9
mkdir -p "$work/empty" "$work/frames"
(cd "$work/frames" && for i in $(seq -w 1 3000); do : > "frame$i.bmp"; done)

# One start: fresh settings, notify and runtime folders, the given tab.
start() {
  local folder=$1 tab=$2 home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/config/flivoer" "$home/run"
  chmod 700 "$home/run"
  [ "$tab" = 0 ] || printf '[FlivoMain]\nCurrentTab=%s\n' "$tab" > "$home/config/flivoer/Flivoer.INI"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run \
    "$work/window_shown" "Flivoer for Windows" "$work/$folder" "$flivoer"
  rm -rf "$home"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

start empty 0 >/dev/null  # warm the caches
for tab in 0 3; do
  : > "$work/empty.ms"
  : > "$work/frames.ms"
  for _ in $(seq "$runs"); do
    start empty "$tab" >> "$work/empty.ms"
    start frames "$tab" >> "$work/frames.ms"
  done
  empty=$(median < "$work/empty.ms")
  frames=$(median < "$work/frames.ms")
  name=$([ "$tab" = 0 ] && echo "Main tab  " || echo "Player tab")
  awk -v n="$name" -v e="$empty" -v f="$frames" \
    'BEGIN { printf "%s  empty folder %7.1f ms   3,000 files %7.1f ms   ratio %.2f\n", n, e, f, f / e }'
done
