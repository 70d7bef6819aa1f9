#!/usr/bin/env bash
# `tabrix-cli download all` against the same reports downloaded one after another with their own
# `download REPORT` commands, each into a fresh data folder, from one stand-in (12 stores, 31 days
# by default). The bulk download should add nothing: quote the ratio all / sum.
#
#   bash bench/download_all_vs_each.sh [STORES] [FROM] [TO]
set -euo pipefail
cd "$(dirname "$0")/.."
stores=${1:-12}
from=${2:-2024-05-01}
to=${3:-2024-05-31}
bin=$(pwd)/build/bin
work=$(mktemp -d /tmp/tabrix-download-all-bench-XXXXXX)
export XDG_CONFIG_HOME=$work/config
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/velmora-standin" --port "$port" --stores "$stores" --quiet &
standin=$!
trap 'kill $standin 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

folder() {
  mkdir -p "$work/$1"
  printf '{"loginUrl": "http://127.0.0.1:%s/ucenter/getToken", "clientCredential": "%s"}' "$port" \
    "$(grep -o 'kDefaultClientCredential = "[^"]*"' standin/*.h | head -1 | cut -d'"' -f2)" > "$work/$1/service.config.json"
  echo 'Velmora@2024' | "$bin/tabrix-cli" --data-dir "$work/$1" login --user vm_head > /dev/null
  echo "$work/$1"
}
seconds() { date +%s.%N; }

all=$(folder all)
start=$(seconds)
"$bin/tabrix-cli" --data-dir "$all" download all --from "$from" --to "$to" --stores all > /dev/null
all_time=$(echo "$(seconds) - $start" | bc)

each=$(folder each)
each_time=0
# The nine jobs of `download all`, in its order (reports/catalog/bulk_download.cpp).
for report in category item-sales order-lines orders item-profit payments store-profit vendor-purchase item-flow; do
  start=$(seconds)
  "$bin/tabrix-cli" --data-dir "$each" download "$report" --from "$from" --to "$to" --stores all > /dev/null
  each_time=$(echo "$each_time + $(seconds) - $start" | bc)
done
uptime
printf 'download all: %.2f s   one by one: %.2f s   ratio %.3f\n' "$all_time" "$each_time" "$(echo "$all_time / $each_time" | bc -l)"
