"""Small TrueType fixtures for the subsetter tests, built with fontTools (fixed content), and an
independent check of a subset against its source.

  font_fixtures.py make DIR
      writes the fixture fonts into DIR and DIR/expect.txt: lines "font code glyph" with the
      glyph fontTools finds for a code (through the cmap subtable named in the font's notes).
  font_fixtures.py check SUBSET SOURCE [--ttc N] --wanted G,G,... [--codes C,C,...]
      verifies the subset: every table decompiles, table checksums and checkSumAdjustment
      hold, glyphs 0-2 are empty, numGlyphs is 3 + wanted + components (found the way the
      subsetter numbers them), every glyph's outline and metrics equal its source glyph's,
      and with --codes the cmap maps each code below 0x10000 to 3 + its first position.
      Prints "ok" and the cmap segments, or the first difference (exit 1).
  font_fixtures.py lookup FONT INDEX CODE...
      the glyph id fontTools finds for each code in font INDEX of FONT (0 when none).
"""
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent, Glyph

SCALE_FLAGS = {"one": 0x0008, "xy": 0x0040, "two": 0x0080}


# ---------------------------------------------------------------- glyphs

def simple_glyph(k, odd=None):
    """A closed triangle-and-box outline that differs for every k; odd picks the parity of the
    compiled length by the length of its (never executed) instructions."""
    pen = TTGlyphPen(None)
    pen.moveTo((10 + k, 0))
    pen.lineTo((300 + 7 * k, 0))
    pen.lineTo((150 + 3 * k, 500 + 11 * k))
    pen.closePath()
    if k % 2:
        pen.moveTo((20, 600 + k))
        pen.lineTo((60 + k, 600 + k))
        pen.lineTo((60 + k, 640 + 2 * k))
        pen.closePath()
    g = pen.glyph()
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"\x4b")
    if odd is not None:
        length = len(g.compile(None))
        if (length % 2 == 1) != odd:
            g.program.fromBytecode(b"\x4b\x4b")
    return g


def composite(parts):
    """parts: (glyph name, dx, dy, scale kind or None, words)."""
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy, kind, words in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0002 | (0x0001 if words else 0)  # ARGS_ARE_XY_VALUES
        if kind == "one":
            c.transform = [[0.5, 0], [0, 0.5]]
        elif kind == "xy":
            c.transform = [[0.5, 0], [0, 0.75]]
        elif kind == "two":
            c.transform = [[0.5, 0.25], [0.125, 0.75]]
        g.components.append(c)
    return g


def empty_glyph():
    return TTGlyphPen(None).glyph()


def fixed_time(font):
    """Same bytes on every run: no clock in head."""
    font.recalcTimestamp = False
    font["head"].created = font["head"].modified = 3_850_000_000


def build(path, glyphs, cmap, padding=4, extra=None, names=True, italic=0, hmetrics=None):
    order = [name for name, _ in glyphs]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(dict(glyphs))
    fb.font["glyf"].padding = padding
    metrics = {}
    for i, name in enumerate(order):
        metrics[name] = (500 + 10 * i, 5 + i)
    if hmetrics:
        metrics.update(hmetrics)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    if names:
        fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular",
                           "psName": "Fixture-Regular"}, mac=True)
    fb.setupOS2()
    fb.setupPost(italicAngle=italic)
    if extra:
        for tag, data in extra.items():
            t = DefaultTable(tag)
            t.data = data
            fb.font[tag] = t
    fixed_time(fb.font)
    fb.font.save(path)
    return TTFont(path)


# ---------------------------------------------------------------- raw tables

def cmap_raw(subtables):
    """subtables: (platform, encoding, bytes)."""
    head = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    records, body = b"", b""
    for plat, enc, data in subtables:
        records += struct.pack(">HHI", plat, enc, offset + len(body))
        body += data
        while len(body) % 4:
            body += b"\0"
    return head + records + body


