#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs all tests:
# once normally, once under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the fuzz targets replaying their seed corpora (clang, libFuzzer).
# Also builds the programs and libraries once without the test packages.
# On a failure it names the stage that failed and the stages it did not run.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("setup" "normal build and tests" "programs and libraries alone" "sanitizer build and tests"
        "thread sanitizer" "fuzz targets on their seed corpora")
stage=0
stage() {
  stage=$1
  echo "== ${stages[$1]}${2:+: $2}"
}
report() {
  local status=$?
  [ $status = 0 ] && return
  echo "== FAILED: stage '${stages[$stage]}' (exit status $status)" >&2
  local rest=("${stages[@]:stage+1}")
  if [ ${#rest[@]} -gt 0 ]; then
    local joined
    joined=$(printf "', '%s" "${rest[@]}")
    echo "== not run: '${joined:4}'" >&2
  fi
}
trap report EXIT

stage 0
bash tools/setup.sh
# The printing tests' own queue; the demo and the set-up leave printing alone.
bash tools/test-queue.sh

jobs=${FLIVO_JOBS:-$(nproc)}
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

stage 1
run build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 900

stage 2 "without GoogleTest or Google Benchmark"
# Any look-up of either package fails here; the unoptimised build is quick.
run build/notest -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

stage 3 "AddressSanitizer and UndefinedBehaviorSanitizer"
run build/sanitize -DCMAKE_BUILD_TYPE=Debug -DFLIVO_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 1800

stage 4 "timers, sound devices and the looping-buffer back end"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFLIVO_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target library_tests platform_timer_tests platform_audio_tests
export TSAN_OPTIONS=halt_on_error=1
build/tsan/platform/timer/platform_timer_tests --gtest_brief=1
build/tsan/platform/audio/platform_audio_tests --gtest_brief=1
build/tsan/library/library_tests --gtest_brief=1 --gtest_filter='LoopStream*:SoundTracks*'
unset TSAN_OPTIONS

stage 5
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIVO_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs" --target fuzz_targets
ctest --test-dir build/fuzz --output-on-failure -L fuzz --timeout 300
echo "== all tests passed"
