"""Two fixture fonts for vertical quotation marks, built with fontTools (fixed content): forms.ttf
maps U+201C and U+201D to vertical forms through a "vert" GSUB lookup, plain.ttf has the
same glyphs without GSUB. Both also hold U+300E, U+300F and U+4E00.

  quote_fonts.py DIR
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib.tables.DefaultTable import DefaultTable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine",
                                "font"))
import font_fixtures as ff  # noqa: E402

NAMES = [".notdef", "ldq", "rdq", "ldq.vert", "rdq.vert", "lwcb", "rwcb", "one"]
CMAP = {0x201C: "ldq", 0x201D: "rdq", 0x300E: "lwcb", 0x300F: "rwcb", 0x4E00: "one"}


def build(path, with_forms):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf({n: ff.simple_glyph(i % 9) for i, n in enumerate(NAMES)})
    fb.setupHorizontalMetrics({n: (1000, 50) for n in NAMES})
    fb.setupHorizontalHeader(ascent=880, descent=-120, lineGap=0)
    fb.setupNameTable({"familyName": "QuoteFixture", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, sTypoLineGap=0, usWinAscent=880,
                usWinDescent=120)
    fb.setupPost()
    if with_forms:
        lookups = [[ff.single2([(1, 3), (2, 4)], 1)]]
        scripts = [("hani", None, [("CHN ", [0])])]
        t = DefaultTable("GSUB")
        t.data = bytes(ff.gsub_raw(scripts, [("vert", [0])], lookups))
        fb.font["GSUB"] = t
    ff.fixed_time(fb.font)
    fb.font.save(path)


if __name__ == "__main__":
    build(os.path.join(sys.argv[1], "forms.ttf"), True)
    build(os.path.join(sys.argv[1], "plain.ttf"), False)
