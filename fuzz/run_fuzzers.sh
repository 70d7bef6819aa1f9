#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, tree build-fuzz) and runs each one for a
# bounded time, starting from its seed corpus fuzz/<target>/corpus. Fails on a crash, a sanitizer
# report, an input that runs longer than 10 s (a hang) or one that needs more than 2 GB; the input
# is kept as build-fuzz/findings/<target>/<kind>-<hash> (replay it: build-fuzz/fuzz_<target> FILE).
#
#   bash fuzz/run_fuzzers.sh               5 s per target (what CI runs)
#   bash fuzz/run_fuzzers.sh 600           the long run, 10 minutes per target (a benchmark: run
#                                          it under `flock /work/build.lock` on a shared machine)
#   bash fuzz/run_fuzzers.sh 60 numbers    one target
#
# Inputs that reached new code are kept in build-fuzz/corpus/<target> and used again by the next
# run. One line per target reports its executions:
#   fuzz <target>: <runs> runs in <seconds> s (<runs per second>/s), corpus <inputs>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then targets=(cloud_answers login_answer settings_files bridge_requests numbers); fi

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
  work=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$work" "$findings"
  log=build-fuzz/$target.log
  if build-fuzz/fuzz_"$target" "$work" "fuzz/$target/corpus" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    took=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    inputs=$(find "$work" -type f | wc -l)
    echo "fuzz $target: ${runs:-?} runs in $seconds s (${took:-?}/s), corpus $inputs"
  else
    status=1
    echo "fuzz $target: FAILED, the input is in $findings:" >&2
    grep -E 'ERROR|runtime error|SUMMARY|==[0-9]+==|Test unit written' "$log" | head -20 >&2 || tail -30 "$log" >&2
  fi
done
exit $status
