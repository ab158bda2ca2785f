#!/usr/bin/env python3
"""Checks a bitmap file a save stored for a picture of an image file cluster against that
picture, each decoded here without the engine: the BMP by its headers, the cluster by the
package checker's reader.

  cluster_bitmap_check.py SAVED BMP_PATH SOURCE IFC_PATH INDEX BITS

SAVED and SOURCE are packages; BMP_PATH and IFC_PATH are locations inside them. A cluster
keeps each picture as device-independent rows, bottom row first, each padded to 32 bits.
Prints "ok W x H" and exits 0 when the BMP is well formed and shows the same pixels; prints
the reason and exits 1 otherwise.
"""
import os
import struct
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
PKGCHECK = os.path.join(ROOT, "tools", "pkgcheck", "pkgcheck.py")
sys.path.insert(0, os.path.join(ROOT, "tools", "pkgcheck"))
import clusters  # noqa: E402


def part(package, path):
    done = subprocess.run([sys.executable, "-B", PKGCHECK, "cat", package, path],
                          capture_output=True)
    if done.returncode != 0:
        raise ValueError("no part %s: %s" % (path, done.stdout.decode(errors="replace")))
    return done.stdout


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def top_down(rows_bottom_up, width, height, bits):
    """Rows top first, each cut to the bytes that hold pixels."""
    used = (width * bits + 7) // 8
    step = stride(width, bits)
    rows = [rows_bottom_up[r * step:r * step + used] for r in range(height)]
    return list(reversed(rows))


def decode_bmp(data, bits):
    if len(data) < 54 or data[0:2] != b"BM":
        raise ValueError("not a BMP file")
    size, _, offset = struct.unpack_from("<IIi", data, 2)
    if size != len(data):
        raise ValueError("file size field %d, file %d bytes" % (size, len(data)))
    header, width, height, planes, count, compression = struct.unpack_from("<IiiHHI", data, 14)
    if header < 40 or planes != 1 or compression != 0:
        raise ValueError("header %d, planes %d, compression %d" % (header, planes, compression))
    if count != bits:
        raise ValueError("%d bits per pixel, %d wanted" % (count, bits))
    if width <= 0 or height == 0:
        raise ValueError("size %d x %d" % (width, height))
    if bits <= 8:
        palette = 14 + header
        entries = [data[palette + 4 * i:palette + 4 * i + 3] for i in range(1 << bits)]
        if bits == 8 and any(e != bytes((i, i, i)) for i, e in enumerate(entries)):
            raise ValueError("an 8-bit picture without a grey ramp")
    rows = abs(height)
    if offset < 54 or offset + stride(width, bits) * rows > len(data):
        raise ValueError("pixel rows at %d pass the end" % offset)
    pixels = data[offset:offset + stride(width, bits) * rows]
    decoded = top_down(pixels, width, rows, bits)
    if height < 0:  # stored top row first
        decoded = list(reversed(decoded))
    return width, rows, decoded


def main(argv):
    if len(argv) != 7:
        sys.stderr.write(__doc__)
        return 2
    saved, bmp_path, source, ifc_path, index, bits = argv[1:]
    index, bits = int(index), int(bits)
    try:
        width, height, bmp_rows = decode_bmp(part(saved, bmp_path), bits)
        picture = clusters.IFC(part(source, ifc_path)).at(index)
        if (width, height) != (picture.width, picture.height):
            raise ValueError("BMP %d x %d, cluster picture %d x %d"
                             % (width, height, picture.width, picture.height))
        if len(picture.data) < stride(width, bits) * height:
            raise ValueError("cluster picture holds %d bytes" % len(picture.data))
        if bmp_rows != top_down(picture.data, width, height, bits):
            raise ValueError("pixels differ")
    except (ValueError, clusters.ClusterError) as e:
        print(e)
        return 1
    print("ok %d x %d" % (width, height))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
