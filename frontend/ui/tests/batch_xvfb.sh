#!/usr/bin/env bash
# The batch player in the real workbench under Xvfb: a start-up batch calls
# a batch of three compressor lines with an argument on an ImageMagick
# series (the tools headless); the outputs appear one after another and the
# saved history has each report before the next line.
# Usage: batch_xvfb.sh <flivoer>
set -euo pipefail
self=$(readlink -f "$0")
if [ "${1:-}" = --inner ]; then
  "$2" start.fbt &
  pid=$!
  for _ in $(seq 600); do [ -f hist.txt ] && break; sleep 0.1; done
  kill "$pid"
  wait "$pid" || true
  exit 0
fi
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export XDG_CONFIG_HOME="$scratch/config" FLIVO_NOTIFY_DIR="$scratch/notify" FLIVO_HEADLESS=1
mkdir -m 700 "$FLIVO_NOTIFY_DIR"
unset QT_QPA_PLATFORM
mkdir "series dir"
for i in 1 2 3 4 5 6; do
  convert -size 40x30 xc:navy -fill yellow -draw "circle $((5 * i)),15 $((5 * i + 4)),15" -colors 16 \
    "series dir/s0$i.gif"
done
printf '%s\n' '"three jobs" clip' > start.fbt
cat > "three jobs.fbt" <<'BATCH'
flivoc "series dir/s??.gif*1-6" "%1 one.fvo" /N240000
flivoc "series dir/s??.gif*2-5" "%1 two.fvo" /N240000
flivoc "%1 one.fvo" "%1 three.fvo" /N240000
savehist hist
BATCH
xvfb-run -a -s "-screen 0 1024x768x24" bash "$self" --inner "$program"
for f in "clip one.fvo" "clip two.fvo" "clip three.fvo"; do
  [ -s "$f" ] || { echo "missing $f" >&2; cat hist.txt >&2 || true; exit 1; }
done
[ ! "clip two.fvo" -ot "clip one.fvo" ] && [ ! "clip three.fvo" -ot "clip two.fvo" ] ||
  { echo "outputs out of order" >&2; exit 1; }
# Line numbers of the echoes and the reports, in history order.
order=$(grep -n -e '> flivoc ' -e 'Flivoed in' hist.txt | sed 's/:.*> flivoc.*/:E/; s/:.*Flivoed in.*/:R/' |
  cut -d: -f2 | tr -d '\n')
[ "$order" = "ERERER" ] || { echo "history order $order" >&2; cat hist.txt >&2; exit 1; }
echo "batch ran in order: $order"
