"""Writes the books whose page starts the page-start golden holds into one folder: every book
with text that the EPUB tests generate, written by their own scripts, plus a book of about
1 MB from the EPUB benchmark's generator (Latin and Chinese chapters, tables, pictures) and the
layout tests' book of tables between floated pictures.

  python3 page_start_books.py OUTDIR

The books are named after the script that wrote them: chapters.epub, layout.epub, tables.epub,
pages.epub, open.epub, big.epub, select.epub and the reader books (four_chapters.epub,
japanese_ruby.epub, chinese.epub, typeset.epub). Every script uses fixed seeds.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EPUB_TESTS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "engine", "epub"))
BIG_BYTES = 1000000


def run(script, *args):
    subprocess.run([sys.executable, "-B", script] + list(args), check=True,
                   stdout=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(dir=out)
    try:
        folders = (("make_chapter_fixtures.py", ["chapters.epub"]),
                   ("make_layout_fixtures.py", ["layout.epub"]),
                   ("make_page_fixtures.py", ["pages.epub"]),
                   ("make_open_book_fixtures.py", ["open.epub"]),
                   ("make_reader_books.py", ["four_chapters.epub", "japanese_ruby.epub",
                                             "chinese.epub", "typeset.epub"]))
        for script, books in folders:
            into = os.path.join(work, script[:-3])
            os.makedirs(into)
            run(os.path.join(EPUB_TESTS, script), into)
            for book in books:
                shutil.move(os.path.join(into, book), os.path.join(out, book))
        into = os.path.join(work, "select")
        os.makedirs(into)
        run(os.path.join(HERE, "select_catalog_books.py"), into)
        shutil.move(os.path.join(into, "select.epub"), os.path.join(out, "select.epub"))
        run(os.path.join(EPUB_TESTS, "make_chapter_fixtures.py"), "--big",
            os.path.join(out, "big.epub"), os.path.join(work, "big.txt"), str(BIG_BYTES))
        run(os.path.join(EPUB_TESTS, "make_layout_fixtures.py"), "--tables",
            os.path.join(out, "tables.epub"), os.path.join(work, "tables.txt"))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
