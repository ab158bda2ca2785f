"""Fonts for the font engine tests, made with fontTools (Debian's python3-fonttools).

qxvert.ttf: a small TrueType font with vertical metrics (vhea/vmtx) and a "vert" feature
under both the kana/JAN and hani/CHN language systems, so the engine's vertical advances and
substitutes can be checked against values this script chose. Usage: font_engine_fixtures.py
FOLDER; prints one "name value" line per expected value."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
ORDER = [".notdef", "space", "A", "uni3001", "uni4E00", "uni3001.vert"]
CMAP = {0x20: "space", 0x41: "A", 0x3001: "uni3001", 0x4E00: "uni4E00"}
HADV = {".notdef": 500, "space": 250, "A": 600, "uni3001": 1000, "uni4E00": 1000,
        "uni3001.vert": 1000}
VADV = {".notdef": 1000, "space": 1000, "A": 1200, "uni3001": 900, "uni4E00": 1100,
        "uni3001.vert": 950}
BOX = {"A": (50, 0, 550, 700), "uni3001": (100, -50, 300, 150), "uni4E00": (50, 300, 950, 400),
       "uni3001.vert": (600, 600, 800, 800), ".notdef": (50, 0, 450, 700)}


def glyph(name):
    pen = TTGlyphPen(None)
    if name in BOX:
        x0, y0, x1, y1 = BOX[name]
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def make(path, family):
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf({n: glyph(n) for n in ORDER})
    fb.setupHorizontalMetrics({n: (HADV[n], BOX.get(n, (0,))[0]) for n in ORDER})
    fb.setupHorizontalHeader(ascent=880, descent=-120)
    fb.setupVerticalMetrics({n: (VADV[n], 100) for n in ORDER})
    fb.setupVerticalHeader(ascent=500, descent=-500)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120)
    fb.setupPost()
    fb.addOpenTypeFeatures("""
languagesystem DFLT dflt;
languagesystem kana JAN;
languagesystem hani CHN;
feature vert { sub uni3001 by uni3001.vert; } vert;
""")
    fb.font["head"].created = fb.font["head"].modified = 3600 * 24 * 365 * 70
    fb.save(path)


def main(argv):
    folder = argv[1]
    make(folder + "/qxvert.ttf", "Qx Vert")
    for name in ORDER:
        print(f"glyph {name} {ORDER.index(name)}")
        print(f"vadv {name} {VADV[name]}")
        print(f"hadv {name} {HADV[name]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
