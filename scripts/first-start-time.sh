#!/usr/bin/env bash
# Times the main job as a new user meets it: from `git clone` of this repository to the
# moment scripts/run.sh shows the login window (under a virtual X server of its own),
# then stops the job.
#
#   bash scripts/first-start-time.sh [--cold] [--rev REV] [--keep] [--dir DIR]
#
#   --cold   use an empty compiler cache of its own (a first start on a new machine);
#            without it the shared cache serves what was built before (a second clone)
#   --rev    the commit to clone (default HEAD of this checkout)
#   --dir    where to clone (default a new folder under /tmp); --keep leaves it there
# Other builds on the machine slow the figure down, so the load average is printed
# beside it.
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
for tool in Xvfb xdotool ccache; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done

commit=$(git -C "$here" rev-parse "$rev")
if [ -z "$dir" ]; then dir=$(mktemp -d /tmp/tabrix-first-start.XXXXXX); fi
work=$(mktemp -d /tmp/tabrix-first-start-log.XXXXXX)
xvfb_pid="" job_group=""
cleanup() {
  if [ -n "$job_group" ]; then kill -TERM -- "-$job_group" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ "$keep" -eq 0 ]; then rm -rf "$dir"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, so the job opens its window there and not on the user's screen.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

export CCACHE_STATSLOG=$work/ccache-stats.log  # the hits of this run only
if [ "$cold" -eq 1 ]; then export CCACHE_DIR=$work/ccache; fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s.%N)
git clone -q --no-hardlinks "$here" "$dir/tabrix"
git -C "$dir/tabrix" checkout -q "$commit"
# Its own process group, so that stopping it stops the stand-in and the app too.
setsid bash -c 'cd "$1" && exec bash scripts/run.sh' _ "$dir/tabrix" >"$work/run.log" 2>&1 &
job_group=$!

window=""
while kill -0 "$job_group" 2>/dev/null; do
  window=$(xdotool search --name "Velmora - 登录" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "commit $commit ($([ "$cold" -eq 1 ] && echo "cold: empty compiler cache" || echo "warm: shared compiler cache"))"
echo "cores $(nproc); load average before $load_before, after $load_after"
if [ -z "$window" ]; then
  echo "the login window never appeared; the job's last lines:"
  tail -n 30 "$work/run.log"
  exit 1
fi
awk -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "clone to login window: %.0f s (%d min %02d s)\n", t, t / 60, t % 60 }'
log=$dir/tabrix/build/.ninja_log
if [ -f "$log" ]; then
  awk 'NR > 1 { n++ } END { printf "build steps run: %d\n", n }' "$log"
fi
ccache --show-log-stats 2>/dev/null | grep -E 'Cacheable calls|Hits|Misses' || echo "compiler cache: no log"
