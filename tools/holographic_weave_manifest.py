#!/usr/bin/env python3
"""Writes the holographic weave page's manifest and the revision the program accepts.

Run it after changing a file of the page (VelmoraRelay/atmosphere/HolographicWeave): it records
every page file's SHA-256 digest in "source-manifest.json", derives the page's revision from the
digests (a SHA-1 over "<name> <digest>" lines in name order) and writes that revision both into
the manifest and into the constant the program compares it with.
"""
import hashlib
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "VelmoraRelay/atmosphere/HolographicWeave"
SOURCE = ROOT / "VelmoraRelay/atmosphere/velmora_holographic_weave_resources.cpp"
NAMES = [
    "index.html", "main.js", "renderer.js", "content.js", "logo.js", "linked-layout.js", "debug-window.js",
    "presets.js", "text-presets.js", "style.css", "field.glsl", "composite.vert", "composite.frag",
    "shred.vert", "shred.frag", "foil-reference.png",
]


def main() -> int:
    files = {name: hashlib.sha256((PAGE / name).read_bytes()).hexdigest() for name in sorted(NAMES)}
    revision = hashlib.sha1("".join(f"{name} {digest}\n" for name, digest in files.items()).encode()).hexdigest()
    manifest = {"sourceCommit": revision, "files": files}
    (PAGE / "source-manifest.json").write_text(json.dumps(manifest, indent=2, sort_keys=True) + "\n")
    text = SOURCE.read_text()
    updated, count = re.subn(r'(expectedSourceCommit = QStringLiteral\(")[0-9a-f]{40}("\))', rf"\g<1>{revision}\g<2>", text)
    if count != 1:
        print("the revision constant was not found in", SOURCE, file=sys.stderr)
        return 1
    SOURCE.write_text(updated)
    print(revision)
    return 0


if __name__ == "__main__":
    sys.exit(main())
