#!/usr/bin/env python3
"""Writes image and font cluster fixtures with the independent writer (tools/pkgcheck/clusters.py),
fixed content, and reads back clusters written by the engine.

  clusters_fixture.py make <folder>        ifc_v2.bin ifc_v1.bin ifc_section_zlib.bin ifc_image_zlib.bin efc.bin
  clusters_fixture.py efc <file>           prints: font n: <block bytes hex sha1> <pairs>
  clusters_fixture.py ifc <file>           prints: image n: WxH <sha1 of data> attr1 attr2
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "pkgcheck"))
import clusters  # noqa: E402


def image(w, h, seed):
    row = (w * 3 + 3) // 4 * 4
    return bytes((seed * 7 + i * 13) % 256 for i in range(row * h))


def sections():
    return [{"images": [(4, 2, image(4, 2, 1)), (3, 3, image(3, 3, 2)), (1, 1, image(1, 1, 3))],
             "attr1": 5, "attr2": 6},
            {"images": [(2, 5, image(2, 5, 4)), (8, 1, image(8, 1, 5))], "attr1": 7, "attr2": 8}]


def make(folder):
    for name, kw in (("ifc_v2.bin", dict(version=2)), ("ifc_v1.bin", dict(version=1)),
                     ("ifc_section_zlib.bin", dict(version=2, scope=1, method=1)),
                     ("ifc_image_zlib.bin", dict(version=2, scope=2, method=1))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(clusters.write_ifc(sections(), 3, **kw))
    efc = clusters.EFC()
    b0 = efc.add_font_data(b"\x00\x01\x00\x00" + bytes(range(200)))
    b1 = efc.add_font_data(b"true" + bytes(50))
    m0 = efc.add_cmap(clusters.CMap([(0x4E2D, 9), (0x41, 3), (0x41, 4)], 1, 4))
    m1 = efc.add_cmap(clusters.CMap([(0x42, 70000)], 0, 2))
    efc.add_font(b0, m0)
    efc.add_font(b1, m1)
    efc.add_font(b0, m1)
    data = clusters.write_efc(efc)
    with open(os.path.join(folder, "efc.bin"), "wb") as f:
        f.write(data)
    # The same cluster with the second map of kind 2 (unsupported): fonts 2 and 3 unusable.
    kind_at = 14 + sum(len(b) for b in efc.blocks) + 6 + 3 * 8 + 4
    bad = bytearray(data)
    bad[kind_at] = 2
    with open(os.path.join(folder, "efc_kind2.bin"), "wb") as f:
        f.write(bytes(bad))


def dump_efc(path):
    efc = clusters.read_efc(open(path, "rb").read())
    for i, font in enumerate(efc.fonts):
        data, pairs = efc.get_font(i + 1)
        print("font %d: %s %s" % (i + 1, hashlib.sha1(data).hexdigest(),
                                  " ".join("%x:%d" % p for p in pairs)))


def dump_ifc(path):
    ifc = clusters.IFC(open(path, "rb").read())
    for n in range(1, ifc.section_count * ifc.per_section + 1):
        try:
            img = ifc.at(n)
        except clusters.ClusterError:
            continue
        print("image %d: %dx%d %s %d %d" % (n, img.width, img.height, hashlib.sha1(img.data).hexdigest(),
                                          img.attr1, img.attr2))


if __name__ == "__main__":
    {"make": make, "efc": dump_efc, "ifc": dump_ifc}[sys.argv[1]](sys.argv[2])
