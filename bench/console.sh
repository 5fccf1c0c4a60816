#!/usr/bin/env bash
# Workbench console benchmark: "dir" over 20000 files and "find" over a tree
# of 50000 files beside ls -la and find -name (median of 5, as ratios), and
# the longest stretch in which the window could not handle its events.
#
#   bash bench/console.sh [build-dir] [scratch-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target bench_console >/dev/null
"$PWD/$build/bench/bench_console" "${2:-${TMPDIR:-/tmp}}"
