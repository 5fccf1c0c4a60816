#!/usr/bin/env bash
# The workbench's main window under Xvfb: starts flivoer, waits for its
# window, saves a screenshot of the screen (ImageMagick import), ends the
# program with Esc on its Main tab and checks that it wrote its settings.
# Usage: screenshot.sh <flivoer> <output.png>
set -euo pipefail
program=$1
shot=$2
mkdir -p "$(dirname "$shot")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export XDG_CONFIG_HOME="$scratch/config"
export FLIVO_NOTIFY_DIR="$scratch/notify"
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM

xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$(dirname "$0")/window_shot.sh" "^Flivoer for Windows$" "$shot" root "$program"

grep -q "^CurrentTab=0" "$XDG_CONFIG_HOME/flivoer/Flivoer.INI"
colours=$(identify -format %k "$shot")
[ "$colours" -gt 8 ] || { echo "screenshot has only $colours colours" >&2; exit 1; }
echo "screenshot: $shot ($colours colours)"
