"""Writes the chapter and page-building fixtures: chapters.epub, five chapters laid out on
600 x 800 pixel pages by the chapter tests, the render tool and its goldens (fixed seeds).

  python3 make_chapter_fixtures.py OUTDIR
  python3 make_chapter_fixtures.py --big OUT.epub OUT.txt BYTES
        (a book of about BYTES: chapters of Latin and Chinese text with tables and pictures,
         and its text alone)

Chapters: 1 links and a coloured body; 2 a heading, Chinese text, a bordered box, an SVG
drawing (ellipse and rectangle), a table and a picture, all on its first page; 3 about forty
pages of generated text with the anchors "mid" and "end"; 4 exactly five pages (page breaks);
5 a double and a dotted border, and a paragraph with lines above and below only.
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
SHEET = ("body { margin: 0; padding: 0; font-family: sans-serif }\n"
         "p { margin: 0 0 6px 0 }\n"
         "h1 { font-size: 24px; margin: 0 0 10px 0 }\n"
         "td { border: 1px solid #000; padding: 2px }\n"
         "table { border-collapse: collapse }\n")

LATIN = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua").split()
HAN = "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"


def page(body, body_attrs=""):
    head = ('<title>T</title>'
            '<link rel="stylesheet" type="text/css" href="../Styles/s.css"/>')
    return HEAD + "<head>" + head + "</head><body%s>%s</body></html>" % (body_attrs, body)


def png(width, height, colour):
    """A PNG of one colour with a darker frame one pixel wide."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    dark = bytes(c // 3 for c in colour)
    rows = []
    for y in range(height):
        row = b"".join(dark if x in (0, width - 1) or y in (0, height - 1) else bytes(colour)
                       for x in range(width))
        rows.append(b"\x00" + row)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def sentence(rng, words):
    parts = []
    for _ in range(words):
        if rng.random() < 0.35:
            parts.append("".join(rng.choice(HAN) for _ in range(rng.randint(2, 8))))
        else:
            parts.append(rng.choice(LATIN))
    return " ".join(parts) + rng.choice([".", ",", "。"])


def links():
    return page('<h1>Links</h1>'
                '<p>Go to <a href="#end">the end of this chapter</a>, to '
                '<a href="c3.xhtml#mid">the middle of chapter three</a> or to '
                '<a href="http://example.org/">a web page</a>.</p>'
                '<p>Second paragraph of plain text.</p>'
                '<p id="end">The end.</p>', ' style="background-color:#fff4d0"')


def mixed():
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" '
           'viewBox="0 0 200 100">'
           '<rect x="5" y="5" width="80" height="60" fill="#3060c0" stroke="#000000" '
           'stroke-width="2"/>'
           '<ellipse cx="140" cy="50" rx="50" ry="30" fill="#e04040"/></svg>')
    cells = "".join("<tr><td>r%dc1</td><td>行%d</td><td>%d</td></tr>" % (r, r, r * 7)
                    for r in range(1, 4))
    return page('<h1>Chapter Two</h1>'
                '<p>天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。寒来暑往，秋收冬藏。</p>'
                '<div style="border:3px solid #008000;padding:6px;margin:8px 0">'
                '<p>Boxed Latin text in a green border.</p></div>'
                '<p>%s</p>'
                '<table>%s</table>'
                '<p><img src="../Images/pic.png" style="width:90px;height:60px"/></p>'
                % (svg, cells))


def long_text():
    rng = random.Random(147)
    out = []
    for i in range(160):
        attrs = ' id="mid"' if i == 80 else ""
        out.append("<p%s>%s</p>" % (attrs, sentence(rng, rng.randint(20, 45))))
    out.append('<p id="end">The last paragraph.</p>')
    return page("".join(out))


def five_pages():
    paras = ['<p%s>Page %d of five.</p>'
             % ('' if n == 1 else ' style="page-break-before:always"', n) for n in range(1, 6)]
    return page("".join(paras))


def borders():
    return page('<div style="border:3px double #000080;padding:10px;margin:10px">'
                '<p>A double border.</p></div>'
                '<div style="border:2px dotted #800000;padding:10px;margin:10px">'
                '<p>A dotted border.</p></div>'
                '<p style="border-top:2px solid #008080;border-bottom:2px solid #008080;'
                'margin:10px">Lines above and below.</p>')


CHAPTERS = [("c1", links()), ("c2", mixed()), ("c3", long_text()), ("c4", five_pages()),
            ("c5", borders())]


def write_epub(path, chapters, images):
    items = "".join('<item id="%s" href="Text/%s.xhtml" media-type="application/xhtml+xml"/>'
                    % (n, n) for n, _ in chapters)
    items += '<item id="css" href="Styles/s.css" media-type="text/css"/>'
    items += "".join('<item id="img_%s" href="Images/%s" media-type="image/png"/>'
                     % (name.split(".")[0], name) for name in images)
    spine = "<spine>" + "".join('<itemref idref="%s"/>' % n for n, _ in chapters) + "</spine>"
    meta = "<dc:title>Chapters</dc:title><dc:creator>Fixture</dc:creator>"
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")),
             ("OEBPS/content.opf", fx.opf(meta, items, spine=spine)),
             ("OEBPS/Styles/s.css", SHEET)]
    files += [("OEBPS/Images/" + name, data) for name, data in images.items()]
    files += [("OEBPS/Text/%s.xhtml" % n, d) for n, d in chapters]
    fx.write_book(path, files)


def big(epub, txt, size):
    """Chapters of about 100 kB each until the book holds size bytes of text."""
    rng = random.Random(1471)
    images = {"p%d.png" % i: png(120, 80, (40 * i % 256, 90, 200 - 30 * i)) for i in range(4)}
    chapters, texts = [], []
    total, n = 0, 0
    while total < size:
        n += 1
        parts, chapter_bytes = [], 0
        while chapter_bytes < 100000 and total + chapter_bytes < size:
            r = rng.random()
            if r < 0.05:
                rows = []
                for _ in range(4):
                    cells = [sentence(rng, rng.randint(1, 4)) for _ in range(4)]
                    texts.extend(cells)
                    chapter_bytes += sum(len(c.encode("utf-8")) for c in cells)
                    rows.append("<tr>%s</tr>" % "".join("<td>%s</td>" % c for c in cells))
                parts.append("<table>%s</table>" % "".join(rows))
            elif r < 0.08:
                parts.append('<p><img src="../Images/p%d.png" style="width:120px;height:80px"/></p>'
                             % rng.randrange(4))
            else:
                s = sentence(rng, rng.randint(20, 80))
                texts.append(s)
                chapter_bytes += len(s.encode("utf-8"))
                parts.append("<p>%s</p>" % s)
        total += chapter_bytes
        chapters.append(("b%d" % n, page("".join(parts))))
    write_epub(epub, chapters, images)
    with open(txt, "w", encoding="utf-8") as f:
        f.write("\n".join(texts))


def main():
    if sys.argv[1] == "--big":
        big(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_epub(os.path.join(out, "chapters.epub"), CHAPTERS, {"pic.png": png(90, 60, (240, 170, 40))})


if __name__ == "__main__":
    main()
