"""Writes the books the reader's EPUB engine and the reader tool are tested on into a folder.

  python3 make_reader_books.py OUTDIR

  four_chapters.epub  "Four Seasons" by Ann Writer: four chapters of different lengths (the
                      second opens with "say, hello world", the third holds a Chinese run and
                      a section its NCX entry's child points to), a cover picture.
  japanese_ruby.epub  "春の海" by 山田花子: Japanese in horizontal lines with ruby over the kanji.
  chinese.epub        "高效能团队" by 李明: two chapters of Chinese text.
  typeset.epub        "Typesetting Notes" by Ada Quill, an EPUB 3 package whose author is a
                      creator refined to the author role: ordered lists of twelve numbered and
                      three lettered items; a quotation's source line set right in small
                      capitals by a style sheet; dashes inside words of a justified line; a
                      script and a style sheet in the body; a two-line heading under the
                      body's line height; one chapter each of Japanese, Simplified and
                      Traditional Chinese and Korean, named by xml:lang only; one chapter
                      each of two paragraphs whose alignment, indent, line height, top margin
                      or colour the book declares normally and important; and headings under
                      a line height of 1 and of a bare 1.6.
  not_epub.epub       a zip that is no EPUB book (no container, no package).

Text is drawn from fixed word lists with a fixed seed, so every run writes the same books.
"""
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_epub_fixtures as fx  # noqa: E402

WORDS = ("river stone morning light window garden quiet road winter field letter evening "
         "lantern harbour meadow orchard bridge candle valley silver").split()
HANZI = "春夏秋冬山水风雨花草树木日月星云天地人心书画诗文江湖河海"


