"""The package reader against hand-computed layouts, the hand-made writer, and broken files."""
import hashlib
import random
import struct
import unittest
import zlib

import _paths  # noqa: F401
import pkgformat as pf


def one_insert_package():
    """Width 4, version 0x0101, one revision inserting "/a" = "hi", laid out by hand."""
    header = b"@ZPR" + bytes(10) + b"\x01\x01" + struct.pack("<i", 1) + b"\x00\x04" + struct.pack("<I", 26)
    names = struct.pack("<i", 1) + (1).to_bytes(16, "little") + b"/a\x00"
    items = (b"\x01" + struct.pack("<I", 4) + (1).to_bytes(16, "little")
             + b"\x0f" + struct.pack("<I", 0) + bytes(16))
    body = names + items
    length = 37 + len(body)                         # basic information is 29 + 2N bytes
    bits_pos = 26 + length
    block = (b"C.En" + struct.pack("<I", length) + struct.pack("<I", bits_pos) + struct.pack("<I", 0)
             + b"\x00" + hashlib.md5(body).digest() + struct.pack("<I", len(names)) + body)
    record = bytes([ord("h") ^ ord("i")]) + struct.pack("<I", 2) + b"\xff" + b"hi"
    return header + block + b"C.BS" + record


def two_revision_width8_package():
    """Width 8, version 0x0100: revision 1 inserts "/d/x" = "ab" (zlib code), revision 2 appends
    "c" and deletes nothing; both blocks laid out by hand."""
    n = 8
    header = b"@ZPR" + bytes(10) + b"\x01\x00" + struct.pack("<i", 2) + b"\x00\x08"
    first = 22 + n

    def block(pos, op, data, codes, next_pos):
        names = struct.pack("<i", 1) + (1).to_bytes(16, "little") + b"/d/x\x00"
        items = (bytes([op]) + struct.pack("<Q", 4) + (1).to_bytes(16, "little")
                 + b"\x0f" + bytes(n) + bytes(16))
        body = names + items
        length = 29 + 2 * n + len(body)
        bits = pos + length
        blk = (b"C.En" + struct.pack("<I", length) + struct.pack("<Q", bits) + struct.pack("<Q", next_pos)
               + b"\x00" + hashlib.md5(body).digest() + struct.pack("<I", len(names)) + body)
        x = 0
        for c in data:
            x ^= c
        rec = bytes([x]) + struct.pack("<Q", len(data)) + bytes(codes) + b"\xff" + data
        return blk + b"C.BS" + rec

    z = zlib.compress(b"ab", 9)
    b1 = block(first, 1, z, [2], 0)
    second = first + len(b1)
    b1 = block(first, 1, z, [2], second)
    b2 = block(second, 2, b"c", [], 0)
    return header + struct.pack("<Q", first) + b1 + b2


def overlapping_chain(count):
    """Empty revisions of 62 bytes each (width 4), every block's length running to the end of the
    file, so each block's body holds the blocks after it."""
    first, size = 26, 62
    end = first + size * count
    out = bytearray(b"@ZPR" + bytes(10) + b"\x01\x01" + struct.pack("<i", count) + b"\x00\x04"
                    + struct.pack("<I", first) + bytes(size * count))
    for k in reversed(range(count)):
        p = first + size * k
        nxt = p + size if k + 1 < count else 0
        out[p:p + 17] = b"C.En" + struct.pack("<III", end - p, 0, nxt) + b"\x00"
        out[p + 33:p + 37] = struct.pack("<I", 4)
        out[p + 41] = 0x0F
        out[p + 17:p + 33] = hashlib.md5(bytes(out[p + 37:end])).digest()
    return bytes(out)


