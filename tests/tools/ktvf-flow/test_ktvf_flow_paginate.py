#!/usr/bin/env python3
"""ktvf-flow paginate over tests/engine/structure/pagination_books.py's book with page breaks
and autobuild_fixtures.py's book without a stored structure: chapters at the page breaks,
pages that join up and cover the flow, a picture taller than the page on a page of its own,
render --auto, and refused arguments.

  test_ktvf_flow_paginate.py KTVF_FLOW RESOURCE_FOLDER
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
STRUCTURE = os.path.join(HERE, "..", "..", "engine", "structure")
TOOL = RESOURCES = None
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


def run(*args):
    return subprocess.run([TOOL] + list(args), capture_output=True, text=True, timeout=120)


def position(text):
    para, elem = text.split(",")
    return int(para), int(elem)


def parse(out):
    """(chapters, total pages, pages per chapter, [(chapter, start, end)])."""
    chapters = total = None
    per_chapter, pages = [], []
    for line in out.splitlines():
        words = line.split()
        if words[0] == "chapters":
            chapters = int(words[1])
        elif words[0] == "pages":
            total = int(words[1])
        elif words[0] == "chapter":
            per_chapter.append(int(words[3]))
        elif words[0] == "page":
            start, end = words[4].split("-")
            pages.append((int(words[3]), position(start), position(end)))
    return chapters, total, per_chapter, pages


class Paginate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for script, extra in (("pagination_books.py", ["--long", "10"]),
                              ("autobuild_fixtures.py", [])):
            subprocess.run([sys.executable, "-B", os.path.join(STRUCTURE, script), cls.dir.name]
                           + extra, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.dir.name, "breaks.ktvf.json"), encoding="utf-8") as f:
            cls.breaks = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def paginate(self, book, box="480x800", *extra):
        p = run("paginate", os.path.join(self.dir.name, book), "--box", box, "--res", RESOURCES,
                *extra)
        self.assertEqual(0, p.returncode, p.stdout + p.stderr)
        return parse(p.stdout)

    def check_joined(self, pages, empty=()):
        """Each page ends where the next starts (or only paragraphs without elements lie
        between) and holds at least one element."""
        self.assertEqual((0, 0), pages[0][1])
        for (_, start, end), (_, following, _) in zip(pages, pages[1:] + [(0, None, None)]):
            self.assertLess(start, end)
            if following is None or end == following:
                continue
            self.assertEqual(0, end[1])
            self.assertEqual(0, following[1])
            self.assertTrue(set(range(end[0], following[0])) <= set(empty), (end, following))

    def test_chapters_at_page_breaks(self):
        for box in ("480x800", "300x200"):
            with self.subTest(box=box):
                chapters, total, per_chapter, pages = self.paginate("breaks.ktvf", box)
                self.assertEqual(len(self.breaks["breaks"]) + 1, chapters)
                self.assertEqual(chapters, len(per_chapter))
                self.assertEqual(total, sum(per_chapter))
                self.assertEqual(total, len(pages))
                self.check_joined(pages, self.breaks["empty"])
                self.assertEqual((self.breaks["paragraphs"], 0), pages[-1][2])
                # A chapter's last page ends right after its page break.
                ends = {end[0] for _, _, end in pages if end[1] == 0}
                for n in self.breaks["breaks"]:
                    if n not in self.breaks["empty"]:
                        self.assertIn(n + 1, ends)
                # The picture taller than the page: a page of one element, and more after it.
                tall = [(s, e) for _, s, e in pages if s[0] == self.breaks["tall"] and
                        e == (s[0], s[1] + 1)]
                self.assertEqual(1, len(tall))

    def test_book_built_from_pages(self):
        chapters, total, _, pages = self.paginate("autobuild.ktvf", "480x800", "--auto")
        self.assertEqual(1, chapters)
        self.assertGreater(total, 1)
        self.check_joined(pages)
        png = os.path.join(self.dir.name, "auto.png")
        p = run("render", os.path.join(self.dir.name, "autobuild.ktvf"), "--box", "480x800",
                "--from", "0,0", "--png", png, "--res", RESOURCES, "--auto")
        self.assertEqual(0, p.returncode, p.stdout + p.stderr)
        self.assertIn("start 0,0", p.stdout)
        with open(png, "rb") as f:
            self.assertEqual(PNG_MAGIC, f.read(8))

    def test_refusals(self):
        book = os.path.join(self.dir.name, "breaks.ktvf")
        for args in (["paginate", book], ["paginate", book, "--box", "0x800"],
                     ["paginate", book, "--box", "480"], ["paginate", book, "--box", "480x800",
                                                          "--from", "0,0"]):
            with self.subTest(args=args[2:]):
                self.assertEqual(2, run(*args).returncode)


if __name__ == "__main__":
    TOOL, RESOURCES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
