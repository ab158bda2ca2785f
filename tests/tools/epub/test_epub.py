"""`epub info` over every generated fixture book, compared with expected/<case>.txt.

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


if __name__ == "__main__":
    TOOL = sys.argv[1]
    UPDATE = "--update" in sys.argv
    unittest.main(argv=[sys.argv[0]])
