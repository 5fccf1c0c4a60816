#!/usr/bin/env bash
# The analyser window under Xvfb: a GStreamer clip compressed by flivocw
# fast enough that the chart rises above the 2x CD-ROM rate, shown, saved as
# a screenshot (ImageMagick import), closed with Esc. The 2x reference line
# must be blue on the pixel row that its 240000 bytes per second give in a
# plot whose Y axis ends where the independent reader (tune_values.py) says.
# Usage: tune_screenshot.sh <analyser_show> <flivocw> <output.png>
set -euo pipefail
show=$1
flivocw=$2
shot=$3
here=$(cd "$(dirname "$0")" && pwd)
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing (tools/setup.sh installs it)"; exit 77; }
mkdir -p "$(dirname "$shot")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset QT_QPA_PLATFORM

gst-launch-1.0 -q videotestsrc num-buffers=30 pattern=snow ! \
  video/x-raw,format=BGR,width=320,height=240,framerate=15/1 ! avimux ! filesink location=snow.avi
"$flivocw" snow.avi snow.fvo /N0 /K0 >/dev/null 2>&1
ymax=$(python3 "$here/tune_values.py" --axis snow.fvo)

xvfb-run -a -s "-screen 0 1024x768x24" \
  bash "$here/window_shot.sh" "^Flivo Analyze: " "$shot" window "$show" snow.fvo >geometry.txt

read -r _ left top width height _ shown_ymax <geometry.txt
[ "$shown_ymax" = "$ymax" ] || { echo "Y axis ends at $shown_ymax, the reader says $ymax" >&2; exit 1; }
[ "$ymax" -gt 240000 ] || { echo "the clip stays below the 2x line (Y max $ymax)" >&2; exit 1; }
row=$(python3 -c "print($top + $height - 1 - round(240000 / $ymax * ($height - 1)))")
# Most pixels of that row across the plot are pure blue; the rows next to it are not.
blue_on_row() {
  convert "$shot" -crop "${width}x1+${left}+$1" +repage txt:- | grep -c "#0000FF" || true
}
on=$(blue_on_row "$row")
above=$(blue_on_row $((row - 1)))
below=$(blue_on_row $((row + 1)))
echo "2x line: row $row of the window, Y max $ymax, blue pixels $above/$on/$below of $width"
[ "$on" -gt $((width * 3 / 4)) ] && [ "$above" -lt $((width / 4)) ] && [ "$below" -lt $((width / 4)) ]
colours=$(identify -format %k "$shot")
[ "$colours" -gt 8 ] || { echo "screenshot has only $colours colours" >&2; exit 1; }
echo "screenshot: $shot ($colours colours)"
