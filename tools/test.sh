#!/usr/bin/env bash
# Builds Velmora Relay with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# The keychain tests talk to a real Secret Service: give them a private session bus and keyring.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  exec dbus-run-session -- bash -c '
    printf velmora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    ctest --output-on-failure --parallel "$(nproc)" "$@"' ctest "$@"
fi
exec ctest --output-on-failure --parallel "$(nproc)" "$@"
