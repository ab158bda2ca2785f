"""What ktvf-edit makes and prints: new packages in every format it writes and full copies of
the fixture packages (tests/engine/model/ktvf_fixtures.py), each accepted by the independent
checker (tools/pkgcheck/pkgcheck.py verify --strict), and its refusals and exit codes.

  python3 test_ktvf_edit.py <path to ktvf-edit> <path to sxc> <binary part schema>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOOL = None
SXC = None
SCHEMA = None
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "engine", "model", "ktvf_fixtures.py")
PKGCHECK = os.path.join(HERE, "..", "..", "..", "tools", "pkgcheck", "pkgcheck.py")


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8")


def check(*args):
    p = subprocess.run([sys.executable, "-B", PKGCHECK] + list(args), capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


class KtvfEditTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        subprocess.run([sys.executable, "-B", FIXTURES, cls.dir.name, "--sxc", SXC, SCHEMA],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def root_text(self, package):
        rc, raw = check("cat", package, "/Doc_1/Document.xml")
        if rc == 0:
            return raw
        packed, plain = self.path("root.sxc"), self.path("root.xml")
        with open(packed, "wb") as f:
            f.write(subprocess.run([sys.executable, "-B", PKGCHECK, "cat", "--raw", package,
                                    "/Doc_1/Document.xml"], capture_output=True).stdout)
        subprocess.run([SXC, "expand", SCHEMA, packed, plain], check=True)
        with open(plain, encoding="utf-8") as f:
            return f.read()

    def test_new_in_every_format(self):
        cases = [("1.0", "Full"), ("1.1", "Full"), ("1.2", "Full"), ("1.3", "Full"),
                 ("1.2", "A"), ("1.2", "P"), ("1.2", "I")]
        for version, subset in cases:
            with self.subTest(version=version, subset=subset):
                out = self.path("new_%s_%s.ktvf" % (version, subset))
                rc, text = run("new", out, "--version", version, "--subset", subset,
                               "--schema", SCHEMA)
                self.assertEqual(0, rc, text)
                self.assertEqual("new: version %s subset %s documents 1\n" % (version, subset), text)
                rc, report = check("verify", "--strict", out)
                self.assertEqual(0, rc, report)
                self.assertIn("<MaxUnitID>0</MaxUnitID>", self.root_text(out))
                rc, info = run("info", out)
                self.assertEqual(0, rc, info)
                self.assertRegex(info, r"\Afile: version %s subset %s revisions 1 documents 1\n"
                                       r"document 0: id [0-9A-F]{32} root /Doc_1/Document.xml\n"
                                       r"  pages 0\n\Z" % (re.escape(version), subset))

    def test_save_as_copies_fixtures(self):
        for name in ("v11_M", "v10_A", "sxc"):
            with self.subTest(name):
                source, copy = self.path(name + ".ktvf"), self.path(name + "_copy.ktvf")
                rc, text = run("save-as", source, copy, "--schema", SCHEMA)
                self.assertEqual(0, rc, text)
                rc, report = check("verify", "--strict", copy)
                self.assertEqual(0, rc, report)
                # The copy lists the same documents, pages and extension data; only the
                # document ids are new.
                ids = re.compile(r"id \S+")
                rc_source, before = run("info", source)
                rc_copy, after = run("info", copy)
                self.assertEqual(rc_source, rc_copy)
                self.assertEqual(ids.sub("id", before).replace("revisions 2", "revisions 1"),
                                 ids.sub("id", after))

    def test_set_ext_adds_one_revision(self):
        package = self.path("set_ext.ktvf")
        with open(self.path("big.ktvf"), "rb") as f, open(package, "wb") as g:
            g.write(f.read())
        data = self.path("reading.xml")
        with open(data, "wb") as f:
            f.write(b"<ReadingData><Bookmark Page=\"1\"/></ReadingData>")
        revisions = re.compile(r"revisions (\d+)")
        before = int(revisions.search(check("revisions", package)[1]).group(1))
        rc, text = run("set-ext", package, "A3F7E980EFD1445995D60F2DCB1C8CB6", "ReadingData", data,
                       "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        self.assertEqual("set-ext: A3F7E980EFD1445995D60F2DCB1C8CB6 saved\n", text)
        self.assertEqual(before + 1, int(revisions.search(check("revisions", package)[1]).group(1)))
        rc, report = check("verify", "--strict", package)
        self.assertEqual(0, rc, report)
        rc, info = run("info", package)
        self.assertIn("  extension A3F7E980EFD1445995D60F2DCB1C8CB6: name ReadingData, 47 bytes\n",
                      info)
        # An id that is not one plain name is refused before anything is written.
        with open(package, "rb") as f:
            saved = f.read()
        rc, text = run("set-ext", package, "x/../y", "evil", data, "--schema", SCHEMA)
        self.assertEqual((1, "error 5 (set-ext)\n"), (rc, text))
        with open(package, "rb") as f:
            self.assertEqual(saved, f.read())

    def part_text(self, package, location):
        rc, raw = check("cat", package, location)
        if rc == 0:
            return raw
        packed, plain = self.path("part.sxc"), self.path("part.xml")
        with open(packed, "wb") as f:
            f.write(subprocess.run([sys.executable, "-B", PKGCHECK, "cat", "--raw", package,
                                    location], capture_output=True).stdout)
        subprocess.run([SXC, "expand", SCHEMA, packed, plain], check=True)
        with open(plain, encoding="utf-8") as f:
            return f.read()

    def test_add_page_round_trip(self):
        for version in ("1.1", "1.2", "1.3"):
            with self.subTest(version=version):
                self.add_pages(version)

    def add_pages(self, version):
        package = self.path("pages_%s.ktvf" % version)
        rc, text = run("new", package, "--version", version, "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        rc, text = run("add-page", package, "--count", "3", "--schema", SCHEMA)
        self.assertEqual((0, "add-page: 3 added, pages 3\n"), (rc, text))
        rc, report = check("verify", "--strict", package)
        self.assertEqual(0, rc, report)
        rc, info = run("info", package)
        self.assertEqual(0, rc, info)
        pages = re.findall(r"  page (\d+): id (\d+) (\S+)\n    layer 4: block \d+ \(0\)\n", info)
        self.assertEqual(["1", "2", "3"], [p[0] for p in pages], info)
        self.assertEqual(3, len(set(p[1] for p in pages)), info)
        # Each page part is well-formed XML without what only 1.0 writes, and without an area
        # while no box is set; a full rewrite gives the same bytes.
        copy = self.path("pages_%s_copy.ktvf" % version)
        rc, text = run("save-as", package, copy, "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        for _, _, location in pages:
            with self.subTest(location):
                xml = self.part_text(package, location)
                plain = self.path("page.xml")
                with open(plain, "w", encoding="utf-8") as f:
                    f.write(xml)
                lint = subprocess.run(["xmllint", "--noout", plain], capture_output=True)
                self.assertEqual(0, lint.returncode, lint.stderr)
                for word in ("Type=", "Layout", "Boundary", "Area"):
                    self.assertNotIn(word, xml)
                self.assertEqual(xml, self.part_text(copy, location))

    def test_add_page_refuses_bad_counts(self):
        package = self.path("pages_refused.ktvf")
        rc, text = run("new", package, "--schema", SCHEMA)
        self.assertEqual(0, rc, text)
        with open(package, "rb") as f:
            before = f.read()
        for count in ("0", "-1", "x", "3x", "100001", "99999999999999999999"):
            with self.subTest(count):
                rc, text = run("add-page", package, "--count", count)
                self.assertEqual((2, ""), (rc, text))
                with open(package, "rb") as f:
                    self.assertEqual(before, f.read())

    def test_refusals(self):
        fixture = self.path("v12_full.ktvf")
        cases = [
            ("reflowable without structure", ["new", self.path("m.ktvf"), "--subset", "M",
                                              "--schema", SCHEMA], 1, "error 20432047"),
            ("onto itself", ["save-as", fixture, fixture], 1, "error 20230530"),
            ("unknown version", ["new", self.path("x.ktvf"), "--version", "2.0"], 2, ""),
            ("no command", [], 2, ""),
            ("missing package", ["info", self.path("absent.ktvf")], 1, "error"),
        ]
        def content():
            with open(fixture, "rb") as f:
                return f.read()
        for name, args, status, text in cases:
            with self.subTest(name):
                before = content()
                rc, out = run(*args)
                self.assertEqual(status, rc, out)
                self.assertTrue(out.startswith(text), out)
                self.assertEqual(before, content())
        self.assertFalse(os.path.exists(self.path("m.ktvf")))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    TOOL, SXC, SCHEMA = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
