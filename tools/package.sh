#!/usr/bin/env bash
# Builds the Debian package of Velmora Relay: builds build/ (or $VELMORA_BUILD_DIR) with
# tools/build.sh, packs what `cmake --install` puts under /usr into a .deb with CPack (its Depends
# from dpkg-shlibdeps and the run-time packages of cmake/VelmoraPackage.cmake) and checks it with
# lintian, which must report no error. Prints the package's path.
#   --no-build       pack the build as it stands (its ctest entry does; lintian only when installed)
#   --output FOLDER  where the package goes (default: <build>/packages)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
output="$build/packages"
run_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) run_build=0 ;;
    --output) output="$2"; shift ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
if [ "$run_build" = 1 ]; then
  bash "$root/tools/setup.sh" --package
  bash "$root/tools/build.sh"
fi
mkdir -p "$output"
output="$(cd "$output" && pwd)"
rm -rf "$output/_CPack_Packages"
cpack --config "$build/CPackConfig.cmake" -B "$output" >"$output/cpack.log" 2>&1 || {
  cat "$output/cpack.log" >&2
  exit 1
}
rm -rf "$output/_CPack_Packages"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$output/velmora-relay_${version}-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: CPack made no $deb" >&2; cat "$output/cpack.log" >&2; exit 1; }
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >&2
elif [ "$run_build" = 1 ]; then
  echo "package.sh: lintian is missing" >&2
  exit 1
else
  echo "package.sh: lintian is not installed (tools/setup.sh --package installs it): not checked" >&2
fi
echo "$deb"
