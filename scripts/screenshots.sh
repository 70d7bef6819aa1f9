#!/usr/bin/env bash
# Takes the README screenshots from the real program under a virtual X server of
# 1280 × 720 (a small laptop screen), logged in to the stand-in service with the
# demo head-store account: docs/login-window.png, docs/main-window.png and, after
# a download of the current month, docs/category-screen.png and
# docs/item-sales-screen.png, the category chart (docs/category-chart.png) and a
# download in progress (docs/download-progress.png). Needs a built tree (build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/bin
work=$(mktemp -d)
display=:97
port=18799
width=1280
height=720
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

Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
"$bin/velmora-standin" --port "$port" >"$work/standin.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 2

wait_for_window() {
  local found=""
  for _ in $(seq 1 50); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && break
    sleep 0.2
  done
  [ -n "$found" ] || { echo "window \"$1\" did not appear" >&2; cat "$work/tabrix.log" >&2; exit 1; }
  echo "$found"
}

# Centre "x y" of the pixels of one colour inside a part of the screen ("WxH+X+Y").
centre_of_colour() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "$2" +repage txt:"$work/area.txt"
  grep -i "$1" "$work/area.txt" |
    awk -F'[,: ]+' -v offset="$2" '
      BEGIN { split(offset, part, "+"); dx = part[2]; dy = part[3] }
      { x += $1; y += $2; n++ }
      END { if (n == 0) exit 1; printf "%d %d\n", dx + x / n, dy + y / n }'
}

# The sidebar buttons are the bands of button colour down the sidebar's right part.
click_sidebar_button() {
  import -window root "$work/screen.png"
  local y
  convert "$work/screen.png" -crop "1x${height}+200+0" +repage txt:"$work/column.txt"
  y=$(awk -F'[,: ]+' -v want="$1" '
      tolower($0) ~ /#1c2a4f|#243867|#155bd4|#0f47a1/ { if (!inside) { bands++; start = $2 } inside = 1; last = $2; next }
      { if (inside && bands == want) { print int((start + last) / 2); exit } inside = 0 }' "$work/column.txt")
  [ -n "$y" ] || { echo "sidebar button $1 not found" >&2; exit 1; }
  xdotool mousemove "$(( x_origin + 200 ))" "$(( y_origin + y ))" click 1
  sleep 1
}

# Shows one report screen, downloads the current month and takes its picture; with a third
# name, also a picture of the download's progress bar two seconds in.
take_report_screen() {
  click_sidebar_button "$1"
  local spot
  spot=$(centre_of_colour '#155bd4' "$(( width - 250 ))x200+250+0") ||
    { echo "no download button on screen $1" >&2; exit 1; }
  xdotool mousemove $spot click 1
  xdotool mousemove "$(( width - 5 ))" "$(( height - 5 ))"
  if [ -n "${3:-}" ]; then
    sleep 2
    import -window "$main" "docs/$3"
  fi
  sleep 8
  import -window "$main" "docs/$2"
}

# Clicks the "图表" tab (the unselected tab's colour below the query bar) and takes its picture.
take_chart() {
  local spot
  spot=$(centre_of_colour '#eef2f7' "$(( width - 250 ))x$(( height - 150 ))+250+150") ||
    { echo "no chart tab" >&2; exit 1; }
  xdotool mousemove $spot click 1
  xdotool mousemove "$(( width - 5 ))" "$(( height - 5 ))"
  sleep 2
  import -window "$main" "docs/$1"
}

"$work/tabrix" >"$work/tabrix.log" 2>&1 &
pids+=($!)
login=$(wait_for_window "Velmora - 登录")
sleep 1
mkdir -p docs
import -window "$login" docs/login-window.png

# Type the demo head-store account and press Enter.
xdotool windowfocus --sync "$login"
xdotool type --delay 20 "vm_head"
xdotool key Tab
xdotool type --delay 20 "Velmora@2024"
xdotool key Return
main=$(wait_for_window "主界面")
sleep 2
eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^X=/x_origin=/p; s/^Y=/y_origin=/p')"
import -window "$main" docs/main-window.png
take_report_screen 1 category-screen.png
take_chart category-chart.png
# Item answers slowed down, so the first download of the month shows its progress bar.
curl -s -X POST "http://127.0.0.1:$port/__standin/faults" \
  -d '{"path": "/order/posSalesdetail/selectPosSalesdetailSummaryPage", "kind": "slow", "delay_ms": 400}' >/dev/null
take_report_screen 2 item-sales-screen.png download-progress.png
echo "wrote docs/login-window.png, docs/main-window.png, docs/category-screen.png, docs/category-chart.png,"
echo "docs/download-progress.png and docs/item-sales-screen.png"
identify docs/main-window.png docs/category-screen.png docs/category-chart.png docs/download-progress.png \
  docs/item-sales-screen.png
