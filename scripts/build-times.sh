#!/usr/bin/env bash
# Times the test command (scripts/test.sh) in a fresh clone: configure, build and test
# of each tree, the compiler cache's hits, and the ten slowest translation units.
#
#   bash scripts/build-times.sh [--cold] [--rev REV] [--keep] [--dir DIR]
#
#   --cold   use an empty compiler cache of its own (the figures of a first CI run);
#            without it the shared cache serves what was built before (a second clone)
#   --rev    the commit to clone (default HEAD of this checkout)
#   --dir    where to clone (default a new folder under /tmp); --keep leaves it there
# CPU figures (user+sys) say more than wall time on a machine other builds share,
# so the machine's load is printed beside them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cold=0 keep=0 rev=HEAD dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --cold) cold=1 ;;
    --keep) keep=1 ;;
    --rev) rev=$2; shift ;;
    --dir) dir=$2; shift ;;
    *) echo "usage: $0 [--cold] [--rev REV] [--keep] [--dir DIR]" >&2; exit 2 ;;
  esac
  shift
done
command -v ccache >/dev/null || { echo "ccache is missing (bash scripts/setup.sh)" >&2; exit 1; }

commit=$(git -C "$here" rev-parse "$rev")
if [ -z "$dir" ]; then dir=$(mktemp -d /tmp/tabrix-build-times.XXXXXX); fi
work=$(mktemp -d /tmp/tabrix-build-times-log.XXXXXX)
cleanup() {
  if [ "$keep" -eq 0 ]; then rm -rf "$dir"; fi
  rm -rf "$work"
}
trap cleanup EXIT

git clone -q --no-hardlinks "$here" "$dir/tabrix"
git -C "$dir/tabrix" checkout -q "$commit"

# Every compile writes its cache outcome to a log of this run only, so builds of other
# checkouts sharing the cache at the same time do not blur the hit rate.
export CCACHE_STATSLOG=$work/ccache-stats.log
if [ "$cold" -eq 1 ]; then export CCACHE_DIR=$work/ccache; fi
export TABRIX_STEP_TIMES=$work/steps
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
( cd "$dir/tabrix" && bash scripts/test.sh ) >"$work/test.log" 2>&1 || status=$?
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "commit $commit in $dir/tabrix ($([ "$cold" -eq 1 ] && echo "cold, empty cache" || echo "shared cache"))"
echo "cores $(nproc); load average before $load_before, after $load_after"
echo
printf '%-9s %-10s %9s %9s\n' tree step wall_s cpu_s
awk '{ printf "%-9s %-10s %9.1f %9.1f\n", $1, $2, $3, $4 + $5; wall += $3; cpu += $4 + $5 }
     END { printf "%-9s %-10s %9.1f %9.1f\n", "total", "", wall, cpu }' "$TABRIX_STEP_TIMES"
echo
for tree in build build-asan; do
  [ -f "$dir/tabrix/$tree/CTestTestfile.cmake" ] || continue
  summary=$(grep -E '^[0-9]+% tests passed' "$work/test.log" | sed -n "$([ $tree = build ] && echo 1 || echo 2)p")
  echo "$tree: ${summary:-no test summary}"
done
echo
echo "compiler cache (this run):"
# Hits split into direct ones (no preprocessor run) and preprocessed ones.
ccache --show-log-stats -v 2>/dev/null | awk '/^Cacheable calls/ { on = 1 } /^Successful lookups/ { on = 0 } on' \
  | grep . || echo "  no cache log"
for tree in build build-asan; do
  log=$dir/tabrix/$tree/.ninja_log
  [ -f "$log" ] || continue
  echo
  echo "ten slowest translation units, $tree (seconds of wall time in Ninja's log):"
  awk 'NR > 1 && $4 ~ /\.(o|gch)$/ { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%8.1f  %s\n", t[o], o }' "$log" \
    | sort -rn | awk 'NR <= 10'  # reads to the end: head would leave sort to die of SIGPIPE under pipefail
done
if [ "$status" -ne 0 ]; then
  echo
  echo "the test command failed (exit $status); its last lines:"
  tail -n 30 "$work/test.log"
fi
exit "$status"
