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

# One target for the given time; its report line, or its failure, goes to build-fuzz/<target>.outcome.
run_target() {
  local target=$1
  local work=build-fuzz/corpus/$target findings=build-fuzz/findings/$target log=build-fuzz/$target.log
  local outcome=build-fuzz/$target.outcome
  mkdir -p "$work" "$findings"
  if build-fuzz/fuzz_"$target" "$work" "fuzz/$target/corpus" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
    local runs took inputs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    took=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    inputs=$(find "$work" -type f | wc -l)
    echo "fuzz $target: ${runs:-?} runs in $seconds s (${took:-?}/s), corpus $inputs" >"$outcome"
  else
    { echo "fuzz $target: FAILED, the input is in $findings:"
      grep -E 'ERROR|runtime error|SUMMARY|==[0-9]+==|Test unit written' "$log" | head -20 || tail -30 "$log"
    } >"$outcome.failed"
  fi
}

# A target runs single-threaded, so as many run at once as there are cores: each still gets
# a core for its whole time, and the run takes a fraction of the wall time.
running=0
for target in "${targets[@]}"; do
  rm -f "build-fuzz/$target.outcome" "build-fuzz/$target.outcome.failed"
  if [ "$running" -ge "$(nproc)" ]; then wait -n || true; running=$((running - 1)); fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
for target in "${targets[@]}"; do
  if [ -f "build-fuzz/$target.outcome" ]; then
    cat "build-fuzz/$target.outcome"
  else
    status=1
    cat "build-fuzz/$target.outcome.failed" >&2 2>/dev/null || echo "fuzz $target: FAILED without a report" >&2
  fi
done
exit $status
