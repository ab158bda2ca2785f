#!/usr/bin/env python3
"""Writes a small PNG whose header claims a picture of WIDTH x HEIGHT (argv 2, 3) to argv 1."""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    out, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    # Enough rows for a small picture; a huge one gets a few, its header is what is tested.
    idat = zlib.compress(b"\x00" * min(height * (1 + 3 * width), 4096))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