class HandLayoutTest(unittest.TestCase):
    def test_reader_reads_hand_laid_packages(self):
        pkg = pf.open_package(one_insert_package())
        self.assertEqual(pkg.verify(), [])
        self.assertEqual(pkg.warnings, [])
        self.assertEqual(pkg.content("/a"), b"hi")
        pkg = pf.open_package(two_revision_width8_package())
        self.assertEqual(pkg.verify(), [])
        self.assertEqual(pkg.warnings, [])
        self.assertEqual(pkg.content("/d/x"), b"abc")
        self.assertEqual(pkg.content("/d/x", revision=1), b"ab")
        self.assertEqual(pkg.content("/d/x", decode=False, revision=1), zlib.compress(b"ab", 9))

    def test_writer_produces_the_hand_laid_bytes(self):
        got = pf.build_package([pf.WBlock([pf.WItem(pf.OP_INSERT, "/a", b"hi")])])
        self.assertEqual(got, one_insert_package())
        got = pf.build_package([pf.WBlock([pf.WItem(pf.OP_INSERT, "/d/x", b"ab", codes=[2])]),
                                pf.WBlock([pf.WItem(pf.OP_APPEND, "/d/x", b"c")])],
                               version=0x0100, width=8)
        self.assertEqual(got, two_revision_width8_package())


def W(op, path, data=b"", **kw):
    return pf.WItem(op, path, data, **kw)


class RoundTripTest(unittest.TestCase):
    def test_model_of_random_histories(self):
        """Random insert/replace/append/delete histories, written and read back, against a
        plain model; every revision, every width, compressed and plain blocks."""
        for seed in range(40):
            rnd = random.Random(seed)
            width = rnd.choice((2, 4, 8))
            version = rnd.choice((0x0100, 0x0101))
            paths = ["/doc/p%d.xml" % i for i in range(5)] + ["/res/图%d.png" % i for i in range(2)]
            model = {}
            snapshots = []
            blocks = []
            for _ in range(rnd.randint(1, 6)):
                items = []
                touched = set()
                for _ in range(rnd.randint(1, 6)):
                    p = rnd.choice(paths)
                    if p in touched:
                        continue
                    touched.add(p)
                    data = bytes(rnd.getrandbits(8) for _ in range(rnd.randint(0, 300)))
                    codes = rnd.choice(([], [2]))
                    if p not in model:
                        op = pf.OP_INSERT
                    else:
                        op = rnd.choice((pf.OP_REPLACE, pf.OP_APPEND, pf.OP_DELETE, pf.OP_INSERT))
                    if op == pf.OP_DELETE:
                        del model[p]
                        items.append(W(op, p))
                        continue
                    model[p] = data if op != pf.OP_APPEND else model[p] + data
                    items.append(W(op, p, data, codes=codes, skippable=rnd.random() < 0.2))
                if not items:
                    continue
                blocks.append(pf.WBlock(items, flags=rnd.randint(0, 3), autosave=rnd.random() < 0.2))
                snapshots.append(dict(model))
            raw = pf.build_package(blocks, version=version, width=width)
            pkg = pf.open_package(raw)
            self.assertEqual(pkg.verify(), [], "seed %d" % seed)
            self.assertEqual(pkg.warnings, [], "seed %d" % seed)
            for r, snap in enumerate(snapshots, 1):
                self.assertEqual(pkg.live_paths(r), sorted(snap), "seed %d rev %d" % (seed, r))
                for p, want in snap.items():
                    self.assertEqual(pkg.content(p, r), want, "seed %d rev %d %s" % (seed, r, p))
                # Loading only r blocks gives the same answers as asking for revision r.
                part = pf.open_package(raw, revisions=r)
                self.assertEqual(part.live_paths(), sorted(snap))