def png(width, height, rgb):
    """A solid-colour RGB picture."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


def sentence(rng, count):
    words = [rng.choice(WORDS) for _ in range(count)]
    return " ".join(words).capitalize() + "."


def paragraphs(rng, count, sentences=5):
    return ["<p>%s</p>" % " ".join(sentence(rng, rng.randint(6, 12)) for _ in range(sentences))
            for _ in range(count)]


def hanzi(rng, count):
    # Runs of characters between punctuation, as Chinese prose is set.
    out = []
    while len(out) < count:
        out += [rng.choice(HANZI) for _ in range(rng.randint(4, 12))]
        out.append(rng.choice("，。；"))
    return "".join(out[:count - 1]) + "。"


def xhtml(title, body, lang="en"):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="%s" lang="%s">'
            '<head><title>%s</title></head><body>\n%s\n</body></html>\n' % (lang, lang, title, body))


def package(title, author, lang, ident, chapters, navpoints, cover=False):
    items = "".join('<item id="c%d" href="Text/ch%d.xhtml" media-type="application/xhtml+xml"/>' % (i, i)
                    for i in range(1, len(chapters) + 1))
    items = '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>' + items
    meta = ('<dc:title>%s</dc:title><dc:creator opf:role="aut">%s</dc:creator><dc:language>%s</dc:language>'
            '<dc:identifier id="id">%s</dc:identifier>' % (title, author, lang, ident))
    if cover:
        items += '<item id="cover" href="Images/cover.png" media-type="image/png"/>'
        meta += '<meta name="cover" content="cover"/>'
    spine = '<spine toc="ncx">%s</spine>' % "".join(
        '<itemref idref="c%d"/>' % i for i in range(1, len(chapters) + 1))
    opf = fx.opf(meta, items, spine=spine)
    ncx = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
           '<head><meta name="dtb:uid" content="%s"/></head><docTitle><text>%s</text></docTitle>'
           '<navMap>%s</navMap></ncx>\n' % (ident, title, navpoints))
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")), ("OEBPS/content.opf", opf),
             ("OEBPS/toc.ncx", ncx)]
    files += [("OEBPS/Text/ch%d.xhtml" % i, text) for i, text in enumerate(chapters, 1)]
    if cover:
        files.append(("OEBPS/Images/cover.png", png(60, 80, (41, 98, 160))))
    return files


def navpoint(ident, order, label, src, children=""):
    return ('<navPoint id="%s" playOrder="%d"><navLabel><text>%s</text></navLabel>'
            '<content src="%s"/>%s</navPoint>' % (ident, order, label, src, children))


def four_chapters():
    rng = random.Random(148)
    ch1 = xhtml("Spring", "<h1>Spring</h1>\n" + "\n".join(paragraphs(rng, 10)))
    ch2 = xhtml("Summer", "<h1>Summer</h1>\n<p>say, hello world</p>\n" + "\n".join(paragraphs(rng, 4)) +
                "\n<p>The harbour keeps one needle of silver light for the evening road home.</p>")
    ch3 = xhtml("Autumn", "<h1>Autumn</h1>\n<p>%s</p>\n%s\n<h2 id=\"leaves\">Falling Leaves</h2>\n%s" % (
        hanzi(rng, 60), "\n".join(paragraphs(rng, 5)), "\n".join(paragraphs(rng, 7))))
    ch4 = xhtml("Winter", "<h1>Winter</h1>\n" + "\n".join(paragraphs(rng, 2, 3)))
    nav = (navpoint("n1", 1, "Spring", "Text/ch1.xhtml") + navpoint("n2", 2, "Summer", "Text/ch2.xhtml") +
           navpoint("n3", 3, "Autumn", "Text/ch3.xhtml",
                    navpoint("n3a", 4, "Falling Leaves", "Text/ch3.xhtml#leaves")) +
           navpoint("n4", 5, "Winter", "Text/ch4.xhtml"))
    return package("Four Seasons", "Ann Writer", "en", "R0004", [ch1, ch2, ch3, ch4], nav, cover=True)


RUBY_LINES = [
    ("春", "はる"), ("の", ""), ("海", "うみ"), ("は", ""), ("静", "しず"), ("かに", ""),
    ("光", "ひか"), ("り、", ""), ("小", "ちい"), ("さな", ""), ("舟", "ふね"), ("が", ""),
    ("遠", "とお"), ("くへ", ""), ("進", "すす"), ("む。", ""),
]


def ruby_paragraph(times):
    parts = []
    for _ in range(times):
        for base, reading in RUBY_LINES:
            parts.append("<ruby>%s<rt>%s</rt></ruby>" % (base, reading) if reading else base)
    return "<p>%s</p>" % "".join(parts)


def japanese_ruby():
    ch1 = xhtml("第一章", "<h1>第一章　<ruby>春<rt>はる</rt></ruby>の<ruby>海<rt>うみ</rt></ruby></h1>\n" +
                "\n".join(ruby_paragraph(3) for _ in range(6)), lang="ja")
    ch2 = xhtml("第二章", "<h1>第二章　<ruby>夜<rt>よる</rt></ruby></h1>\n" +
                "\n".join(ruby_paragraph(2) for _ in range(4)), lang="ja")
    nav = navpoint("n1", 1, "第一章", "Text/ch1.xhtml") + navpoint("n2", 2, "第二章", "Text/ch2.xhtml")
    return package("春の海", "山田花子", "ja", "R0005", [ch1, ch2], nav)


def chinese():
    rng = random.Random(16)
    chapters = [xhtml("第%d章" % n, "<h1>第%d章</h1>\n%s" % (n, "\n".join(
        "<p>%s</p>" % hanzi(rng, 90) for _ in range(5))), lang="zh") for n in (1, 2)]
    nav = navpoint("n1", 1, "第1章", "Text/ch1.xhtml") + navpoint("n2", 2, "第2章", "Text/ch2.xhtml")
    return package("高效能团队", "李明", "zh", "R0001", chapters, nav)


TYPESET_CSS = """.source { text-align: right !important; font-variant: small-caps;
  text-transform: lowercase }
