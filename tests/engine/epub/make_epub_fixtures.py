"""Writes the EPUB package fixtures of the EPUB kit's tests into a folder.

  python3 make_epub_fixtures.py OUTDIR [--bomb] [--deep]
  python3 make_epub_fixtures.py --fuzz-corpus DIR


Every book is a zip with "mimetype" stored first; file names are the case names + ".epub".
UTF-16LE and GBK documents are converted with iconv. --bomb adds bomb.epub, whose OPF entry
inflates to 200 MB of zeros; --deep adds deep_ncx.epub, whose navigation points nest 100,000
deep. --fuzz-corpus writes the seeds of epub_package_fuzz instead:
each book's container.xml, OPF and NCX joined by "\n--8<--\n".
"""
import os
import subprocess
import sys
import zipfile

DC = 'xmlns:dc="http://purl.org/dc/elements/1.1/"'
OPF_PREFIX = 'xmlns:opf="http://www.idpf.org/2007/opf"'
OPF_NS = 'xmlns="http://www.idpf.org/2007/opf"'
DATE = (2020, 1, 1, 0, 0, 0)


def container(*paths):
    rf = "".join('<rootfile full-path="%s" media-type="application/oebps-package+xml"/>' % p
                 for p in paths)
    return ('<?xml version="1.0"?>\n<container version="1.0" '
            'xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
            '<rootfiles>%s</rootfiles></container>\n' % rf)


def opf(metadata, manifest, spine='<spine toc="ncx"><itemref idref="c1"/><itemref idref="c2"/></spine>',
        guide="", pkg_attrs=DC + " " + OPF_PREFIX, meta_attrs="", decl='<?xml version="1.0" encoding="UTF-8"?>'):
    body = ('<package version="2.0" %s %s><metadata %s>%s</metadata>'
            '<manifest>%s</manifest>%s%s</package>\n' % (OPF_NS, pkg_attrs, meta_attrs, metadata,
                                                       manifest, spine, guide))
    return decl + "\n" + body


STD_ITEMS = ('<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>'
             '<item id="c1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>'
             '<item id="c2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>'
             '<item id="css" href="Styles/s.css" media-type="text/css"/>'
             '<item id="img" href="Images/a.png" media-type="image/png"/>')

NCX = ('<?xml version="1.0" encoding="UTF-8"?>\n'
       '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>'
       '<navPoint id="p1" playOrder="12"><navLabel><text>One</text></navLabel>'
       '<content src="Text/ch1.xhtml#s1"/>'
       '<navPoint id="p1a"><navLabel><text>One A</text></navLabel><navLabel><text> and more</text></navLabel>'
       '<content src="Text/ch2.xhtml"/></navPoint></navPoint>'
       '<navPoint id="p2" playOrder="3"><navLabel><text>Lost</text></navLabel>'
       '<content src="Text/missing.xhtml"/></navPoint>'
       '</navMap></ncx>\n')

XHTML = '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><p>x</p></body></html>'


def write_book(path, files):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype", DATE), "application/epub+zip",
                   compress_type=zipfile.ZIP_STORED)
        for name, data in files:
            if isinstance(data, str):
                data = data.encode("utf-8")
            z.writestr(zipfile.ZipInfo(name, DATE), data, compress_type=zipfile.ZIP_DEFLATED)


def iconv(text, code):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", code], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout


def book(opf_text, ncx=NCX, roots=("OEBPS/content.opf",), extra=()):
    files = [("META-INF/container.xml", container(*roots)), ("OEBPS/content.opf", opf_text)]
    if ncx is not None:
        files.append(("OEBPS/toc.ncx", ncx))
    files += [("OEBPS/Text/ch1.xhtml", XHTML), ("OEBPS/Text/ch2.xhtml", XHTML)]
    return files + list(extra)


