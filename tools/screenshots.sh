#!/usr/bin/env bash
# Screenshots of the workbench as a new user sees it: starts flivoer from a
# built tree under Xvfb with a fresh settings folder, shows every tab (F2 to
# F9) and the analyser on a Flivoer file that flivocw made from an
# ImageMagick series, and saves one PNG of each into <build dir>/screenshots/.
# Builds nothing. Look at the pictures: no caption may be cut.
# Usage: tools/screenshots.sh <build dir>     (e.g. build/release)
set -euo pipefail
self=$(readlink -f "$0")

if [ "${1:-}" = --inner ]; then
  flivoer=$2 out=$3
  "$flivoer" &
  pid=$!
  win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Flivoer for Windows$" | head -1)
  sleep 1
  focus() {  # the server may refuse the focus while it settles the window
    for _ in 1 2 3 4 5 6; do xdotool windowfocus --sync "$1" 2>/dev/null && return 0; sleep 0.5; done
    return 1
  }
  names=(main flivo mixer player scriptor graphics sound command)
  keys=(F2 F3 F4 F5 F6 F7 F8 F9)
  for i in "${!keys[@]}"; do
    focus "$win"
    xdotool key "${keys[$i]}"
    sleep 1
    import -window "$win" "$out/$((i + 1))-${names[$i]}.png"
  done
  # The Command tab is shown: a listing and the analyser, typed as a user would.
  xdotool type --delay 20 "dir"
  xdotool key Return
  sleep 1
  import -window "$win" "$out/9-command-dir.png"
  xdotool type --delay 20 "fvotune clip.fvo"
  xdotool key Return
  tune=$(timeout 30 xdotool search --sync --onlyvisible --name "^Flivo Analyze: " | head -1)
  sleep 1
  import -window root "$out/10-analyser.png"
  # The values on the points and the legend.
  focus "$tune" && xdotool key ctrl+v ctrl+l
  sleep 1
  import -window "$tune" "$out/11-analyser-values.png"
  focus "$tune" && xdotool key Escape
  sleep 0.5
  focus "$win" && xdotool key F2
  sleep 0.5
  focus "$win" && xdotool key Escape
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  wait "$pid" || true
  exit 0
fi

build=$(readlink -f "${1:?usage: $0 <build dir>}")
flivoer=$(find "$build" -name flivoer -type f -perm -u+x | head -1)
flivocw=$(find "$build" -name flivocw -type f -perm -u+x | head -1)
[ -n "$flivoer" ] && [ -n "$flivocw" ] || { echo "no flivoer or flivocw under $build (build them first)" >&2; exit 1; }
for tool in xvfb-run xdotool import convert; do
  command -v $tool >/dev/null || { echo "$tool missing (tools/setup.sh installs it)" >&2; exit 1; }
done
out=$build/screenshots
rm -rf "$out"
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" FLIVO_NOTIFY_DIR="$scratch/notify"
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM

# The start folder: an ImageMagick series (a ball, every fifth frame noise,
# so that the data rate varies), the clip compressed from it.
cd "$scratch"
for i in $(seq 10 39); do
  if [ $((i % 5)) = 0 ]; then
    convert -size 160x120 xc: +noise Random -colors 64 "frame$i.gif"
  else
    convert -size 160x120 xc:navy -fill yellow -draw "circle $((4 * i)),60 $((4 * i + 12)),60" -colors 64 \
      "frame$i.gif"
  fi
done
"$flivocw" "frame??.gif*10-39" clip.fvo /N150000 >/dev/null 2>&1
[ -s clip.fvo ] || { echo "flivocw made no clip.fvo" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$flivoer" "$out"
ls "$out"
