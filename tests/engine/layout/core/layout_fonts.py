"""Fixture fonts for the layout font engine tests, built with fontTools (fixed content), and
fontTools's own reading of a font's vertical forms as the independent answer.

  layout_fonts.py make DIR
      writes vert.ttf (ascender 800, descender -200 over 1000 units, vertical metrics, "vert"
      lookups 3 and 7 of format 1 and 2 among decoys), vert11.ttf (the same GSUB marked
      version 1.1), tall.ttf (ascender 1600, descender -400) and plain.ttf (no GSUB, no
      vertical metrics).
  layout_fonts.py vert FONT INDEX CODE...
      for each code: "code glyph substitute" through fontTools's single substitutions of the
      "vert" feature (substitute = glyph when none).
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "font"))
import font_fixtures as ff  # noqa: E402  (the GSUB writer and glyph shapes of the subsetter tests)

NAMES = [".notdef"] + ["g%d" % i for i in range(1, 41)]
CMAP = {0x4E00 + i: "g%d" % i for i in range(1, 11)}
CMAP.update({0x41 + i: "g%d" % (11 + i) for i in range(5)})  # A..E


def gsub(version=0x00010000):
    decoy = [ff.single2([(3, 40)], 1)]  # a lookup the "vert" feature does not name
    lookups = [decoy, decoy, decoy,
               [ff.single1([2, 6], 30, 1)],                         # 3: format 1, delta 30
               decoy, decoy, decoy,
               [ff.single2([(3, 23), (4, 24), (5, 25)], 2)]]        # 7: format 2, range coverage
    scripts = [("hani", None, [("CHN ", [0, 1])])]
    features = [("liga", [0, 1, 2, 4]), ("vert", [3, 7])]
    data = bytearray(ff.gsub_raw(scripts, features, lookups))
    data[0:4] = version.to_bytes(4, "big")
    return bytes(data)


def build(path, ascent, descent, vertical, gsub_bytes):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(NAMES)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf({n: ff.simple_glyph(i % 9) for i, n in enumerate(NAMES)})
    fb.setupHorizontalMetrics({n: (500 + 10 * i, 5) for i, n in enumerate(NAMES)})
    fb.setupHorizontalHeader(ascent=ascent, descent=descent, lineGap=0)
    fb.setupNameTable({"familyName": "LayoutFixture", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=-descent)
    fb.setupPost()
    if vertical:
        fb.setupVerticalHeader(ascent=500, descent=-500)
        fb.setupVerticalMetrics({n: (900 + i, 50) for i, n in enumerate(NAMES)})
    if gsub_bytes:
        t = DefaultTable("GSUB")
        t.data = gsub_bytes
        fb.font["GSUB"] = t
    ff.fixed_time(fb.font)
    fb.font.save(path)


def make(folder):
    build(folder + "/vert.ttf", 800, -200, True, gsub())
    build(folder + "/vert11.ttf", 800, -200, True, gsub(0x00010001))
    build(folder + "/tall.ttf", 1600, -400, False, None)
    build(folder + "/plain.ttf", 800, -200, False, None)


def vert(path, index, codes):
    font = TTFont(path, fontNumber=index, lazy=True)
    best = font.getBestCmap()
    order = font.getGlyphOrder()
    subst = {}
    if "GSUB" in font:
        table = font["GSUB"].table
        lookups = []
        for rec in table.FeatureList.FeatureRecord:
            if rec.FeatureTag == "vert":
                for i in rec.Feature.LookupListIndex:
                    if i not in lookups:
                        lookups.append(i)
        for i in lookups:
            lookup = table.LookupList.Lookup[i]
            if lookup.LookupType != 1:
                continue
            for sub in lookup.SubTable:
                for src, dst in sub.mapping.items():
                    subst.setdefault(src, dst)
    for code in codes:
        name = best.get(code)
        g = order.index(name) if name else 0
        s = order.index(subst[name]) if name in subst else g
        print(code, g, s)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "vert":
        vert(sys.argv[2], int(sys.argv[3]), [int(c, 0) for c in sys.argv[4:]])
