#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the normal and the sanitizer
# (ASan + UBSan) trees and runs CTest in both, then runs the fuzz targets a few seconds each.
# Exits non-zero when anything fails.
# With TABRIX_STEP_TIMES=FILE each step appends "tree step wall user sys" to FILE
# (scripts/build-times.sh reads it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# step TREE NAME COMMAND...: runs the command, timing it when asked to.
step() {
  local tree=$1 name=$2
  shift 2
  if [ -z "${TABRIX_STEP_TIMES:-}" ]; then
    "$@"
    return
  fi
  local TIMEFORMAT="$tree $name %R %U %S"
  { time "$@" 2>&3; } 3>&2 2>>"$TABRIX_STEP_TIMES"
}

step normal configure cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABRIX_WERROR=ON
# Only what the tests run (the benchmarks are left out: `cmake --build build` builds them).
step normal build cmake --build build -j "$jobs" --target tabrix_test_programs_with_interop
step normal test ctest --test-dir build --output-on-failure -j "$jobs"

# Sanitizer tree: the same tests, minus the external interop suites (label "interop").
# It starts only once the normal tree passed (set -e stops the script before). clang compiles
# the instrumented code in a little over half of gcc's CPU time and its tests run no slower;
# the normal tree keeps the default compiler, so both compilers check every change.
step sanitize configure cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTABRIX_SANITIZE=ON -DTABRIX_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++
step sanitize build cmake --build build-asan -j "$jobs" --target tabrix_test_programs
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  step sanitize test ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE interop

# Fuzz targets (clang's libFuzzer, their own tree build-fuzz of the reader sources only): five
# seconds each from their seed corpora, once the sanitizer tree passed.
step fuzz configure cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
step fuzz build cmake --build build-fuzz -j "$jobs"
step fuzz run bash fuzz/run_fuzzers.sh 5
