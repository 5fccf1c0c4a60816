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
# Only a mapped window can take the focus: wait for a visible one.
win=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -1)
sleep 1
if [ "$what" = root ]; then import -window root "$shot"; else import -window "$win" "$shot"; fi
# Focusing can still fail (BadMatch) while the server (no window manager)
# settles the window under load: try a few times.
for _ in 1 2 3 4 5; do
  xdotool windowfocus --sync "$win" key Escape 2>/dev/null && break
  sleep 0.5
done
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
