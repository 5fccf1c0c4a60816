#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs all tests:
# once normally, once under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the fuzz targets replaying their seed corpora (clang, libFuzzer).
# Also builds the programs and libraries once without the test packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=${FLIVO_JOBS:-$(nproc)}
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== normal build and tests"
run build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 300

echo "== programs and libraries alone, without GoogleTest or Google Benchmark"
# Any look-up of either package fails here; the unoptimised build is quick.
run build/notest -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF --no-warn-unused-cli \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON

echo "== sanitizer build and tests"
run build/sanitize -DCMAKE_BUILD_TYPE=Debug -DFLIVO_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 600

echo "== thread sanitizer: timers, sound devices and the looping-buffer back end"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFLIVO_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target library_tests platform_timer_tests platform_audio_tests
export TSAN_OPTIONS=halt_on_error=1
build/tsan/platform/timer/platform_timer_tests --gtest_brief=1
build/tsan/platform/audio/platform_audio_tests --gtest_brief=1
build/tsan/library/library_tests --gtest_brief=1 --gtest_filter='LoopStream*:SoundTracks*'
unset TSAN_OPTIONS

echo "== fuzz targets on their seed corpora"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIVO_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs" --target fuzz_targets
ctest --test-dir build/fuzz --output-on-failure -L fuzz --timeout 300
echo "== all tests passed"
