#!/usr/bin/env python3
"""Draws the reader kit's pictures into its resource bundle: the selection grip
"BookView_ChangeSelectText.png" and the magnifier's lens frame "BookView_Glass.png".
The build runs it with the bundle folder as argument; the same script always writes the
same bytes.

    python3 iphone/Resources/kit_images.py <bundle folder>
"""
import math
import os
import struct
import sys
import zlib

BLUE = (38, 110, 220)
WHITE = (255, 255, 255)
FRAME = (120, 120, 120)


class Canvas:
    """Straight-alpha RGBA float canvas in pixels; shapes are signed distances."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def paint(self, sdf, color, alpha=1.0):
        for y in range(self.h):
            for x in range(self.w):
                cov = min(1.0, max(0.0, 0.5 - sdf(x + 0.5, y + 0.5))) * alpha
                if cov <= 0.0:
                    continue
                p = self.px[y * self.w + x]
                out_a = cov + p[3] * (1.0 - cov)
                for i in range(3):
                    p[i] = (color[i] * cov + p[i] * p[3] * (1.0 - cov)) / out_a
                p[3] = out_a

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        data += chunk(b"IEND", b"")
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)  # a reader never sees half a picture


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(sdf, width):
    return lambda x, y: abs(sdf(x, y)) - width / 2


def grip():
    # A knob with a white rim, drawn over the selection's ends.
    c = Canvas(22, 22)
    c.paint(circle(11, 11, 10), WHITE)
    c.paint(circle(11, 11, 8), BLUE)
    c.paint(circle(8.5, 8.5, 2.5), WHITE, 0.35)
    return c


def glass():
    # The lens frame lies over the magnified page: clear inside, a rim and a soft glint.
    c = Canvas(60, 60)
    c.paint(ring(circle(30, 30, 28), 3), FRAME)
    c.paint(ring(circle(30, 30, 26), 1), WHITE, 0.8)
    glint = lambda x, y: max(circle(30, 30, 23)(x, y), -circle(34, 34, 23)(x, y))
    c.paint(glint, WHITE, 0.25)
    return c


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: kit_images.py <bundle folder>\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    grip().png(os.path.join(out, "BookView_ChangeSelectText.png"))
    glass().png(os.path.join(out, "BookView_Glass.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
