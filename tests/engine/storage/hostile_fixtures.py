#!/usr/bin/env python3
"""Writes packages and clusters of a given size whose structure would make a careless reader
cost far more than their size (regions read many times, counts that multiply), and well-formed
ones of the same size to compare with. Fixed content: the same arguments give the same bytes.

  hostile_fixtures.py <kind> <bytes> <out>

  efc-overlap   font cluster whose index names blocks and maps lying in one another
  efc-plain     font cluster of separate blocks and maps
  ifc-overlap   image cluster (zlib per section) whose sections share one zlib stream
  ifc-plain     image cluster (zlib per section) of separate sections
  zpr-chain     package of empty revisions whose blocks each run to the end of the file
  zpr-names     package whose zlib item list repeats one item under one name
  zpr-nametable package whose zlib name table claims every record its length could hold
                and holds not one readable record
  zpr-nametable-one  the same table claiming one record
  zpr-plain     package of one revision inserting many small entries
  zpr-width2    package of offset width 2 whose second revision's entry is longer than the
                width can say: its stored length reads cut (as a writer truncating it left it)
"""
import hashlib
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "pkgcheck"))
import clusters  # noqa: E402
import pkgformat as pf  # noqa: E402


def efc_overlap(size):
    """Map k starts at pair k of one run of pairs whose every pair reads as a map header
    (count K, kind 0, width 2): K maps of K pairs each. Block k starts k bytes into the file and
    runs to the run's end."""
    k = max(1, (size - 18) // 24)
    run_start = 14
    pair = struct.pack("<I", k) + b"\x00\x02"
    run = pair * (2 * k)
    index = run_start + len(run)
    out = b"!EFC" + struct.pack("<I", 1) + b"\x00\x00" + struct.pack("<I", index) + run
    records = b"".join(struct.pack("<III", run_start + 6 * i, run_start + i, len(run) - i)
                       for i in range(k))
    return out + struct.pack("<I", k) + records


def efc_plain(size):
    """Fonts of 200-byte blocks and 20-pair maps, one of each per font."""
    efc = clusters.EFC()
    per_font = 200 + 6 + 20 * 8 + 12
    for i in range(max(1, (size - 18) // per_font)):
        b = efc.add_font_data(bytes((i * 7 + j) % 256 for j in range(200)))
        m = efc.add_cmap(clusters.CMap([(0x4E00 + i * 20 + j, j + 1) for j in range(20)], 0, 4))
        efc.add_font(b, m)
    return clusters.write_efc(efc)


def _ifc(blocks_and_tables, per_section):
    """blocks_and_tables: list of (data block bytes, [(offset, length, w, h)], share) in file
    order; share names an earlier section whose data block this one's starts with."""
    out = bytearray(b"!IFC" + struct.pack("<i", 2) + b"\x01\x01")
    records = []
    starts = []
    for block, table, share in blocks_and_tables:
        d = len(out) if share is None else starts[share]
        starts.append(d)
        out += block
        pos = len(out)
        out += struct.pack("<i", d)
        for off, length, w, h in table:
            out += struct.pack("<iHHH", off, length, w, h)
        records.append(struct.pack("<iiBBH", pos, 0, 1, 2, len(table)))
    index = len(out)
    out += struct.pack("<IHB", len(records), per_section, 0) + b"".join(records)
    out += struct.pack("<i", index)
    return bytes(out)


def _bitmap_section(seed, raw_size=16384):
    raw = bytes((seed * 31 + i // 64) % 256 for i in range(raw_size))
    return zlib.compress(raw, 9), [(0, 4096, 32, 32), (4096, 4096, 32, 32)]


def ifc_overlap(size):
    """The first section holds a zlib stream of 1 MiB of zeros; every later section's data block
    begins with it too (its position after the sections before it), so each would inflate it."""
    z = zlib.compress(bytes(1 << 20), 9)
    table = [(0, 4096, 32, 32)]
    count = max(1, (size - len(z) - 40) // 26)
    sections = [(z, table, None)] + [(b"", table, 0) for _ in range(count - 1)]
    return _ifc(sections, 4)


def ifc_plain(size):
    z, table = _bitmap_section(0)
    per = len(z) + 4 + 10 * len(table) + 12
    return _ifc([(_bitmap_section(s)[0], table, None) for s in range(max(1, (size - 30) // per))], 4)


def zpr_chain(size):
    first, block = 26, 62
    count = max(1, (size - first) // block)
    end = first + block * count
    out = bytearray(b"@ZPR" + bytes(10) + b"\x01\x01" + struct.pack("<i", count) + b"\x00\x04"
                    + struct.pack("<I", first) + bytes(block * count))
    for k in reversed(range(count)):
        p = first + block * k
        nxt = p + block if k + 1 < count else 0
        out[p:p + 17] = b"C.En" + struct.pack("<III", end - p, 0, nxt) + b"\x00"
        out[p + 33:p + 37] = struct.pack("<I", 4)
        out[p + 41] = 0x0F
        out[p + 17:p + 33] = hashlib.md5(bytes(out[p + 37:end])).digest()
    return bytes(out)


def zpr_names(size):
    """One name and, after it, the same delete item over and over in a zlib item list: about
    the records that deflate into the size asked for."""
    records = max(1, size * 20)
    blk = pf.WBlock([pf.WItem(pf.OP_DELETE, "/doc/a.xml")], flags=2, repeat_items=records)
    return pf.build_package([pf.WBlock([pf.WItem(pf.OP_INSERT, "/doc/a.xml", b"<a/>")]), blk])


def _zpr_nametable(size, claimed):
    """A zlib name table of mostly zeros, inflating to about 100 times what it takes in the
    file (a tail of fixed noise keeps the ratio there), whose first record has no name."""
    raw = max(1 << 12, size * 100)
    noise = bytes(hashlib.sha256(b"%d" % i).digest()[k] for i in range(size // 32 + 1)
                  for k in range(32))[:size * 3 // 4]
    count = raw // 16 - 1 if claimed is None else claimed
    table = struct.pack("<i", count) + bytes(raw - len(noise) - 4) + noise
    blk = pf.WBlock([pf.WItem(pf.OP_INSERT, "/doc/a.xml", b"<a/>")], flags=1, name_table=table)
    return pf.build_package([blk])


def zpr_nametable(size):
    return _zpr_nametable(size, None)


def zpr_nametable_one(size):
    return _zpr_nametable(size, 1)


def zpr_plain(size):
    per = 80
    items = [pf.WItem(pf.OP_INSERT, "/doc/part%05d.xml" % i, b"<p>%058d</p>" % i)
             for i in range(max(1, size // per))]
    return pf.build_package([pf.WBlock(items, flags=3)])


def zpr_width2(size):
    blocks = [pf.WBlock([pf.WItem(pf.OP_INSERT, "/doc/a.xml", b"<a/>")]),
              pf.WBlock([pf.WItem(pf.OP_INSERT, "/doc/big.bin",
                                  bytes((i * 7) % 256 for i in range(max(70000, size))))])]
    return pf.build_package(blocks, width=2)


KINDS = {"efc-overlap": efc_overlap, "efc-plain": efc_plain, "ifc-overlap": ifc_overlap,
         "ifc-plain": ifc_plain, "zpr-chain": zpr_chain, "zpr-names": zpr_names,
         "zpr-nametable": zpr_nametable, "zpr-nametable-one": zpr_nametable_one,
         "zpr-plain": zpr_plain, "zpr-width2": zpr_width2}


def main(argv):
    if len(argv) != 4 or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[3], "wb") as f:
        f.write(KINDS[argv[1]](int(argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
