"""Writes a book of one chapter cut from a real EPUB book: its first chapter's page and the
style sheets it links, under a package of its own with that page as the whole spine, so that a
reader's time on it is start-up and little else.

  python3 one_chapter_book.py BOOK.epub OUT.epub
"""
import posixpath
import re
import sys
import zipfile

CONTAINER = """<?xml version="1.0" encoding="utf-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
"""

PACKAGE = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:identifier id="uid">one-chapter</dc:identifier><dc:title>One chapter</dc:title>
<dc:language>en</dc:language>
</metadata>
<manifest>
<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="chapter" href="{page}" media-type="application/xhtml+xml"/>
{sheets}</manifest>
<spine><itemref idref="chapter"/></spine>
</package>
"""

NAV = """<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
<head><title>Contents</title></head>
<body><nav epub:type="toc"><ol><li><a href="{page}">I</a></li></ol></nav></body>
</html>
"""


def main():
    source, out = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(source) as book:
        names = book.namelist()
        page = next(n for n in names if re.search(r"chapter-0*1\.x?html$", n))
        text = book.read(page)
        folder = posixpath.dirname(page)
        sheets = []
        for href in re.findall(rb'href="([^"]+\.css)"', text):
            path = posixpath.normpath(posixpath.join(folder, href.decode()))
            sheets.append((path, book.read(path)))
    with zipfile.ZipFile(out, "w") as cut:
        cut.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        deflate = zipfile.ZIP_DEFLATED
        cut.writestr("META-INF/container.xml", CONTAINER, deflate)
        items = "".join('<item id="css%d" href="%s" media-type="text/css"/>\n' % (i, p)
                        for i, (p, _) in enumerate(sheets))
        cut.writestr("content.opf", PACKAGE.format(page=page, sheets=items), deflate)
        cut.writestr("nav.xhtml", NAV.format(page=page), deflate)
        cut.writestr(page, text, deflate)
        for path, data in sheets:
            cut.writestr(path, data, deflate)


if __name__ == "__main__":
    main()
