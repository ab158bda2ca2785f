#!/usr/bin/env python3
"""Draws the pictures of the library's menus and forms into the theme bundle
"redStyle.bundle": the home menu's header and six buttons, my library's picture, buttons and
panels, the sign-in and feedback headers, input and button faces, the older tab footer's
buttons, and the tab bar icons beside the bundle. Deterministic. Run it again after a change:

    python3 iphone/Resources/home_library_images.py
"""
import os

from library_images import (BLUE, DARK, GREY, PAPER, RED, THEME, WHITE, fill, save_plain, save_theme,
                            write_jpeg)
from widgets_images import Canvas, circle, polyline, ring, rrect, segment, triangle

SKY = (83, 176, 255)
BEIGE = (232, 227, 221)
COLORS = [(204, 15, 48), (230, 120, 30), (40, 150, 90), (40, 110, 200), (120, 80, 170), (90, 90, 90)]


def header(name, w, h, color):
    c = Canvas(w, h)
    fill(c, 0, 0, w, h, color)
    for i in range(5):
        fill(c, 20 + i * 60, h - 40 - (i % 3) * 25, 40, 30 + (i % 3) * 25, WHITE, 0.35)
    fill(c, 20, 24, 140, 14, WHITE, 0.8)
    fill(c, 20, 46, 90, 8, WHITE, 0.6)
    save_theme(name, c)


def tile(name, color, mark):
    c = Canvas(106, 94)
    fill(c, 0, 0, 106, 94, BEIGE)
    c.paint(rrect(4, 4, 98, 86, 8), color)
    c.paint(ring(circle(53, 40, 20), 3), WHITE)
    mark(c)
    fill(c, 28, 70, 50, 6, WHITE, 0.8)
    save_theme(name, c)


def menu():
    header("index-bg", 320, 225, RED)
    marks = [
        lambda c: c.paint(segment(45, 32, 45, 50, 3), WHITE),
        lambda c: c.paint(triangle((43, 30), (43, 50), (63, 40)), WHITE),
        lambda c: c.paint(segment(43, 40, 63, 40, 3), WHITE),
        lambda c: c.paint(polyline([(44, 34), (53, 44), (62, 34)], 3), WHITE),
        lambda c: c.paint(ring(circle(53, 40, 7), 3), WHITE),
        lambda c: c.paint(segment(53, 32, 53, 48, 3), WHITE),
    ]
    names = ["button-library", "button-recommond", "button-anno", "button-feekback",
             "button-setting", "button-help"]
    for i, name in enumerate(names):
        tile(name, COLORS[i], marks[i])


def library():
    header("library-index-bg", 320, 175, (150, 10, 36))
    tile("button-bookself", COLORS[2], lambda c: c.paint(segment(43, 40, 63, 40, 3), WHITE))
    tile("button-xrbookself", COLORS[3], lambda c: c.paint(segment(53, 30, 53, 50, 3), WHITE))
    for name in ("library-right-bg3", "library-left-bg3"):
        c = Canvas(213, 94)
        fill(c, 0, 0, 213, 94, PAPER)
        for row in range(3):
            fill(c, 16, 18 + row * 22, 150 - row * 30, 8, GREY)
        save_theme(name, c)


def forms():
    header("user-index-bg", 320, 175, BLUE)
    header("feekback-index-bg2", 320, 175, (40, 150, 90))
    c = Canvas(130, 33)
    c.paint(rrect(0.5, 0.5, 129, 32, 5), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 129, 32, 5), 1), GREY)
    save_theme("input-bg", c)
    # The feedback panel's tile, repeated as a pattern: faint ruled paper.
    write_jpeg(os.path.join(THEME, "feekback-content-bg@2x.jpg"), 40, 40,
               lambda x, y: (214, 230, 244) if y % 20 == 19 else (236, 244, 252))
    for name, color in (("nav-button-login-blue", BLUE), ("nav-button-submit-blue", BLUE)):
        c = Canvas(50, 27)
        c.paint(rrect(0.5, 0.5, 49, 26, 5), color)
        c.paint(polyline([(17, 14), (23, 19), (33, 8)], 2.2), WHITE)
        save_theme(name, c)


def tabs():
    c = Canvas(320, 49)
    fill(c, 0, 0, 320, 49, DARK)
    save_theme("tabbar_ios6_bg", c)
    for i, name in enumerate(("book", "recommond", "home", "search", "back")):
        c = Canvas(60, 60)
        c.paint(rrect(4, 4, 52, 52, 8), COLORS[i])
        c.paint(ring(circle(30, 30, 12), 2.5), WHITE)
        save_theme("tab-" + name, c)
    for name in ("icon_tap_store", "icon_tap_bookStoreRemond", "icon_tap_bookStoreResource",
                 "icon_tap_bookStoreSearch", "icon_tap_back"):
        c = Canvas(30, 30)
        c.paint(ring(rrect(4, 4, 22, 22, 4), 2.2), DARK)
        save_plain(name, c)


if __name__ == "__main__":
    menu()
    library()
    forms()
    tabs()
