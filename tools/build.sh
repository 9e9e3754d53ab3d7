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
# CMake regenerates the build here when a CMakeLists.txt or a source folder changed, before the
# batches below are rewritten, so that the build compiles the rewritten ones.
cmake --build "$build" --target build.ninja
# CMake writes each unity batch with the absolute paths of its sources, which ccache hashes: with
# paths relative to the batch, a clone in another folder reuses the batches an earlier clone
# compiled. Only batches that still hold absolute paths are rewritten. CMake writes every batch
# again when it regenerates the build; a batch whose rewritten text is the one compiled before
# (kept beside it as <batch>.relative) gets that text's time stamp back, so regenerating the build
# recompiles only the batches whose sources changed.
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
        kept = path + ".relative"
        try:
            with open(kept, encoding="utf-8") as f:
                compiled = f.read()
        except OSError:
            compiled = None
        if compiled == text:
            stamp = os.stat(kept)
            os.utime(path, ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
        else:
            with open(kept + ".tmp", "w", encoding="utf-8") as f:
                f.write(text)
            stamp = os.stat(path)
            os.utime(kept + ".tmp", ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
            os.replace(kept + ".tmp", kept)
RELATIVE
cmake --build "$build" --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}"
