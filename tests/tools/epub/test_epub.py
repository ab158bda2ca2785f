"""`epub info` over every generated fixture book, compared with expected/<case>.txt, and
`epub layout` over chapters of the layout fixtures, compared with expected/layout_<case>.txt, and
over every layout fixture chapter: the layout's invariants, and the borders, rules, floats and
fills it records on the pages of their blocks.

  python3 test_epub.py <path to epub> [--update]
"""
import collections
import os
import re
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

    W, H = 120.0, 90.0
    # List markers: digits, roman numeral letters, bullets and geometric shapes.
    MARKER = (set("0123456789.\u2022") | {chr(c) for c in range(0x2160, 0x2180)} |
              {chr(c) for c in range(0x25A0, 0x2600)})
    Record = collections.namedtuple("Record", "page layer sides css color x0 top x1 bottom")
    Laid = collections.namedtuple("Laid", "pages starts texts borders fills")

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", LAYOUT_MAKER, cls.dir.name], check=True)
        cls.book = os.path.join(cls.dir.name, "layout.epub")
        sys.path.insert(0, os.path.dirname(LAYOUT_MAKER))
        import make_layout_fixtures  # noqa: E402
        cls.names = [n for n, _ in make_layout_fixtures.chapters()]
        cls.cache = {}

    def laid(self, number):
        """Chapter number laid out on the tool's page, its output parsed."""
        if number in self.cache:
            return self.cache[number]
        p = self.layout("--chapter", str(number), "--page-mm", "%gx%g" % (self.W, self.H),
                        "--dpi", "96")
        self.assertEqual(0, p.returncode)
        pages, starts, texts, borders, fills = 0, {}, [], [], []
        box = r"(-?[\d.]+),(-?[\d.]+)-(-?[\d.]+),(-?[\d.]+)$"
        for line in p.stdout.decode("utf-8").splitlines():
            m = re.match(r"pages: (\d+)$", line)
            if m:
                pages = int(m.group(1))
            m = re.match(r"page (\d+) starts at piece (\d+) offset (\d+)$", line)
            if m:
                starts[int(m.group(1))] = (int(m.group(2)), int(m.group(3)))
            m = re.match(r'page (\d+) text (-?[\d.]+),(-?[\d.]+) size \S+ font \S+ "(.*)"$', line)
            if m:
                texts.append((int(m.group(1)), float(m.group(2)), float(m.group(3)), m.group(4)))
            m = re.match(r"page (\d+) (\w+) border (\S+) css (\d+) style \d+ width \S+ "
                         r"color (\S+) " + box, line)
            if m:
                borders.append(self.Record(int(m.group(1)), m.group(2), m.group(3),
                                           int(m.group(4)), m.group(5),
                                           *(float(m.group(i)) for i in range(6, 10))))
            m = re.match(r"page (\d+) (\w+) fill color (\S+) " + box, line)
            if m:
                fills.append(self.Record(int(m.group(1)), m.group(2), "", 0, m.group(3),
                                         *(float(m.group(i)) for i in range(4, 8))))
        self.cache[number] = self.Laid(pages, starts, texts, borders, fills)
        return self.cache[number]

    def piece_text(self, number):
        p = subprocess.run([TOOL, "pieces", self.book, "--chapter", str(number)],
                           capture_output=True)
        return "".join(m.group(1) for m in
                       re.finditer(r' text="(.*)"$', p.stdout.decode("utf-8"), re.M))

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

    def test_every_chapter_keeps_the_invariants(self):
        for number, name in enumerate(self.names, 1):
            with self.subTest(chapter=name):
                out = self.laid(number)
                self.assertGreater(out.pages, 0)
                starts = [out.starts[p] for p in sorted(out.starts)]
                self.assertEqual(starts, sorted(set(starts)), "page starts strictly increase")
                expected = sorted(c for c in self.piece_text(number) if not c.isspace())
                delivered = sorted(c for t in out.texts for c in t[3] if not c.isspace())
                if name.startswith(("ol_", "ul_")):
                    rest = list(delivered)
                    for c in expected:
                        rest.remove(c)
                    self.assertTrue(all(c in self.MARKER for c in rest), "only markers added")
                else:
                    self.assertEqual(expected, delivered, "every character once")
                for page, x, y, _ in out.texts:
                    self.assertTrue(1 <= page <= out.pages)
                    if name == "huge_font":
                        continue  # a line taller than the page stands on its own page, clipped
                    self.assertTrue(-0.05 <= x <= self.W + 0.05 and -0.05 <= y <= self.H + 0.05)
                for record in out.borders + out.fills:
                    self.assertTrue(1 <= record.page <= out.pages)
                    self.assertTrue(-0.05 <= record.x0 <= record.x1 <= self.W + 0.05)
                    self.assertTrue(-0.05 <= record.top <= record.bottom <= self.H + 0.05)

    def test_boxes_lie_on_the_pages_of_their_blocks(self):
        # (chapter, layer, css line style (0 fills), texts of the block, sides on its first page,
        # on its last page, records per page)
        styles = ["dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"]
        cases = [("border_pages", "block", 5, ["line %d" % i for i in range(60)], "LTR--", "L-RB-",
                  1),
                 ("border_two_looks", "block", 5, ["A"], "L-RB-", "-T---", 2),
                 ("table_borders", "block", 5, ["A"], "LTRB-", "LTRB-", 2),
                 ("text_lines", "inline", 5, ["UL"], "---BM", "---BM", 1),
                 ("float_span", "inline", 5, ["note"], "LTRB-", "LTRB-", 1),
                 ("float_boxed", "block", 5, ["F"], "LTRB-", "LTRB-", 1),
                 ("float_boxed", "block", 0, ["F"], "", "", 1)]
        cases += [("border_styles", "block", 3 + i, ["%s %d" % (s, n) for n in range(30)], "LTR",
                   "L-RB", 1) for i, s in enumerate(styles)]
        for chapter, layer, css, texts, first, last, per_page in cases:
            with self.subTest(chapter=chapter, css=css):
                out = self.laid(self.names.index(chapter) + 1)
                placed = [t for t in out.texts if any(t[3].startswith(x) for x in texts)]
                self.assertGreaterEqual(len(placed), len(texts))
                pages = sorted({t[0] for t in placed})
                records = [r for r in (out.borders if css else out.fills)
                           if r.layer == layer and r.css == css]
                self.assertEqual(pages, sorted({r.page for r in records}))
                for page in pages:
                    here = [r for r in records if r.page == page]
                    self.assertEqual(per_page, len(here))
                    for t in placed:
                        if t[0] == page:
                            self.assertTrue(any(r.top - 0.05 <= t[2] <= r.bottom + 0.05 and
                                                r.x0 - 0.05 <= t[1] <= r.x1 + 0.05 for r in here))
                if css:
                    self.assertTrue(any(r.sides.startswith(first) for r in records
                                        if r.page == pages[0]))
                    self.assertTrue(any(r.sides.startswith(last) for r in records
                                        if r.page == pages[-1]))

    def test_rules_lie_between_their_neighbours(self):
        for chapter, count, sides in (("rule_boxed", 1, "LTRB-"), ("rules_pages", 40, "-T---")):
            with self.subTest(chapter=chapter):
                out = self.laid(self.names.index(chapter) + 1)
                rules = sorted((r.page, r.top) for r in out.borders if r.sides == sides)
                self.assertEqual(count, len(rules))
                if chapter == "rule_boxed":
                    texts = [t for t in out.texts if t[3] in ("A", "B")]
                    fills = [(f.page, f.top) for f in out.fills]
                    self.assertEqual(rules, fills)
                else:
                    texts = [t for t in out.texts if t[3].startswith("r")]
                texts.sort(key=lambda t: int(t[3][1:]) if t[3][1:].isdigit() else 0)
                for i, (page, top) in enumerate(rules):
                    before, after = texts[i], texts[i + 1] if i + 1 < len(texts) else None
                    self.assertTrue((page, top) > (before[0], before[2]))
                    if after:
                        self.assertTrue((page, top) < (after[0], after[2]))

    def test_body_background_fills_every_page(self):
        out = self.laid(self.names.index("body_background") + 1)
        self.assertGreater(out.pages, 1)
        fills = [(f.page, f.x0, f.top, f.x1, f.bottom, f.color) for f in out.fills]
        self.assertEqual([(p, 0.0, 0.0, self.W, self.H, "2,255,238,204")
                          for p in range(1, out.pages + 1)], fills)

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
