#!/usr/bin/env bash
# Configures and builds Velmora Relay into build/ (or $VELMORA_BUILD_DIR), as RelWithDebInfo unless
# $VELMORA_BUILD_TYPE names another build type (CI: the same without debug information).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
bash "$root/tools/setup.sh"
# Dawn, the shader library's GPU library: a pinned npm package in the build's dependency folder.
bash "$root/tools/install_dawn.sh" "$build/_deps/dawn"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELMORA_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
# CMake writes each unity batch with the absolute paths of its sources, which ccache hashes: with
# paths relative to the batch, a clone in another folder reuses the batches an earlier clone
# compiled. Only batches that still hold absolute paths are rewritten (CMake writes them again when
# it regenerates the build), so an unchanged batch keeps its time stamp.
python3 - "$root" "$build" <<'RELATIVE'
import os, sys
given, build = sys.argv[1:3]
root = os.path.realpath(given)
prefixes = {f'#include "{given}/', f'#include "{root}/'}
for folder, _, names in os.walk(build):
    if os.path.basename(folder) != "Unity":
        continue
    for name in names:
        if not (name.startswith("unity_") and name.endswith(("_cxx.cxx", "_c.c"))):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not any(prefix in text for prefix in prefixes):
            continue
        relative = os.path.relpath(root, os.path.realpath(folder))
        for prefix in prefixes:
            text = text.replace(prefix, f'#include "{relative}/')
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(path + ".tmp", path)
RELATIVE
cmake --build "$build" --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}"
