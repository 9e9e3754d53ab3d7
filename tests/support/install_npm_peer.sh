#!/usr/bin/env bash
# Installs one pinned peer of the tests from the npm registry into the given folder once; later
# runs reuse it. npm checks every package it downloads against the registry's integrity hash; the
# version is checked before a folder is reused. Never fails: when npm or the registry is not there,
# the tests that need the peer skip themselves.
set -u
usage="usage: install_npm_peer.sh claude|codex|opencode|acp|identity FOLDER"
peer="${1:?$usage}"
dir="${2:?$usage}"
# The package, its pinned version, and the executable that reports the version (none: the
# package's own manifest says it).
case "$peer" in
  claude)
    package="@anthropic-ai/claude-code" version="2.1.348" executable="node_modules/.bin/claude" ;;
  codex)
    package="@openai/codex" version="0.169.0"
    executable="node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex" ;;
  opencode)
    package="opencode-ai" version="1.19.5" executable="node_modules/.bin/opencode" ;;
  acp)
    package="@agentclientprotocol/sdk" version="2.12.1" executable="" ;;
  identity)
    package="firebase-tools" version="15.34.2" executable="node_modules/.bin/firebase" ;;
  *)
    echo "$usage" >&2
    exit 2 ;;
esac

installed() {
  if [ -n "$executable" ]; then
    [ -x "$dir/$executable" ] && "$dir/$executable" --version 2>/dev/null | grep -qwF "$version"
  else
    grep -qF "\"version\": \"$version\"" "$dir/node_modules/$package/package.json" 2>/dev/null
  fi
}

if installed; then
  echo "$package $version already installed in $dir"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the tests that need $package will be skipped"
  exit 0
fi
mkdir -p "$dir"
cd "$dir" || exit 0
if timeout 1500 npm install --no-audit --no-fund --no-save --loglevel=error "$package@$version" && installed; then
  echo "installed $package $version in $dir"
else
  echo "could not install $package@$version; the tests that need it will be skipped"
fi
exit 0
