#!/usr/bin/env python3
"""Wraps exported chapter fragments into a minimal EPUB 3, the way a conversion would, so that
epubcheck can judge the export's HTML, CSS and pictures:

  epub_wrap.py DIR OUT.epub

DIR holds chapterN.html (HTML fragments, N from 1, in reading order), style.css and the files
the fragments refer to under images/. Each chapter becomes one XHTML document linking the
style sheet; a navigation document lists the chapters. The package's identifier and date are
fixed, so the same DIR gives the same bytes.
"""
import os
import re
import sys
import zipfile

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>
</rootfiles></container>
"""

XHTML = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
<head><title>%s</title><link rel="stylesheet" type="text/css" href="style.css"/></head>
<body>
%s</body>
</html>
"""

MEDIA = {".jpg": "image/jpeg", ".png": "image/png", ".css": "text/css"}


def chapters(folder):
    names = [n for n in os.listdir(folder) if re.fullmatch(r"chapter\d+\.html", n)]
    return sorted(names, key=lambda n: int(n[7:-5]))


def wrap(folder, out):
    files = []  # (path in OEBPS, bytes, media type, id)
    spine = []
    for i, name in enumerate(chapters(folder), 1):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            body = f.read()
        page = "chapter%d.xhtml" % i
        files.append((page, (XHTML % ("Chapter %d" % i, body)).encode("utf-8"),
                      "application/xhtml+xml", "c%d" % i))
        spine.append("c%d" % i)
    with open(os.path.join(folder, "style.css"), "rb") as f:
        files.append(("style.css", f.read(), "text/css", "css"))
    images = os.path.join(folder, "images")
    for n, name in enumerate(sorted(os.listdir(images)) if os.path.isdir(images) else []):
        with open(os.path.join(images, name), "rb") as f:
            files.append(("images/" + name, f.read(), MEDIA[os.path.splitext(name)[1]],
                          "img%d" % n))
    nav_items = "".join('<li><a href="chapter%d.xhtml">Chapter %d</a></li>' % (i, i)
                        for i in range(1, len(spine) + 1))
    nav = (XHTML % ("Contents", '<nav epub:type="toc" id="toc"><h1>Contents</h1><ol>%s</ol>'
                    '</nav>\n' % nav_items)).encode("utf-8")
    files.append(("nav.xhtml", nav, "application/xhtml+xml", "nav"))
    manifest = "".join('<item id="%s" href="%s" media-type="%s"%s/>'
                       % (ident, path, media, ' properties="nav"' if ident == "nav" else "")
                       for path, _, media, ident in files)
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
           '<dc:identifier id="uid">urn:uuid:6f1c2a52-7d1e-4c55-9a43-0b7d6c1e2f35</dc:identifier>'
           '<dc:title>Export</dc:title><dc:language>en</dc:language>'
           '<meta property="dcterms:modified">2020-01-01T00:00:00Z</meta></metadata>'
           '<manifest>%s</manifest><spine>%s</spine></package>\n'
           % (manifest, "".join('<itemref idref="%s"/>' % s for s in spine)))
    stamp = (2020, 1, 1, 0, 0, 0)
    with zipfile.ZipFile(out, "w") as z:
        # The mimetype entry comes first and is stored, as the container format requires.
        z.writestr(zipfile.ZipInfo("mimetype", stamp), "application/epub+zip",
                   compress_type=zipfile.ZIP_STORED)
        entries = [("META-INF/container.xml", CONTAINER.encode("utf-8")),
                   ("OEBPS/content.opf", opf.encode("utf-8"))]
        entries += [("OEBPS/" + path, data) for path, data, _, _ in files]
        for path, data in entries:
            z.writestr(zipfile.ZipInfo(path, stamp), data, compress_type=zipfile.ZIP_DEFLATED)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    wrap(argv[1], argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
