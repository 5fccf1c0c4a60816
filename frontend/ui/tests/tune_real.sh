#!/usr/bin/env bash
# The analyser against files we did not write ourselves: GStreamer clips
# (a bouncing ball and snow) compressed by flivocw at two rates, one with a
# ring frame. An independent reader of the size table (tune_values.py)
# computes every line of Copy Values and the one-second averages; the
# window's text must equal it in both modes. Damaged copies load or fail as
# the reader says, with the window's error message.
# Usage: tune_real.sh <analyser_show> <flivocw>
set -euo pipefail
show=$1
flivocw=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing (tools/setup.sh installs it)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export QT_QPA_PLATFORM=offscreen

for pattern in ball snow; do
  gst-launch-1.0 -q videotestsrc num-buffers=45 pattern=$pattern ! \
    video/x-raw,format=BGR,width=160,height=120,framerate=15/1 ! avimux ! filesink location=$pattern.avi
done
"$flivocw" ball.avi ball.fvo /N150000 >/dev/null 2>&1
"$flivocw" snow.avi "snow ring.fvo" /N300000 /G >/dev/null 2>&1

# Damaged and unusual copies of the snow clip's header and table.
python3 - <<'PY'
import struct
d = bytearray(open("snow ring.fvo", "rb").read())
open("cut.fvo", "wb").write(d[:104 + 4 * 20])
open("magic.fvo", "wb").write(b"FVO1" + d[4:])
huge = bytearray(d); struct.pack_into("<I", huge, 12, 0x40000000); open("huge.fvo", "wb").write(huge)
zero = bytearray(d); struct.pack_into("<i", zero, 16, 0); open("period0.fvo", "wb").write(zero)
fast = bytearray(d); struct.pack_into("<i", fast, 16, -50); open("period50.fvo", "wb").write(fast)
PY

compare() {  # compare <file> [--per-frame]
  local file=$1; shift
  local expected actual
  if ! expected=$(python3 "$here/tune_values.py" "$@" "$file"); then
    if "$show" --values "$@" "$file" >out.txt 2>err.txt; then
      echo "FAIL: $file loaded, the reader refuses it" >&2; exit 1
    fi
    grep -qx "Error loading Flivoer file." err.txt || { echo "FAIL: $file: no error message" >&2; exit 1; }
    echo "ok: $file refused"
    return
  fi
  actual=$("$show" --values "$@" "$file")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $file $*: the window's values differ from the reader's" >&2
    diff <(echo "$expected") <(echo "$actual") | head -20 >&2
    exit 1
  fi
  echo "ok: $file $* ($(grep -c $'\t' <<<"$actual") lines)"
}

for f in ball.fvo "snow ring.fvo" cut.fvo magic.fvo huge.fvo period0.fvo period50.fvo; do
  compare "$f"
  compare "$f" --per-frame
done
# Without an extension ".fvo" is added; a missing file fails.
[ "$("$show" --values ball | head -1)" = $'Flivoer file: ball.fvo\r' ]
if "$show" --values missing 2>err.txt; then echo "FAIL: missing file loaded" >&2; exit 1; fi
grep -qx "Error loading Flivoer file." err.txt
echo "all analyser values agree"
