#!/usr/bin/env python3
"""Draws the main tab bar's pictures, one pair a tab: "<name>_n" in the bar's grey for a tab
not chosen and "<name>_p" in the theme's red for the chosen one (home, learning, news, the
library and the personal centre), and the chat tab's single "interact", as @2x PNG files beside
this script, with the canvas of widgets_images.py. The bar draws a picture as it is, 30 points
square above the tab's title. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/tab_images.py
"""
import math

from widgets_images import RED, Canvas, circle, polyline, ring, rrect, save, segment, triangle

# The tab bar's own grey for titles of tabs not chosen (0.57 of white).
BAR_GREY = (145, 145, 145)
LINE = 1.8


def arc(cx, cy, r, start, end, width):
    """A stroke along a circle's arc between two angles in degrees (clockwise on screen)."""
    a0, a1 = math.radians(start), math.radians(end)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def f(px, py):
        a = math.atan2(py - cy, px - cx)
        if a < a0:
            a += 2 * math.pi
        if a0 <= a <= a1:
            return abs(math.hypot(px - cx, py - cy) - r) - width / 2
        return min(math.hypot(px - ex, py - ey) for ex, ey in ends) - width / 2
    return f


def home(c, col):
    c.paint(polyline([(4, 15), (15, 5), (26, 15)], LINE), col)
    c.paint(polyline([(7.5, 13), (7.5, 25), (22.5, 25), (22.5, 13)], LINE), col)
    c.paint(ring(rrect(12.5, 17.5, 5, 7.5, 1), LINE), col)


def learning(c, col):
    # A square academic cap: the board, the band beneath and the tassel.
    board = [(3, 11), (15, 5.5), (27, 11), (15, 16.5)]
    c.paint(triangle(board[0], board[1], board[2]), col)
    c.paint(triangle(board[0], board[2], board[3]), col)
    c.paint(polyline([(8.5, 14), (8.5, 21), (15, 24), (21.5, 21), (21.5, 14)], LINE), col)
    c.paint(segment(25, 12, 25, 20, 1.4), col)
    c.paint(circle(25, 21, 1.5), col)


def news(c, col):
    c.paint(ring(rrect(5, 5, 20, 20, 2.5), LINE), col)
    c.paint(rrect(8.5, 8.5, 13, 4.5, 0.5), col)
    for y in (16.5, 20):
        c.paint(segment(8.5, y, 21.5, y, 1.5), col)


def library(c, col):
    # Two books standing and one leaning on them, over the shelf.
    c.paint(ring(rrect(5, 6, 5, 17.5, 1), LINE), col)
    c.paint(ring(rrect(11.5, 9, 5, 14.5, 1), LINE), col)
    c.paint(polyline([(18.5, 11), (22.5, 9.5), (26.5, 22), (22.5, 23.5), (18.5, 11)], LINE), col)
    c.paint(segment(3, 25.5, 27, 25.5, LINE), col)


def mycenter(c, col):
    c.paint(ring(circle(15, 10.5, 5), LINE), col)
    c.paint(arc(15, 27, 10, 180, 360, LINE), col)


def interact(c, col):
    # Two speech bubbles, the front one with its tail.
    c.paint(ring(rrect(3, 5, 17, 12, 4), LINE), col)
    c.paint(triangle((7, 16), (11.5, 16), (6.5, 21)), col)
    c.paint(polyline([(22.5, 10), (26, 10.5), (26.5, 21.5), (24, 21.5), (24, 25), (20, 21.5),
                      (12, 21.5), (11.5, 19)], LINE), col)


def draw(name, shape, col):
    c = Canvas(30, 30)
    shape(c, col)
    save(name, c)


if __name__ == "__main__":
    for name, shape in (("TabRecommend", home), ("TabLearning", learning), ("TabNews", news),
                        ("TabLabrary", library), ("TabMycenter", mycenter)):
        draw(name + "_n", shape, BAR_GREY)
        draw(name + "_p", shape, RED)
    draw("interact", interact, BAR_GREY)