def format4(segments):
    """segments: (start, end, delta, glyph list or None); the 0xFFFF sentinel is appended."""
    segments = list(segments) + [(0xFFFF, 0xFFFF, 1, None)]
    n = len(segments)
    ends = [s[1] for s in segments]
    starts = [s[0] for s in segments]
    deltas = [s[2] & 0xFFFF for s in segments]
    arrays, ranges = [], []
    for i, s in enumerate(segments):
        if s[3] is None:
            ranges.append(0)
        else:
            # from this idRangeOffset entry to the segment's first entry in glyphIdArray
            ranges.append(2 * (n - i) + 2 * len(arrays))
            arrays.extend(s[3])
    power = 1
    while power * 2 <= n:
        power *= 2
    body = struct.pack(">HHHH", 2 * n, 2 * power, power.bit_length() - 1, 2 * n - 2 * power)
    body += struct.pack(">%dH" % n, *ends) + b"\0\0" + struct.pack(">%dH" % n, *starts)
    body += struct.pack(">%dH" % n, *deltas) + struct.pack(">%dH" % n, *ranges)
    body += struct.pack(">%dH" % len(arrays), *arrays)
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def format12(groups):
    body = b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHIII", 12, 0, 16 + len(body), 0, len(groups)) + body


def format10(start, glyphs):
    body = struct.pack(">%dH" % len(glyphs), *glyphs)
    return struct.pack(">HHIIII", 10, 0, 20 + len(body), 0, start, len(glyphs)) + body


def format14_empty():
    return struct.pack(">HII", 14, 10, 0)


def format2(single, double):
    """single: {byte: glyph} for one-byte codes; double: {(high, low): glyph}."""
    highs = sorted({h for h, _ in double})
    keys = [0] * 256
    subs = [(0, 256, 0, [single.get(b, 0) for b in range(256)])]
    for h in highs:
        lows = sorted(l for hh, l in double if hh == h)
        first, last = lows[0], lows[-1]
        keys[h] = 8 * len(subs)
        subs.append((first, last - first + 1, 0, [double.get((h, l), 0) for l in range(first, last + 1)]))
    header_len = 8 * len(subs)
    arrays = b""
    sub_bytes = b""
    for i, (first, count, delta, gl) in enumerate(subs):
        # idRangeOffset counts from the field itself (6 bytes into this subHeader)
        ro = (header_len - (8 * i + 6)) + len(arrays)
        sub_bytes += struct.pack(">HHhH", first, count, delta, ro)
        arrays += struct.pack(">%dH" % len(gl), *gl)
    body = struct.pack(">256H", *keys) + sub_bytes + arrays
    return struct.pack(">HHH", 2, 6 + len(body), 0) + body


def gsub_raw(scripts, features, lookups):
    """scripts: [(tag, default langsys or None, [(langtag, [feature indices])])],
    features: [(tag, [lookup indices])],
    lookups: [[subtable bytes]] of single substitutions, or (lookup type, [subtable bytes]).
    Returns the GSUB table."""
    def langsys(indices, required=0xFFFF):
        return struct.pack(">HHH", 0, required, len(indices)) + struct.pack(">%dH" % len(indices), *indices)

    # ScriptList
    script_tables = []
    for tag, default, langs in scripts:
        head_len = 4 + 6 * len(langs)
        parts, offs = b"", []
        default_off = 0
        if default is not None:
            default_off = head_len
            parts += langsys(default)
        for _, idx in langs:
            offs.append(head_len + len(parts))
            parts += langsys(idx)
        t = struct.pack(">HH", default_off, len(langs))
        for (lt, _), o in zip(langs, offs):
            t += lt.encode() + struct.pack(">H", o)
        script_tables.append(t + parts)
    sl = struct.pack(">H", len(scripts))
    off = 2 + 6 * len(scripts)
    body = b""
    for (tag, _, _), t in zip(scripts, script_tables):
        sl += tag.encode() + struct.pack(">H", off + len(body))
        body += t
    script_list = sl + body
    # FeatureList
    fl = struct.pack(">H", len(features))
    off = 2 + 6 * len(features)
    body = b""
    for tag, idx in features:
        fl += tag.encode() + struct.pack(">H", off + len(body))
        body += struct.pack(">HH", 0, len(idx)) + struct.pack(">%dH" % len(idx), *idx)
    feature_list = fl + body
    # LookupList
    ll = struct.pack(">H", len(lookups))
    off = 2 + 2 * len(lookups)
    body = b""
    for subs in lookups:
        kind = 1
        if isinstance(subs, tuple):
            kind, subs = subs
        ll += struct.pack(">H", off + len(body))
        head_len = 6 + 2 * len(subs)
        t = struct.pack(">HHH", kind, 0, len(subs))
        data = b""
        for s in subs:
            t += struct.pack(">H", head_len + len(data))
            data += s
        body += t + data
    lookup_list = ll + body
    so = 10
    fo = so + len(script_list)
    lo = fo + len(feature_list)
    return struct.pack(">IHHH", 0x00010000, so, fo, lo) + script_list + feature_list + lookup_list


