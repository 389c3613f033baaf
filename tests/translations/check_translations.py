#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a shipped translation is not finished: an entry still marked unfinished, left
over from texts the sources no longer have (obsolete or vanished), empty, or missing a plural
form; or when a translation drops or adds a %1-style placeholder of its source text.

Usage: check_translations.py FILE.ts...
"""
import re
import sys
import xml.etree.ElementTree as ET

STALE = {"unfinished", "obsolete", "vanished"}
PLACEHOLDER = re.compile(r"%(?:L?\d+|n)")


def placeholders(text):
    return sorted(set(PLACEHOLDER.findall(text or "")))


def check(path):
    problems = []
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        return [f"{path}: cannot be read: {error}"]
    if root.tag != "TS" or not root.get("language"):
        problems.append(f"{path}: not a translation file with a language")
    messages = 0
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            messages += 1
            source = message.findtext("source", "")
            where = f"{path}: {name}: {source!r}"
            translation = message.find("translation")
            if translation is None:
                problems.append(f"{where}: no translation")
                continue
            kind = translation.get("type")
            if kind in STALE:
                problems.append(f"{where}: {kind}")
                continue
            if message.get("numerus") == "yes":
                forms = [form.text or "" for form in translation.findall("numerusform")]
            else:
                forms = [translation.text or ""]
            if not forms or any(not form.strip() for form in forms):
                problems.append(f"{where}: empty translation")
                continue
            wanted = [p for p in placeholders(source) if p != "%n"]
            for form in forms:
                have = [p for p in placeholders(form) if p != "%n"]
                if have != wanted:
                    problems.append(f"{where}: placeholders {have} in {form!r}, source has {wanted}")
    if messages == 0:
        problems.append(f"{path}: holds no texts")
    return problems


def main(paths):
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    problems = [problem for path in paths for problem in check(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
