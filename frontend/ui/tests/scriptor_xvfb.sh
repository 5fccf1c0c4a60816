#!/usr/bin/env bash
# The Scriptor tab in the real workbench under Xvfb with the real script
# player: Run on the list page starts a script (in a directory whose name
# holds a blank) that opens its window and ends; the window appears, and the
# saved history has the run's line followed by the player's report.
# Usage: scriptor_xvfb.sh <flivoer> <flivoscw>
set -euo pipefail
self=$(readlink -f "$0")
if [ "${1:-}" = --inner ]; then
  "$2" &
  pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name "Flivoer for Windows" | head -1)
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$main" key alt+r 2>/dev/null && break
    sleep 0.5
  done
  shown=$(timeout 20 xdotool search --sync --onlyvisible --name "Scriptor check" | head -1 || true)
  [ -n "$shown" ] && echo "the script's window appeared"
  # Once the script has ended: the Command tab (F9) saves the history.
  for _ in $(seq 100); do pgrep -P "$pid" >/dev/null || break; sleep 0.1; done
  sleep 0.5
  xdotool windowfocus --sync "$main" key F9 2>/dev/null || true
  sleep 0.5
  xdotool type --delay 20 "savehist hist"
  xdotool key Return
  for _ in $(seq 100); do [ -f "my shows/hist.txt" ] && break; sleep 0.1; done
  kill "$pid"
  wait "$pid" || true
  [ -n "$shown" ] || { echo "no script window" >&2; exit 1; }
  exit 0
fi
program=$1 player=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export XDG_CONFIG_HOME="$scratch/config" FLIVO_NOTIFY_DIR="$scratch/notify"
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM FLIVO_HEADLESS
mkdir -p tools config/flivoer "my shows"
ln -s "$player" tools/flivoscw
printf '%s\n' 'SCREENWINDOWTITLE "Scriptor check"' 'SCREENGRAPHICS OK 64 48' 'SCREENCLEAR 7' 'DELAY 1500' 'END' \
  > "my shows/show.fs"
printf '[FlivoMain]\nDirectory=%s\nCurrentTab=4\n[FlivoScript]\nDirectory=%s\nFilename=show.fs\n' \
  "$scratch/tools" "$scratch/my shows" > config/flivoer/Flivoer.INI
xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$program"
hist="my shows/hist.txt"
[ -f "$hist" ] || { echo "no history saved" >&2; exit 1; }
order=$(grep -n -e '> FlivoScr show.fs' -e '^  FlivoScript - V' "$hist" | sed 's/:.*> FlivoScr.*/:E/; s/:.*FlivoScript - V.*/:R/' |
  cut -d: -f2 | tr -d '\n')
[ "$order" = "ER" ] || { echo "history order '$order'" >&2; cat "$hist" >&2; exit 1; }
echo "the script ran and reported"
