#!/usr/bin/env python3
"""Draws the learning tab's pictures: the strip's arrow and the back of its button, the
search button, and the subscription panel's background, blank strip and column buttons, as
@2x PNG files beside this script, with the canvas of widgets_images.py. Deterministic.
Sizes are the frames the callers lay the pictures out at. Run it again after changing a
drawing:

    python3 iphone/Resources/learning_images.py
"""
from widgets_images import DARK, LIGHT, WHITE, Canvas, circle, polyline, ring, rrect, save, segment

PANEL = (244, 244, 244)
BAR = (250, 250, 250)


def strip():
    # Points down while the panel is closed; the tab turns it half round to open.
    c = Canvas(37, 37)
    c.paint(polyline([(12.5, 15.5), (18.5, 21.5), (24.5, 15.5)], 2), DARK)
    save("arrow", c)
    c = Canvas(37, 36)
    c.paint(rrect(0, 0, 37, 36, 0), BAR)
    c.paint(segment(0.5, 6, 0.5, 30, 1), LIGHT)
    save("learn_subscribe_rightbtn_bg", c)
    c = Canvas(22, 22)
    c.paint(ring(circle(9.5, 9.5, 6.5), 2), DARK)
    c.paint(segment(14.5, 14.5, 19.5, 19.5, 2.4), DARK)
    save("NavSearch", c)


def panel():
    c = Canvas(10, 10)
    c.paint(rrect(0, 0, 10, 10, 0), PANEL)
    save("learn_subscribe_bg", c)
    c = Canvas(64, 40)
    c.paint(rrect(0, 0, 64, 40, 0), PANEL)
    save("learn_subscribe_blank", c)
    c = Canvas(80, 28)
    c.paint(rrect(0.5, 0.5, 79, 27, 4), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 79, 27, 4), 1), LIGHT)
    save("learn_subscribe_btn_bg", c)


if __name__ == "__main__":
    strip()
    panel()
