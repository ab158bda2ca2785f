"""Font and image clusters: hand-laid bytes, round trips, and the refusal codes."""
import struct
import unittest
import zlib

import _paths  # noqa: F401
import clusters as cl


class EfcTest(unittest.TestCase):
    def test_hand_laid_cluster(self):
        # Header (14), block "TTF!" at 14, map at 18 (1 pair, kind 0, width 2), index at 30.
        raw = (b"!EFC" + struct.pack("<IBBI", 1, 0, 1, 30) + b"TTF!"
               + struct.pack("<IBB", 1, 0, 2) + struct.pack("<IH", 0x4E2D, 7)
               + struct.pack("<I", 1) + struct.pack("<III", 18, 14, 4))
        efc = cl.read_efc(raw)
        self.assertEqual(efc.get_font(1), (b"TTF!", [(0x4E2D, 7)]))
        built = cl.EFC(flag_b=1)
        b = built.add_font_data(b"TTF!")
        m = built.add_cmap(cl.CMap([(0x4E2D, 7)], 0, 2))
        self.assertEqual(built.add_font(b, m), 1)
        self.assertEqual(cl.write_efc(built), raw)

    def test_round_trip_sorting_and_sharing(self):
        efc = cl.EFC()
        b0 = efc.add_font_data(b"\x00\x01" * 50)
        b1 = efc.add_font_data(b"second")
        m0 = efc.add_cmap(cl.CMap([(30, 3), (10, 1), (20, 0x12345), (10, 9)], 1, 4))
        m1 = efc.add_cmap(cl.CMap([(5, 0x1FFFF)], 0, 2))
        efc.add_font(b0, m0)
        efc.add_font(b0, m1)
        efc.add_font(b1, m0)
        back = cl.read_efc(cl.write_efc(efc))
        self.assertEqual(len(back.blocks), 2)       # one block read once for two fonts
        self.assertEqual(back.get_font(1)[1], [(10, 1), (10, 9), (20, 0x12345), (30, 3)])
        self.assertEqual(back.get_font(2), (b"\x00\x01" * 50, [(5, 0xFFFF)]))
        self.assertEqual(back.get_font(3)[0], b"second")
        with self.assertRaises(cl.ClusterError) as cm:
            back.get_font(0)
        self.assertEqual(cm.exception.code, 5)

    def test_unusable_entries_are_not_counted_when_saving(self):
        efc = cl.EFC()
        efc.add_font(efc.add_font_data(b"a"), efc.add_cmap(cl.CMap([(1, 1)])))
        efc.fonts.append(cl.Font(0, 0, usable=False))
        efc.add_font(0, 0)
        back = cl.read_efc(cl.write_efc(efc))
        self.assertEqual(len(back.fonts), 2)
        self.assertTrue(all(f.usable for f in back.fonts))

    def test_kind_two_map_makes_only_its_fonts_unusable(self):
        efc = cl.EFC()
        b = efc.add_font_data(b"data")
        efc.add_font(b, efc.add_cmap(cl.CMap([(1, 1)])))
        efc.add_font(b, efc.add_cmap(cl.CMap([(2, 2)])))
        raw = bytearray(cl.write_efc(efc))
        second_map = 14 + 4 + 6 + 8
        raw[second_map + 4] = 2
        back = cl.read_efc(bytes(raw))
        self.assertEqual(back.get_font(1)[1], [(1, 1)])
        with self.assertRaises(cl.ClusterError) as cm:
            back.get_font(2)
        self.assertEqual(cm.exception.code, 11050293)

    def test_refusals(self):
        good = cl.write_efc(_one_font())
        cases = [
            ("short", b"!EF", 11050086),
            ("magic", b"!EFX" + good[4:], 11050092),
            ("version", good[:4] + struct.pack("<I", 2) + good[8:], 11050093),
            ("flag A 2", good[:8] + b"\x02" + good[9:], 11050094),
            ("flag B 2", good[:9] + b"\x02" + good[10:], 11050095),
            ("index past the end", good[:10] + struct.pack("<I", 9999) + good[14:], 11050098),
            ("count past the end", good[:-12] + b"", 11050112),
        ]
        for name, raw, code in cases:
            with self.subTest(name):
                with self.assertRaises(cl.ClusterError) as cm:
                    cl.read_efc(raw)
                self.assertEqual(cm.exception.code, code)
        both = cl.EFC(1, 1)
        with self.assertRaises(cl.ClusterError) as cm:
            cl.write_efc(both)
        self.assertEqual(cm.exception.code, 3)
        raw = good[:8] + b"\x01\x01" + good[10:]
        back = cl.read_efc(raw)
        with self.assertRaises(cl.ClusterError) as cm:
            back.get_font(1)
        self.assertEqual(cm.exception.code, 11050293)

    def test_truncations_never_crash(self):
        good = cl.write_efc(_one_font())
        for cut in range(len(good)):
            try:
                cl.read_efc(good[:cut])
            except cl.ClusterError:
                pass


def _one_font():
    efc = cl.EFC()
    efc.add_font(efc.add_font_data(b"glyf" * 4), efc.add_cmap(cl.CMap([(65, 1), (66, 2)])))
    return efc


def _bitmap(w, h, seed):
    row = (w * 3 + 3) // 4 * 4
    return bytes((seed * 31 + i) & 0xFF for i in range(row * h))


def _sections():
    return [{"images": [(4, 2, _bitmap(4, 2, 1)), (3, 3, _bitmap(3, 3, 2)), (1, 1, _bitmap(1, 1, 3))],
             "attr1": 5, "attr2": 6},
            {"images": [(8, 1, _bitmap(8, 1, 4))], "attr1": 7, "attr2": 8}]


