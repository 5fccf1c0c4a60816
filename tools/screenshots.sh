#!/usr/bin/env bash
# Screenshots of the workbench as a new user sees it: starts flivoer from a
# built tree under Xvfb with a fresh settings folder, shows every tab (F2 to
# F9), the analyser on a 150-frame Flivoer file that flivocw made from an
# ImageMagick series (with values and legend, per second and per frame), the
# list editor with frame switches, the batch player (held up by the question
# of its del line) and the overwrite question of the history's "Save As"
# (both must lie inside the main window); then starts it again in a folder of
# 190 characters and opens the folder's prompts (make, rename, remove,
# summary) and a file's rename dialog there. Saves one PNG of each into
# <build dir>/screenshots/. Builds nothing. Look at the pictures: no caption
# may be cut, no text may cover another, every dialog lies on the screen.
# Usage: tools/screenshots.sh <build dir>     (e.g. build/release)
set -euo pipefail
self=$(readlink -f "$0")

focus() {  # the server may refuse the focus while it settles the window
  for _ in 1 2 3 4 5 6; do xdotool windowfocus --sync "$1" 2>/dev/null && return 0; sleep 0.5; done
  return 1
}
start() {  # starts flivoer; pid and win name it and its main window
  "$1" &
  pid=$!
  win=$(timeout 30 xdotool search --sync --onlyvisible --name "^Flivoer for Windows$" | head -1)
  sleep 1
}
quit() {  # back to the Main tab, Esc, and wait for the end
  focus "$win" && xdotool key F2
  sleep 0.5
  focus "$win" && xdotool key Escape
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  wait "$pid" || true
}
# Presses keys in the focused window, then saves the whole screen as name.
shot() {
  local name=$1
  shift
  xdotool key "$@"
  sleep 1
  import -window root "$out/$name.png"
}

if [ "${1:-}" = --inner ]; then
  flivoer=$2 out=$3 deep=$4
  start "$flivoer"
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
  # The values on the points and the legend, per second and per frame.
  focus "$tune" && xdotool key ctrl+v ctrl+l
  sleep 1
  import -window "$tune" "$out/11-analyser-values.png"
  focus "$tune" && xdotool key ctrl+s
  sleep 1
  import -window "$tune" "$out/12-analyser-values-per-frame.png"
  focus "$tune" && xdotool key Escape
  sleep 0.5
  # The list editor on lines with frame switches.
  focus "$win" && xdotool type --delay 20 "listedit anim.lst"
  xdotool key Return
  timeout 30 xdotool search --sync --onlyvisible --name "^List File Editor - " >/dev/null
  sleep 1
  import -window root "$out/13-list-editor.png"
  xdotool key Escape
  sleep 0.5
  # A batch file whose del line asks: the player stays up under the question.
  focus "$win" && xdotool type --delay 20 "ask"
  xdotool key Return
  timeout 30 xdotool search --sync --onlyvisible --name "^Flivoer for Windows Batch Player: " >/dev/null
  sleep 1
  import -window root "$out/14-batch-player.png"
  xdotool key Return  # No: nothing is deleted
  sleep 1
  # The history's "Save As" onto the existing untitled.txt asks to overwrite.
  focus "$win" && xdotool mousemove --window "$win" 400 300 click 1
  xdotool key ctrl+a
  timeout 30 xdotool search --sync --onlyvisible --name "^Save Command History:" >/dev/null
  sleep 1
  xdotool key Return
  sleep 1
  import -window root "$out/15-overwrite-question.png"
  xdotool key Return  # No
  sleep 0.5
  xdotool key Escape
  sleep 0.5
  quit

  # Started in the 190-character folder with fresh settings: the Flivo tab,
  # its directory list (two steps back from the file list) and the folder's
  # prompts, each closed with Esc; then the file list and its rename dialog.
  cd "$deep"
  XDG_CONFIG_HOME=$XDG_CONFIG_HOME/deep start "$flivoer"
  focus "$win" && xdotool key F3
  sleep 1
  focus "$win" && xdotool key shift+Tab shift+Tab
  shot 16-long-folder-make ctrl+m
  shot 17-long-folder-rename Escape ctrl+e
  shot 18-long-folder-remove Escape Delete
  shot 19-long-folder-summary Escape ctrl+r
  shot 20-long-folder-rename-file Escape Tab Tab ctrl+e
  xdotool key Escape
  sleep 0.5
  quit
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

# The start folder: an ImageMagick series of 150 frames (a ball, every fifth
# frame noise, so that the data rate varies), the clip compressed from it and
# a list file with frame switches.
cd "$scratch"
for i in $(seq 100 249); do
  if [ $((i % 5)) = 0 ]; then
    convert -size 160x120 xc: +noise Random -colors 64 "frame$i.gif"
  else
    convert -size 160x120 xc:navy -fill yellow -draw "circle $((i - 100)),60 $((i - 88)),60" -colors 64 \
      "frame$i.gif"
  fi
done
"$flivocw" "frame???.gif*100-249" clip.fvo /N150000 >/dev/null 2>&1
[ -s clip.fvo ] || { echo "flivocw made no clip.fvo" >&2; exit 1; }
printf '%s\r\n' "frame100.gif /e1 /s1" "frame101.gif /s5 /e20" "clip.fvo /s12 /e140" >anim.lst
printf '%s\r\n' "rem the batch player" "del frame100.gif" "rem done" >ask.fbt
: >untitled.txt
# A folder whose path is 190 characters long, with one frame in it.
deep=$scratch
while [ ${#deep} -lt 190 ]; do deep="$deep/a_rather_long_folder_name_${#deep}"; done
deep=${deep:0:190}
mkdir -p "$deep"
cp frame100.gif "$deep/"

xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$flivoer" "$out" "$deep"
ls "$out"
