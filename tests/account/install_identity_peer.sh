#!/usr/bin/env bash
# Installs the identity service's emulator (npm package firebase-tools) into the given folder once;
# later runs reuse it. Never fails: when npm or the registry is not there, the tests that need the
# emulator skip themselves.
set -u
dir="${1:?usage: install_identity_peer.sh FOLDER}"
version="15.34.2"
manifest="$dir/node_modules/firebase-tools/package.json"
if [ -f "$manifest" ] && grep -q "\"version\": \"$version\"" "$manifest" && [ -x "$dir/node_modules/.bin/firebase" ]; then
  echo "firebase-tools $version already installed in $dir"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the identity emulator tests will be skipped"
  exit 0
fi
mkdir -p "$dir"
cd "$dir" || exit 0
if timeout 1500 npm install --no-audit --no-fund --no-save --loglevel=error "firebase-tools@$version"; then
  echo "installed firebase-tools $version in $dir"
else
  echo "could not install firebase-tools@$version; the identity emulator tests will be skipped"
fi
exit 0
