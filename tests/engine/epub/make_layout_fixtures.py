"""Writes the chapter layout fixtures: layout.epub with one chapter per named case and generated
chapters of mixed Latin and Chinese text (fixed seeds), plus a small PNG.

  python3 make_layout_fixtures.py OUTDIR
  python3 make_layout_fixtures.py --fuzz-corpus DIR   (each chapter as one seed: XHTML, then
                                                       "\\n--8<--\\n" and a style sheet)
  python3 make_layout_fixtures.py --big OUT.epub OUT.txt BYTES
                                  (one chapter of about BYTES of text, and the same text alone)
  python3 make_layout_fixtures.py --tables OUT.epub OUT.txt
                                  (200 tables between paragraphs with 300 floated images)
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


def table(rows, style="border-spacing:0"):
    return page('<table style="%s">%s</table>' % (style, "".join("<tr>%s</tr>" % r for r in rows)),
                "td { padding: 0 }")


def items(tag, kind, count, position="outside"):
    return page('<%s style="list-style-type:%s;list-style-position:%s">%s</%s>'
                % (tag, kind, position, "".join("<li>i%d</li>" % i for i in range(1, count + 1)),
                   tag))


# Tables and list markers.
CASES += [
    ("table_percent", table(['<td style="width:30%">A</td><td style="width:70%">B</td>'])),
    ("table_small_percent", table(['<td style="width:10%">A</td><td style="width:2%">B</td>'])),
    ("table_one_percent", table(['<td style="width:20%">A</td><td>B</td><td>C</td>'])),
    ("table_fixed_width", table(['<td style="width:100px">A</td><td>B</td><td>C</td>'])),
    ("table_content_estimate", table(['<td style="font-size:16px">%s</td>'
                                      '<td style="font-size:32px">B</td>' % ("x" * 50)])),
    ("table_rowspan", table(['<td rowspan="2">A</td><td>B</td>', '<td>C</td>'])),
    ("table_colspan", table(['<td colspan="2">A</td>', '<td>B</td><td>C</td>'])),
    ("table_padding", table(['<td style="width:25%;padding:0 40px">A</td>'
                             '<td style="width:75%">B</td>'])),
    ("table_valign", table(['<td>A</td><td style="vertical-align:top">T</td>'
                            '<td style="vertical-align:bottom">M</td>'
                            '<td style="padding-bottom:40px">B</td>'])),
    ("table_spacing", table(['<td style="width:50%">A</td><td style="width:50%">B</td>'],
                            "border-spacing:10px")),
    ("table_huge_colspan", table(['<td colspan="100000">A</td><td>B</td>',
                                  '<td rowspan="100000" colspan="1000">C</td><td>D</td>'])),
    ("table_loose_text", page('<table style="border-spacing:0">loose<tr><td>A</td></tr>'
                              '</table>')),
    ("table_nested", table(['<td>A<table><tr><td>N1</td><td>N2</td></tr></table></td><td>B</td>'])),
    ("table_long", table(['<td>r%d</td><td>s%d<br/>t%d</td>' % (i, i, i) for i in range(60)])),
    ("ol_decimal", items("ol", "decimal", 120)),
    ("ol_lower_roman", items("ol", "lower-roman", 120)),
    ("ol_upper_roman", items("ol", "upper-roman", 120)),
    ("ul_inside", items("ul", "disc", 3, "inside")),
    ("ul_outside", items("ul", "square", 3)),
    # Chapters whose parse ends inside an empty list item still open.
    ("ol_cut", HEAD + "<head/><body><ol><li>"),
    ("ol_mismatched", HEAD + "<head/><body><ol><li></u>"),
    ("img_width", page('<p><img src="../Images/wide.png" style="width:300px"/></p>')),
    ("img_none", page('<p><img src="../Images/wide.png"/></p>')),
    ("img_both", page('<p><img src="../Images/wide.png" style="width:50px;height:70px"/></p>')),
    ("img_huge", page('<p><img src="../Images/huge.png"/></p>')),
    ("img_huge_height", page('<p><img src="../Images/huge.png" style="height:%dpx"/></p>'
                             % 10 ** 17)),
]

BORDER_STYLES = ["dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"]

# Borders, backgrounds and text lines.
CASES += [
    ("border_pages", page('<div style="border:2px solid black">%s</div>'
                          % "".join("<p>line %d</p>" % i for i in range(60)))),
    ("border_two_looks", page('<div style="border:1px solid black;border-top-color:red">A</div>')),
    ("border_styles", page("".join('<div style="border:3px %s blue;background-color:#eee">%s</div>'
                                   % (b, "".join("<p>%s %d</p>" % (b, i) for i in range(30)))
                                   for b in BORDER_STYLES))),
    ("text_lines", page('<p>a <span style="text-decoration:underline line-through">UL</span>'
                        ' b</p>')),
    ("table_borders", table(['<td style="border:1px solid black">A</td><td>B</td>'] * 2)),
]

WORDS = " ".join("w%d" % i for i in range(200))

# Floats.
CASES += [
    ("float_block", page('<div style="float:left;width:200px;margin:0 5px 0 0">F</div>'
                         '<p>%s</p>' % WORDS)),
    ("float_block_right", page('<div style="float:right;width:200px;margin:0 0 0 5px">'
                               'F<br/>G<br/>H</div><p>%s</p>' % WORDS)),
    ("float_image", page('<p><img src="../Images/wide.png" style="float:left;width:100px;'
                         'height:80px;margin:0"/>%s</p>' % WORDS)),
    ("float_image_right", page('<p><img src="../Images/wide.png" style="float:right;width:100px;'
                               'height:80px;margin:0"/>%s</p>' % WORDS)),
    ("float_span", page('<p><span style="float:right;border:1px solid red">note</span>%s</p>'
                        % WORDS)),
    ("float_text_block", page('<div style="float:left">%s</div><p>after</p>' % WORDS)),
    ("float_room", page('<div style="float:left;width:200px;margin:0 5px 0 0">F</div>'
                        '<p style="margin-left:175px">%s</p>' % WORDS)),
    ("float_no_room", page('<div style="float:left;width:200px;margin:0 5px 0 0">F</div>'
                           '<p style="margin-left:195px">%s</p>' % WORDS)),
]

# Rules drawn as boxes, a bordered float and the body's background, over pages.
CASES += [
    ("rule_boxed", page('<div style="text-align:center"><p>A</p><hr style="height:4px;'
                        'margin:6px 20px;width:50%;border:1px solid black;'
                        'background-color:#ccc"/><p>B</p></div>')),
    ("rules_pages", page("".join('<p>r%d</p><hr style="border-top:2px dashed red"/>' % i
                                 for i in range(40)))),
    ("float_boxed", page('<div style="float:left;width:200px;margin:0 5px 0 0;'
                         'border:2px solid green;background-color:#eee">F</div><p>%s</p>'
                         % WORDS)),
    ("underline_pages", page('<p style="text-decoration:underline">%s</p>'
                             % " ".join([WORDS] * 3))),
    ("body_background", page("".join("<p>b%d</p>" % i for i in range(60))).replace(
        "<body>", '<body style="background-color:#ffeecc">')),
]

FITS = ["none", "xMinYMin meet", "xMidYMin meet", "xMaxYMin meet", "xMinYMid meet",
           "xMidYMid meet", "xMaxYMid meet", "xMinYMax meet", "xMidYMax meet", "xMaxYMax meet",
           "xMinYMin slice", "xMidYMid slice", "xMaxYMax slice"]

# Drawings with every preserveAspectRatio form, and nested and spanning tables, for the sizes.
CASES += [
    ("svg_fits", page("".join(
        '<p><svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 100 50"'
        ' preserveAspectRatio="%s"><rect x="0" y="0" width="100" height="50" fill="red"/></svg></p>'
        % a for a in FITS))),
    ("svg_sizes", page('<p><svg xmlns="http://www.w3.org/2000/svg" width="300"'
                       ' viewBox="0 0 100 50">'
                       '<rect width="100" height="50"/></svg></p>'
                       '<p><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">'
                       '<rect width="100" height="50"/></svg></p>')),
]

# Structure pieces: paragraphs, a picture inside one, a br, list items (hence the name: markers
# are laid out) and a forced break.
CASES += [
    ("ul_structure", page('<p>one</p><p>two <img src="../Images/wide.png" style="width:40px;'
                       'height:20px"/> three</p><p>x<br/>y</p><ul><li>i1</li><li>i2</li></ul>'
                       '<p>z</p><p style="page-break-before:always">w</p>')),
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


def png_header(width, height):
    """A PNG that only claims its size: the layout reads headers, never pixels."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IEND", b"")


