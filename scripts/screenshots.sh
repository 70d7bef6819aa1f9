#!/usr/bin/env bash
# Takes the README screenshots from the real program: docs/login-window.png and
# docs/main-window.png, under a virtual X server, logged in to the stand-in
# service with the demo head-store account. Needs a built tree (build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/bin
work=$(mktemp -d)
display=:97
port=18799
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the executable, so its data folder (beside it) is a fresh one.
cp "$bin/tabrix" "$work/tabrix"
mkdir -p "$work/Tabrix"
credential=$(grep -o 'kDefaultClientCredential = "[^"]*"' standin/standin_server.h | cut -d'"' -f2)
printf '{"loginUrl": "http://127.0.0.1:%s/ucenter/getToken", "clientCredential": "%s"}\n' \
  "$port" "$credential" >"$work/Tabrix/service.config.json"

Xvfb "$display" -screen 0 1366x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
"$bin/velmora-standin" --port "$port" >"$work/standin.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 2

"$work/tabrix" >"$work/tabrix.log" 2>&1 &
pids+=($!)
login=""
for _ in $(seq 1 50); do
  login=$(xdotool search --name "Velmora - 登录" 2>/dev/null | head -1 || true)
  [ -n "$login" ] && break
  sleep 0.2
done
[ -n "$login" ] || { echo "login window did not appear"; cat "$work/tabrix.log"; exit 1; }
sleep 1
mkdir -p docs
import -window "$login" docs/login-window.png

# Type the demo head-store account and press Enter.
xdotool windowfocus --sync "$login"
xdotool type --delay 20 "vm_head"
xdotool key Tab
xdotool type --delay 20 "Velmora@2024"
xdotool key Return
main=""
for _ in $(seq 1 50); do
  main=$(xdotool search --name "主界面" 2>/dev/null | head -1 || true)
  [ -n "$main" ] && break
  sleep 0.2
done
[ -n "$main" ] || { echo "main window did not appear"; cat "$work/tabrix.log"; exit 1; }
sleep 2
import -window "$main" docs/main-window.png
echo "wrote docs/login-window.png and docs/main-window.png"
