#!/usr/bin/env bash
# Soak: the AI bridge (`tabrix --mcp-bridge`, its own process) under CLIENTS concurrent MCP
# clients (wrk, tools/call over the report tools in turn) for SECONDS, while `tabrix-cli download
# REPORT --force` downloads a month of every store of the stand-in into the same database file,
# report after report (category, item-sales, item-profit, payments, store-profit), again and again.
# Reports the requests served, the failed ones (non-2xx, socket errors, answers that are not a
# good tool result), the "database is locked" answers and download lines, the downloads that
# failed, and the resident memory (VmRSS): the bridge's at start, each minute and at the end,
# each download's first sample and peak (first and last round of each report).
#
#   bash bench/bridge_soak.sh [SECONDS=600] [CLIENTS=50] [STORES=12]
#
# Needs a built tree (build/bin: tabrix, tabrix-cli, velmora-standin) and wrk. On a shared
# machine run it under `flock /work/build.lock` so the figures are its own.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
clients=${2:-50}
stores=${3:-12}
bin=$(pwd)/build/bin
for program in tabrix tabrix-cli velmora-standin; do
  [ -x "$bin/$program" ] || { echo "missing $bin/$program: build the tree first" >&2; exit 2; }
done
command -v wrk >/dev/null || { echo "wrk is missing: apt-get install wrk (scripts/setup.sh)" >&2; exit 2; }

# The bridge serves the data folder "Tabrix" beside its executable: a copy of tabrix in the
# scratch folder gets a folder of its own, which tabrix-cli shares through --data-dir.
work=$(mktemp -d "$(pwd)/build/soak-XXXXXX")
mkdir -p "$work/bin"
ln "$bin/tabrix" "$work/bin/tabrix" 2>/dev/null || cp "$bin/tabrix" "$work/bin/tabrix"
data=$work/bin/Tabrix
mkdir -p "$data/ai_bridge"
export XDG_CONFIG_HOME=$work/config
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
standin_port=$(free_port)
bridge_port=$(free_port)

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/velmora-standin" --port "$standin_port" --stores "$stores" --quiet &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$standin_port/" && break; sleep 0.1; done
credential=$(grep -o 'kDefaultClientCredential = "[^"]*"' standin/standin_server.h | cut -d'"' -f2)
printf '{"loginUrl": "http://127.0.0.1:%s/ucenter/getToken", "clientCredential": "%s"}' "$standin_port" "$credential" \
  > "$data/service.config.json"
echo 'Velmora@2024' | "$bin/tabrix-cli" --data-dir "$data" login --user vm_head > /dev/null
# A first month, so the tools have figures to sum from the first request on.
"$bin/tabrix-cli" --data-dir "$data" download all --from 2024-05-01 --to 2024-05-31 --stores all > "$work/first.log" 2>&1 \
  || { echo "the first download failed:" >&2; tail -5 "$work/first.log" >&2; }

printf '{"host": "127.0.0.1", "port": %s, "authCode": "5170", "requireAuthHeader": true}' "$bridge_port" \
  > "$data/ai_bridge/bridge.config.json"