.tall { line-height: 1.5em }
.tall h1 { font-size: 2em }
.align { text-align: left }
.kept-align { text-align: left !important }
p.kept-align { text-align: justify }
.indent { text-indent: 0 }
.kept-indent { text-indent: 0 ! Important }
.height { line-height: 2.5em }
.kept-height { line-height: 2.5em !important }
.gap { margin-top: 4em }
.kept-gap { margin-top: 4em !important }
.ink { color: #c00000 }
.kept-ink { color: #c00000 !important }
.one { line-height: 1 }
.number { line-height: 1.6 }
.one h1, .number h1 { font-size: 2em }
"""

# Chapters of two paragraphs: the book's value declared normally (the reader's setting
# replaces it), then the same value declared important (it stands). Each paragraph opens with
# its class, then words.
PRIORITY = ["align", "indent", "height", "gap", "ink"]


def typeset():
    """An EPUB 3 book whose chapters each show one thing a reader typesets."""
    rng = random.Random(161)

    def words(count):
        return " ".join(rng.choice(WORDS) for _ in range(count))

    def page(title, body, lang="en", css=False):
        link = '<link rel="stylesheet" type="text/css" href="../Styles/typeset.css"/>' if css else ""
        return ('<?xml version="1.0" encoding="utf-8"?>\n'
                '<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="%s">'
                '<head><title>%s</title>%s</head><body>\n%s\n</body></html>\n' % (lang, title, link, body))

    numbered = "".join("<li>Item %d: %s.</li>" % (n, words(9)) for n in range(1, 13))
    lettered = "".join("<li>%s.</li>" % words(9).capitalize() for _ in range(3))
    lists = page("Lists", "<h1>Lists</h1>\n<ol>%s</ol>\n<ol style=\"list-style-type: lower-alpha\">%s</ol>"
                 % (numbered, lettered))
    source = page("Source", (
        "<h1>Source</h1>\n<blockquote><p>%s.</p></blockquote>\n"
        '<p class="source">Mary Ann SOURCE</p>\n'
        "<p>It was long ago\u2014never mind the %s\u2014and the %s.</p>\n"
        "<script>var pages = 1; function turn() { return pages + 1; }</script>\n"
        "<style>p { color: red }</style>\n<p>After the script.</p>") % (words(14), words(4), words(16)),
        css=True)
    heading = page("Heading", '<div class="tall"><h1>A heading long enough for two lines</h1>\n<p>%s.</p></div>'
                   % words(20).capitalize(), css=True)
    cjk = [("ja", "日本語", "春の海は、静かに光り。小さな舟が、遠くへ進む。「これは」と言った。"),
           ("zh-CN", "简体中文", "春天来了，花开了。我们去公园，看见很多人。"),
           ("zh-TW", "繁體中文", "春天來了，花開了。我們去公園，看見很多人。"),
           ("ko", "한국어", "봄이 왔다. 꽃이 피었다. 우리는 공원에 갔다.")]
    priority = []
    for name in PRIORITY:
        # A rule more specific and a style attribute declare otherwise, normally.
        attr = ' style="text-align: justify"' if name == "align" else ""
        lead = "<p>%s.</p>\n" % words(8).capitalize() if name == "gap" else ""  # a line above
        body = '%s<p class="%s">%s %s.</p>\n<p class="kept-%s"%s>kept-%s %s.</p>' % (
            lead, name, name, words(14), name, attr, name, words(14))
        priority.append(page(name.capitalize(), body, css=True))
    numbers = page("Numbers", "\n".join(
        '<div class="%s"><h1>%s heading long enough for two lines</h1></div>' % (c, c.capitalize())
        for c in ("one", "number")), css=True)
    chapters = [lists, source, heading] + [page(t, "<p>%s</p>" % text, lang=l) for l, t, text in cjk]
    chapters += priority + [numbers]
    names = ["lists", "source", "heading", "ja", "zh-CN", "zh-TW", "ko"] + PRIORITY + ["numbers"]
    items = ('<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
             '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
             '<item id="css" href="Styles/typeset.css" media-type="text/css"/>')
    items += "".join('<item id="%s" href="Text/%s.xhtml" media-type="application/xhtml+xml"/>' % (n, n)
                     for n in names)
    opf = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:title>Typesetting Notes</dc:title><dc:creator id="creator01">Ada Quill</dc:creator>'
           '<meta refines="#creator01" property="role" scheme="marc:relators">aut</meta>'
           '<dc:language>en</dc:language><dc:identifier id="id">R0007</dc:identifier></metadata>'
           '<manifest>%s</manifest><spine toc="ncx">%s</spine></package>\n'
           % (items, "".join('<itemref idref="%s"/>' % n for n in names)))
    nav_points = "".join(navpoint("n%d" % i, i, n, "Text/%s.xhtml" % n) for i, n in enumerate(names, 1))
    ncx = ('<?xml version="1.0" encoding="utf-8"?>\n'
           '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">'
           '<head><meta name="dtb:uid" content="R0007"/></head><docTitle><text>Typesetting Notes</text>'
           '</docTitle><navMap>%s</navMap></ncx>\n' % nav_points)
    nav = page("Contents", '<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol>%s</ol></nav><script>document.title;</script>'
               % "".join('<li><a href="Text/%s.xhtml">%s</a></li>' % (n, n) for n in names))
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")), ("OEBPS/content.opf", opf),
             ("OEBPS/toc.ncx", ncx), ("OEBPS/nav.xhtml", nav), ("OEBPS/Styles/typeset.css", TYPESET_CSS)]
    files += [("OEBPS/Text/%s.xhtml" % n, text) for n, text in zip(names, chapters)]
    return files


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fx.write_book(os.path.join(out, "four_chapters.epub"), four_chapters())
    fx.write_book(os.path.join(out, "japanese_ruby.epub"), japanese_ruby())
    fx.write_book(os.path.join(out, "chinese.epub"), chinese())
    fx.write_book(os.path.join(out, "typeset.epub"), typeset())
    fx.write_book(os.path.join(out, "not_epub.epub"), [("readme.txt", "no book here\n")])


if __name__ == "__main__":
    main()
