#!/usr/bin/env python3
"""Draws the answering screen's and the exam tab's pictures (toolbar, tool buttons, option
marks, verdict stamps, separators, segment bar) as @2x PNG files beside this script, with the
canvas of widgets_images.py. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/exam_images.py
"""
from widgets_images import (GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, ring, rrect,
                            save, segment, triangle)

BLUE = (6, 92, 198)
GREEN = (40, 150, 70)
BAR = (250, 250, 250)
LINE = (200, 200, 200)


def toolbar():
    c = Canvas(320, 48)
    c.paint(lambda x, y: -1, BAR)
    c.paint(lambda x, y: y - 0.5, LINE, bbox=(0, 0, 320, 1))
    save("bottombk1", c)


def tool_icons():
    # Each icon in a normal (grey) and a pressed (blue) state, 22 points square.
    def prev(col):
        c = Canvas(22, 22)
        c.paint(polyline([(14, 4), (7, 11), (14, 18)], 2.4), col)
        return c

    def nxt(col):
        c = Canvas(22, 22)
        c.paint(polyline([(8, 4), (15, 11), (8, 18)], 2.4), col)
        return c

    def answer(col):
        c = Canvas(22, 22)
        c.paint(ring(circle(11, 11, 8.5), 1.8), col)
        c.paint(polyline([(8.5, 8.5), (9.5, 6.8), (12, 6.3), (13.7, 7.8), (13, 10), (11, 11.5),
                          (11, 13.2)], 1.8), col)
        c.paint(circle(11, 16, 1.2), col)
        return c

    def know(col):
        c = Canvas(22, 22)
        c.paint(ring(rrect(3, 3, 16, 16, 3), 1.8), col)
        c.paint(polyline([(6.5, 11), (9.8, 14.3), (15.5, 7.5)], 2), col)
        return c

    def unknow(col):
        c = Canvas(22, 22)
        c.paint(ring(rrect(3, 3, 16, 16, 3), 1.8), col)
        c.paint(segment(7.5, 7.5, 14.5, 14.5, 2), col)
        c.paint(segment(14.5, 7.5, 7.5, 14.5, 2), col)
        return c

    for name, draw in (("pre", prev), ("next", nxt), ("answer", answer), ("know", know),
                       ("unknow", unknow)):
        save(name + "_n", draw(GREY))
        save(name + "_p", draw(BLUE))


def option_marks():
    c = Canvas(24, 24)
    c.paint(ring(circle(12, 12, 9), 1.5), GREY)
    save("examunradio", c)
    c = Canvas(24, 24)
    c.paint(ring(circle(12, 12, 9), 1.5), RED)
    c.paint(circle(12, 12, 5), RED)
    save("examradio", c)
    c = Canvas(24, 24)
    c.paint(ring(rrect(3, 3, 18, 18, 3), 1.5), GREY)
    save("examuncheck", c)
    c = Canvas(24, 24)
    c.paint(rrect(3, 3, 18, 18, 3), RED)
    c.paint(polyline([(7, 12), (10.5, 15.5), (17, 8.5)], 2.2), WHITE)
    save("examcheck", c)


def verdicts():
    c = Canvas(46, 46)
    c.paint(ring(circle(23, 23, 20), 2.5), GREEN)
    c.paint(polyline([(13, 23), (20, 30), (33, 16)], 3.5), GREEN)
    save("examright", c)
    c = Canvas(46, 46)
    c.paint(ring(circle(23, 23, 20), 2.5), RED)
    c.paint(segment(15, 15, 31, 31, 3.5), RED)
    c.paint(segment(31, 15, 15, 31, 3.5), RED)
    save("examwrong", c)


def separators():
    c = Canvas(300, 1)
    c.paint(lambda x, y: -1, LIGHT)
    save("examsep", c)
    c = Canvas(2, 44)
    c.paint(lambda x, y: abs(x - 1) - 0.5, LINE, bbox=(0, 8, 2, 36))
    save("navsep", c)


def segment_bar():
    c = Canvas(320, 37)
    c.paint(lambda x, y: -1, WHITE)
    c.paint(lambda x, y: 36.5 - y, LINE, bbox=(0, 36, 320, 37))
    save("comm_tab_background", c)
    c = Canvas(160, 37)
    c.paint(lambda x, y: 34 - y, RED, bbox=(0, 34, 160, 37))
    c.paint(lambda x, y: 33 - y, RED, alpha=0.15, bbox=(0, 32, 160, 34))
    save("red_line_and_shadow", c)


if __name__ == "__main__":
    toolbar()
    tool_icons()
    option_marks()
    verdicts()
    separators()
    segment_bar()
