#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The translation checker on small files: each fault it must report, and a finished file it
must pass."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_translations  # noqa: E402

HEAD = '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="es">\n'


def ts(*messages, head=HEAD):
    body = "".join(messages)
    return f"{head}<context>\n<name>wharvel::MainWindow</name>\n{body}</context>\n</TS>\n"


def message(source, translation, numerus=False):
    attribute = ' numerus="yes"' if numerus else ""
    return f"<message{attribute}><source>{source}</source>{translation}</message>\n"


FINISHED = message("Quit %1?", "<translation>¿Salir de %1?</translation>")
PLURAL = message("%n port(s)", "<translation><numerusform>%n puerto</numerusform>"
                 "<numerusform>%n puertos</numerusform></translation>", numerus=True)


class CheckTranslationsTest(unittest.TestCase):
    def problems(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".ts", delete=False, encoding="utf-8") as f:
            f.write(text)
        try:
            return check_translations.check(f.name)
        finally:
            os.unlink(f.name)

    def test_finished_file_passes(self):
        self.assertEqual(self.problems(ts(FINISHED, PLURAL)), [])

    def test_each_fault_is_reported(self):
        cases = {
            "unfinished": message("Refresh", '<translation type="unfinished">Actualizar</translation>'),
            "obsolete": message("Old", '<translation type="obsolete">Viejo</translation>'),
            "vanished": message("Gone", '<translation type="vanished">Ido</translation>'),
            "empty translation": message("Empty", "<translation></translation>"),
            "no translation": message("Missing", ""),
            "placeholders": message("Quit %1?", "<translation>¿Salir?</translation>"),
            "empty translation ": message(
                "%n port(s)", "<translation><numerusform>%n puerto</numerusform>"
                "<numerusform></numerusform></translation>", numerus=True),
        }
        for fault, entry in cases.items():
            with self.subTest(fault=fault):
                problems = self.problems(ts(FINISHED, entry))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(fault.strip(), problems[0])

    def test_unreadable_or_empty_files_fail(self):
        self.assertTrue(self.problems("<TS"))
        self.assertTrue(self.problems(ts()))
        self.assertTrue(self.problems(ts(FINISHED, head=HEAD.replace(' language="es"', ""))))

    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as folder:
            good = os.path.join(folder, "good.ts")
            bad = os.path.join(folder, "bad.ts")
            with open(good, "w", encoding="utf-8") as f:
                f.write(ts(FINISHED))
            with open(bad, "w", encoding="utf-8") as f:
                f.write(ts(message("Refresh", '<translation type="unfinished"/>')))
            self.assertEqual(check_translations.main([good]), 0)
            self.assertEqual(check_translations.main([good, bad]), 1)


if __name__ == "__main__":
    unittest.main()
