#!/usr/bin/env bash
# Data-rate analyser benchmark on the offscreen platform: a synthetic Flivoer
# header and size table of 200000 frames (15 a second); the load, the first
# draw of the chart and one scroll step with its draw, median of 5 runs each,
# and for comparison a draw with every frame in view (the draw cost follows
# the frames in view, not the file).
#
#   bash bench/analyser.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target analyser_show >/dev/null
show=$PWD/$build/frontend/ui/analyser_show
work=$(mktemp -d /tmp/flivo_analyser_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.fvo" <<'PY'
import random, struct, sys
n = 200000
random.seed(7)
header = bytearray(104)
header[0:4] = b"FVO2"
struct.pack_into("<Ii", header, 12, n, -6667)
sizes = struct.pack("<%dI" % n, *(4 * random.randint(500, 6000) for _ in range(n)))
open(sys.argv[1], "wb").write(bytes(header) + sizes)
PY
QT_QPA_PLATFORM=offscreen "$show" --bench "$work/big.fvo"
