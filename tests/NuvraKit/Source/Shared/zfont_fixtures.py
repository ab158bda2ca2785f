#!/usr/bin/python3
# Writes the crafted fonts of the font wrapper and kit start-up tests into the folder given:
# plain.ttf (English and Chinese full names), emoji.ttf (an "Emoji" family first), badoffsets.ttf
# (every name string outside the table) and symbol.ttf (a symbol font for the start-up test).
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def build(path, names):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0)); pen.lineTo((500, 700)); pen.lineTo((900, 0)); pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (1000, 100), "A": (1000, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                sCapHeight=700, sxHeight=500, version=4)
    fb.setupPost()
    name = fb.font["name"] if "name" in fb.font else None
    from fontTools.ttLib.tables._n_a_m_e import table__n_a_m_e
    table = table__n_a_m_e()
    table.names = []
    for (text, name_id, platform, encoding, lang) in names:
        table.setName(text, name_id, platform, encoding, lang)
    fb.font["name"] = table
    fb.save(path)


def break_offsets(path):
    data = bytearray(open(path, "rb").read())
    num = struct.unpack(">H", data[4:6])[0]
    for i in range(num):
        rec = 12 + 16 * i
        if data[rec:rec + 4] == b"name":
            off = struct.unpack(">I", data[rec + 8:rec + 12])[0]
            count = struct.unpack(">H", data[off + 2:off + 4])[0]
            for r in range(count):
                at = off + 6 + 12 * r + 10
                data[at:at + 2] = struct.pack(">H", 0xFFF0)
    open(path, "wb").write(bytes(data))


out = sys.argv[1]
WIN = (3, 1)
build(out + "/plain.ttf", [
    ("Crafted Plain", 1, *WIN, 0x409), ("CraftedPlain-Regular", 6, *WIN, 0x409),
    ("Crafted Plain Regular", 4, *WIN, 0x409), ("方正测试", 4, *WIN, 2052)])
build(out + "/emoji.ttf", [
    ("Crafted Emoji", 1, *WIN, 0x409), ("CraftedEmoji", 6, *WIN, 0x409),
    ("Crafted Emoji Full", 4, *WIN, 0x409), ("绘文字", 4, *WIN, 2052)])
build(out + "/badoffsets.ttf", [
    ("Crafted Bad", 1, *WIN, 0x409), ("CraftedBad", 6, *WIN, 0x409),
    ("Crafted Bad Full", 4, *WIN, 0x409)])
break_offsets(out + "/badoffsets.ttf")
build(out + "/symbol.ttf", [
    ("Crafted Symbol", 1, *WIN, 0x409), ("CraftedSymbol", 6, *WIN, 0x409),
    ("Crafted Symbol", 4, *WIN, 0x409)])
