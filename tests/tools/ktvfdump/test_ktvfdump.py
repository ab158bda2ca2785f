"""What ktvfdump prints for the fixture packages (tests/engine/model/ktvf_fixtures.py) and, with
--anim, for the time-line fixture's pages (tests/engine/interactive/timeline_fixtures.py), and
its exit codes.

  python3 test_ktvfdump.py <path to ktvfdump> <path to sxc> <binary part schema>
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
SXC = None
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "engine", "model", "ktvf_fixtures.py")
TIMELINES = os.path.join(HERE, "..", "..", "engine", "interactive", "timeline_fixtures.py")
ACTIONS = os.path.join(HERE, "..", "..", "engine", "interactive", "action_fixtures.py")
FUNCTIONS = os.path.join(HERE, "..", "..", "engine", "interactive", "function_fixtures.py")
FORMS = os.path.join(HERE, "..", "..", "engine", "interactive", "form_fixtures.py")


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


class KtvfdumpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", FIXTURES, cls.dir.name, "--sxc"] + list(SXC),
                       check=True)
        subprocess.run([sys.executable, "-B", TIMELINES, cls.dir.name], check=True)
        subprocess.run([sys.executable, "-B", ACTIONS, cls.dir.name], check=True)
        subprocess.run([sys.executable, "-B", FUNCTIONS, cls.dir.name], check=True)
        subprocess.run([sys.executable, "-B", FORMS, cls.dir.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def expected(self, name):
        with open(os.path.join(HERE, "expected", name + ".txt"), encoding="utf-8") as f:
            return f.read()

    def test_packages(self):
        cases = [
            ("v10_A", [], 0),
            ("v11_M", [], 0),
            ("v12_full", [], 0),
            ("v12_full_rev1", ["--revision", "1"], 0),
            ("escape", [], 0),
            ("sxc", ["--verify"], 0),
            ("broken", [], 1),
            ("broken_verify", ["--verify"], 1),
        ]
        for name, options, status in cases:
            with self.subTest(name):
                package = os.path.join(self.dir.name, name.split("_rev")[0].replace("_verify", "")
                                       + ".ktvf")
                rc, out = run(*(options + [package]))
                self.assertEqual(self.expected(name), out)
                self.assertEqual(status, rc)

    def test_time_lines(self):
        # Segments with their ends, then each animation's trigger, targets, range on the
        # segment clocks and operations with their timing texts; nothing without --anim.
        package = os.path.join(self.dir.name, "timeline.ktvf")
        self.assertEqual((0, self.expected("timeline_anim")), run("--anim", package))
        rc, out = run(package)
        self.assertEqual(0, rc)
        self.assertNotIn("time line", out)

    def test_functions(self):
        # Each function with its declarations, status (0 usable, else why it was refused) and
        # expression texts; nothing without --functions.
        package = os.path.join(self.dir.name, "functions.ktvf")
        self.assertEqual((0, self.expected("functions")), run("--functions", package))
        rc, out = run(package)
        self.assertEqual(0, rc)
        self.assertNotIn("function", out)

    def test_forms(self):
        # The forms with the data parts they loaded ("-" for none), the control styles, and the
        # value each bound control reads: names differing in case are two forms; a missing
        # node, a form without form data and an unknown form read nothing; nothing without
        # --forms, and a book without a Forms part says so.
        package = os.path.join(self.dir.name, "forms.ktvf")
        self.assertEqual((0, self.expected("forms")), run(package, "--forms"))
        rc, out = run(package)
        self.assertEqual(0, rc)
        self.assertNotIn("  form", out)
        self.assertNotIn("binding of", out)
        rc, out = run("--forms", os.path.join(self.dir.name, "v12_full.ktvf"))
        self.assertEqual(0, rc)
        self.assertIn("  forms: none\n", out)

    def test_actions_and_annotations(self):
        # Each owner's actions with their regions and every operation's record as a caller
        # receives it (destinations resolved between page ids and numbers, nothing followed),
        # then the units' annotations; nothing of either without the options.
        package = os.path.join(self.dir.name, "actions.ktvf")
        self.assertEqual((0, self.expected("actions_annots")),
                         run("--actions", "--annots", package))
        rc, out = run(package)
        self.assertEqual(0, rc)
        self.assertNotIn("actions of", out)
        self.assertNotIn("annotation of", out)
        rc, out = run("--annots", package)
        self.assertIn("annotation of unit 5", out)
        self.assertNotIn("actions of", out)

    def test_refusals(self):
        self.assertEqual((1, "error 20\n"), run(os.path.join(self.dir.name, "v00.ktvf")))
        self.assertEqual((1, "error 21\n"), run(os.path.join(self.dir.name, "badsubset.ktvf")))
        rc, out = run(os.path.join(self.dir.name, "v12_full.ktvf"), "--revision", "3")
        self.assertEqual(1, rc)
        self.assertTrue(out.startswith("error "), out)
        self.assertEqual(2, run()[0])
        self.assertEqual(2, run("--bogus", "x")[0])


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    SXC = (sys.argv.pop(1), sys.argv.pop(1))
    unittest.main()
