#!/usr/bin/env python3
"""Draws the UI foundation's pictures (bar back arrow, loading box with logo and circle, pull
arrow, load-more button, hint background) as @2x PNG files beside this script, with the
canvas of widgets_images.py. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/uifound_images.py
"""
import math

from widgets_images import (Canvas, DARK, GREY, LIGHT, RED, WHITE, circle, polyline, ring,
                            rrect, save, segment, triangle)


def bar_back():
    # A chevron inside the 40x44 bar button; the button's insets pull it to the bar's edge.
    c = Canvas(13, 22)
    c.paint(polyline([(10.5, 2), (2.5, 11), (10.5, 20)], 2.5), RED)
    save("back", c)


def loading_box():
    c = Canvas(140, 120)
    c.paint(rrect(0.5, 0.5, 139, 119, 8), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 139, 119, 8), 1), LIGHT)
    save("tool_loadingview_bg", c)
    # The logo and the turning circle share a centre; the circle's tail fades so a turn shows.
    c = Canvas(24, 24)
    c.paint(rrect(0, 0, 24, 24, 5), RED)
    c.paint(ring(circle(12, 11.5, 6), 2.5), WHITE)
    c.paint(segment(14.5, 14, 18, 18, 2.5), WHITE)
    save("loading_logo", c)
    c = Canvas(44, 44)
    dots = 28
    for i in range(dots):
        a = 2 * math.pi * i / dots
        x, y = 22 + 19 * math.cos(a), 22 + 19 * math.sin(a)
        c.paint(circle(x, y, 1.8), RED, alpha=(i + 1) / dots, bbox=(x - 2, y - 2, x + 2, y + 2))
    save("refreeshcircle_big", c)


def pull_arrow():
    # Points down at rest; the header turns it up as the pull nears the refresh distance.
    c = Canvas(20, 20)
    c.paint(segment(10, 2, 10, 14, 2), GREY)
    c.paint(triangle((4.5, 12), (15.5, 12), (10, 18.5)), GREY)
    save("loadimg", c)


def load_more():
    for state, fill in (("nor", WHITE), ("sel", LIGHT)):
        c = Canvas(280, 26)
        c.paint(rrect(0.5, 0.5, 279, 25, 4), fill)
        c.paint(ring(rrect(0.5, 0.5, 279, 25, 4), 1), (200, 200, 200))
        save("Load_More_" + state, c)


def hint_background():
    # Stretched from its middle under one-line hints and the waiting alert.
    c = Canvas(40, 40)
    c.paint(rrect(0, 0, 40, 40, 6), DARK, alpha=0.9)
    save("textHintBG", c)


if __name__ == "__main__":
    bar_back()
    loading_box()
    pull_arrow()
    load_more()
    hint_background()
