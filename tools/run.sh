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
exec "$build/VelmoraRelay/app/velmora-relay" "$@"
