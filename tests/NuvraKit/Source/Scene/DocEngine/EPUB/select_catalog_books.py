"""Writes the book of the EPUB selection and catalogue tests into a folder.

  python3 select_catalog_books.py OUTDIR

select.epub has three chapters whose files are 2000, 2000 and 4000 bytes, so their shares of
the book are 0.25, 0.25 and 0.5. Chapter 1 holds a Latin line and a Chinese line; the NCX names
each chapter, gives chapter 1 a title outside the Basic Multilingual Plane, and gives chapter 3
a child entry pointing into it.
"""
import os
import sys
import zipfile

DATE = (2020, 1, 1, 0, 0, 0)
SIZES = (2000, 2000, 4000)

CONTAINER = ('<?xml version="1.0"?>\n<container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>\n')

OPF = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<package version="2.0" xmlns="http://www.idpf.org/2007/opf" '
       'xmlns:dc="http://purl.org/dc/elements/1.1/">'
       '<metadata><dc:title>Select</dc:title><dc:language>en</dc:language></metadata><manifest>'
       '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
       '<item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="c2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>'
       '<item id="c3" href="Text/ch3.xhtml" media-type="application/xhtml+xml"/>'
       '</manifest><spine toc="ncx"><itemref idref="c1"/><itemref idref="c2"/>'
       '<itemref idref="c3"/></spine></package>\n')


def nav(ident, label, src, inner=""):
    return ('<navPoint id="%s"><navLabel><text>%s</text></navLabel><content src="%s"/>%s</navPoint>'
            % (ident, label, src, inner))


NCX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>' +
       nav("n1", "One \U0001F4D6", "Text/ch1.xhtml") +
       nav("n2", "Two", "Text/ch2.xhtml") +
       nav("n3", "Three", "Text/ch3.xhtml", nav("n3a", "Three point one", "Text/ch3.xhtml#s1")) +
       '</navMap></ncx>\n')

BODIES = (
    '<p>say, hello world</p><p>\u6211\u4eec\u4eca\u5929\uff0c\u5929\u6c14\u5f88\u597d\u3002'
    '\u660e\u5929</p>',
    '<p>Second chapter</p>',
    '<p>Third chapter</p><p id="s1">Part of three</p>',
)


def chapter(body, size):
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            '<head><title>c</title></head><body>%s</body></html>\n' % body).encode("utf-8")
    # An XML comment after the root pads the file to its exact size.
    pad = size - len(head) - len(b"<!---->\n")
    assert pad >= 0
    return head + b"<!--" + b"x" * pad + b"-->\n"


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = [("META-INF/container.xml", CONTAINER.encode()), ("OEBPS/content.opf", OPF.encode()),
             ("OEBPS/toc.ncx", NCX.encode("utf-8"))]
    for i, (body, size) in enumerate(zip(BODIES, SIZES)):
        data = chapter(body, size)
        assert len(data) == size
        files.append(("OEBPS/Text/ch%d.xhtml" % (i + 1), data))
    with zipfile.ZipFile(os.path.join(out, "select.epub"), "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype", DATE), "application/epub+zip",
                   compress_type=zipfile.ZIP_STORED)
        for name, data in files:
            z.writestr(zipfile.ZipInfo(name, DATE), data, compress_type=zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    main()
