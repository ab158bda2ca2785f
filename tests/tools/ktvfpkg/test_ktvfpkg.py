"""Output and exit codes of the ktvfpkg tool; every package it writes is checked by pkgcheck.

  python3 test_ktvfpkg.py <path to ktvfpkg>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "pkgcheck"))
import pkgcheck  # noqa: E402


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout


def check(package):
    code, out = pkgcheck.run(["verify", "--strict", package])
    return code, out.decode()


class KtvfpkgTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.pkg = os.path.join(self.dir.name, "p.ktvf")

    def tearDown(self):
        self.dir.cleanup()

    def file(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_add_ls_cat_rm(self):
        a = self.file("a", b"<doc>hello</doc>")
        b = self.file("b", b"\x00\x01" * 5000)
        self.assertEqual((0, b""), run("add", self.pkg, "/doc/a.xml", a))
        self.assertEqual((0, b""), run("add", self.pkg, "res/b.bin", b, "--zlib"))
        self.assertEqual(0, *check(self.pkg))
        self.assertEqual((0, b"/doc/a.xml\t16\n/res/b.bin\t10000\nrevisions 2\n"), run("ls", self.pkg))
        self.assertEqual((0, b"<doc>hello</doc>"), run("cat", self.pkg, "/doc/a.xml"))
        self.assertEqual((0, b"\x00\x01" * 5000), run("cat", self.pkg, "/res/b.bin"))
        self.assertEqual((0, b""), run("add", self.pkg, "/doc/a.xml", b))
        self.assertEqual((0, b""), run("rm", self.pkg, "/res/b.bin"))
        self.assertEqual((0, b"/doc/a.xml\t10000\nrevisions 4\n"), run("ls", self.pkg))
        self.assertEqual(0, check(self.pkg)[0])

    def test_refusals(self):
        a = self.file("a", b"x")
        self.assertEqual((1, b"error 5054\n"), run("rm", self.pkg, "/a"))
        self.assertEqual((0, b""), run("add", self.pkg, "/a", a))
        self.assertEqual((1, b"error 5054\n"), run("cat", self.pkg, "/missing"))
        self.assertEqual((1, b"error 5054\n"), run("rm", self.pkg, "/missing"))
        self.assertEqual((1, b"error 5050\n"), run("add", self.pkg, "/bad|name", a))
        bad = self.file("bad.ktvf", b"not a package at all")
        self.assertEqual((1, b"error 5000\n"), run("ls", bad))
        self.assertEqual(2, run("frobnicate", self.pkg)[0])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
