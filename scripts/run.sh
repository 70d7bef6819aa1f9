#!/usr/bin/env bash
# The main job: set up, build, start the stand-in cloud service with its demo merchant,
# point Tabrix at it and open the desktop app (or, while only the command-line tool is
# built, log in with the demo head-store account through tabrix-cli and list its stores).
# The stand-in stops when the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."

DEMO_PORT=18765
CLIENT_CREDENTIAL="dmVsbW9yYS13ZWI6dmVsbW9yYS1zZWNyZXQ="
HEAD_USER="vm_head"
HEAD_PASSWORD="Velmora@2024"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABRIX_WERROR=ON
# Only what this job runs and the libraries under it; scripts/test.sh builds the tests
# and benchmarks too.
cmake --build build -j "$(nproc)" --target tabrix tabrix-cli velmora-standin

STANDIN_LOG=build/velmora-standin.log
STANDIN_PID=""
stop_standin() {
  if [ -n "$STANDIN_PID" ]; then
    kill "$STANDIN_PID" 2>/dev/null || true
    wait "$STANDIN_PID" 2>/dev/null || true
  fi
}
trap stop_standin EXIT

# Starts the stand-in on the given port (0 = any free one) and sets STANDIN_URL once it listens.
start_standin() {
  build/bin/velmora-standin --port "$1" --client-credential "$CLIENT_CREDENTIAL" >"$STANDIN_LOG" 2>&1 &
  STANDIN_PID=$!
  for _ in $(seq 1 100); do
    STANDIN_URL=$(sed -n 's/^velmora-standin listening on //p' "$STANDIN_LOG" | head -n 1)
    if [ -n "$STANDIN_URL" ]; then return 0; fi
    if ! kill -0 "$STANDIN_PID" 2>/dev/null; then
      wait "$STANDIN_PID" 2>/dev/null || true
      STANDIN_PID=""
      return 1
    fi
    sleep 0.1
  done
  return 1
}

if ! start_standin "$DEMO_PORT"; then
  echo "Port $DEMO_PORT is taken; starting the stand-in on a free port instead."
  start_standin 0 || { cat "$STANDIN_LOG"; echo "The stand-in cloud service did not start." >&2; exit 1; }
fi
echo "Stand-in cloud service: $STANDIN_URL (log: $STANDIN_LOG)"

DATA_DIR=build/bin/Tabrix
mkdir -p "$DATA_DIR"
cat >"$DATA_DIR/service.config.json" <<JSON
{"loginUrl": "$STANDIN_URL/ucenter/getToken", "clientCredential": "$CLIENT_CREDENTIAL"}
JSON
echo "Wrote $DATA_DIR/service.config.json"
echo "Demo logins: head store $HEAD_USER / $HEAD_PASSWORD, branch vm_branch / Branch@2024, employee vm_head + 8001 / Staff@8001"

if [ -x build/bin/tabrix ]; then
  if [ -n "${DISPLAY:-}" ]; then
    build/bin/tabrix
  else
    echo "No display: running Tabrix under Xvfb."
    xvfb-run -a build/bin/tabrix
  fi
elif [ -x build/bin/tabrix-cli ]; then
  printf '%s\n' "$HEAD_PASSWORD" | build/bin/tabrix-cli login --user "$HEAD_USER"
  build/bin/tabrix-cli stores
else
  echo "Neither build/bin/tabrix nor build/bin/tabrix-cli is built yet; the stand-in ran and stops now."
fi
