#!/usr/bin/env python3
"""Draws the reader kit's pictures into its resource bundle: the selection grip
"BookView_ChangeSelectText.png", the magnifier's lens frame "BookView_Glass.png", and the
annotation list's row icons: "TextAnnotation" (a highlight, underline or strike-through, which
the list tints in the mark's colour), "FreelineAnnotation" (a drawing) and "remarkSmall" (a
note), each 29 x 25 points drawn at twice that.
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
INK = (110, 110, 110)
NOTE = (255, 214, 64)
NOTE_EDGE = (196, 160, 40)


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


def rrect(x0, y0, w, h, r):
    cx, cy, hx, hy = x0 + w / 2, y0 + h / 2, w / 2 - r, h / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f


def segment(ax, ay, bx, by, width):
    def f(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return f


def text_mark():
    # A page of text: the list lays the mark's colour over it.
    c = Canvas(58, 50)
    c.paint(rrect(6, 4, 46, 42, 5), WHITE)
    c.paint(ring(rrect(6, 4, 46, 42, 5), 2), INK)
    for i, y in enumerate((15, 25, 35)):
        c.paint(segment(14, y, 44 - 8 * (i == 2), y, 3), INK)
    return c


def freehand_mark():
    c = Canvas(58, 50)
    points = [(8 + i * 0.5, 25 + 11 * math.sin(i / 6.0)) for i in range(0, 85)]
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        c.paint(segment(ax, ay, bx, by, 4), INK)
    return c


def note_mark():
    # The closed note as the page shows it: a yellow tag with a pen stroke.
    c = Canvas(58, 50)
    c.paint(rrect(6, 4, 46, 42, 6), NOTE)
    c.paint(ring(rrect(6, 4, 46, 42, 6), 2), NOTE_EDGE)
    c.paint(segment(20, 33, 36, 17, 4), INK)
    c.paint(segment(17, 36, 20, 33, 2.5), INK)
    return c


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
    text_mark().png(os.path.join(out, "TextAnnotation.png"))
    freehand_mark().png(os.path.join(out, "FreelineAnnotation.png"))
    note_mark().png(os.path.join(out, "remarkSmall.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
