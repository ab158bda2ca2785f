#!/usr/bin/env python3
"""Turns the EPUB fixtures' manifest.json into plain tab-separated cases for the C++ test, and
writes each expected entry's bytes to its own file (from the fixture's local headers).

  epub_cases.py <fixture-folder>   writes cases.tsv and expected/<n> there
"""
import json
import os
import sys
import zipfile


def main(folder):
    with open(os.path.join(folder, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    os.makedirs(os.path.join(folder, "expected"), exist_ok=True)
    n = 0
    lines = []
    for name, rec in sorted(manifest.items()):
        lines.append("F\t%s\t%s" % (name, rec["load"]))
        for entry, e in sorted(rec["entries"].items()):
            n += 1
            lines.append("E\t%s\t%s\t%d\t%d\t%d\t%s\t%d" % (name, entry, e["method"], e["compressed"],
                                                       e["uncompressed"], e["extract"], n))
            data = b""
            if e["extract"] in ("ok", "crc"):   # a bad CRC-32 still has real bytes
                data = _content(os.path.join(folder, name), entry, e)
            with open(os.path.join(folder, "expected", str(n)), "wb") as out:
                out.write(data)
        for query, want in rec.get("lookups", []):
            lines.append("L\t%s\t%s\t%s" % (name, query, want if want is not None else "-"))
    with open(os.path.join(folder, "cases.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def _content(path, entry, e):
    import hashlib
    import struct
    import zlib
    data = open(path, "rb").read()
    # The last local header of that name (a later duplicate wins), data at its stated place.
    pos, found = 0, None
    while True:
        pos = data.find(b"PK\x03\x04", pos)
        if pos < 0:
            break
        nlen, xlen = struct.unpack_from("<HH", data, pos + 26)
        if data[pos + 30:pos + 30 + nlen] == entry.encode("utf-8"):
            found = pos + 30 + nlen + xlen
        pos += 4
    stored = data[found:found + e["compressed"]]
    out = stored if e["method"] == 0 else zlib.decompressobj(-15).decompress(stored)
    assert hashlib.sha256(out).hexdigest() == e["sha256"], entry
    return out


if __name__ == "__main__":
    main(sys.argv[1])
