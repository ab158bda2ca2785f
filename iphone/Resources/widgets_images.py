#!/usr/bin/env python3
"""Draws the shared widgets' pictures (check boxes, segment backgrounds, page dots, guide
pictures, emoji switch ...) as @2x PNG files beside this script. Deterministic: the same
script always writes the same bytes. Run it again after changing a drawing:

    python3 iphone/Resources/widgets_images.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCALE = 2

RED = (200, 20, 46)
GREY = (160, 160, 160)
LIGHT = (220, 220, 220)
WHITE = (255, 255, 255)
DARK = (90, 90, 90)


class Canvas:
    """RGBA float canvas in points; shapes are signed-distance functions, antialiased."""

    def __init__(self, w, h):
        self.w, self.h = int(w * SCALE), int(h * SCALE)
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def paint(self, sdf, color, alpha=1.0, bbox=None):
        x0, y0, x1, y1 = 0, 0, self.w, self.h
        if bbox:
            x0 = max(0, int(bbox[0] * SCALE) - 2)
            y0 = max(0, int(bbox[1] * SCALE) - 2)
            x1 = min(self.w, int(bbox[2] * SCALE) + 3)
            y1 = min(self.h, int(bbox[3] * SCALE) + 3)
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = sdf((x + 0.5) / SCALE, (y + 0.5) / SCALE) * SCALE
                cov = min(1.0, max(0.0, 0.5 - d)) * alpha
                if cov > 0:
                    self.blend(x, y, color, cov)

    def blend(self, x, y, color, cov):
        """Lays color over the device pixel (x, y) with coverage cov."""
        p = self.px[y * self.w + x]
        out_a = cov + p[3] * (1 - cov)
        for i in range(3):
            src = color[i] / 255.0
            p[i] = (src * cov + p[i] * p[3] * (1 - cov)) / out_a if out_a > 0 else 0
        p[3] = out_a

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes(int(round(max(0, min(1, c)) * 255)) for c in (r, g, b, a))

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        data += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


def rrect(x, y, w, h, r):
    cx, cy, hx, hy = x + w / 2, y + h / 2, w / 2 - r, h / 2 - r

    def f(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        out = math.hypot(max(qx, 0), max(qy, 0))
        return out + min(max(qx, qy), 0) - r
    return f


def circle(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) - r


def ring(sdf, width):
    return lambda px, py: abs(sdf(px, py)) - width / 2


def segment(ax, ay, bx, by, width):
    def f(px, py):
        dx, dy = bx - ax, by - ay
        t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - width / 2
    return f


def polyline(points, width):
    segs = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda px, py: min(s(px, py) for s in segs)


def triangle(a, b, c):
    """Filled whichever way round its corners are given."""
    pts = [a, b, c]

    def f(px, py):
        d = float("inf")
        sides = set()
        for i in range(3):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % 3]
            d = min(d, segment(x0, y0, x1, y1, 0)(px, py))
            cross = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)
            if cross != 0:
                sides.add(cross > 0)
        return -d if len(sides) <= 1 else d
    return f


def save(name, canvas):
    canvas.png(os.path.join(HERE, name + "@2x.png"))


def check_boxes():
    # Style 0: rounded squares; style 1: circles.
    c = Canvas(18, 18)
    c.paint(rrect(1, 1, 16, 16, 3), RED)
    c.paint(polyline([(4.5, 9), (7.5, 12.5), (13.5, 5.5)], 2), WHITE)
    save("check_n", c)
    c = Canvas(18, 18)
    c.paint(rrect(1, 1, 16, 16, 3), WHITE)
    c.paint(ring(rrect(1, 1, 16, 16, 3), 1.2), GREY)
    save("uncheck_n", c)
    c = Canvas(18, 18)
    c.paint(circle(9, 9, 8), RED)
    c.paint(polyline([(4.5, 9), (7.5, 12.5), (13.5, 5.5)], 2), WHITE)
    save("check_n1", c)
    c = Canvas(18, 18)
    c.paint(circle(9, 9, 8), WHITE)
    c.paint(ring(circle(9, 9, 7.6), 1.2), GREY)
    save("uncheck_n1", c)


def segments():
    w, h, r = 100, 30, 4
    for side in ("left", "right"):
        # The rounded corners sit on the outer side only: extend the shape past the inner edge.
        x = 0.5 if side == "left" else -r - 0.5
        shape = rrect(x, 0.5, w + r, h - 1, r)
        for state, fill in (("normal", WHITE), ("selected", RED)):
            c = Canvas(w, h)
            c.paint(shape, fill)
            c.paint(ring(shape, 1), RED)
            save("segmentedControl_%s_%s" % (side, state), c)


def small_marks():
    c = Canvas(13, 13)
    c.paint(triangle((2, 4), (11, 4), (6.5, 9.5)), DARK)
    save("PopupArrow", c)
    c = Canvas(8, 8)
    c.paint(circle(4, 4, 3), LIGHT)
    save("pagecontrol_dot", c)
    c = Canvas(8, 8)
    c.paint(circle(4, 4, 3), (110, 110, 110))
    save("pagecontrol_dot_current", c)
    c = Canvas(29, 29)
    c.paint(ring(circle(14.5, 14.5, 13), 2), WHITE)
    c.paint(segment(9.5, 9.5, 19.5, 19.5, 2), WHITE)
    c.paint(segment(19.5, 9.5, 9.5, 19.5, 2), WHITE)
    save("guide_button", c)
    c = Canvas(25, 25)
    c.paint(ring(circle(12.5, 12.5, 11), 1.5), DARK)
    c.paint(circle(8.5, 10, 1.5), DARK)
    c.paint(circle(16.5, 10, 1.5), DARK)
    c.paint(polyline([(7.5, 15), (10, 17.5), (15, 17.5), (17.5, 15)], 1.5), DARK)
    save("interact_emoji_btn_normal", c)
    c = Canvas(25, 25)
    c.paint(ring(rrect(2, 6, 21, 13, 2), 1.5), DARK)
    for row, y in enumerate((9.5, 12.5)):
        for i in range(5):
            c.paint(rrect(4.5 + i * 3.4, y - 0.8, 2, 1.6, 0.4), DARK)
    c.paint(rrect(7, 15, 11, 1.6, 0.4), DARK)
    save("interact_keyboard_btn_normal", c)
    c = Canvas(70, 70)
    c.paint(rrect(0, 0, 70, 70, 6), RED)
    c.paint(ring(circle(35, 31, 14), 5), WHITE)
    c.paint(segment(43, 39, 52, 50, 5), WHITE)
    save("qashare", c)


def guides():
    # Sizes are the frames the overlays give the pictures; each is a hand drawn in outline
    # with an arrow pointing at what the screen under it offers.
    sizes = {
        "guide_movieplay": (101, 202),
        "guide_exam": (153, 144),
        "guide_search": (173, 92),
        "guide_comment": (188, 183),
        "guide_course": (179, 104),
        "guide_learn": (234, 177),
    }
    for name, (w, h) in sorted(sizes.items()):
        c = Canvas(w, h)
        c.paint(ring(rrect(2, 2, w - 4, h - 4, 10), 2), WHITE)
        cx, cy = w / 2, h / 2
        c.paint(segment(cx - w * 0.25, cy + h * 0.2, cx + w * 0.15, cy - h * 0.2, 3), WHITE)
        c.paint(triangle((cx + w * 0.22, cy - h * 0.27), (cx + w * 0.05, cy - h * 0.22),
                         (cx + w * 0.17, cy - h * 0.08)), WHITE)
        c.paint(circle(cx - w * 0.25, cy + h * 0.2, 5), WHITE)
        save(name, c)


if __name__ == "__main__":
    check_boxes()
    segments()
    small_marks()
    guides()
