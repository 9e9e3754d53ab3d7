#!/usr/bin/env bash
# Installs the Claude Code CLI (npm package @anthropic-ai/claude-code) into the given folder once;
# later runs reuse it. Never fails: when npm or the registry is not there, the test that needs the
# CLI skips itself.
set -u
dir="${1:?usage: install_claude_peer.sh FOLDER}"
version="2.1.348"
binary="$dir/node_modules/.bin/claude"
if [ -x "$binary" ] && "$binary" --version 2>/dev/null | grep -q "$version"; then
  echo "claude $version already installed in $dir"
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the real Claude Code test will be skipped"
  exit 0
fi
mkdir -p "$dir"
cd "$dir" || exit 0
if timeout 600 npm install --no-audit --no-fund --no-save --loglevel=error "@anthropic-ai/claude-code@$version"; then
  echo "installed claude $version in $dir"
else
  echo "could not install @anthropic-ai/claude-code@$version; the real Claude Code test will be skipped"
fi
exit 0