"$work/bin/tabrix" --mcp-bridge > "$work/bridge.out.log" 2>&1 &
bridge=$!
pids+=($bridge)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$bridge_port/health" && break; sleep 0.1; done

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# The downloads: one forced download of the soak's month after another, the reports the tools
# read in turn, until the soak ends, each line kept for counting. The memory of every download
# is sampled; the first and the last one's are reported.
download_loop() {
  local round=0
  local reports=(category item-sales item-profit payments store-profit)
  while [ ! -e "$work/stop" ]; do
    local report=${reports[$((round % ${#reports[@]}))]}
    round=$((round + 1))
    "$bin/tabrix-cli" --data-dir "$data" download "$report" --from 2024-05-01 --to 2024-05-31 --stores all --force \
      >> "$work/download.out.log" 2>&1 &
    local cli=$!
    # The download's resident memory once a second: the first sample and the peak.
    local first="" peak=0
    while kill -0 "$cli" 2>/dev/null; do
      local now
      now=$(rss_kb "$cli")
      if [ "${now:-0}" -gt 0 ]; then
        [ -z "$first" ] && first=$now
        [ "$now" -gt "$peak" ] && peak=$now
      fi
      sleep 1
    done
    if wait "$cli"; then echo "ok $round $report $first $peak" >> "$work/downloads"
    else echo "failed $round $report $first $peak" >> "$work/downloads"; fi
  done
}
download_loop &
downloader=$!
pids+=($downloader)

cat > "$work/soak.lua" <<'EOF'
local calls = {
  '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"query_category_sales","arguments":{"start":"2024-05-01","end":"2024-05-31","store_ids":"","limit":20}}}',
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"query_item_sales","arguments":{"start":"2024-05-01","end":"2024-05-07","limit":20}}}',
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"data_coverage","arguments":{"start":"2024-05-01","end":"2024-05-31"}}}',
  '{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"query_payment_stats","arguments":{"start":"2024-05-01","end":"2024-05-31","limit":20}}}',
  '{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_local_stores","arguments":{}}}',
}
local n = 0
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.headers["Authorization"] = "Bearer 5170"
function request()
  n = n + 1
  return wrk.format(nil, "/mcp", nil, calls[(n % #calls) + 1])
end
local threads = {}
function setup(thread) table.insert(threads, thread) end
bad = 0
locked = 0
function response(status, headers, body)
  if status ~= 200 or not string.find(body, '"isError":false', 1, true) then bad = bad + 1 end
  if string.find(body, "database is locked", 1, true) then locked = locked + 1 end
end
function done(summary, latency, requests)
  local total_bad, total_locked = 0, 0
  for _, t in ipairs(threads) do
    total_bad = total_bad + t:get("bad")
    total_locked = total_locked + t:get("locked")
  end
  local e = summary.errors
  io.write(string.format("soak-result requests=%d non2xx=%d socket_errors=%d bad=%d locked=%d p50_ms=%.1f p99_ms=%.1f\n",
    summary.requests, e.status, e.connect + e.read + e.write + e.timeout, total_bad, total_locked,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
EOF

bridge_rss_start=$(rss_kb "$bridge")
started=$(date +%s)
# The bridge's memory once a minute, to tell a plateau from a leak.
( while [ ! -e "$work/stop" ]; do sleep 60; echo "$(( $(date +%s) - started ))s $(rss_kb "$bridge")" >> "$work/bridge_rss"; done ) &
pids+=($!)
# Two wrk threads (one per core of the reference machine) carry the clients; a request may take
# long while a download writes, so the time-out is generous.
wrk -t2 -c"$clients" -d"${seconds}s" --timeout 30s -s "$work/soak.lua" "http://127.0.0.1:$bridge_port" \
  > "$work/wrk.out" 2>&1 || true
bridge_rss_end=$(rss_kb "$bridge")
touch "$work/stop"
wait "$downloader" || true
elapsed=$(( $(date +%s) - started ))

result=$(grep '^soak-result' "$work/wrk.out" || { cat "$work/wrk.out" >&2; echo "soak-result requests=0"; })
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<< "$result"; }
downloads_ok=$(grep -c '^ok' "$work/downloads" || true)
downloads_failed=$(grep -c '^failed' "$work/downloads" || true)
locked_in_downloads=$(grep -c 'database is locked' "$work/download.out.log" || true)
locked_in_bridge=$(grep -c 'database is locked' "$work/bridge.out.log" || true)
alive=no
kill -0 "$bridge" 2>/dev/null && alive=yes

echo "soak: ${elapsed} s, $clients clients, $stores stores; bridge still running: $alive"
echo "bridge requests served: $(field requests)  failed: non-2xx $(field non2xx), socket errors $(field socket_errors), bad answers $(field bad)  p50 $(field p50_ms) ms  p99 $(field p99_ms) ms"
echo "\"database is locked\": bridge answers $(field locked), bridge log $locked_in_bridge, download lines $locked_in_downloads"
echo "downloads (download REPORT --force, 2024-05, every store): $downloads_ok completed, $downloads_failed failed"
echo "bridge RSS: start ${bridge_rss_start} kB, end ${bridge_rss_end} kB"
echo "bridge RSS each minute (seconds kB): $(tr '\n' ' ' < "$work/bridge_rss" 2>/dev/null)"
echo "download RSS per report (kB, first sample and peak), first round / last round:"
for report in category item-sales item-profit payments store-profit; do
  echo "  $report: $(grep " $report " "$work/downloads" | head -1 | cut -d' ' -f4-) / $(grep " $report " "$work/downloads" | tail -1 | cut -d' ' -f4-)"
done