def cases():
    meta = ('<dc:title>Book</dc:title><dc:creator opf:role="aut">Ann</dc:creator>'
            '<dc:creator>Alice</dc:creator><dc:creator>Bob</dc:creator><dc:language>en</dc:language>'
            '<dc:publisher>Tom &amp; Jerry</dc:publisher>'
            '<meta name="cover" content="img"/>')
    guide = ('<guide><reference type="cover" title="Cover" href="Text/ch1.xhtml"/>'
             '<reference type="text" title="Start" href="Text/ch2.xhtml#top"/></guide>'
             '<tour id="t" title="T"><site title="Stop" href="Text/ch2.xhtml#t"/></tour>')
    yield "basic", book(opf(meta, STD_ITEMS, guide=guide))
    yield "two_rootfiles", book(opf(meta, STD_ITEMS), roots=("OEBPS/content.opf", "OEBPS/other.opf"))
    yield "dc_on_metadata", book(opf("<dc:title>On metadata</dc:title>", STD_ITEMS, pkg_attrs="",
                                     meta_attrs=DC))
    yield "dc_undeclared", book(opf("<dc:title>Nobody</dc:title>", STD_ITEMS, pkg_attrs=""))
    yield "cover_id", book(opf("", STD_ITEMS + '<item id="cover" href="Images/c.jpg" media-type="image/jpeg"/>'))
    yield "cover_id_case", book(opf("", STD_ITEMS + '<item id="Cover" href="Images/c.jpg" media-type="image/jpeg"/>'))
    yield "cover_guide_outside", book(opf("", STD_ITEMS, guide='<guide><reference type="cover" title="C" '
                                          'href="Images/a.png"/><reference type="other.ms-coverimage-standard" '
                                          'title="I" href="Images/a.png"/></guide>'))
    yield "dup_href", book(opf("", STD_ITEMS + '<item id="again" href="Text/ch1.xhtml" '
                               'media-type="application/xhtml+xml"/>'))
    yield "spine_first", book('<?xml version="1.0"?>\n<package ' + OPF_NS + ' ' + DC + '>'
                              '<spine toc="ncx"><itemref idref="c1"/></spine><manifest>' + STD_ITEMS +
                              '</manifest></package>\n')
    yield "no_spine", book(opf("<dc:title>No spine</dc:title>", STD_ITEMS, spine=""))
    yield "manifest_caps", book(opf("", STD_ITEMS.replace("<item ", "<ITEM "), spine="").replace(
        "<manifest>", "<Manifest>").replace("</manifest>", "</Manifest>"))
    yield "prefixed_opf", book('<?xml version="1.0"?>\n<opf:package xmlns:opf="http://www.idpf.org/2007/opf" ' + DC +
                               '><opf:metadata><dc:title>Prefixed</dc:title><dc:creator opf:role="aut">Ann</dc:creator>'
                               '</opf:metadata><opf:manifest>' + STD_ITEMS.replace("<item ", "<opf:item ") +
                               '</opf:manifest><opf:spine toc="ncx"><opf:itemref idref="c1"/></opf:spine></opf:package>\n')
    yield "astral_title", book(opf("<dc:title>Wide \U00020000 end</dc:title>", STD_ITEMS))
    yield "utf16", book(iconv(opf("<dc:title>Sixteen \u4e2d\u6587</dc:title>", STD_ITEMS,
                                  decl='<?xml version="1.0" encoding="UTF-16"?>'), "UTF-16LE"))
    yield "gbk", book(iconv(opf("<dc:title>\u4e2d\u6587\u4e66</dc:title><dc:creator>\u4f5c\u8005</dc:creator>",
                                STD_ITEMS, decl='<?xml version="1.0" encoding="GBK"?>'), "GBK"))
    full = opf(meta, STD_ITEMS)
    yield "truncated", book(full[:full.index("<spine") + 20])
    yield "external_entity", book('<?xml version="1.0"?>\n<!DOCTYPE package [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n' +
                                  opf("<dc:title>Ext&x;</dc:title>", STD_ITEMS).split("\n", 1)[1])
    yield "no_ncx", book(opf(meta, STD_ITEMS, guide=guide), ncx=None)


def deep_ncx(levels):
    """Navigation points each inside the one before, all leading to chapter 1."""
    point = ('<navPoint id="d%d"><navLabel><text>Level %d</text></navLabel>'
             '<content src="Text/ch1.xhtml"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>' +
            "".join(point % (i, i) for i in range(levels)) + "</navPoint>" * levels +
            '</navMap></ncx>\n')


def write_bomb(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype", DATE), "application/epub+zip",
                   compress_type=zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("META-INF/container.xml", DATE), container("OEBPS/content.opf"),
                   compress_type=zipfile.ZIP_DEFLATED)
        info = zipfile.ZipInfo("OEBPS/content.opf", DATE)
        info.compress_type = zipfile.ZIP_DEFLATED
        zeros = bytes(1 << 20)
        with z.open(info, "w", force_zip64=False) as f:
            for _ in range(200):
                f.write(zeros)


def write_corpus(out):
    os.makedirs(out, exist_ok=True)
    for name, files in cases():
        found = dict(files)
        parts = [found.get(n, b"") for n in ("META-INF/container.xml", "OEBPS/content.opf", "OEBPS/toc.ncx")]
        parts = [p.encode("utf-8") if isinstance(p, str) else p for p in parts]
        with open(os.path.join(out, name), "wb") as f:
            f.write(b"\n--8<--\n".join(parts))


def main():
    if sys.argv[1] == "--fuzz-corpus":
        write_corpus(sys.argv[2])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, files in cases():
        write_book(os.path.join(out, name + ".epub"), files)
    if "--bomb" in sys.argv:
        write_bomb(os.path.join(out, "bomb.epub"))
    if "--deep" in sys.argv:
        write_book(os.path.join(out, "deep_ncx.epub"),
                   book(opf("<dc:title>Deep</dc:title>", STD_ITEMS), ncx=deep_ncx(100000)))


if __name__ == "__main__":
    main()
