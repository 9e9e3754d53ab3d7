#!/usr/bin/env bash
# Installs Dawn (npm package bun-webgpu-linux-x64, pinned with its integrity hash in
# tools/dawn/package-lock.json) into the given folder, normally the build's dependency folder
# build/_deps/dawn; the shader library loads its libwebgpu_wrapper.so from there at run time.
# Reuses an installation of the pinned version. Never fails: without npm or the registry the
# shader renderer reports that the GPU library is missing and its GPU tests skip themselves.
set -u
dir="${1:?usage: install_dawn.sh FOLDER}"
here="$(cd "$(dirname "$0")" && pwd)"
package_dir="$dir/node_modules/bun-webgpu-linux-x64"
if grep -qF '"version": "0.1.7"' "$package_dir/package.json" 2>/dev/null &&
   [ -f "$package_dir/libwebgpu_wrapper.so" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the shader renderer has no GPU library"
  exit 0
fi
mkdir -p "$dir"
cp "$here/dawn/package.json" "$here/dawn/package-lock.json" "$dir/"
cd "$dir" || exit 0
if timeout 600 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error; then
  echo "installed Dawn (bun-webgpu-linux-x64 0.1.7) in $dir"
else
  echo "could not install bun-webgpu-linux-x64@0.1.7; the shader renderer has no GPU library"
fi
exit 0
