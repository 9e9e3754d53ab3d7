#!/usr/bin/env bash
# Installs the icon set of the views (npm package @material-symbols/svg-400, pinned with its
# integrity hash in tools/symbols/package-lock.json) into the given folder, normally the build's
# dependency folder build/_deps/material-symbols. The build embeds the icons the symbol table names
# from there (VelmoraRelay/model/CMakeLists.txt). Reuses an installation of the pinned version.
# Never fails: without npm or the registry the build embeds no icons and the symbol table's test
# says so.
set -u
dir="${1:?usage: install_symbols.sh FOLDER}"
here="$(cd "$(dirname "$0")" && pwd)"
package_dir="$dir/node_modules/@material-symbols/svg-400"
if grep -qF '"version": "0.48.2"' "$package_dir/package.json" 2>/dev/null &&
   [ -f "$package_dir/LICENSE" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; the views have no icons"
  exit 0
fi
mkdir -p "$dir"
cp "$here/symbols/package.json" "$here/symbols/package-lock.json" "$dir/"
cd "$dir" || exit 0
if timeout 600 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error; then
  echo "installed the icon set (@material-symbols/svg-400 0.48.2) in $dir"
else
  echo "could not install @material-symbols/svg-400@0.48.2; the views have no icons"
fi
exit 0
