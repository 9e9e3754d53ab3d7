#!/usr/bin/env python3
"""Writes the includes of CMake's unity batches relative to the batch.

Usage: relative_unity_includes.py <source root> <build folder>

CMake writes each unity batch with the absolute paths of its sources, which ccache hashes: with
paths relative to the batch, a clone in another folder reuses the batches an earlier clone
compiled. A source of the source tree is named from the batch's folder through the source root; a
file the build generates (QML compiled to C++, type registrations) is named from the batch's folder
within the build folder. GCC reports an included file by the path it was included by, and ninja
reads that path without resolving it against the file system: a generated file named through the
source root (../build/...) would be a node of its own that no step generates, and ninja, which
checks it before the generator has run, would build the batch with the generated file of the build
before. Named within the build folder, the path is the generator's output and the batch waits for
it.

CMake writes every batch again when it regenerates the build; a batch whose rewritten text is the
one compiled before (kept beside it as <batch>.relative) gets that text's time stamp back, so
regenerating the build recompiles only the batches whose sources changed.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)


def within(path, folder):
    return path == folder or path.startswith(folder + os.sep)


def rewritten(text, folder, root, build):
    def relative(match):
        named = match.group(1)
        path = os.path.realpath(named if os.path.isabs(named) else os.path.join(folder, named))
        if within(path, build) and within(folder, build):
            return f'#include "{os.path.relpath(path, folder)}"'
        if within(path, root):
            return f'#include "{os.path.relpath(root, folder)}/{os.path.relpath(path, root)}"'
        return match.group(0)

    return INCLUDE.sub(relative, text)


def main(given_root, given_build):
    root = os.path.realpath(given_root)
    build = os.path.realpath(given_build)
    for folder, _, names in os.walk(build):
        if os.path.basename(folder) != "Unity":
            continue
        folder = os.path.realpath(folder)
        for name in names:
            if not (name.startswith("unity_") and name.endswith(("_cxx.cxx", "_c.c"))):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                original = f.read()
            text = rewritten(original, folder, root, build)
            if text == original:
                continue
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


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: relative_unity_includes.py <source root> <build folder>")
    main(sys.argv[1], sys.argv[2])
