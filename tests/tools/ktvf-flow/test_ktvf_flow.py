"""What ktvf-flow prints for the flowing books (tests/engine/model/ktvf_fixtures.py --flow),
and its exit codes.

  python3 test_ktvf_flow.py <path to ktvf-flow>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = None
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "engine", "model", "ktvf_fixtures.py")
PARAGRAPHS = 300  # of flow.ktvf: three chapters


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", FIXTURES, cls.dir.name, "--flow", str(PARAGRAPHS)],
                       check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def expected(self, name):
        with open(os.path.join(HERE, "expected", name + ".txt"), encoding="utf-8") as f:
            return f.read()

    def test_books(self):
        cases = [
            ("info", "flow", 0),
            ("sections", "flow", 0),
            ("css", "flow", 0),
            ("sections", "flow_nesting", 0),
            ("css", "flow_nesting", 0),
            ("sections", "flow_v10", 1),
            ("info", "flow_cut10", 0),
            ("sections", "flow_cut10", 0),
            ("info", "flow_cut0", 1),
            ("info", "flow_nostyles", 0),
            ("css", "flow_nostyles", 0),
            ("info", "flow_empty", 0),
            ("sections", "flow_empty", 0),
        ]
        for command, book, status in cases:
            name = "%s_%s" % (book, command)
            with self.subTest(name):
                rc, out = run(command, os.path.join(self.dir.name, book + ".ktvf"))
                self.assertEqual(self.expected(name), out)
                self.assertEqual(status, rc)

    def test_paragraphs(self):
        """One paragraph's display pieces and HTML; an index past the last paragraph read
        (also of a part cut short) is refused with a message."""
        cases = [
            ("pieces", "flow", 0, 0),
            ("pieces", "flow", PARAGRAPHS - 1, 0),
            ("html-para", "flow", 0, 0),
            ("html-para", "flow", 150, 0),
            ("pieces", "flow_nesting", 4, 0),
            ("html-para", "flow_nesting", 6, 0),
            ("pieces", "flow_nostyles", 0, 0),
            ("html-para", "flow_nostyles", 0, 0),
            ("pieces", "flow_cut10", 9, 0),
            ("pieces", "flow_cut10", 10, 1),
            ("pieces", "flow", PARAGRAPHS, 1),
            ("html-para", "flow_empty", 0, 1),
        ]
        for command, book, para, status in cases:
            name = "%s_%s_%d" % (book, command, para)
            with self.subTest(name):
                rc, out = run(command, os.path.join(self.dir.name, book + ".ktvf"), str(para))
                self.assertEqual(self.expected(name), out)
                self.assertEqual(status, rc)
                if command == "html-para" and status == 0:
                    self.assert_well_formed(name, out)

    def assert_well_formed(self, name, html):
        if not shutil.which("xmllint"):
            self.skipTest("no xmllint")
        page = os.path.join(self.dir.name, name + ".xhtml")
        with open(page, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s</title></head>'
                    '<body><p>%s</p></body></html>\n' % (name, html))
        p = subprocess.run(["xmllint", "--noout", page], capture_output=True)
        self.assertEqual(0, p.returncode, p.stderr.decode("utf-8", "replace"))

    def test_refusals(self):
        book = os.path.join(self.dir.name, "flow.ktvf")
        self.assertEqual(2, run("list", book)[0])
        self.assertEqual(2, run("info")[0])
        self.assertEqual(2, run("info", book, "--doc", "x")[0])
        self.assertEqual(2, run("pieces", book)[0])
        self.assertEqual(2, run("pieces", book, "x")[0])
        self.assertEqual(2, run("html-para", book, "-1")[0])
        self.assertEqual(2, run("html-para", book, "0", "--page")[0])
        rc, out = run("info", book, "--doc", "3")
        self.assertEqual(1, rc)
        self.assertTrue(out.startswith("error "), out)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
