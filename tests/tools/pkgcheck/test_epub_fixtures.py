"""The EPUB fixtures say what they claim: checked with a small model of local-header indexing
(front to back, descriptors found by signature at the end of the data, later duplicates win,
the index ending at the first thing that is not a local header)."""
import hashlib
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import _paths

SCRIPT = os.path.join(_paths.EPUB_DIR, "make_epub_fixtures.py")


class Refused(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def index(data):
    entries = {}
    pos = 0
    while pos + 30 <= len(data):
        (sig, _, flags, method, _, _, crc, csize, usize, nlen, xlen) = struct.unpack_from(
            "<IHHHHHIIIHH", data, pos)
        if sig != 0x04034B50:
            break
        if method == 0 and csize != usize:
            csize = usize
        if nlen == 0:
            raise Refused(7002)
        raw = data[pos + 30:pos + 30 + nlen]
        try:
            name = raw.decode("utf-8")
        except UnicodeDecodeError:
            raise Refused(9990451)
        start = pos + 30 + nlen + xlen
        if flags & 8:
            q = start
            while True:
                q = data.find(b"PK\x07\x08", q)
                if q < 0 or q + 16 > len(data):
                    raise Refused(9990606)
                dcrc, dc, du = struct.unpack_from("<III", data, q + 4)
                if q == start + (dc or du):
                    crc, csize, usize = dcrc, dc or du, du
                    pos = q + 16
                    break
                q += 1
        else:
            pos = start + csize
        entries[name] = dict(start=start, flags=flags, method=method, crc=crc, csize=csize, usize=usize)
    return entries


def extract(data, e):
    if e["flags"] & 1:
        return "encrypted", None
    if e["method"] not in (0, 8):
        return "unsupported", None
    n = e["usize"] if e["method"] == 0 else e["csize"]
    raw = data[e["start"]:e["start"] + n]
    if len(raw) < n:
        return "fail", None
    out = raw if e["method"] == 0 else zlib.decompress(raw, -15)
    if zlib.crc32(out) != e["crc"]:
        return "crc", out
    return "ok", out


def lookup(entries, query):
    q = query.lstrip("/")
    return q if q in entries else None


class EpubFixtureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = cls.tmp.name
        subprocess.run([sys.executable, SCRIPT, os.path.join(cls.out, "a")], check=True)
        subprocess.run([sys.executable, SCRIPT, os.path.join(cls.out, "b")], check=True)
        with open(os.path.join(cls.out, "a", "manifest.json"), encoding="utf-8") as f:
            cls.manifest = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_output_is_deterministic(self):
        for name in sorted(os.listdir(os.path.join(self.out, "a"))):
            with open(os.path.join(self.out, "a", name), "rb") as f1, \
                    open(os.path.join(self.out, "b", name), "rb") as f2:
                self.assertEqual(f1.read(), f2.read(), name)

    def test_every_fixture_behaves_as_its_manifest_says(self):
        self.assertGreaterEqual(len(self.manifest), 15)
        for name, rec in sorted(self.manifest.items()):
            with self.subTest(name):
                with open(os.path.join(self.out, "a", name), "rb") as f:
                    data = f.read()
                self.assertEqual(hashlib.sha256(data).hexdigest(), rec["sha256"])
                try:
                    entries = index(data)
                except Refused as r:
                    self.assertEqual(rec["load"], r.code)
                    continue
                self.assertEqual(rec["load"], "ok")
                self.assertEqual(sorted(entries), sorted(rec["entries"]))
                for ename, want in rec["entries"].items():
                    e = entries[ename]
                    self.assertEqual((e["method"], e["csize"], e["usize"]),
                                     (want["method"], want["compressed"], want["uncompressed"]), ename)
                    verdict, out = extract(data, e)
                    self.assertEqual(verdict, want["extract"], ename)
                    if verdict in ("ok", "crc"):
                        self.assertEqual(hashlib.sha256(out).hexdigest(), want["sha256"], ename)
                for query, target in rec.get("lookups", []):
                    self.assertEqual(lookup(entries, query), target, query)

    def test_the_rules_each_fixture_exists_for(self):
        m = self.manifest
        self.assertTrue(all(e["method"] == 0 for e in m["stored.epub"]["entries"].values()))
        self.assertIn(8, {e["method"] for e in m["deflated.epub"]["entries"].values()})
        with open(os.path.join(self.out, "a", "descriptor.epub"), "rb") as f:
            self.assertTrue(all(e["flags"] & 8 for e in index(f.read()).values()))
        self.assertEqual(m["method12.epub"]["entries"]["OEBPS/chapter2.xhtml"]["method"], 12)


if __name__ == "__main__":
    unittest.main()
