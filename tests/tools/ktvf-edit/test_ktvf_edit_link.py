"""ktvf-edit outline and link over the 12-page reader books of the model fixture script: the
outline as printed, an entry and page links added through the editors and read back by the
next run, the packages still accepted by the independent checker; refusals (pages out of
range, missing arguments) leave the file as it was.

  python3 test_ktvf_edit_link.py <path to ktvf-edit> <binary part schema>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None
SCHEMA = None
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "engine", "model", "ktvf_fixtures.py")
BOOKS_10 = os.path.join(HERE, "..", "..", "engine", "editing", "goto_books.py")
PKGCHECK = os.path.join(HERE, "..", "..", "..", "tools", "pkgcheck", "pkgcheck.py")

# The books' outline: entries leading to pages 1, 5 and 9, the first with a child of none.
BOOK_OUTLINE = ["  Part 1 -> 1", "    Note 1 -> -", "  Part 2 -> 5", "  Part 3 -> 9"]


def run(*args):
    p = subprocess.run([TOOL] + list(args) + ["--schema", SCHEMA], capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfEditLinkTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for script, extra in ((FIXTURES, ["--reader"]), (BOOKS_10, [])):
            subprocess.run([sys.executable, "-B", script, cls.dir.name] + extra, check=True,
                           capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def copy(self, book):
        path = os.path.join(self.dir.name, "copy_" + book)
        shutil.copyfile(os.path.join(self.dir.name, book), path)
        return path

    def assertAccepted(self, path):
        p = subprocess.run([sys.executable, "-B", PKGCHECK, "verify", path], capture_output=True)
        self.assertEqual(0, p.returncode, p.stdout.decode() + p.stderr.decode())

    def test_outline_entry_added_and_read_back(self):
        for book in ("reader_v12.ktvf", "reader_v10_pkg10.ktvf"):
            with self.subTest(book=book):
                path = self.copy(book)
                self.assertEqual((0, "\n".join(["outline: entries 3"] + BOOK_OUTLINE) + "\n"),
                                 run("outline", path))
                rc, out = run("outline", path, "Appendix", "12")
                self.assertEqual(0, rc, out)
                listing = ["outline: entries 4"] + BOOK_OUTLINE + ["  Appendix -> 12"]
                self.assertEqual("\n".join(listing) + "\n", out)
                self.assertEqual((0, out), run("outline", path))  # as stored
                self.assertAccepted(path)

    def test_page_links_added_and_read_back(self):
        for book in ("reader_v12.ktvf", "reader_v10_pkg10.ktvf"):
            with self.subTest(book=book):
                path = self.copy(book)
                self.assertEqual((0, "link: page 2 leads to 7\n"), run("link", path, "2", "7"))
                self.assertEqual((0, "link: page 2 leads to 7 12\n"),
                                 run("link", path, "2", "12"))
                self.assertAccepted(path)

    def test_refusals_leave_the_file(self):
        path = self.copy("reader_v12.ktvf")
        with open(path, "rb") as f:
            before = f.read()
        cases = [
            ("target past the last page", ["link", path, "2", "13"]),
            ("page 0", ["link", path, "0", "3"]),
            ("negative target", ["outline", path, "Back", "-1"]),
            ("target not a number", ["outline", path, "Back", "x"]),
            ("title without page", ["outline", path, "Back"]),
            ("link without target", ["link", path, "2"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                rc, _ = run(*args)
                self.assertEqual(2, rc)
                with open(path, "rb") as f:
                    self.assertEqual(before, f.read())


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    TOOL, SCHEMA = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
