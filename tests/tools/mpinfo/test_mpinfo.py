"""Command-line answers of tools/mpinfo: character classes, hyphenation and language guesses
over the committed resources, font metrics, and the refusals.

  test_mpinfo.py MPINFO RESOURCES
"""
import os
import subprocess
import sys
import unittest

MPINFO = RESOURCES = None
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def run(*args, resources=True):
    cmd = [MPINFO] + (["-r", RESOURCES] if resources else []) + list(args)
    p = subprocess.run(cmd, capture_output=True, text=True, encoding="utf-8")
    return p.returncode, p.stdout, p.stderr


class MpInfo(unittest.TestCase):
    def test_chars(self):
        rc, out, _ = run("chars", "a\u3002\uff08\ufeff", resources=False)
        self.assertEqual(0, rc)
        self.assertEqual(["U+0061 ",
                          "U+3002  wide upright no-head compressible",
                          "U+FF08  wide upright no-tail compressible",
                          "U+FEFF  compressible"], out.splitlines())

    def test_hyphenate(self):
        cases = [
            ("en", ["academy", "well-known", "x-y", "hyphenation"],
             ["acad-e-my", "well-|known", "x-y", "hy-phen-a-tion"]),
            ("de", ["Silbentrennung"], ["Sil-ben-tren-nung"]),
        ]
        for lang, words, expect in cases:
            with self.subTest(lang=lang):
                rc, out, err = run("hyphenate", lang, *words)
                self.assertEqual(0, rc, err)
                self.assertEqual(expect, out.splitlines())
        rc, _, err = run("hyphenate", "fr", "bonjour")
        self.assertEqual(1, rc)
        self.assertIn("fr", err)

    def test_guess(self):
        cases = [
            ("The weather today is fine and the sun is shining over the hills.", "en"),
            ("Das Wetter ist heute sch\u00f6n und die Sonne scheint \u00fcber den H\u00fcgeln.", "de"),
            ("\u4eca\u5929\u5929\u6c14\u5f88\u597d", "zh"),
        ]
        for text, expect in cases:
            with self.subTest(expect=expect):
                rc, out, err = run("guess", text)
                self.assertEqual(0, rc, err)
                self.assertEqual(expect, out.strip())

    def test_font(self):
        rc, out, err = run("font", DEJAVU, "12", "1", "144", "0x41", resources=False)
        self.assertEqual(0, rc, err)
        values = dict(line.split(" ", 1) for line in out.splitlines())
        self.assertEqual("0", values["tall"])
        self.assertGreater(float(values["ascent"]), 0)
        self.assertLess(float(values["descent"]), 0)
        self.assertTrue(values["U+0041"].startswith("advance "))

    def test_refusals(self):
        for args in (["-r", "relative/dir", "guess", "x"], ["-r", "", "guess", "x"]):
            with self.subTest(args=args):
                p = subprocess.run([MPINFO] + args, capture_output=True, text=True)
                self.assertEqual(1, p.returncode)
        p = subprocess.run([MPINFO, "font", "/nonexistent.ttf", "12"], capture_output=True, text=True)
        self.assertEqual(1, p.returncode)
        p = subprocess.run([MPINFO, "frobnicate"], capture_output=True, text=True)
        self.assertEqual(2, p.returncode)


if __name__ == "__main__":
    MPINFO, RESOURCES = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
