"""Output and exit codes of the ttfsubset tool; every font it writes is read back by fontTools.

  /usr/bin/python3 test_ttfsubset.py <path to ttfsubset>
"""
import os
import subprocess
import sys
import tempfile
import unittest

from fontTools.ttLib import TTFont

TOOL = None
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ZENHEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode()


def lines(out):
    return [l.split("\t") for l in out.splitlines()]


class TtfsubsetTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.dir.name, "sub.ttf")

    def tearDown(self):
        self.dir.cleanup()

    def test_by_characters_in_code_order_without_cmap(self):
        rc, out = run(DEJAVU, "BAAé", self.out)
        self.assertEqual(0, rc)
        src = TTFont(DEJAVU)
        best = src.getBestCmap()
        want = [["U+%04X" % c, str(src.getGlyphID(best[c])), str(3 + i)] for i, c in enumerate([0x41, 0x42, 0xE9])]
        self.assertEqual(want, lines(out))
        sub = TTFont(self.out, checkChecksums=2)
        self.assertNotIn("cmap", sub)
        # é is a composite: its two components follow the wanted glyphs
        self.assertEqual(2, len(src["glyf"][best[0xE9]].components))
        self.assertEqual(3 + 3 + 2, sub["maxp"].numGlyphs)
        for i, c in enumerate([0x41, 0x42, 0xE9]):
            self.assertEqual(src["hmtx"][best[c]], sub["hmtx"][sub.getGlyphOrder()[3 + i]])

    def test_pairs_from_a_collection_font(self):
        rc, out = run(ZENHEI, "--ttc", "1", "--pairs", "中A", self.out)
        self.assertEqual(0, rc)
        self.assertEqual(["U+0041", "U+4E2D"], [l[0] for l in lines(out)])
        sub = TTFont(self.out, checkChecksums=2)
        order = sub.getGlyphOrder()
        self.assertEqual({0x41: order[3], 0x4E2D: order[4]}, sub["cmap"].getcmap(3, 1).cmap)
        src = TTFont(ZENHEI, fontNumber=1)
        for l in lines(out):
            self.assertEqual(src["hmtx"][src.getGlyphName(int(l[1]))], sub["hmtx"][order[int(l[2])]])

    def test_failures(self):
        cases = [
            ("no arguments", [], 2),
            ("unknown option", [DEJAVU, "--wide", "A", self.out], 2),
            ("bad collection index", [DEJAVU, "--ttc", "x", "A", self.out], 2),
            ("missing font", [os.path.join(self.dir.name, "none.ttf"), "A", self.out], 1),
            ("collection font 3 of 3", [ZENHEI, "--ttc", "3", "A", self.out], 1),
            ("unwritable folder", [DEJAVU, "A", os.path.join(self.dir.name, "no", "sub.ttf")], 3),
        ]
        for name, args, code in cases:
            with self.subTest(name):
                rc, out = run(*args)
                self.assertEqual(code, rc)
                self.assertEqual("", out)
        self.assertEqual([], os.listdir(self.dir.name))


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
