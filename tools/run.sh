#!/usr/bin/env bash
# Builds Velmora Relay and starts it. Without a display it runs on Qt's offscreen platform.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting on the offscreen platform."
  export QT_QPA_PLATFORM=offscreen
fi
# Chromium, which draws the web pages (the reset planner, the holographic weave), refuses its sandbox
# to a program run as root and ends the program instead: as root it runs without one.
if [ "$(id -u)" = 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
  echo "Running as root: the web pages are drawn without Chromium's sandbox."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/VelmoraRelay/app/velmora-relay" "$@"
