#!/usr/bin/env bash
# Keys, clicks, the line editor, the input box and the drawn cursor with a
# real X server: the input fixture's script runs under Xvfb (xvfb_shot.sh)
# while xdotool clicks into two overlapping mouse areas, presses F4,
# Shift+Tab and Page Up and types (with Backspace) into INPUTSTR and
# INPUTSTRWIN. The debug trace must equal the fixture's expected trace (the
# headless run with scripted events gives the same), and two window grabs
# show the arrow at the pointer (outline colour 0, fill 63 of the default
# palette, the rest transparent) and the picture back once it has left.
#
# Usage: xvfb_input.sh <flivoscw> <fixture dir> <artefact dir>
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: xvfb_input.sh <flivoscw> <fixture dir> <artefact dir>" >&2; exit 2; }
player=$(realpath "$1")
fixture=$(realpath "$2")
artefacts=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d /tmp/flivo_xvfb_input_XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$fixture"/main.fs "$work"/
mkdir -p "$artefacts"
over=$artefacts/input-pointer-over.png
out=$artefacts/input-pointer-out.png

# After each step the next waits until the script has taken what came (the
# script names it in its window title: a key waiting would otherwise be read
# before a click), and each grab until the pointer's picture is there (the
# checks below tell what is wrong when it never is); a minute only guards a
# hang.
steps="set -e
taken() { timeout 60 xdotool search --sync --name \"^got \$1\\\$\" >/dev/null || { echo \"no \$1 taken\" >&2; return 1; }; }
pixel() { convert \"\$1\" -format \"%[pixel:p{\$2,\$3}]\" info:; }
grab() {  # file, x y, and x y of the colour that must show there
  local end=\$((SECONDS + 60))
  while [ \$SECONDS -lt \$end ]; do
    import -window \$WIN \"\$1\"
    [ \"\$(pixel \"\$1\" \$2 \$3)\" = \"\$(pixel \"\$1\" \$4 \$5)\" ] && return 0
    sleep 0.2
  done
}
xdotool windowfocus --sync \$WIN
xdotool mousemove --window \$WIN 70 70 click 1; taken k1
xdotool key F4; taken k2
xdotool key shift+Tab; taken k3
xdotool key Prior; taken k4
xdotool type --delay 50 abxy; xdotool key BackSpace; xdotool type c; xdotool key Return; taken s1
xdotool type --delay 50 hi; xdotool key Return; taken s2
xdotool mousemove --window \$WIN 150 150
grab '$over' 150 150 225 155
xdotool mousemove 0 0
grab '$out' 150 150 300 10
xdotool key q"
bash "$here/xvfb_shot.sh" --wait-exit --before "$steps" "$player" "$work/main.fs" "$artefacts/input-end.png"

if ! cmp -s "$work/trace.dbg" "$fixture/expected.dbg"; then
  echo "trace differs from the expected one:" >&2
  diff <(tr -d '\r' < "$fixture/expected.dbg") <(tr -d '\r' < "$work/trace.dbg") >&2 || true
  exit 1
fi

pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
fail=0
expect() {  # what, got, want
  if [ "$2" != "$3" ]; then
    echo "$1: $2, expected $3" >&2
    fail=1
  fi
}
background=$(pixel "$over" 300 10)
colour63=$(pixel "$over" 205 155)
colour0=$(pixel "$over" 225 155)
[ "$colour0" != "$colour63" ] && [ "$colour63" != "$background" ] || { echo "reference boxes not told apart" >&2; exit 1; }
# The arrow's top left at the pointer (150, 150): row 0 outline, row 2 fill
# between outline pixels, row 1 transparent after its two outline pixels.
expect "arrow tip" "$(pixel "$over" 150 150)" "$colour0"
expect "arrow fill" "$(pixel "$over" 151 152)" "$colour63"
expect "arrow outline" "$(pixel "$over" 152 152)" "$colour0"
expect "beside the arrow" "$(pixel "$over" 152 151)" "$background"
expect "arrow foot" "$(pixel "$over" 157 168)" "$colour0"
for p in "150 150" "151 152" "152 152" "157 168"; do
  expect "after the pointer left ($p)" "$(pixel "$out" $p)" "$background"
done
exit $fail
