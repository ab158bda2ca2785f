"""What ktvf-flow html and picture print for the book of
tests/engine/structure/flow_html_books.py, and their exit codes.

  python3 test_ktvf_flow_html.py <path to ktvf-flow> <page-text-resources folder>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
RES = None
HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = os.path.join(HERE, "..", "..", "engine", "structure", "flow_html_books.py")

PARA0 = ('<p><span>Hello</span></p><p><span>world</span><span><img id="image203"></img>'
         '</span><span><span style="display:block;text-align:center"><img id="image204">'
         '</img></span></span></p>\n')
PARA1 = '<p><span>Second&#160;&amp;&#160;&lt;chapter&gt;<br/></span></p>\n'
PARA2 = '<p><span>more&#160;texttail<br/></span></p>\n'
PARA3 = ('<p class="style5"><span class="style5">five</span></p><p class="style5"><span '
         'class="style6">six<br/></span></p>\n')


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfFlowHtmlTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", BOOKS, cls.dir.name], check=True)
        cls.book = os.path.join(cls.dir.name, "html.ktvf")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_html(self):
        cases = [
            (["--page", "1"], 0, PARA0),
            (["--page", "2"], 0, PARA1 + PARA2),
            (["--page", "3"], 1, "error 21451453\n"),
            (["--page", "4"], 0, PARA3),
            (["--page", "5"], 1, "error 5\n"),
            (["--section", "0"], 0, PARA0 + PARA1 + PARA2 + PARA3),
            (["--section", "2"], 0, PARA1 + PARA2),
            (["--section", "3"], 0, PARA3),
            (["--section", "4"], 1, "error 21451677\n"),
            (["--from", "0,4", "--to", "2,0"], 0, PARA0 + PARA1),
            (["--from", "1,0", "--to", "1,5"], 0, ""),
        ]
        for args, status, out in cases:
            with self.subTest(" ".join(args)):
                self.assertEqual((status, out), run("html", self.book, *args, "--res", RES))

    def test_picture(self):
        jpg = os.path.join(self.dir.name, "region.jpg")
        rc, out = run("picture", self.book, "--page", "1", "--id", "203", "--jpg", jpg)
        self.assertEqual(0, rc, out)
        self.assertTrue(out.startswith("jpg "), out)
        decoded = subprocess.run(["djpeg", "-pnm", jpg], capture_output=True, check=True).stdout
        self.assertTrue(decoded.startswith(b"P6\n75 37\n255\n"), decoded[:20])
        for args, out in [(["--id", "10001"], "error 21451527\n"),
                          (["--id", "999"], "error 1\n"),
                          (["--id", "203", "--zoom", "100000"], "error 5\n")]:
            with self.subTest(" ".join(args)):
                self.assertEqual((1, out), run("picture", self.book, "--page", "1", *args,
                                               "--jpg", jpg))

    def test_usage(self):
        for args in (["html", self.book],
                     ["html", self.book, "--page", "1", "--section", "1"],
                     ["html", self.book, "--from", "0,0"],
                     ["picture", self.book, "--page", "1", "--id", "203"],
                     ["picture", self.book, "--page", "1", "--jpg", "x.jpg"]):
            with self.subTest(" ".join(args)):
                self.assertEqual(2, run(*args)[0])


if __name__ == "__main__":
    RES = sys.argv.pop(2)
    TOOL = sys.argv.pop(1)
    unittest.main()
