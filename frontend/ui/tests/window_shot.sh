#!/usr/bin/env bash
# Inside an X display: starts a program, waits for its window by title,
# saves a screenshot (ImageMagick import) of the whole screen ("root") or of
# the window alone ("window"), presses Esc in the window and waits until the
# program has ended (status 1 when Esc did not end it). The program's
# standard output goes to this script's.
# Usage: window_shot.sh <title regex> <output.png> root|window <program> [args...]
set -euo pipefail
title=$1 shot=$2 what=$3
shift 3
"$@" &
pid=$!
win=$(timeout 20 xdotool search --sync --name "$title" | head -1)
sleep 1
if [ "$what" = root ]; then import -window root "$shot"; else import -window "$win" "$shot"; fi
xdotool windowfocus --sync "$win" key Escape
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "$1 did not end on Esc" >&2
  kill "$pid"
  exit 1
fi
wait "$pid"