def chapters():
    return CASES + GENERATED


def write_epub(path, named, extra_images=None):
    names = [n for n, _ in named]
    items = "".join('<item id="%s" href="Text/%s.xhtml" media-type="application/xhtml+xml"/>'
                    % (n, n) for n in names)
    items += ('<item id="css" href="Styles/s.css" media-type="text/css"/>'
              '<item id="tall" href="Images/tall.png" media-type="image/png"/>'
              '<item id="wide" href="Images/wide.png" media-type="image/png"/>'
              '<item id="huge" href="Images/huge.png" media-type="image/png"/>')
    spine = "<spine>" + "".join('<itemref idref="%s"/>' % n for n in names) + "</spine>"
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")),
             ("OEBPS/content.opf", fx.opf("<dc:title>Layout</dc:title>", items, spine=spine)),
             ("OEBPS/Styles/s.css", SHEET),
             ("OEBPS/Images/tall.png", png(4, 200)),
             ("OEBPS/Images/wide.png", png_header(600, 400)),
             ("OEBPS/Images/huge.png", png_header(100000, 100000))]
    files += [("OEBPS/Text/%s.xhtml" % n, d) for n, d in named]
    for name, data in (extra_images or {}).items():
        files.append(("OEBPS/Images/" + name, data))
        items_extra = '<item id="x_%s" href="Images/%s" media-type="image/png"/>' % (name, name)
        files[1] = (files[1][0], files[1][1].replace("</manifest>", items_extra + "</manifest>"))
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