class IfcTest(unittest.TestCase):
    def test_hand_laid_cluster(self):
        # Version 1, no compression, one section of one 1x1 image (4 bytes, row padded).
        raw = (b"!IFC" + struct.pack("<iBB", 1, 0, 0) + b"\x01\x02\x03\x00"
               + struct.pack("<i", 10) + struct.pack("<iHHH", 0, 4, 1, 1)
               + struct.pack("<iHB", 1, 4, 0) + struct.pack("<iH", 14, 1) + struct.pack("<i", 28))
        self.assertEqual(cl.write_ifc([{"images": [(1, 1, b"\x01\x02\x03\x00")]}], 4, version=1), raw)
        img = cl.IFC(raw).at(1)
        self.assertEqual((img.width, img.height, img.data, img.attr1), (1, 1, b"\x01\x02\x03\x00", 256))

    def test_round_trips_every_scope_and_version(self):
        for version in (1, 2):
            for scope, method in ((0, 0), (1, 1), (2, 1), (1, 0)):
                with self.subTest(version=version, scope=scope):
                    raw = cl.write_ifc(_sections(), 3, version, scope, method)
                    ifc = cl.IFC(raw)
                    for n, (w, h, data) in [(1, _sections()[0]["images"][0]),
                                            (3, _sections()[0]["images"][2]),
                                            (4, _sections()[1]["images"][0])]:
                        img = ifc.at(n)
                        self.assertEqual((img.width, img.height, img.data), (w, h, data))
                        self.assertIs(ifc.at(n), img)
                    self.assertEqual(ifc.at(4).attr1, 7 if version == 2 else 256)
                    with self.assertRaises(cl.ClusterError) as cm:
                        ifc.at(5)               # past section 2's single image
                    self.assertEqual(cm.exception.code, 11060712)

    def test_version_two_saved_as_one(self):
        raw = cl.write_ifc(_sections(), 3, 2, 2, 1)
        ifc = cl.IFC(raw)
        v1 = ifc.save_as(1)
        self.assertEqual(len(v1), len(raw) - 6 * 2)
        self.assertEqual(ifc.save_as(2), raw)
        back = cl.IFC(v1)
        for n in (1, 2, 3, 4):
            a, b = ifc.at(n), back.at(n)
            self.assertEqual((a.width, a.height, a.data), (b.width, b.height, b.data))
            self.assertEqual(b.attr1, 256)
        with self.assertRaises(cl.ClusterError) as cm:
            cl.IFC(v1).saved_size(2)
        self.assertEqual(cm.exception.code, 11060196)

    def test_refusals(self):
        good = cl.write_ifc(_sections(), 3, 2, 1, 1)
        n = len(good)
        cases = [
            ("20 bytes", good[:20], 11060078),
            ("magic", b"!IFX" + good[4:], 11060085),
            ("version 0", good[:4] + struct.pack("<i", 0) + good[8:], 11060087),
            ("version 3", good[:4] + struct.pack("<i", 3) + good[8:], 11060836),
            ("negative version", good[:4] + struct.pack("<i", -1) + good[8:], 11060835),
            ("scope 3", good[:8] + b"\x03" + good[9:], 11060807),
            ("method 2", good[:9] + b"\x02" + good[10:], 11060818),
            ("index past the end", good[:-4] + struct.pack("<i", n - 10), 11060836),
            ("negative index", good[:-4] + struct.pack("<i", -5), 11060835),
        ]
        for name, raw, code in cases:
            with self.subTest(name):
                with self.assertRaises(cl.ClusterError) as cm:
                    cl.IFC(raw)
                self.assertEqual(cm.exception.code, code)

    def test_damage_found_by_image_lookup(self):
        raw = cl.write_ifc(_sections(), 3, 2, 1, 1)
        index = struct.unpack_from("<i", raw, len(raw) - 4)[0]
        sec0 = struct.unpack_from("<i", raw, index + 7)[0]

        def put(at, fmt, v):
            b = bytearray(raw)
            struct.pack_into(fmt, b, at, v)
            return bytes(b)

        cases = [
            ("image 0", raw, 0, 11060699),
            ("image past all sections", raw, 7, 11060699),
            ("no images per section", put(index + 4, "<H", 0), 1, 11060698),
            ("section past the end", put(index + 7, "<i", len(raw)), 1, 11060836),
            ("section image count above P", put(index + 7 + 10, "<H", 4), 1, 11060836),
            ("data block after its table", put(sec0, "<i", sec0 + 1), 1, 11060718),
            ("data block not zlib", put(10, "<B", 0), 1, 11060522),
            ("image offset past the block", put(sec0 + 4, "<i", 1000), 1, 11060756),
            ("negative image offset", put(sec0 + 4, "<i", -1), 1, 11060835),
        ]
        for name, data, num, code in cases:
            with self.subTest(name):
                with self.assertRaises(cl.ClusterError) as cm:
                    cl.IFC(data).at(num)
                self.assertEqual(cm.exception.code, code)

    def test_truncations_never_crash(self):
        raw = cl.write_ifc(_sections(), 3, 2, 2, 1)
        for cut in range(len(raw)):
            try:
                ifc = cl.IFC(raw[:cut])
                for n in range(1, 7):
                    try:
                        ifc.at(n)
                    except cl.ClusterError:
                        pass
            except cl.ClusterError:
                pass


if __name__ == "__main__":
    unittest.main()
