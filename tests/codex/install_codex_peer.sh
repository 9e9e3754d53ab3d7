#!/usr/bin/env bash
# Installs the Codex CLI (npm package @openai/codex) into the given folder once; later runs reuse it.
# Never fails: when npm or the registry is not there, the tests that need the CLI skip themselves.
set -u
dir="${1:?usage: install_codex_peer.sh FOLDER}"
version="0.169.0"
binary="$dir/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex"
if [ -x "$binary" ] && "$binary" --version 2>/dev/null | grep -q "$version"; then
  echo "codex $version already installed in $dir"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the real app-server test will be skipped"
  exit 0
fi
mkdir -p "$dir"
cd "$dir" || exit 0
if timeout 600 npm install --no-audit --no-fund --no-save --loglevel=error "@openai/codex@$version"; then
  echo "installed codex $version in $dir"
else
  echo "could not install @openai/codex@$version; the real app-server test will be skipped"
fi
exit 0
