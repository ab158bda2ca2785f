#!/usr/bin/env python3
"""Draws the library resource page's two icons, 50 x 61 points each: the own resources (a
stack of books on grey) and the library brand "澜川书苑" (waves under an open book on red),
as @2x PNG files beside this script. Deterministic:

    python3 iphone/Resources/resource_images.py
"""
from widgets_images import Canvas, rrect, save, segment, triangle

RED = (204, 15, 48)
SLATE = (96, 104, 122)
WHITE = (255, 255, 255)


def own_resources():
    c = Canvas(50, 61)
    c.paint(rrect(1, 1, 48, 59, 9), SLATE)
    for i, y in enumerate((40, 31, 22)):
        x = 11 + (i % 2) * 3
        c.paint(rrect(x, y, 26, 7, 1.5), WHITE)
        c.paint(segment(x + 4, y + 3.5, x + 22, y + 3.5, 1), SLATE)
    save("icon_ownresourse", c)


def brand():
    c = Canvas(50, 61)
    c.paint(rrect(1, 1, 48, 59, 9), RED)
    # an open book
    c.paint(triangle((25, 20), (10, 33), (10, 14)), WHITE)
    c.paint(triangle((25, 20), (25, 38), (10, 33)), WHITE)
    c.paint(triangle((25, 20), (40, 14), (40, 33)), WHITE)
    c.paint(triangle((25, 20), (40, 33), (25, 38)), WHITE)
    c.paint(segment(25, 20, 25, 38, 1.2), RED)
    # waves
    for y in (44, 50):
        pts = [(9, y), (15, y - 2.5), (21, y), (27, y - 2.5), (33, y), (39, y - 2.5), (41, y - 1.5)]
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            c.paint(segment(ax, ay, bx, by, 1.6), WHITE)
    save("icon_lanchuan", c)


if __name__ == "__main__":
    own_resources()
    brand()
