"""pkgcheck.py's command line: its text output and exit codes. Most checks call its main() in this
process; a few start the script, so its exit codes are seen from outside too."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

import _paths
import pkgcheck

TOOL = os.path.join(_paths.TOOL_DIR, "pkgcheck.py")

SPEC = {"version": 257, "width": 4, "revisions": [
    {"flags": 3, "items": [{"op": "insert", "path": "/doc/a.xml", "text": "<a/>", "codes": [2]},
                           {"op": "insert", "path": "\\res\\b.bin", "hex": "00010203"}]},
    {"items": [{"op": "append", "path": "/doc/a.xml", "text": "<b/>"},
               {"op": "delete", "path": "/res/b.bin"}]}]}


def run(*args):
    return pkgcheck.run(list(args))


def run_script(*args):
    p = subprocess.run([sys.executable, "-B", TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout


class CliTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.pkg = self._build(SPEC, "p.zpr")

    def _build(self, spec, name):
        sp = os.path.join(self.dir.name, name + ".json")
        out = os.path.join(self.dir.name, name)
        with open(sp, "w") as f:
            json.dump(spec, f)
        self.assertEqual(run("build", sp, out)[0], 0)
        return out

    def test_listing_and_content(self):
        self.assertEqual(run("ls", self.pkg), (0, b"/doc/a.xml\tsize=8\tstored=16\tcodes=2,-\t"
                                                  b"history=insert@1,append@2\n"))
        self.assertEqual(run("ls", self.pkg, "--revision", "1"), (0,
                         b"/doc/a.xml\tsize=4\tstored=12\tcodes=2\thistory=insert@1\n"
                         b"/res/b.bin\tsize=4\tstored=4\tcodes=-\thistory=insert@1\n"))
        self.assertEqual(run("cat", self.pkg, "/doc/a.xml"), (0, b"<a/><b/>"))
        self.assertEqual(run("cat", self.pkg, "/res/b.bin", "--revision", "1"), (0, b"\x00\x01\x02\x03"))
        code, out = run("cat", self.pkg, "/res/b.bin")
        self.assertEqual((code, out), (1, b"error 5054 at 0: /res/b.bin has no content at revision latest\n"))
        ok = b"ok: version 0x0101, width 4, 2 revision(s), 1 live path(s), 3 record(s)\n"
        self.assertEqual(run("verify", "--strict", self.pkg), (0, ok))
        self.assertEqual(run_script("verify", "--strict", self.pkg), (0, ok))
        code, out = run("revisions", self.pkg)
        self.assertEqual(code, 0)
        self.assertEqual(out.decode().splitlines()[0], "header: version 0x0101 width 4 revisions 2 first block 26")
        self.assertIn("  delete  /res/b.bin offset 0", out.decode())

    def test_damage_gives_non_zero_exit(self):
        bad = dict(SPEC, revisions=[dict(SPEC["revisions"][0], bad_md5=True)])
        code, out = run("verify", self._build(bad, "bad.zpr"))
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith(b"error 5022 at "), out)
        odd = dict(SPEC, revisions=[dict(SPEC["revisions"][0], no_end=True)])
        path = self._build(odd, "odd.zpr")
        self.assertEqual(run("verify", path)[0], 0)
        code, out = run("verify", "--strict", path)
        self.assertEqual(code, 1)
        self.assertIn(b"warning at 26: block 0: item list has no end record", out)
        self.assertEqual(run("ls", os.path.join(self.dir.name, "missing"))[0], 2)
        self.assertEqual(run_script("verify", "--strict", path), (code, out))
        self.assertEqual(run_script("ls", os.path.join(self.dir.name, "missing"))[0], 2)
        self.assertEqual(run_script("frobnicate")[0], 2)

    def test_several_files_name_each_and_give_the_worst_status(self):
        bad = self._build(dict(SPEC, revisions=[dict(SPEC["revisions"][0], bad_md5=True)]), "bad.zpr")
        missing = os.path.join(self.dir.name, "missing")
        code, out = run("verify", "--strict", self.pkg, bad, self.pkg)
        self.assertEqual(code, 1)
        lines = out.decode().splitlines()
        ok = "ok: version 0x0101, width 4, 2 revision(s), 1 live path(s), 3 record(s)"
        self.assertEqual(lines[0], self.pkg + ": " + ok)
        self.assertTrue(lines[1].startswith(bad + ": error 5022 at "), lines[1])
        self.assertEqual(lines[-1], self.pkg + ": " + ok)
        self.assertEqual(run("verify", self.pkg, missing), (2, (self.pkg + ": " + ok + "\n").encode()))


if __name__ == "__main__":
    unittest.main()