def tables(epub, txt, count=200, floats=300):
    """A chapter of count tables of 8 x 6 cells (free and percent columns, a third with spans)
    between paragraphs, with floats floated images among them; txt gets the text alone."""
    rng = random.Random(146)
    parts, texts = [], []
    images = 0
    for t in range(count):
        para = sentence(rng, rng.randint(10, 30))
        texts.append(para)
        parts.append("<p>%s</p>" % para)
        while images < floats * (t + 1) // count:
            side = "left" if images % 2 else "right"
            parts.append('<p><img src="../Images/small.png"'
                         ' style="float:%s;width:40px;height:30px"/></p>' % side)
            images += 1
        percent = t % 2 == 1
        rows = []
        spans = t % 3 == 0
        for r in range(6):
            cells = []
            c = 0
            while c < 8:
                word = sentence(rng, rng.randint(1, 6))
                attrs = ""
                if percent and r == 0:
                    attrs += ' style="width:12%"'
                if spans and r == 1 and c == 2:
                    attrs += ' colspan="2"'
                    c += 1
                if spans and r == 2 and c == 0:
                    attrs += ' rowspan="2"'
                if spans and r == 3 and c == 0:
                    c += 1
                    continue
                texts.append(word)
                cells.append("<td%s>%s</td>" % (attrs, word))
                c += 1
            rows.append("<tr>%s</tr>" % "".join(cells))
        parts.append("<table>%s</table>" % "".join(rows))
    write_epub(epub, [("tables", page("".join(parts)))], {"small.png": png(40, 30)})
    with open(txt, "w", encoding="utf-8") as f:
        f.write("\n".join(texts))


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
    if sys.argv[1] == "--tables":
        tables(sys.argv[2], sys.argv[3])
        return
    if sys.argv[1] == "--big":
        big(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    os.makedirs(sys.argv[1], exist_ok=True)
    write_epub(os.path.join(sys.argv[1], "layout.epub"), chapters())


if __name__ == "__main__":
    main()