class OddPackageTest(unittest.TestCase):
    def test_accepted_odd_layouts(self):
        ins = lambda p, d=b"x", **kw: W(pf.OP_INSERT, p, d, **kw)  # noqa: E731
        Case = lambda name, blocks, want, warn=False, **kw: (name, blocks, want, warn, kw)  # noqa: E731
        cases = [
            Case("backslash path reads with slashes", [pf.WBlock([ins("\\a\\b.xml", b"bs")])],
                 {"/a/b.xml": b"bs"}),
            Case("stored width 0 reads as 4", [pf.WBlock([ins("/a")])], {"/a": b"x"}, stored_width=0),
            Case("magic tail not zero", [pf.WBlock([ins("/a")])], {"/a": b"x"},
                 magic_tail=b"0123456789"),
            Case("non-UTF-8 name skipped when no item names it",
                 [pf.WBlock([ins("/a")], name_table=struct.pack("<i", 2) + (1).to_bytes(16, "little")
                            + b"/a\0" + (9).to_bytes(16, "little") + b"/\xff\xfe\0")],
                 {"/a": b"x"}, warn=True),
            Case("duplicate key keeps the first path",
                 [pf.WBlock([ins("/a")], name_table=struct.pack("<i", 2) + (1).to_bytes(16, "little")
                            + b"/a\0" + (1).to_bytes(16, "little") + b"/b\0")],
                 {"/a": b"x"}, warn=True),
            Case("item list without end record", [pf.WBlock([ins("/a")], no_end=True)], {"/a": b"x"},
                 warn=True),
            Case("short tail after the last record",
                 [pf.WBlock([ins("/a")], no_end=True, extra_items=b"\x0f\x00")], {"/a": b"x"}, warn=True),
            Case("record at a fixed offset leaves a 0xFF gap",
                 [pf.WBlock([ins("/a", b"one", offset=40), ins("/b", b"two")])],
                 {"/a": b"one", "/b": b"two"}),
            Case("auto-save layout: bit stream before block",
                 [pf.WBlock([ins("/a", b"1")], autosave=True), pf.WBlock([ins("/b", b"2")])],
                 {"/a": b"1", "/b": b"2"}),
            Case("append without a base serves the appends",
                 [pf.WBlock([W(pf.OP_APPEND, "/a", b"tail")])], {"/a": b"tail"}),
            Case("operation 0 ends the content",
                 [pf.WBlock([ins("/a")]), pf.WBlock([W(pf.OP_NONE, "/a")])], {}),
            Case("two names for one path in a block",
                 [pf.WBlock([ins("/a", b"1"), W(pf.OP_APPEND, "/a", b"2")])], {"/a": b"12"}),
            Case("width 2: a record ending near 64 KiB",
                 [pf.WBlock([ins("/a")]), pf.WBlock([ins("/b", b"xy" * 30000)])],
                 {"/a": b"x", "/b": b"xy" * 30000}, width=2),
            Case("unknown decoration code carried through",
                 [pf.WBlock([ins("/a", b"raw", codes=[7], encoded=True)])], {"/a": b"raw"}, warn=True),
        ]
        for name, blocks, want, warn, kw in cases:
            with self.subTest(name):
                pkg = pf.open_package(pf.build_package(blocks, **kw))
                self.assertEqual(pkg.verify(), [])
                self.assertEqual(bool(pkg.warnings), warn, pkg.warnings)
                self.assertEqual(pkg.live_paths(), sorted(want))
                for p, d in want.items():
                    self.assertEqual(pkg.content(p), d)

    def test_refused_packages(self):
        ins = W(pf.OP_INSERT, "/a/b.xml", b"content of b", codes=[2])
        good = pf.build_package([pf.WBlock([ins]), pf.WBlock([W(pf.OP_APPEND, "/a/b.xml", b"more")])])
        second = pf.open_package(good).blocks[1].pos

        def blk(**kw):
            return pf.build_package([pf.WBlock([W(pf.OP_INSERT, "/a", b"x")], **kw)])

        cases = [
            ("empty file", b"", 5003),
            ("wrong magic", b"@ZPQ" + good[4:], 5000),
            ("version 0x0102", good[:15] + b"\x02" + good[16:], 5001),
            ("negative revision count", good[:16] + struct.pack("<i", -1) + good[20:], 5002),
            ("name-table type 1", pf.build_package([], name_table_type=1), 5002),
            ("offset width 3", pf.build_package([], stored_width=3), 5002),
            ("first block inside the header", good[:22] + struct.pack("<I", 25) + good[26:], 5002),
            ("header cut in the position", good[:24], 5003),
            ("revision count beyond the chain", pf.build_package([pf.WBlock([ins])], revision_count=2), 5026),
            ("blocks but no first position", good[:22] + bytes(4) + good[26:], 5026),
            ("block magic damaged", good[:26] + b"C.Ex" + good[30:], 5021),
            ("block passes the end", good[:second + 20], 5021),
            ("block body cut", good[:second + 60], 5022),
            ("checksum wrong", blk(bad_md5=True), 5022),
            ("flipped name byte", pf.build_package([pf.WBlock([W(pf.OP_INSERT, "/a", b"x")])], flip=(26 + 37 + 21,)), 5022),
            ("name count too large", blk(name_table=struct.pack("<i", 5) + (1).to_bytes(16, "little") + b"/a\0"), 5023),
            ("negative name count", blk(name_table=struct.pack("<i", -1) + bytes(20)), 5023),
            ("one-byte path", blk(name_table=struct.pack("<i", 1) + (1).to_bytes(16, "little") + b"/\0"), 5023),
            ("path without its 0 byte", blk(name_table=struct.pack("<i", 1) + (1).to_bytes(16, "little") + b"/abc"), 5023),
            ("name table shorter than a count", blk(name_table=b"\x01\x00"), 5023),
            ("item names a missing key", pf.build_package([pf.WBlock([W(pf.OP_INSERT, "/a", b"x", key=7)])]), 5024),
            ("items repeated under one name",
             pf.build_package([pf.WBlock([W(pf.OP_DELETE, "/a")], repeat_items=3)]), 5024),
            ("a name used twice", pf.build_package([pf.WBlock([W(pf.OP_INSERT, "/a", b"1"),
                                                              W(pf.OP_DELETE, "/c", key=1)])]), 5024),
            ("a block inside the one before", overlapping_chain(3), 5026),
            ("item operation 9", blk(item_list=b"\x09" + bytes(4) + (1).to_bytes(16, "little")), 5024),
            ("name table size zero but items", blk(name_table=b""), 5024),
            ("zlib name table damaged", pf.build_package([pf.WBlock([W(pf.OP_INSERT, "/a", b"x")], flags=1)], flip=(26 + 37 + 5,)), 5022),
        ]
        for name, raw, code in cases:
            with self.subTest(name):
                with self.assertRaises(pf.PackageError) as cm:
                    pf.open_package(raw)
                self.assertEqual(cm.exception.code, code, cm.exception)

    def test_damaged_records(self):
        ins = lambda **kw: pf.WBlock([W(pf.OP_INSERT, "/a", b"payload", **kw)])  # noqa: E731
        cases = [
            ("wrong check byte", [ins(check=0x55)], {}, 5022),
            ("length past the end", [ins(length=1 << 20)], {}, 10020636),
            ("truncated in the data", [ins()], {"truncate": -3}, 10020636),
            ("zlib data damaged", [pf.WBlock([W(pf.OP_INSERT, "/a", b"not zlib", codes=[2], encoded=True)])], {}, 5025),
            ("nine codes", [pf.WBlock([W(pf.OP_INSERT, "/a", b"x", codes=[7] * 9, encoded=True)])], {}, 10020622),
            ("code 0", [pf.WBlock([W(pf.OP_INSERT, "/a", b"x", codes=[0], encoded=True)])], {}, 10020627),
            ("data item without offset", [pf.WBlock([W(pf.OP_INSERT, "/a", b"x", offset=0)])], {}, 10020604),
            ("length cut to a width of 2", [pf.WBlock([W(pf.OP_INSERT, "/b", b"xy" * 35000)])],
             {"width": 2}, 5025),
            ("two items of one record", [pf.WBlock([W(pf.OP_INSERT, "/a", b"xx", offset=4),
                                                    W(pf.OP_APPEND, "/a", b"xx", offset=4)])],
             {}, 10020637),
        ]
        for name, blocks, kw, code in cases:
            with self.subTest(name):
                raw = pf.build_package(blocks, **kw)
                pkg = pf.open_package(raw)
                errors = pkg.verify()
                self.assertEqual([e.code for e in errors], [code], errors)

    def test_bit_flips_and_truncations_never_crash(self):
        blocks = [pf.WBlock([W(pf.OP_INSERT, "/a/%d" % i, bytes([i]) * (i * 7), codes=[2] if i % 2 else [])
                             for i in range(6)], flags=i % 4) for i in range(3)]
        raw = pf.build_package(blocks, width=4)
        rnd = random.Random(7)
        for cut in range(0, len(raw), 3):
            self._read_all(raw[:cut])
        for _ in range(400):
            b = bytearray(raw)
            for _ in range(rnd.randint(1, 3)):
                b[rnd.randrange(len(b))] ^= 1 << rnd.randrange(8)
            self._read_all(bytes(b))

    def _read_all(self, raw):
        try:
            pkg = pf.open_package(raw)
            pkg.verify()
            for p in pkg.live_paths():
                try:
                    pkg.content(p)
                except pf.PackageError:
                    pass
        except pf.PackageError:
            pass


if __name__ == "__main__":
    unittest.main()
