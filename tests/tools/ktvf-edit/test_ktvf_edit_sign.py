"""ktvf-edit sign: a package signed with RSA and secp192k1 keys openssl makes now, each
signature listed once in the document's list, the package still accepted by the independent
checker; refusals (version 1.0, keys of other kinds, no certificate) leave the file as it was.

  python3 test_ktvf_edit_sign.py <path to ktvf-edit> <path to sxc> <binary part schema>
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
PKGCHECK = os.path.join(HERE, "..", "..", "..", "tools", "pkgcheck", "pkgcheck.py")


def run(*args):
    p = subprocess.run([TOOL] + list(args), capture_output=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return p.returncode, p.stdout.decode("utf-8") + p.stderr.decode("utf-8")


def check(*args):
    p = subprocess.run([sys.executable, "-B", PKGCHECK] + list(args), capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


class KtvfEditSignTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        for args in (["genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                      "-out", "rsa.pem"],
                     ["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:secp192k1",
                      "-out", "ec.pem"],
                     ["genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                      "-out", "p256.pem"],
                     ["req", "-x509", "-new", "-key", "rsa.pem", "-subj", "/CN=signer",
                      "-days", "1", "-outform", "DER", "-out", "cert.der"]):
            subprocess.run(["openssl"] + args, cwd=d, check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def package(self, name, version):
        out = self.path(name)
        self.assertEqual(0, run("new", out, "--version", version, "--schema", SCHEMA)[0])
        self.assertEqual(0, run("add-page", out, "--count", "2", "--schema", SCHEMA)[0])
        return out

    def test_signs_with_rsa_and_ec(self):
        package = self.package("signed.ktvf", "1.2")
        ids = []
        for key, method, revision in (("rsa.pem", "RSA", 1), ("ec.pem", "ECDSA", 2)):
            with self.subTest(method):
                rc, out = run("sign", package, self.path(key), self.path("cert.der"))
                self.assertEqual(0, rc, out)
                m = re.fullmatch(r"signature (\d+) revision (\d+) %s\n" % method, out)
                self.assertIsNotNone(m, out)
                ids.append(m.group(1))
        rc, listing = check("cat", package, "/Doc_1/Signatures.xml")
        self.assertEqual(0, rc, listing)
        self.assertEqual(2, listing.count("<Signature "), listing)
        for id in ids:
            self.assertEqual(1, listing.count('ID="%s"' % id), listing)
            self.assertRegex(listing, r'TimeStamp="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"')
            rc, part = check("cat", package, "/Doc_1/Signature/Signature_%s.xml" % id)
            self.assertEqual(0, rc, part)
            self.assertIn("<SignatureValue>", part)
        rc, report = check("verify", "--strict", package)
        self.assertEqual(0, rc, report)

    def test_refusals_leave_the_file(self):
        plain = self.package("plain.ktvf", "1.2")
        old = self.package("old.ktvf", "1.0")
        with open(self.path("empty.der"), "wb"):
            pass
        cases = [
            ("version 1.0", [old, self.path("rsa.pem"), self.path("cert.der")], "error 22 (sign)"),
            ("P-256 key", [plain, self.path("p256.pem"), self.path("cert.der")], "ktvf-edit: "),
            ("not a key", [plain, self.path("cert.der"), self.path("cert.der")], "ktvf-edit: "),
            ("no certificate", [plain, self.path("rsa.pem"), self.path("empty.der")], "ktvf-edit: "),
        ]
        for name, args, text in cases:
            with self.subTest(name):
                with open(args[0], "rb") as f:
                    before = f.read()
                rc, out = run("sign", *args)
                self.assertEqual(1, rc, out)
                self.assertTrue(out.startswith(text), out)
                with open(args[0], "rb") as f:
                    self.assertEqual(before, f.read())
        self.assertEqual(2, run("sign", plain, self.path("rsa.pem"))[0])


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        sys.exit(2)
    TOOL, SXC, SCHEMA = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