def coverage(glyphs, fmt):
    if fmt == 1:
        return struct.pack(">HH", 1, len(glyphs)) + struct.pack(">%dH" % len(glyphs), *glyphs)
    return struct.pack(">HHHHH", 2, 1, glyphs[0], glyphs[-1], 0)


def single2(pairs, cov_fmt=1):
    src = [a for a, _ in pairs]
    cov = coverage(src, cov_fmt)
    head = struct.pack(">HHH", 2, 6 + 2 * len(pairs), len(pairs)) + struct.pack(">%dH" % len(pairs), *[b for _, b in pairs])
    return head + cov


def single1(glyphs, delta, cov_fmt=1):
    return struct.pack(">HHh", 1, 6, delta) + coverage(glyphs, cov_fmt)


def subst_format3():
    return struct.pack(">HHH", 3, 0, 0)


# ---------------------------------------------------------------- collection

def ttc(fonts, version):
    """Packs whole font files into a collection; every font keeps its own tables."""
    n = len(fonts)
    header = b"ttcf" + struct.pack(">II", version, n)
    header_len = 12 + 4 * n + (12 if version == 0x00020000 else 0)
    out = bytearray()
    dirs = []
    for data in fonts:
        num = struct.unpack(">H", data[4:6])[0]
        dirs.append((data, num))
    dir_len = sum(12 + 16 * num for _, num in dirs)
    table_at = header_len + dir_len
    offsets, directory, tables = [], bytearray(), bytearray()
    for data, num in dirs:
        offsets.append(header_len + len(directory))
        directory += data[:12]
        for i in range(num):
            tag, cs, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            directory += struct.pack(">4sIII", tag, cs, table_at + len(tables), length)
            tables += data[off:off + length]
            while len(tables) % 4:
                tables += b"\0"
    out += header + struct.pack(">%dI" % n, *offsets)
    if version == 0x00020000:
        out += struct.pack(">III", 0, 0, 0)
    return bytes(out + directory + tables)


# ---------------------------------------------------------------- make

