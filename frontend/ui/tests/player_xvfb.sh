#!/usr/bin/env bash
# The Player tab in the real workbench under Xvfb: Alt+P plays a compressed
# file with the real player (with a display, looping until stopped); its
# window appears, Esc closes it, and its report reaches the history, which
# the Command tab then saves. The screen with the tab and the player's window
# is kept as a screenshot.
# Usage: player_xvfb.sh <flivoer> <flivocw> <output.png>
set -euo pipefail
self=$(readlink -f "$0")
# Presses a key in a window; focusing can fail (BadMatch) while the server
# (no window manager) settles a new window: try a few times.
press() {
  for _ in 1 2 3 4 5 6 7 8; do
    xdotool windowfocus --sync "$1" key "$2" 2>/dev/null && return 0
    sleep 0.5
  done
  echo "could not press $2" >&2
  return 1
}
if [ "${1:-}" = --inner ]; then
  "$2" &
  pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Flivoer for Windows$" | head -1)
  sleep 1
  press "$main" alt+p
  player=$(timeout 20 xdotool search --sync --onlyvisible --name "^FlivoPlay" | head -1)
  sleep 1
  import -window root "$3"
  press "$player" Escape
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^FlivoPlay" >/dev/null 2>&1 || break
    sleep 0.1
  done
  sleep 1
  # The Command tab saves the history.
  press "$main" F9
  sleep 1
  xdotool type --delay 20 "savehist hist"
  xdotool key Return
  for _ in $(seq 100); do [ -f hist.txt ] && break; sleep 0.1; done
  kill "$pid"
  wait "$pid" || true
  exit 0
fi
program=$(readlink -f "$1") compressor=$(readlink -f "$2")
mkdir -p "$(dirname "$3")"
shot=$(readlink -f "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export XDG_CONFIG_HOME="$scratch/config" FLIVO_NOTIFY_DIR="$scratch/notify"
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM
convert -size 64x480 gradient:navy-orange -colors 32 -crop 64x48 +repage pic%d.gif
FLIVO_HEADLESS=1 "$compressor" 'pic?.gif*0-9' clip.fvo /F10 >/dev/null 2>&1
mkdir -p config/flivoer
printf '[FlivoMain]\nCurrentTab=3\n[FlivoPlay]\nDirectory=%s\nFilename=clip.fvo\nLoop=1\n' "$scratch" \
  > config/flivoer/Flivoer.INI
xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$program" "$shot"
[ -f hist.txt ] || { echo "no history saved" >&2; exit 1; }
tr -d "\r" < hist.txt | grep -q "> FlivoPly clip.fvo /L$" || { echo "no player line" >&2; cat hist.txt >&2; exit 1; }
grep -q "^  FlivoPlay - V1.0  Done." hist.txt || { echo "no player report" >&2; cat hist.txt >&2; exit 1; }
echo "player shown, closed with Esc and reported: $shot"
