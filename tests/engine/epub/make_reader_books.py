"""Writes the books the reader's EPUB engine and the reader tool are tested on into a folder.

  python3 make_reader_books.py OUTDIR

  four_chapters.epub  "Four Seasons" by Ann Writer: four chapters of different lengths (the
                      second opens with "say, hello world", the third holds a Chinese run and
                      a section its NCX entry's child points to), a cover picture.
  japanese_ruby.epub  "春の海" by 山田花子: Japanese in horizontal lines with ruby over the kanji.
  chinese.epub        "高效能团队" by 李明: two chapters of Chinese text.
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


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fx.write_book(os.path.join(out, "four_chapters.epub"), four_chapters())
    fx.write_book(os.path.join(out, "japanese_ruby.epub"), japanese_ruby())
    fx.write_book(os.path.join(out, "chinese.epub"), chinese())
    fx.write_book(os.path.join(out, "not_epub.epub"), [("readme.txt", "no book here\n")])


if __name__ == "__main__":
    main()
