"""Writes the books of the base book tests into a folder (the package fixtures plus a book with
extra files).

  python3 make_book_fixtures.py OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_epub_fixtures as fx  # noqa: E402


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, files in fx.cases():
        fx.write_book(os.path.join(out, name + ".epub"), files)
    items = fx.STD_ITEMS + '<item id="jp" href="Images/c.jpeg" media-type="image/jpeg"/>'
    extra = [("OEBPS/Images/c.jpeg", b"\xff\xd8\xff\xe0" + bytes(range(256)) * 8),
             ("OEBPS/Styles/s.css", "p { color: red }")]
    fx.write_book(os.path.join(out, "files.epub"),
                  fx.book(fx.opf("<dc:title>Files</dc:title>", items), extra=extra))
    fx.write_book(os.path.join(out, "no_container.epub"),
                  [f for f in fx.book(fx.opf("", fx.STD_ITEMS)) if f[0] != "META-INF/container.xml"])


if __name__ == "__main__":
    main()
