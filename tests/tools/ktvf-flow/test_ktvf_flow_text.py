"""What ktvf-flow text and search print for the books of
tests/engine/structure/flow_text_books.py, and their exit codes.

  python3 test_ktvf_flow_text.py <path to ktvf-flow>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = os.path.join(HERE, "..", "..", "engine", "structure", "flow_text_books.py")


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfFlowTextTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", BOOKS, cls.dir.name], check=True)
        cls.book = os.path.join(cls.dir.name, "text.ktvf")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_text(self):
        cases = [
            (["--from", "0,6", "--to", "0,10"], 0, "beta"),
            (["--from", "3,6", "--to", "3,11"], 0, "world"),
            (["--from", "8,0", "--to", "10,0"], 0, "un \u00e9t\u00e9 chaud\n"),
            (["--from", "9,0", "--to", "10,0"], 1, "error 1\n"),
            (["--from", "1,1", "--to", "1,1"], 1, "error 5\n"),
        ]
        for args, status, out in cases:
            with self.subTest(" ".join(args)):
                self.assertEqual((status, out), run("text", self.book, *args))

    def test_whole_long_book(self):
        with open(os.path.join(self.dir.name, "long.txt"), encoding="utf-8") as f:
            expected = f.read()
        rc, out = run("text", os.path.join(self.dir.name, "long.ktvf"), "--from", "0,0",
                      "--to", "4294967295,4294967295")
        self.assertEqual(0, rc)
        self.assertTrue(out == expected)

    def test_search(self):
        cases = [
            (["aa"], 0, '1,0-1,2 [0] "aaa\\n"\n1,1-1,3 [1] "aaa\\n"\n2 matches\n'),
            (["cat", "--whole-word", "--context", "2"], 0,
             '2,12-2,15 [2] "e cat. "\n2,17-2,20 [2] ". cat\\n"\n6,4-6,7 [2] "y cat"\n'
             '3 matches\n'),
            (["\u00c9T\u00c9"], 0, '8,3-8,6 [3] "un \u00e9t\u00e9 chaud\\n"\n1 match\n'),
            (["\u00c9T\u00c9", "--match-case"], 0, "0 matches\n"),
            (["world", "--context", "-1"], 0, '3,6-3,11 [0] "world"\n1 match\n'),
            (["zzz end", "--split", "--context", "-1"], 0, '10,5-10,8 [0] "end"\n1 match\n'),
            (["  ", "--split"], 1, "error 3\n"),
        ]
        for args, status, out in cases:
            with self.subTest(" ".join(args)):
                self.assertEqual((status, out), run("search", self.book, *args))

    def test_usage(self):
        for args in (["text", self.book, "--from", "0,0"],
                     ["text", self.book, "--from", "x", "--to", "1,0"],
                     ["search", self.book],
                     ["search", self.book, "a", "--context", "x"]):
            with self.subTest(" ".join(args)):
                self.assertEqual(2, run(*args)[0])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
