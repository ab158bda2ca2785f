"""Writes the chapter layout fixtures: layout.epub with one chapter per named case and generated
chapters of mixed Latin and Chinese text (fixed seeds), plus a small PNG.

  python3 make_layout_fixtures.py OUTDIR
  python3 make_layout_fixtures.py --fuzz-corpus DIR   (each chapter as one seed: XHTML, then
                                                       "\\n--8<--\\n" and a style sheet)
  python3 make_layout_fixtures.py --big OUT.epub OUT.txt BYTES
                                  (one chapter of about BYTES of text, and the same text alone)
"""
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_epub_fixtures as fx  # noqa: E402

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml">')
SHEET = "p { margin: 0 } body { margin: 0; padding: 0 }\n.wide { margin: 1em 0 }\n"


def page(body, style=""):
    head = '<title>T</title><link rel="stylesheet" type="text/css" href="../Styles/s.css"/>'
    if style:
        head += "<style>" + style + "</style>"
    return HEAD + "<head>" + head + "</head><body>" + body + "</body></html>"


def png(width, height):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + b"\xff" * (width * 3) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Named cases; the layout tests look chapters up by these names.
CASES = [
    ("margin0", page('<p style="margin-top:0">A</p>')),
    ("margin20", page('<p style="margin-top:20px">A</p>')),
    ("margin300", page('<p style="margin-top:300px">A</p>')),
    ("collapse", page('<p style="margin:0 0 12px 0">A</p><p style="margin:20px 0 0 0">B</p>')),
    ("collapse_br", page('<p style="margin:0">A<br/>B</p>')),
    ("break_top", page('<p style="page-break-before:always">A</p><p>B</p>')),
    ("break_middle", page('<p>A</p><p style="page-break-before:always">B</p>')),
    ("break_end", page('<p>A</p><div style="page-break-after:always"><p>B</p></div>')),
    ("three_br", page('<p>aaa.<br/><br/><br/>bbb</p>')),
    ("one_br", page('<p>aaa.<br/>bbb</p>')),
    ("comma", page('<p>one,</p><p>two</p>')),
    ("full_stop", page('<p>one.</p><p>two</p>')),
    ("centred", page('<div style="width:400px;text-align:center;margin:0;padding:0">'
                     '<div style="width:50%;text-align:left;margin:0;padding:0">X</div></div>')),
    ("rule1", page('<p>A</p><hr style="height:1px;margin:0"/><p>B</p>')),
    ("rule30", page('<p>A</p><hr style="height:30px;margin:0"/><p>B</p>')),
    ("huge_margin", page('<p style="margin-top:5000px">A</p><p>B</p>')),
    ("tall_image", page('<p>A</p><p><img src="../Images/tall.png" style="width:100px;height:5000px"/>'
                        '</p><p>B</p>')),
    ("huge_font", page('<p>A</p><p style="font-size:900px">ii</p><p>B</p>')),
    ("body_margin", page('<p>A</p>').replace("<body>", '<body style="margin:20px">')),
    ("deep", page('<div style="margin-top:1px">' * 300 + 'D' + '</div>' * 300 + '<p>E</p>')),
]

LATIN = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua").split()
HAN = "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"


def sentence(rng, words):
    parts = []
    for _ in range(words):
        if rng.random() < 0.35:
            parts.append("".join(rng.choice(HAN) for _ in range(rng.randint(2, 8))))
        else:
            parts.append(rng.choice(LATIN))
    return " ".join(parts) + rng.choice([".", ",", "。", "!"])


def generated(seed, paragraphs):
    rng = random.Random(seed)
    out = []
    for i in range(paragraphs):
        r = rng.random()
        text = sentence(rng, rng.randint(3, 60))
        if r < 0.08:
            out.append("<h2>%s</h2>" % sentence(rng, 4))
        elif r < 0.14:
            out.append("<hr/>")
        elif r < 0.2:
            out.append('<p style="page-break-before:always">%s</p>' % text)
        elif r < 0.3:
            out.append('<div style="margin:%dpx 0 %dpx %dpx"><p>%s</p><p>%s<br/>%s</p></div>'
                       % (rng.randint(0, 40), rng.randint(0, 40), rng.randint(0, 30), text,
                          sentence(rng, 5), sentence(rng, 7)))
        elif r < 0.36:
            out.append('<p class="wide"><b>%s</b> %s</p>' % (sentence(rng, 3), text))
        else:
            out.append("<p>%s</p>" % text)
    return page("".join(out))


GENERATED = [("gen%d" % seed, generated(seed, 40 + seed * 7)) for seed in range(1, 5)]


def chapters():
    return CASES + GENERATED


def write_epub(path, named):
    names = [n for n, _ in named]
    items = "".join('<item id="%s" href="Text/%s.xhtml" media-type="application/xhtml+xml"/>'
                    % (n, n) for n in names)
    items += ('<item id="css" href="Styles/s.css" media-type="text/css"/>'
              '<item id="tall" href="Images/tall.png" media-type="image/png"/>')
    spine = "<spine>" + "".join('<itemref idref="%s"/>' % n for n in names) + "</spine>"
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")),
             ("OEBPS/content.opf", fx.opf("<dc:title>Layout</dc:title>", items, spine=spine)),
             ("OEBPS/Styles/s.css", SHEET),
             ("OEBPS/Images/tall.png", png(4, 200))]
    files += [("OEBPS/Text/%s.xhtml" % n, d) for n, d in named]
    fx.write_book(path, files)


def big(epub, txt, size):
    rng = random.Random(145)
    paras = []
    total = 0
    while total < size:
        s = sentence(rng, rng.randint(20, 80))
        paras.append(s)
        total += len(s.encode("utf-8"))
    write_epub(epub, [("big", page("".join("<p>%s</p>" % s for s in paras)))])
    with open(txt, "w", encoding="utf-8") as f:
        f.write("\n".join(paras))


def main():
    if sys.argv[1] == "--fuzz-corpus":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        for name, text in CASES + [("gen_small", generated(9, 6))]:
            if name == "deep":
                continue
            with open(os.path.join(out, name + ".seed"), "w", encoding="utf-8") as f:
                f.write(text + "\n--8<--\n" + SHEET)
        return
    if sys.argv[1] == "--big":
        big(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    os.makedirs(sys.argv[1], exist_ok=True)
    write_epub(os.path.join(sys.argv[1], "layout.epub"), chapters())


if __name__ == "__main__":
    main()
