"""Output and exit codes of the ktvfverify tool over the fixture folder.

  python3 test_ktvfverify.py <path to ktvfverify>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfverifyTest(unittest.TestCase):
    def test_fixture_messages(self):
        with open(os.path.join(HERE, "expected.txt"), encoding="utf-8") as f:
            expected = f.read()
        rc, out = run(os.path.join(HERE, "fixture"))
        self.assertEqual(expected, out)
        self.assertEqual(1, rc)

    def test_sound_book_is_quiet(self):
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "Doc_0"))
            with open(os.path.join(d, "__main.xml"), "w") as f:
                f.write('<__main Version="1.2" PhysicalModel="ZPR" SubsetType="KTVF_A">'
                        "<DocBody><DocRoot>/Doc_0/Document.xml</DocRoot>"
                        "<DocInfo><DocID>01</DocID></DocInfo></DocBody></__main>")
            with open(os.path.join(d, "Doc_0", "Document.xml"), "w") as f:
                f.write("<Document><CommonData><MaxUnitID>1</MaxUnitID><PageArea>"
                        "<PhysicalBox>0 0 1 1</PhysicalBox><ApplicationBox>0 0 1 1"
                        "</ApplicationBox></PageArea></CommonData><Pages><PageSet Count='0'/>"
                        "</Pages></Document>")
            self.assertEqual((0, ""), run(d))

    def test_unusable_folder(self):
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(2, run(d)[0])
        self.assertEqual(2, subprocess.run([TOOL], capture_output=True).returncode)


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
