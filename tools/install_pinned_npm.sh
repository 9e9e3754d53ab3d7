#!/usr/bin/env bash
# Installs one pinned npm package (its package.json and package-lock.json, with the version and
# integrity hash, are in tools/<lock folder>) into a folder, normally below the build's dependency
# folder. Reuses an installation of the pinned version (its package.json names the version and the
# marker file exists). Never fails: without npm or the registry it says what is missing and leaves
# the folder as it was.
#   install_pinned_npm.sh LOCK_FOLDER DEST PACKAGE VERSION MARKER_FILE WHAT_IS_MISSING
set -u
lock_folder="${1:?lock folder}"
dir="${2:?destination folder}"
package="${3:?package}"
version="${4:?version}"
marker="${5:?marker file}"
missing="${6:?what is missing without the package}"
here="$(cd "$(dirname "$0")" && pwd)"
package_dir="$dir/node_modules/$package"
if grep -qF "\"version\": \"$version\"" "$package_dir/package.json" 2>/dev/null &&
   [ -f "$package_dir/$marker" ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is not installed; $missing"
  exit 0
fi
mkdir -p "$dir"
cp "$here/$lock_folder/package.json" "$here/$lock_folder/package-lock.json" "$dir/"
cd "$dir" || exit 0
if timeout 600 npm ci --no-audit --no-fund --ignore-scripts --loglevel=error; then
  echo "installed $package $version in $dir"
else
  echo "could not install $package@$version; $missing"
fi
exit 0
