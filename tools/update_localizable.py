#!/usr/bin/env python3
"""Adds every localized key used in the sources to the English table.

Keys are the English texts passed as literals to localizedText(u"...") or localizedFormat(u"...", ...)
(or QStringLiteral("...")) in VelmoraRelay/ and VelmoraMacWidgets/. The English table maps each key
to itself; the other tables keep only the translations that exist.
"""
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = ROOT / "VelmoraRelay" / "model" / "localizable" / "en.json"
PATTERN = re.compile(r'localized(?:Text|Format)\(\s*(?:u|QStringLiteral\()"((?:[^"\\]|\\.)*)"')


def unescape(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def used_keys():
    keys = set()
    for folder in ("VelmoraRelay", "VelmoraMacWidgets"):
        base = ROOT / folder
        if not base.exists():
            continue
        for path in base.rglob("*"):
            if path.suffix in (".cpp", ".h", ".qml") and path.is_file():
                for match in PATTERN.finditer(path.read_text(encoding="utf-8")):
                    keys.add(unescape(match.group(1)))
    return keys


def main():
    table = json.loads(TABLE.read_text(encoding="utf-8")) if TABLE.exists() else {}
    added = sorted(k for k in used_keys() if k not in table)
    for key in added:
        table[key] = key
    TABLE.write_text(json.dumps(table, ensure_ascii=False, indent=2, sort_keys=True) + "\n", encoding="utf-8")
    for key in added:
        print("added:", key)
    return 0


if __name__ == "__main__":
    sys.exit(main())
