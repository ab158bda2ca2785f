"""Writes the books the EPUB book object is tested on into a folder.

  python3 make_open_book_fixtures.py OUTDIR [--no-font]   (--no-font: the sheet's face has no
                                                          file, for small fuzz seeds)

  open.epub    "Open Book" by Ann Writer: a metadata cover picture (cover.png), a guide cover
               page (chapter 1), three chapters: the first shows one picture twice and holds
               the anchor "x", the second sets Chinese and Latin text in "MONOSPACE", the third
               links back to the anchor and runs over several pages. Its sheet declares the
               face "BookFace" by @font-face over Fonts/book.ttf (Debian's DejaVu Sans Mono).
  cover.png    the cover picture's bytes, as packed.
  not_zip.epub bytes that are no zip.
"""
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_epub_fixtures as fx  # noqa: E402

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>T</title>'
        '<link rel="stylesheet" type="text/css" href="../Styles/s.css"/></head><body>')
TAIL = '</body></html>'
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
WORDS = "river stone morning light window garden quiet road winter field letter evening".split()


def png(width, height, rgb):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def paragraphs(seed, count):
    rng = random.Random(seed)
    return "".join("<p>%s.</p>" % " ".join(rng.choice(WORDS) for _ in range(40)) for _ in range(count))


def main():
    out = sys.argv[1]
    cover = png(30, 40, (200, 40, 40))
    pic = png(24, 16, (20, 120, 200))
    opf = fx.opf('<dc:title>Open Book</dc:title><dc:creator opf:role="aut">Ann Writer</dc:creator>'
                 '<meta name="cover" content="cover-image"/>',
                 '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
                 '<item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>'
                 '<item id="c2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>'
                 '<item id="c3" href="Text/ch3.xhtml" media-type="application/xhtml+xml"/>'
                 '<item id="css" href="Styles/s.css" media-type="text/css"/>'
                 '<item id="cover-image" href="Images/cover.png" media-type="image/png"/>'
                 '<item id="pic" href="Images/pic.png" media-type="image/png"/>'
                 '<item id="font" href="Fonts/book.ttf" media-type="application/x-font-ttf"/>',
                 spine='<spine toc="ncx"><itemref idref="c1"/><itemref idref="c2"/>'
                       '<itemref idref="c3"/></spine>',
                 guide='<guide><reference type="cover" title="Cover" href="Text/ch1.xhtml"/></guide>')
    ncx = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>'
           '<navPoint id="p1" playOrder="1"><navLabel><text>One</text></navLabel>'
           '<content src="Text/ch1.xhtml"/></navPoint>'
           '<navPoint id="p2" playOrder="2"><navLabel><text>Two</text></navLabel>'
           '<content src="Text/ch2.xhtml"/></navPoint>'
           '<navPoint id="p3" playOrder="3"><navLabel><text>Three</text></navLabel>'
           '<content src="Text/ch3.xhtml"/></navPoint></navMap></ncx>\n')
    files = [
        ("META-INF/container.xml", fx.container("OEBPS/content.opf")),
        ("OEBPS/content.opf", opf),
        ("OEBPS/toc.ncx", ncx),
        ("OEBPS/Styles/s.css", "@font-face { font-family: BookFace; src: url(../Fonts/book.ttf) }\n"
                               "p { margin: 0 0 0.5em 0 }\n.mono { font-family: MONOSPACE }\n"
                               ".book { font-family: BookFace }\n"),
        ("OEBPS/Text/ch1.xhtml", HEAD + '<p>First chapter.</p><p id="x">Anchor here.</p>'
                                 '<p><img src="../Images/pic.png"/> and again '
                                 '<img src="../Images/pic.png"/></p>' + TAIL),
        ("OEBPS/Text/ch2.xhtml", HEAD + '<p class="mono">汉字 mono text</p>'
                                 '<p class="book">Book face</p>' + TAIL),
        ("OEBPS/Text/ch3.xhtml", HEAD + '<p><a href="ch1.xhtml#x">Back to the anchor</a></p>' +
                                 paragraphs(3, 30) + TAIL),
        ("OEBPS/Images/cover.png", cover),
        ("OEBPS/Images/pic.png", pic),
    ]
    if "--no-font" not in sys.argv[2:]:
        files.append(("OEBPS/Fonts/book.ttf", open(FONT, "rb").read()))
    fx.write_book(os.path.join(out, "open.epub"), files)
    with open(os.path.join(out, "cover.png"), "wb") as f:
        f.write(cover)
    with open(os.path.join(out, "not_zip.epub"), "wb") as f:
        f.write(b"this is not a zip file\n" * 4)


if __name__ == "__main__":
    main()
