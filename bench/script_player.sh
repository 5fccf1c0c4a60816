#!/usr/bin/env bash
# Script player benchmark, headless on the real clock:
#  1. lines per second of a COMPUTE/IF/GOTO loop of 10^6 turns (three lines
#     a turn);
#  2. CPU time of DELAY 5000 as a share of one core (the wait must sleep,
#     not spin);
#  3. FILECOPY of a 100 MB file against cp (medians of five runs each, and
#     their ratio);
#  4. FILEFIND and FILEFINDNEXT over a folder of 10,000 entries (median of
#     five runs);
#  5. the loop of 1 with a debug trace (to a file and to /dev/null) against
#     the loop without: CPU seconds of 10^5 turns, and the system calls of
#     10^4 turns (strace -c -f, when strace is there: a count, not a speed).
#
#   bash bench/script_player.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target flivoscw >/dev/null
flivoscw=$PWD/$build/bin/flivoscw
[ -x "$flivoscw" ] || flivoscw=$PWD/$build/script/flivoscw
work=$(mktemp -d /tmp/flivo_script_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT
export FLIVO_HEADLESS=1
unset FLIVO_TEST_CLOCK
cd "$work"

turns=1000000
cat > loop.fs <<SCRIPT
VARSET N 0
:Loop
COMPUTE N = N + 1
IF N < $turns GOTO Loop
SCRIPT
echo "DELAY 5000" > delay.fs
echo "DELAY 0" > start.fs

# Wall, user and system seconds of one run.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$flivoscw" "$1" >/dev/null 2>&1; } 2>&1
}

read -r wall user sys < <(measure loop.fs)
awk -v w="$wall" -v n="$turns" 'BEGIN {
  printf "COMPUTE/IF/GOTO loop: %d turns in %.2f s: %.0f lines/s (%.0f commands/s; a turn runs the COMPUTE line and the IF line with its GOTO)\n", n, w, 2 * n / w, 3 * n / w }'

# The start-up and clean-up alone (DELAY 0), then DELAY 5000.
read -r wall0 user0 sys0 < <(measure start.fs)
read -r wall user sys < <(measure delay.fs)
awk -v w="$wall" -v u="$user" -v s="$sys" -v w0="$wall0" -v u0="$user0" -v s0="$sys0" 'BEGIN {
  printf "DELAY 5000: %.2f s wall, %.3f s CPU: %.2f %% of one core (%.2f %% without the %.3f s of start-up)\n",
         w, u + s, 100 * (u + s) / w, 100 * (u + s - u0 - s0) / (w - w0), u0 + s0 }'

runs=5
seconds() {
  local TIMEFORMAT='%R'
  { time "$@" >/dev/null 2>&1; } 2>&1
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

head -c 100000000 /dev/urandom > source.bin
echo 'FILECOPY r "source.bin" "copy.bin"' > copy.fs
for _ in $(seq $runs); do rm -f copy.bin; sync; seconds "$flivoscw" copy.fs; done | median > script.t
cmp source.bin copy.bin
for _ in $(seq $runs); do rm -f copy.bin; sync; seconds cp source.bin copy.bin; done | median > cp.t
awk -v s="$(cat script.t)" -v c="$(cat cp.t)" 'BEGIN {
  printf "FILECOPY 100 MB: %.3f s, cp: %.3f s, ratio %.2f\n", s, c, (c > 0 ? s / c : 0) }'
rm -f source.bin copy.bin

entries=10000
mkdir many
(cd many && seq -f 'file%05g.txt' 1 $entries | xargs touch)
cat > find.fs <<'SCRIPT'
VARSET N 0
FILEFIND F "many\*.TXT"
:Next
IF F = "" GOTO Done
COMPUTE N = N + 1
FILEFINDNEXT F
GOTO Next
:Done
FILECREATE R "count.txt"
FILEWRITE R N
SCRIPT
for _ in $(seq $runs); do seconds "$flivoscw" find.fs; done | median > find.t
found=$(tr -d '\r\n' < count.txt)
[ "$found" = "$entries" ] || { echo "FILEFIND found $found of $entries" >&2; exit 1; }
awk -v t="$(cat find.t)" -v n="$entries" 'BEGIN {
  printf "FILEFIND over %d entries: %.3f s (%.0f entries/s, with the loop'"'"'s COMPUTE/IF/GOTO lines)\n", n, t, n / t }'

# 5. The traced loop against the untraced one.
traced_turns=100000
for trace in none file null; do
  case $trace in
    none) echo "VARSET N 0" > traced_$trace.fs ;;
    file) echo 'DEBUGFILE "trace.dbg"' > traced_$trace.fs; echo "VARSET N 0" >> traced_$trace.fs ;;
    null) echo 'DEBUGFILE "/dev/null"' > traced_$trace.fs; echo "VARSET N 0" >> traced_$trace.fs ;;
  esac
  printf ':Loop\nCOMPUTE N = N + 1\nIF N < %d GOTO Loop\n' $traced_turns >> traced_$trace.fs
done
cpu() { read -r _ u s < <(measure "$1"); awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }'; }
for trace in none file null; do
  for _ in $(seq $runs); do cpu traced_$trace.fs; echo; done | median > cpu_$trace.t
done
awk -v n="$traced_turns" -v a="$(cat cpu_none.t)" -v f="$(cat cpu_file.t)" -v z="$(cat cpu_null.t)" 'BEGIN {
  printf "Traced loop, %d turns: %.3f s CPU untraced, %.3f s traced to a file (%.1fx), %.3f s traced to /dev/null (%.1fx)\n",
         n, a, f, (a > 0 ? f / a : 0), z, (a > 0 ? z / a : 0) }'
if command -v strace >/dev/null; then
  for trace in none file; do
    sed "s/IF N < $traced_turns/IF N < 10000/" traced_$trace.fs > calls_$trace.fs
    strace -f -c -o calls_$trace.txt "$flivoscw" calls_$trace.fs >/dev/null 2>&1
  done
  total() { awk '$NF == "total" { print $4 }' "$1"; }
  writes() { awk '$NF == "write" { print $4 }' "$1"; }
  echo "System calls of 10000 turns: $(total calls_none.txt) untraced, $(total calls_file.txt) traced" \
       "($(writes calls_file.txt) writes for $(grep -c $'\r' trace.dbg) trace lines)"
fi
