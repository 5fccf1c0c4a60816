#!/usr/bin/env bash
# Runs the test suite of an existing build N times while the machine is
# loaded: busy loops at twice the cores, one disk writer per core
# (dd ... conv=fsync in a loop) and ctest itself at twice the cores. Lists
# every failure with the round it happened in, and for each round the tests
# run, the failures and the wall time. Exits non-zero if anything failed.
#
#   tools/stress-test.sh [--sanitize] [--build DIR] [ROUNDS] [-- CTEST ARGUMENTS...]
#
# --sanitize runs build/sanitize's suite with the sanitizer options that
# tools/test.sh uses. Whatever follows "--" goes to ctest (-R PATTERN, say).
set -uo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; }

build=""
sanitize=0
rounds=3
extra=()
while [ $# -gt 0 ]; do
  case $1 in
    --sanitize) sanitize=1 ;;
    --build) build=${2:?--build needs a folder}; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; extra=("$@"); break ;;
    *[!0-9]* | "") echo "stress-test: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    *) rounds=$1 ;;
  esac
  shift
done
[ "$rounds" -ge 1 ] || { echo "stress-test: rounds must be 1 or more" >&2; exit 2; }
if [ -z "$build" ]; then
  build=build/release
  [ $sanitize = 1 ] && build=build/sanitize
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "stress-test: $build holds no configured build (build it first, as tools/test.sh does)" >&2
  exit 2
fi
timeout=900
if [ $sanitize = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  timeout=1800
fi

cores=$(nproc)
jobs=$((2 * cores))
scratch=$(mktemp -d "${TMPDIR:-/tmp}/flivo-stress.XXXXXX")
load_pids=()

stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
  load_pids=()
}
finish() {
  stop_load
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_load() {
  local i
  for ((i = 0; i < 2 * cores; ++i)); do
    ( trap 'exit 0' TERM; while :; do :; done ) &
    load_pids+=($!)
  done
  for ((i = 0; i < cores; ++i)); do
    # Each writer ends its own dd on TERM, so no writer outlives the script.
    ( dd_pid=""
      trap '[ -n "$dd_pid" ] && kill "$dd_pid" 2>/dev/null; exit 0' TERM
      while :; do
        dd if=/dev/zero of="$scratch/writer$i" bs=1M count=64 conv=fsync status=none &
        dd_pid=$!
        wait "$dd_pid"
        dd_pid=""
        rm -f "$scratch/writer$i"
      done ) &
    load_pids+=($!)
  done
}

echo "stress: $build, $rounds round(s), ctest -j$jobs, load: $((2 * cores)) busy loops and $cores disk writers"
start_load
failures=()
summary=()
for ((round = 1; round <= rounds; ++round)); do
  log="$scratch/round$round.log"
  start=$(date +%s)
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout "$timeout" "${extra[@]}" >"$log" 2>&1
  status=$?
  seconds=$(($(date +%s) - start))
  total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -1)
  [ -n "$total" ] || total=0
  [ -n "$failed" ] || failed=$([ $status = 0 ] && echo 0 || echo "?")
  summary+=("round $round: $total tests run, $failed failed, ${seconds}s wall time")
  echo "round $round: $total tests run, $failed failed, ${seconds}s wall time"
  while IFS= read -r line; do
    failures+=("round $round: $line")
  done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - //p')
  if [ $status != 0 ]; then
    [ "$failed" = "?" ] && failures+=("round $round: ctest ended with status $status")
    cp "$log" "$build/stress-round$round.log"
    echo "  (its output: $build/stress-round$round.log)"
  fi
done
stop_load

echo "== stress summary ($build)"
printf '%s\n' "${summary[@]}"
if [ ${#failures[@]} -gt 0 ]; then
  echo "== failures"
  printf '%s\n' "${failures[@]}"
  exit 1
fi
echo "== no failures in $rounds round(s)"
