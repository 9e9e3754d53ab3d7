#!/usr/bin/env bash
# Configures and builds Velmora Relay into build/ (or $VELMORA_BUILD_DIR), as RelWithDebInfo unless
# $VELMORA_BUILD_TYPE names another build type (CI: the same without debug information).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/setup.sh"
# Dawn, the shader library's GPU library: a pinned npm package in the build's dependency folder.
# Only a running program opens it, so it installs while CMake configures and builds (npm mostly
# waits on the registry); the script ends only after it, whether the build succeeds or not.
bash "$root/tools/install_dawn.sh" "$build/_deps/dawn" &
dawn=$!
trap 'wait "$dawn" || true' EXIT
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELMORA_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
# CMake regenerates the build here when a CMakeLists.txt or a source folder changed, before the
# batches below are rewritten, so that the build compiles the rewritten ones.
cmake --build "$build" --target build.ninja
# CMake writes each unity batch with the absolute paths of its sources, which ccache hashes:
# tools/relative_unity_includes.py writes them relative to the batch (see there).
python3 "$root/tools/relative_unity_includes.py" "$root" "$build"
cmake --build "$build" --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}"
