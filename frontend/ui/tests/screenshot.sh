#!/usr/bin/env bash
# The workbench's main window under Xvfb: starts flivoer, waits for its
# window, saves a screenshot of the screen (ImageMagick import), ends the
# program with Esc on its Main tab and checks that it wrote its settings.
# Usage: screenshot.sh <flivoer> <output.png>
set -euo pipefail
if [ "${1:-}" = --inner ]; then
  shift
  program=$1
  shot=$2
  "$program" &
  pid=$!
  win=$(timeout 20 xdotool search --sync --name "^Flivoer for Windows$" | head -1)
  sleep 1
  import -window root "$shot"
  xdotool windowfocus --sync "$win" key Escape
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "flivoer did not end on Esc" >&2
    kill "$pid"
    exit 1
  fi
  wait "$pid"
  exit 0
fi
program=$1
shot=$2
mkdir -p "$(dirname "$shot")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export XDG_CONFIG_HOME="$scratch/config"
export FLIVO_NOTIFY_DIR="$scratch/notify"
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inner "$program" "$shot"

grep -q "^CurrentTab=0" "$XDG_CONFIG_HOME/flivoer/Flivoer.INI"
colours=$(identify -format %k "$shot")
[ "$colours" -gt 8 ] || { echo "screenshot has only $colours colours" >&2; exit 1; }
echo "screenshot: $shot ($colours colours)"
