#!/usr/bin/env python3
"""Draws the application shell's pictures: the log-in screen's logo ("syslog_2") and the
launch pictures ("Default" for 320x480, "Default-568h" for 320x568) as @2x PNG files beside
this script, with the canvas of widgets_images.py. Deterministic. Run it again after changing
a drawing:

    python3 iphone/Resources/shell_images.py
"""
from widgets_images import RED, WHITE, Canvas, polyline, rrect, save, segment


def convex(points):
    """A convex polygon of either winding, as a signed distance."""
    edges = [(points[i], points[(i + 1) % len(points)]) for i in range(len(points))]

    def f(px, py):
        d = min(segment(x0, y0, x1, y1, 0)(px, py) for (x0, y0), (x1, y1) in edges)
        sides = [(x1 - x0) * (py - y0) - (y1 - y0) * (px - x0) for (x0, y0), (x1, y1) in edges]
        inside = all(v >= 0 for v in sides) or all(v <= 0 for v in sides)
        return -d if inside else d
    return f


def book(c, x, y, size, page, spine):
    """An open book inside a size x size square at (x, y): two pages meeting at the spine."""
    s = size / 40.0
    box = (x, y, x + size, y + size)
    c.paint(convex([(x + 6 * s, y + 11 * s), (x + 20 * s, y + 14 * s), (x + 20 * s, y + 33 * s),
                    (x + 6 * s, y + 30 * s)]), page, bbox=box)
    c.paint(convex([(x + 34 * s, y + 11 * s), (x + 20 * s, y + 14 * s), (x + 20 * s, y + 33 * s),
                    (x + 34 * s, y + 30 * s)]), page, bbox=box)
    c.paint(segment(x + 20 * s, y + 14 * s, x + 20 * s, y + 33 * s, 1.2 * s), spine,
            bbox=(x, y, x + size, y + size))


def logo():
    # A red badge with the book, then three bars standing for the name.
    c = Canvas(120, 40)
    c.paint(rrect(0, 0, 40, 40, 8), RED, bbox=(0, 0, 40, 40))
    book(c, 0, 0, 40, WHITE, RED)
    for i, w in enumerate((70, 56, 42)):
        y = 9 + i * 11
        c.paint(polyline([(50, y), (50 + w, y)], 5), RED, alpha=1.0 - 0.25 * i,
                bbox=(46, y - 4, 54 + w, y + 4))
    save("syslog_2", c)


def launch(name, height):
    c = Canvas(320, height)
    c.px = [list(v / 255.0 for v in RED) + [1.0] for _ in range(c.w * c.h)]
    x, y = 110, height / 2 - 70
    c.paint(rrect(x, y, 100, 100, 20), WHITE, bbox=(x, y, x + 100, y + 100))
    book(c, x, y, 100, RED, WHITE)
    save(name, c)


if __name__ == "__main__":
    logo()
    launch("Default", 480)
    launch("Default-568h", 568)
