#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-qpa-plugins libgl1-mesa-dev qt6-translations-l10n
  qt6-charts-dev libqt6opengl6-dev libxlsxwriter-dev zlib1g-dev unzip
  libcurl4-openssl-dev libsqlite3-dev sqlite3 libssl-dev
  nlohmann-json3-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  fonts-wqy-microhei xvfb xauth x11-apps imagemagick xdotool python3 curl tzdata
  ccache lld
  clang libclang-rt-dev
  wrk
)
# Node.js (for the MCP interop tests) may already come from another source
# that bundles npm; only ask Debian for it when it is missing.
if ! command -v node >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
