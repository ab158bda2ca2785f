"""`epub info` over every generated fixture book, compared with expected/<case>.txt, and
`epub layout` over chapters of the layout fixtures, compared with expected/layout_<case>.txt.

  python3 test_epub.py <path to epub> [--update]
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
UPDATE = False
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
MAKER = os.path.join(ROOT, "tests", "engine", "epub", "make_epub_fixtures.py")
LAYOUT_MAKER = os.path.join(ROOT, "tests", "engine", "epub", "make_layout_fixtures.py")
EXPECTED = os.path.join(HERE, "expected")


class EpubInfoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", MAKER, cls.dir.name, "--bomb"], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_every_fixture(self):
        books = sorted(f[:-5] for f in os.listdir(self.dir.name) if f.endswith(".epub"))
        self.assertGreater(len(books), 15)
        for name in books:
            with self.subTest(book=name):
                p = subprocess.run([TOOL, "info", os.path.join(self.dir.name, name + ".epub")],
                                   capture_output=True)
                text = "exit: %d\n" % p.returncode + p.stdout.decode("utf-8")
                path = os.path.join(EXPECTED, name + ".txt")
                if UPDATE:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), text)

    def test_usage_and_missing_book(self):
        self.assertEqual(subprocess.run([TOOL], capture_output=True).returncode, 2)
        p = subprocess.run([TOOL, "info", os.path.join(self.dir.name, "absent.epub")],
                           capture_output=True)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stdout, b"")


class EpubLayoutTest(unittest.TestCase):
    # Chapter numbers in the layout book's spine.
    CHAPTERS = {"collapse": 4, "break_middle": 7, "centred": 13, "huge_margin": 16,
                "tall_image": 17, "huge_font": 18}  # body_margin, deep and gen1..4 follow

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", LAYOUT_MAKER, cls.dir.name], check=True)
        cls.book = os.path.join(cls.dir.name, "layout.epub")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def layout(self, *args):
        return subprocess.run([TOOL, "layout", self.book] + list(args), capture_output=True)

    def test_chapters(self):
        for name, number in sorted(self.CHAPTERS.items()):
            with self.subTest(chapter=name):
                p = self.layout("--chapter", str(number), "--page-mm", "120x90", "--dpi", "96")
                text = "exit: %d\n" % p.returncode + p.stdout.decode("utf-8")
                path = os.path.join(EXPECTED, "layout_" + name + ".txt")
                if UPDATE:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                with open(path, encoding="utf-8") as f:
                    self.assertEqual(f.read(), text)

    def test_bad_arguments(self):
        cases = [
            ("page size without x", ["--chapter", "1", "--page-mm", "120", "--dpi", "96"], 2),
            ("empty page", ["--chapter", "1", "--page-mm", "0x90", "--dpi", "96"], 2),
            ("dpi zero", ["--chapter", "1", "--page-mm", "120x90", "--dpi", "0"], 2),
            ("chapter past the spine", ["--chapter", "99", "--page-mm", "120x90", "--dpi", "96"], 1),
            ("chapter not a number", ["--chapter", "x", "--page-mm", "120x90", "--dpi", "96"], 2),
        ]
        for name, args, code in cases:
            with self.subTest(case=name):
                self.assertEqual(self.layout(*args).returncode, code)


if __name__ == "__main__":
    TOOL = sys.argv[1]
    UPDATE = "--update" in sys.argv
    unittest.main(argv=[sys.argv[0]])
