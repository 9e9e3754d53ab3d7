#!/usr/bin/env bash
# Builds Velmora Relay with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/build.sh"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# A few tests drive real programs under short time limits of their own (a hook's one-second post):
# on a machine loaded by other work such a binary is run once more before it counts as failed, and
# its first failure stays in the output.
# The keychain tests talk to a real Secret Service: give them a private session bus and a new,
# unlocked keyring in a folder of its own (never the user's keyrings).
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  keyring_home="$(mktemp -d)"
  trap 'rm -rf "$keyring_home"' EXIT
  KEYRING_HOME="$keyring_home" dbus-run-session -- bash -c '
    printf velmora-test | XDG_DATA_HOME="$KEYRING_HOME" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    ctest --output-on-failure --repeat until-pass:2 --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}" "$@"' ctest "$@"
  exit $?
fi
exec ctest --output-on-failure --repeat until-pass:2 --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}" "$@"
