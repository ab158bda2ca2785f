#!/usr/bin/env python3
"""ktvf-flow render over the reflowed-page books (tests/engine/structure/flow_render_books.py):
the first page's record and picture, a walk that joins up to the end, and refused arguments.

  test_ktvf_flow_render.py KTVF_FLOW RESOURCE_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = os.path.join(HERE, "..", "..", "engine", "structure", "flow_render_books.py")
TOOL = RESOURCES = None
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def run(*args):
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True, timeout=120)


def record(text):
    """The printed record as a dictionary of its lines."""
    out = {}
    for line in text.splitlines():
        key, _, value = line.partition(" ")
        out[key] = value
    return out


class Render(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", BOOKS, cls.dir.name, "--long", "10"], check=True,
                       stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def render(self, book, start, *extra, box="480x800"):
        png = os.path.join(self.dir.name, "page.png")
        if os.path.exists(png):
            os.remove(png)
        p = run("render", os.path.join(self.dir.name, book), "--box", box, "--from", start,
                "--png", png, "--res", RESOURCES, *extra)
        return p, png

    def test_first_pages(self):
        for book in ("latin.ktvf", "cjk.ktvf"):
            for extra in ([], ["--vertical"]):
                with self.subTest(book=book, extra=extra):
                    p, png = self.render(book, "0,0", *extra)
                    self.assertEqual(0, p.returncode, p.stdout + p.stderr)
                    r = record(p.stdout)
                    self.assertGreater(int(r["rows"]), 5)
                    self.assertEqual("0,0", r["start"])
                    self.assertEqual("1", r["doc-begin"])
                    self.assertEqual("0", r["doc-end"])
                    with open(png, "rb") as f:
                        self.assertEqual(PNG_MAGIC, f.read(8))

    def test_walk_reaches_the_end(self):
        start, pages = "0,0", 0
        while pages < 200:
            p, _ = self.render("latin.ktvf", start, box="1200x1600")
            self.assertEqual(0, p.returncode, p.stdout + p.stderr)
            r = record(p.stdout)
            self.assertEqual(start, r["start"])
            pages += 1
            if r["doc-end"] == "1":
                self.assertEqual("4294967295,4294967295", r["end"])
                break
            start = r["end"]
        self.assertGreater(pages, 2)
        self.assertLess(pages, 200)

    def test_refusals(self):
        book = os.path.join(self.dir.name, "latin.ktvf")
        png = os.path.join(self.dir.name, "x.png")
        for args in (["--box", "480x800", "--from", "0,0"],
                     ["--box", "0x800", "--from", "0,0", "--png", png],
                     ["--box", "480x800", "--from", "a,0", "--png", png],
                     ["--box", "480x800", "--png", png]):
            with self.subTest(args=args):
                self.assertEqual(2, run("render", book, *args).returncode)
        p = run("render", os.path.join(self.dir.name, "missing.ktvf"), "--box", "480x800",
                "--from", "0,0", "--png", png)
        self.assertEqual(1, p.returncode)
        self.assertFalse(os.path.exists(png))


if __name__ == "__main__":
    TOOL, RESOURCES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
