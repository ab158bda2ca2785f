"""ktvf-edit flow over the flowing books of the model fixture script (ktvf_fixtures.py --flow):
the structure it builds through the editors, accepted by the independent package checker and
read by ktvf-flow, paragraph by paragraph; a full copy of the result with both flow parts and
the same reflowed page; and its refusals, which leave every file as it was.

  test_ktvf_edit_flow.py KTVF_EDIT KTVF_FLOW SXC SCHEMA PAGE_TEXT_RESOURCES
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

EDIT = FLOW = SXC = SCHEMA = RESOURCES = None
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "engine", "model", "ktvf_fixtures.py")
PKGCHECK = os.path.join(HERE, "..", "..", "..", "tools", "pkgcheck", "pkgcheck.py")
PARAGRAPHS = 300  # flow.ktvf: six pages of fifty text units, each page one block
STRUCTURE, STYLES = "/Doc_1/StructureRoot.xml", "/Doc_1/StyleTable.xml"


def run(tool, *args):
    p = subprocess.run([tool] + list(args), capture_output=True, timeout=300,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


def check(*args):
    p = subprocess.run([sys.executable, "-B", PKGCHECK] + list(args), capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class KtvfEditFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", FIXTURES, cls.dir.name, "--flow", str(PARAGRAPHS)],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def content(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def raw_part(self, package, location):
        rc, out, err = check("cat", "--raw", package, location)
        self.assertEqual(0, rc, err)
        return out

    def part_text(self, package, location):
        """The part as XML text, expanded when it is stored as binary XML."""
        raw = self.raw_part(package, location)
        if raw.lstrip().startswith(b"<"):
            return raw.decode("utf-8")
        packed, plain = self.path("part.sxc"), self.path("part.xml")
        with open(packed, "wb") as f:
            f.write(raw)
        subprocess.run([SXC, "expand", SCHEMA, packed, plain], check=True)
        with open(plain, encoding="utf-8") as f:
            return f.read()

    def render(self, package):
        """ktvf-flow render's record and picture of the first reflowed page."""
        png = self.path("page.png")
        if os.path.exists(png):
            os.remove(png)
        rc, record = run(FLOW, "render", package, "--box", "480x800", "--from", "0,0",
                         "--png", png, "--res", RESOURCES)
        self.assertEqual(0, rc, record)
        with open(png, "rb") as f:
            return record, f.read()

    def test_three_stories_read_paragraph_by_paragraph_and_copied(self):
        source, built = self.path("flow.ktvf"), self.path("built.ktvf")
        copy = self.path("copy.ktvf")
        before = self.content("flow.ktvf")
        rc, text = run(EDIT, "flow", source, built, "--stories", "2", "--schema", SCHEMA)
        self.assertEqual((0, "flow: stories 3 paragraphs 6 pieces 6 styles 1\n"), (rc, text))
        self.assertEqual(before, self.content("flow.ktvf"))
        rc, _, err = check("verify", "--strict", built)
        self.assertEqual(0, rc, err)

        rc, info = run(FLOW, "info", built)
        self.assertEqual((0, "structure %s\nstyles %s (1)\nstories 3\nparagraphs 6\n"
                          % (STRUCTURE, STYLES)), (rc, info))
        rc, sections = run(FLOW, "sections", built)
        self.assertEqual(0, rc, sections)
        self.assertEqual(['story "Pages %d-%d" [%d, %d)' % (2 * s + 1, 2 * s + 2, 2 * s, 2 * s + 2)
                          for s in range(3)],
                         [line for line in sections.splitlines() if line.startswith("story")])
        # The replaced structure's parts went with it.
        rc, listing, err = check("ls", built)
        self.assertEqual(0, rc, err)
        self.assertNotIn(b"Flow/Structure.xml", listing)
        structure = self.part_text(built, STRUCTURE)
        for page in range(1, 7):
            self.assertIn('<Fragment PageID="%d"><Piece><ReferenceBlockList>[%d]'
                          '</ReferenceBlockList></Piece></Fragment>' % (page, 10000 + page),
                          structure)

        # Each paragraph is its page's text, its units in page order (the text puts a space
        # between some of them and ends the paragraph with a line break).
        with open(self.path("flow.ktvf.json"), encoding="utf-8") as f:
            expected = json.load(f)
        for page in range(1, 7):
            with self.subTest(page=page):
                rc, text = run(FLOW, "text", built, "--from", "%d,0" % (page - 1), "--to",
                               "%d,0" % page)
                self.assertEqual(0, rc, text)
                lines = [line for line, on in zip(expected["text"], expected["page_ids"])
                         if on == page]
                self.assertEqual(50, len(lines))
                self.assertEqual("".join("".join(lines).split()), "".join(text.split()))

        # A full copy carries both parts with the same XML, and its reflowed page shows the
        # same text drawn the same way.
        rc, text = run(EDIT, "save-as", built, copy, "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        for location in (STRUCTURE, STYLES):
            with self.subTest(location):
                self.assertEqual(self.part_text(built, location), self.part_text(copy, location))
        record, picture = self.render(built)
        self.assertIn("rows ", record)
        self.assertGreater(int(record.split("rows ")[1].split("\n")[0]), 5)
        self.assertEqual((record, picture), self.render(copy))

    def test_default_is_one_story_over_a_nested_structure(self):
        source, built = self.path("flow_nesting.ktvf"), self.path("nesting_built.ktvf")
        rc, text = run(EDIT, "flow", source, built, "--schema", SCHEMA)
        self.assertEqual((0, "flow: stories 1 paragraphs 2 pieces 2 styles 1\n"), (rc, text))
        rc, sections = run(FLOW, "sections", built)
        self.assertEqual((0, 'story "Pages 1-2" [0, 2)\n  section "Page 1" Body [0, 1)\n'
                             '  section "Page 2" Body [1, 2)\n'), (rc, sections))
        # The paragraphs take the one style, which writes only its id and name.
        style = re.search(r'<StyleTable><PieceStyle ID="(\d+)" Name="text"></PieceStyle>'
                          r'</StyleTable>\s*\Z', self.part_text(built, STYLES))
        self.assertIsNotNone(style)
        self.assertEqual(2, self.part_text(built, STRUCTURE).count(
            '<Paragraph StyleID="%s">' % style.group(1)))

    def test_refusals(self):
        rc, text = run(EDIT, "new", self.path("archive.ktvf"), "--subset", "A", "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        cases = [
            ("version without flow parts", ["flow_v10.ktvf", "out1.ktvf"], 1,
             "error 22 (flow)\n"),
            ("subset without flow parts", ["archive.ktvf", "out2.ktvf"], 1, "error 23 (flow)\n"),
            ("onto itself", ["flow_nesting.ktvf", "flow_nesting.ktvf"], 1,
             "error 20230530 (save-as)\n"),
            ("no story span", ["flow_nesting.ktvf", "out3.ktvf", "--stories", "0"], 2, ""),
            ("negative span", ["flow_nesting.ktvf", "out3.ktvf", "--stories", "-2"], 2, ""),
            ("span not a number", ["flow_nesting.ktvf", "out3.ktvf", "--stories", "2x"], 2, ""),
            ("no output", ["flow_nesting.ktvf"], 2, ""),
            ("missing package", ["absent.ktvf", "out4.ktvf"], 1, "error"),
        ]
        for name, args, status, expect in cases:
            with self.subTest(name):
                files = [a for a in args if a.endswith(".ktvf")]
                before = {f: self.content(f) for f in files if os.path.exists(self.path(f))}
                rc, out = run(EDIT, "flow", *[self.path(a) if a.endswith(".ktvf") else a
                                              for a in args])
                self.assertEqual(status, rc, out)
                self.assertTrue(out.startswith(expect), out)
                for f, data in before.items():
                    self.assertEqual(data, self.content(f))
                for f in files:
                    if f.startswith("out"):
                        self.assertFalse(os.path.exists(self.path(f)), f)


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.stderr.write(__doc__)
        sys.exit(2)
    EDIT, FLOW, SXC, SCHEMA, RESOURCES = sys.argv[1:6]
    unittest.main(argv=sys.argv[:1])
