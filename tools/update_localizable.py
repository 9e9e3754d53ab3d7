#!/usr/bin/env python3
"""Keeps the localized text tables complete.

Keys are the English texts passed as literals to localizedText(u"...") or localizedFormat(u"...", ...)
(or QStringLiteral("...")) in VelmoraRelay/ and VelmoraMacWidgets/.

Without options, adds every key used in the sources to the English table (mapping it to itself),
then reports, per translation table, the keys of the English table it lacks (absent or empty) and
the keys it holds that the English table no longer has. The translation tables are never written:
their translations are added by hand.

With --check, writes nothing and exits with status 1 when the English table lacks a key used in the
sources or a translation table lacks a key of the English table, listing each one.

Either way each translation is held to the glossary: where the English text uses a glossary word,
the translation uses that language's one term for it and none of the terms refused for it (zh-Hans
calls an agent 智能体, never 代理, which reads as "proxy"). A breach is reported like a lacking key.
"""
import argparse
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLES = ROOT / "VelmoraRelay" / "model" / "localizable"
ENGLISH = TABLES / "en.json"
TRANSLATIONS = ("zh-Hans", "ja", "ko", "th", "vi")
# Per language: (English word, the one term, terms refused for it). The English word matches as a
# whole word, case-insensitive, with its plural.
GLOSSARY = {
    "zh-Hans": [("agent", "智能体", ("代理",))],
}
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


def refuse_duplicates(pairs):
    table = {}
    for key, value in pairs:
        if key in table:
            raise ValueError("duplicate key " + json.dumps(key, ensure_ascii=False))
        table[key] = value
    return table


def read_table(path):
    """The table in the file, {} when there is none; raises ValueError when it is not a JSON object
    of texts or repeats a key (one of the repeats would be lost)."""
    if not path.exists():
        return {}
    try:
        table = json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=refuse_duplicates)
    except ValueError as error:
        raise ValueError("%s: %s" % (path.name, error)) from None
    if not isinstance(table, dict) or not all(isinstance(v, str) for v in table.values()):
        raise ValueError("%s: not a JSON object of texts" % path.name)
    return table


def lacking(english, table):
    """Keys of the English table that the translation table lacks or leaves empty, in table order."""
    return [key for key in english if not table.get(key, "").strip()]


def glossary_breaches(code, table):
    """(key, message) for each translation that breaks the language's glossary, in key order."""
    breaches = []
    for word, term, refused in GLOSSARY.get(code, ()):
        english_word = re.compile(r"\b%ss?\b" % re.escape(word), re.IGNORECASE)
        for key in sorted(table):
            if not english_word.search(key):
                continue
            used = [r for r in refused if r in table[key]]
            if used:
                breaches.append((key, "uses %s for \"%s\"; the glossary term is %s" % (used[0], word, term)))
    return breaches


def show(key):
    return json.dumps(key, ensure_ascii=False)


def main(argv):
    parser = argparse.ArgumentParser(description="Keeps the localized text tables complete.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit with status 1 when a table lacks a key")
    options = parser.parse_args(argv)

    try:
        english = read_table(ENGLISH)
        translations = {code: read_table(TABLES / (code + ".json")) for code in TRANSLATIONS}
    except ValueError as error:
        print("error:", error, file=sys.stderr)
        return 1

    complete = True
    new_keys = sorted(k for k in used_keys() if k not in english)
    if options.check:
        for key in new_keys:
            print("en: lacks", show(key), "(run python3 tools/update_localizable.py)")
        complete = not new_keys
    elif new_keys:
        for key in new_keys:
            english[key] = key
        ENGLISH.write_text(json.dumps(english, ensure_ascii=False, indent=2, sort_keys=True) + "\n",
                           encoding="utf-8")
        for key in new_keys:
            print("added:", show(key))
    english_keys = sorted(english)

    for code, table in translations.items():
        missing = lacking(english_keys, table)
        for key in missing:
            print(code + ": lacks", show(key))
        for key in sorted(k for k in table if k not in english):
            print(code + ": has a key the English table does not:", show(key))
        breaches = glossary_breaches(code, table)
        for key, message in breaches:
            print(code + ":", show(key), message)
        complete = complete and not missing and not breaches

    if options.check and not complete:
        print("The tables are incomplete or break the glossary: mend the entries listed above.", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