def make(folder):
    expect = []

    # Short loca, every glyph of odd content length (padded by one byte in the source).
    letters = [("A", 1), ("B", 2), ("C", 3), ("D", 4), ("E", 5), ("F", 6)]
    glyphs = [(".notdef", empty_glyph())] + [(n, simple_glyph(k, odd=True)) for n, k in letters]
    f = build(folder + "/short_odd.ttf", glyphs, {ord(n): n for n, _ in letters}, padding=2, italic=-12.5)
    assert f["head"].indexToLocFormat == 0
    # The same glyphs stored unpadded: long loca, odd lengths and odd offsets.
    f = build(folder + "/odd_long.ttf", glyphs, {ord(n): n for n, _ in letters}, padding=0)
    assert f["head"].indexToLocFormat == 1

    # Nested composites with every argument and scale form, a wanted glyph used as a
    # component, a space, and hinting tables.
    glyphs = [(".notdef", simple_glyph(0)), ("s1", simple_glyph(1)), ("s2", simple_glyph(2)),
              ("s3", simple_glyph(3)), ("space", empty_glyph()),
              ("c2", composite([("s2", 0, 0, None, False), ("s3", 300, -20, "one", True)])),
              ("c1", composite([("c2", 10, 10, "xy", False), ("s1", 1000, 0, "two", True)])),
              ("c3", composite([("s1", -5, 7, None, False)])),
              ("c4", composite([("c1", 0, 0, None, False), ("c3", 0, 400, None, True)]))]
    cmap = {0x41: "c1", 0x42: "c2", 0x43: "s1", 0x44: "c3", 0x20: "space", 0x45: "c4", 0x46: "s3"}
    extra = {"cvt ": struct.pack(">4h", 10, 20, -30, 40), "fpgm": b"\xb0\x01\x2c", "prep": b"\xb0\x00\x8e"}
    build(folder + "/composite.ttf", glyphs, cmap, extra=extra)
    # c2's first component pointed at c1: c1 -> c2 -> c1.
    data = bytearray(open(folder + "/composite.ttf", "rb").read())
    font = TTFont(folder + "/composite.ttf")
    order = font.getGlyphOrder()
    glyf_off = loca_off = None
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, off, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"glyf":
            glyf_off = off
        if tag == b"loca":
            loca_off = off
    long_loca = font["head"].indexToLocFormat == 1
    gid = order.index("c2")
    if long_loca:
        start = struct.unpack(">I", data[loca_off + 4 * gid:loca_off + 4 * gid + 4])[0]
    else:
        start = 2 * struct.unpack(">H", data[loca_off + 2 * gid:loca_off + 2 * gid + 2])[0]
    struct.pack_into(">H", data, glyf_off + start + 12, order.index("c1"))
    open(folder + "/loop.ttf", "wb").write(bytes(data))

    # cmap formats: (3,1) format 4 with an idRangeOffset segment holding a zero entry, (3,10)
    # format 12 beyond the BMP, (3,3) format 2 for GBK codes, and a (0,3) subtable.
    names = [".notdef"] + ["g%d" % i for i in range(1, 21)]
    glyphs = [(n, simple_glyph(i)) for i, n in enumerate(names)]
    f4 = format4([(0x41, 0x43, 1 - 0x41, None),                  # A..C -> 1..3
                  (0x61, 0x64, 0, [7, 0, 9, 12]),                 # a..d through the array
                  (0x4E2D, 0x4E2D, 5 - 0x4E2D, None)])            # U+4E2D -> 5
    f12 = format12([(0x41, 0x43, 1), (0x1F600, 0x1F601, 15)])
    f2 = format2({0x41: 1, 0x42: 2}, {(0xD6, 0xD0): 5, (0xD6, 0xD1): 6, (0xB0, 0xA1): 17})
    f0uni = format4([(0x41, 0x41, 20 - 0x41, None)])
    build(folder + "/cmaps.ttf", glyphs, {0x41: "g1"},
          extra={"cmap": cmap_raw([(0, 3, f0uni), (3, 1, f4), (3, 3, f2), (3, 10, f12),
                                   (3, 0, format10(0x20000, [11, 0, 13])), (3, 5, format14_empty())])})
    font = TTFont(folder + "/cmaps.ttf")
    order = font.getGlyphOrder()
    for sub in font["cmap"].tables:
        if sub.format not in (2, 4, 12):
            continue  # read below by construction, not by fontTools
        label = {(3, 1): "cmaps.ttf/31", (3, 3): "cmaps.ttf/33", (3, 10): "cmaps.ttf/310",
                 (0, 3): "cmaps.ttf/03"}[(sub.platformID, sub.platEncID)]
        for code, name in sorted(sub.cmap.items()):
            expect.append("%s %d %d" % (label, code, order.index(name)))

    # GSUB: vertical forms under "hani" / "CHN ".
    names = [".notdef"] + ["v%d" % i for i in range(1, 41)]
    glyphs = [(n, simple_glyph(i % 9)) for i, n in enumerate(names)]
    cmap = {0x4E00 + i: "v%d" % i for i in range(1, 11)}
    hani_chn = [("hani", None, [("CHN ", [0])])]
    cases = {
        "cov1": (hani_chn, [("vert", [0])], [[single2([(3, 23), (5, 25), (8, 28)], 1)]]),
        "cov2": (hani_chn, [("vert", [0])], [[single2([(3, 23), (4, 24), (5, 25)], 2)]]),
        "fmt1": (hani_chn, [("vert", [0])], [[single1([2, 6], 30, 1)]]),
        "two": (hani_chn, [("vert", [0, 1])], [[single2([(3, 23)], 1)], [single2([(3, 33)], 1)]]),
        "fmt3": (hani_chn, [("vert", [0])], [[single2([(3, 23)], 1), subst_format3()]]),
        "jan": ([("hani", None, [("JAN ", [0]), ("KOR ", [0])])], [("vert", [0])], [[single2([(3, 23)], 1)]]),
        "default": ([("hani", [0], [])], [("vert", [0])], [[single2([(3, 23)], 1)]]),
        "kana": ([("kana", None, [("CHN ", [0])])], [("vert", [0])], [[single2([(3, 23)], 1)]]),
        "vrt2": (hani_chn, [("vrt2", [0])], [[single2([(3, 23)], 1)]]),
        # A ligature lookup whose subtable is format 1 like a single substitution's.
        "liga": (hani_chn, [("vert", [0])], [(4, [single1([3], 30, 1)])]),
    }
    # The last ten glyphs share one advance, so hmtx holds fewer pairs than glyphs.
    shared = {"v%d" % i: (900, 3 * i) for i in range(31, 41)}
    for name, (scripts, features, lookups) in cases.items():
        build(folder + "/gsub_%s.ttf" % name, glyphs, cmap, hmetrics=shared,
              extra={"GSUB": gsub_raw(scripts, features, lookups)})
    assert TTFont(folder + "/gsub_cov1.ttf")["hhea"].numberOfHMetrics < 41

    # A three-font collection (header 2.0). Each font orders its glyphs differently; font 1
    # maps characters only through a Unicode-platform subtable, which FreeType reads and the
    # subsetter's own lookup does not.
    faces = []
    for k in range(3):
        letters = ["A", "B", "C", "D"]
        order = letters[k:] + letters[:k]
        gl = [(".notdef", empty_glyph())] + [(n, simple_glyph(10 * k + i)) for i, n in enumerate(order)]
        path = folder + "/face%d.ttf" % k
        f = build(path, gl, {ord(n): n for n in letters})
        if k == 1:
            order1 = f.getGlyphOrder()
            uni = format4([(ord(n), ord(n), order1.index(n) - ord(n), None) for n in letters])
            build(path, gl, {ord(n): n for n in letters}, extra={"cmap": cmap_raw([(0, 3, uni)])})
        faces.append(open(path, "rb").read())
    open(folder + "/collection.ttc", "wb").write(ttc(faces, 0x00020000))
    for k in range(3):
        font = TTFont(folder + "/collection.ttc", fontNumber=k)
        best = font.getBestCmap()
        for code in sorted(best):
            expect.append("collection.ttc/%d %d %d" % (k, code, font.getGlyphID(best[code])))

    # CFF outlines.
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    pen = T2CharStringPen(500, None)
    pen.moveTo((0, 0)); pen.lineTo((100, 0)); pen.lineTo((50, 100)); pen.closePath()
    cs = pen.getCharString()
    fb.setupCFF("Fixture", {}, {".notdef": cs, "A": cs}, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fixed_time(fb.font)
    fb.font.save(folder + "/cff.otf")

    with open(folder + "/expect.txt", "w") as out:
        out.write("\n".join(expect) + "\n")


# ---------------------------------------------------------------- check

def file_checks(path):
    data = open(path, "rb").read()
    num = struct.unpack(">H", data[4:6])[0]
    power = 1
    while power * 2 <= num:
        power *= 2
    sr, es, rs = struct.unpack(">HHH", data[6:12])
    if (sr, es, rs) != (16 * power, power.bit_length() - 1, 16 * num - 16 * power):
        return "offset table search fields %r for %d tables" % ((sr, es, rs), num)
    tags = []
    for i in range(num):
        tag, cs, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"\0\0\0\0":
            return "zero directory entry"
        tags.append(tag)
        if off % 4:
            return "table %s not 4-aligned" % tag
        body = bytearray(data[off:off + length])
        if len(body) != length:
            return "table %s past the end" % tag
        if tag == b"head":
            body[8:12] = b"\0\0\0\0"
        body += b"\0" * (-len(body) % 4)
        s = sum(struct.unpack(">%dI" % (len(body) // 4), bytes(body))) & 0xFFFFFFFF
        if s != cs:
            return "checksum of %s" % tag
    if tags != sorted(tags):
        return "directory not in tag order"
    padded = data + b"\0" * (-len(data) % 4)
    if sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF != 0xB1B0AFBA:
        return "checkSumAdjustment"
    return None


def outline(font, name):
    g = font["glyf"][name]
    if g.numberOfContours == 0:
        return ("empty",)
    if g.isComposite():
        return ("composite", [(c.glyphName, c.x, c.y, getattr(c, "transform", None), c.flags & ~0x0020 & ~0x0100)
                              for c in g.components])
    coords, ends, flags = g.getCoordinates(font["glyf"])
    return ("simple", list(coords), list(ends), [f & 1 for f in flags], g.program.getBytecode() if hasattr(g, "program") else b"")


def check(subset, source, ttc_index, wanted, codes):
    problem = file_checks(subset)
    if problem:
        return problem
    sub = TTFont(subset, checkChecksums=2)
    for tag in sub.keys():
        if tag != "GlyphOrder":
            sub[tag]
    src = TTFont(source, fontNumber=ttc_index) if source.lower().endswith(".ttc") else TTFont(source)
    src_order = src.getGlyphOrder()
    # The subsetter's numbering: wanted glyphs, then components as first met, pass by pass.
    records = list(wanted)
    comp = {}
    i = 0
    while i < len(records):
        gid = records[i]
        if gid < len(src_order):
            g = src["glyf"][src_order[gid]]
            if g.isComposite():
                for c in g.components:
                    cid = src.getGlyphID(c.glyphName)
                    if cid not in comp:
                        comp[cid] = 3 + len(records)
                        records.append(cid)
        i += 1
    n = 3 + len(records)
    if sub["maxp"].numGlyphs != n:
        return "numGlyphs %d, expected %d" % (sub["maxp"].numGlyphs, n)
    order = sub.getGlyphOrder()
    for k in range(3):
        if outline(sub, order[k]) != ("empty",) or sub["hmtx"][order[k]] != (256, 2):
            return "glyph %d not the empty glyph" % k
    src_names = {}
    for k, gid in enumerate(records):
        new = order[3 + k]
        if gid >= len(src_order):
            if outline(sub, new) != ("empty",):
                return "glyph %d for a missing source glyph is not empty" % (3 + k)
            continue
        name = src_order[gid]
        a, b = outline(sub, new), outline(src, name)
        if a[0] == "composite" and b[0] == "composite":
            # components must name the renumbered copies of the source's components
            b = ("composite", [(order[comp[src.getGlyphID(c[0])]],) + c[1:] for c in b[1]])
        if a != b:
            return "glyph %d (source %d) outline differs:\n%r\n%r" % (3 + k, gid, a, b)
        if sub["hmtx"][new] != src["hmtx"][name]:
            return "glyph %d metrics %r, source %r" % (3 + k, sub["hmtx"][new], src["hmtx"][name])
    segments = []
    if codes is not None:
        if "cmap" not in sub:
            return "no cmap"
        table = sub["cmap"].getcmap(3, 1)
        expected = {}
        for pos, code in enumerate(codes):
            if code < 0x10000 and code not in expected:
                expected[code] = order[3 + pos]
        if table.cmap != expected:
            return "cmap %r, expected %r" % (table.cmap, expected)
        raw = table.compile(sub)
        segments = raw_segments(sub_raw_cmap(subset))
    elif "cmap" in sub:
        return "unexpected cmap"
    return "ok" + "".join(" %04X:%04X" % s for s in segments)


def sub_raw_cmap(path):
    data = open(path, "rb").read()
    for i in range(struct.unpack(">H", data[4:6])[0]):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"cmap":
            return data[off:off + length]
    return b""


def raw_segments(cmap):
    sub = cmap[12:]
    segx2 = struct.unpack(">H", sub[6:8])[0]
    n = segx2 // 2
    ends = struct.unpack(">%dH" % n, sub[14:14 + segx2])
    starts = struct.unpack(">%dH" % n, sub[16 + segx2:16 + 2 * segx2])
    deltas = struct.unpack(">%dH" % n, sub[16 + 2 * segx2:16 + 3 * segx2])
    assert ends == starts
    return list(zip(starts, deltas))


def main(argv):
    if argv[1] == "make":
        make(argv[2])
        return 0
    if argv[1] == "lookup":
        # lookup FONT INDEX CODE...: the glyph id fontTools's best cmap gives each code (0: none)
        font = TTFont(argv[2], fontNumber=int(argv[3])) if argv[2].lower().endswith(".ttc") else TTFont(argv[2])
        best = font.getBestCmap()
        print(" ".join(str(font.getGlyphID(best[int(c, 0)]) if int(c, 0) in best else 0) for c in argv[4:]))
        return 0
    if argv[1] == "check":
        subset, source = argv[2], argv[3]
        ttc_index, wanted, codes = 0, [], None
        i = 4
        while i < len(argv):
            if argv[i] == "--ttc":
                ttc_index = int(argv[i + 1])
            elif argv[i] == "--wanted":
                wanted = [int(x) for x in argv[i + 1].split(",") if x]
            elif argv[i] == "--codes":
                codes = [int(x, 0) for x in argv[i + 1].split(",") if x]
            i += 2
        result = check(subset, source, ttc_index, wanted, codes)
        print(result)
        return 0 if result.startswith("ok") else 1
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
