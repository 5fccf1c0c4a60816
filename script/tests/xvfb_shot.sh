#!/usr/bin/env bash
# Shared helper of the script player's screenshot tests: runs one script
# with flivoscw on a fresh Xvfb display (xvfb-run -a) and saves a screenshot
# of the whole screen (ImageMagick import) once the script says it is ready
# by giving its window the title "ready" (SCREENWINDOWTITLE ready).
#
# Usage: xvfb_shot.sh [options] <flivoscw> <script.fs> <shot.png>
#   --title T       wait for a window titled T instead of "ready"
#   --screen WxHxD  Xvfb screen (default 640x480x24)
#   --before CMD    shell command run in the X session once the window is
#                   up, before the grab (WIN holds the window's id), e.g.
#                   xdotool input
#   --until CMD     grab again until CMD (a shell command run in the
#                   script's folder, SHOT holding the grab's path) succeeds:
#                   the picture is taken once the window shows what is
#                   expected, however slowly it is drawn (the last grab is
#                   kept after 120 s, for the caller's comparison to fail)
#   --after CMD     shell command run after the grab (WIN set), e.g. a key
#                   that lets the script end
#   --wait-exit     after the grab, wait for the script to end by itself
#                   (at most 60 s) instead of ending it; its exit status
#                   becomes the helper's
# The script runs in its own folder, on the real clock and with a display
# (FLIVO_HEADLESS and FLIVO_TEST_CLOCK are removed); the rest of the
# environment (FLIVO_SCREEN_DUMP, FLIVO_TEST_EVENTS) passes through.
set -euo pipefail
title=ready
screen=640x480x24
before=
until_cmd=
after=
wait_exit=0
inner=0
while [ $# -gt 0 ]; do
  case $1 in
    --title) title=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --until) until_cmd=$2; shift 2 ;;
    --after) after=$2; shift 2 ;;
    --wait-exit) wait_exit=1; shift ;;
    --inner) inner=1; shift ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: xvfb_shot.sh [options] <flivoscw> <script.fs> <shot.png>" >&2; exit 2; }
player=$(realpath "$1")
script=$(realpath "$2")
shot=$(realpath -m "$3")

if [ "$inner" = 1 ]; then
  cd "$(dirname "$script")"
  "$player" "$(basename "$script")" &
  pid=$!
  if ! WIN=$(timeout 60 xdotool search --sync --name "^${title}\$" | head -1) || [ -z "$WIN" ]; then
    echo "xvfb_shot: no window titled '$title' within 60 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  export WIN
  if [ -n "$until_cmd" ]; then
    if [ -n "$before" ]; then bash -c "$before"; fi
    export SHOT="$shot"
    for _ in $(seq 1200); do
      import -window root "$shot"
      bash -c "$until_cmd" && break
      sleep 0.1
    done
  else
    sleep 0.3
    if [ -n "$before" ]; then bash -c "$before"; fi
    import -window root "$shot"
  fi
  if [ -n "$after" ]; then bash -c "$after"; fi
  if [ "$wait_exit" = 0 ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 0
  fi
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "xvfb_shot: the script did not end within 60 s" >&2
    kill "$pid"
    exit 1
  fi
  wait "$pid"
  exit $?
fi

mkdir -p "$(dirname "$shot")"
unset FLIVO_HEADLESS FLIVO_TEST_CLOCK SDL_VIDEODRIVER
args=(--title "$title" --inner)
[ -n "$before" ] && args+=(--before "$before")
[ -n "$until_cmd" ] && args+=(--until "$until_cmd")
[ -n "$after" ] && args+=(--after "$after")
[ "$wait_exit" = 1 ] && args+=(--wait-exit)
exec xvfb-run -a -s "-screen 0 $screen" bash "$0" "${args[@]}" "$player" "$script" "$shot"
