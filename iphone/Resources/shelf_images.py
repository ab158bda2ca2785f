#!/usr/bin/env python3
"""Draws the local bookshelf's theme pictures into "redStyle.bundle": the sort button, the
edit bar's big red and grey buttons, the category cover and the add tile, the name panel's
input background, and the lock and unlock icons. Deterministic; run it again after a change:

    python3 iphone/Resources/shelf_images.py
"""
import os

from widgets_images import Canvas, circle, polyline, ring, rrect, segment, triangle

HERE = os.path.dirname(os.path.abspath(__file__))
THEME = os.path.join(HERE, "redStyle.bundle")

RED = (204, 15, 48)
WHITE = (255, 255, 255)
GREY = (183, 183, 183)
LIGHT = (220, 220, 220)
DARK = (90, 90, 90)
PAPER = (246, 240, 228)


def save_theme(name, canvas):
    canvas.png(os.path.join(THEME, name + "@2x.png"))


def buttons():
    c = Canvas(21, 21)
    c.paint(segment(6, 4, 6, 17, 1.8), RED)
    c.paint(triangle((2.5, 13), (9.5, 13), (6, 18)), RED)
    c.paint(segment(15, 4, 15, 17, 1.8), RED)
    c.paint(triangle((11.5, 8), (18.5, 8), (15, 3)), RED)
    save_theme("pre_button_sort", c)
    c = Canvas(90, 30)
    c.paint(rrect(0.5, 0.5, 89, 29, 5), RED)
    save_theme("pre_button_red_big", c)
    c = Canvas(90, 30)
    c.paint(rrect(0.5, 0.5, 89, 29, 5), LIGHT)
    c.paint(ring(rrect(0.5, 0.5, 89, 29, 5), 1.0), GREY)
    save_theme("pre_button_grey_big", c)


def tiles():
    c = Canvas(85, 110)
    c.paint(rrect(1, 1, 83, 108, 3), PAPER)
    c.paint(ring(rrect(1, 1, 83, 108, 3), 1.0), GREY)
    c.paint(segment(8, 4, 8, 106, 2.0), GREY)
    for y in (30, 40, 50):
        c.paint(segment(20, y, 70, y, 1.5), LIGHT)
    save_theme("pre_cate_default_cover", c)
    c = Canvas(85, 110)
    c.paint(rrect(1, 1, 83, 108, 3), WHITE)
    c.paint(ring(rrect(1, 1, 83, 108, 3), 1.2), GREY)
    c.paint(segment(42.5, 35, 42.5, 75, 4), GREY)
    c.paint(segment(22.5, 55, 62.5, 55, 4), GREY)
    save_theme("pre_add_cate", c)
    c = Canvas(295, 29)
    c.paint(rrect(0.5, 0.5, 294, 28, 5), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 294, 28, 5), 1.0), GREY)
    save_theme("pre_add_cate_input_bg", c)


def locks():
    for name, shackle in (("pre_lock", [(13, 19), (13, 12), (20, 7), (27, 12), (27, 19)]),
                          ("pre_unlock", [(13, 19), (13, 12), (20, 7), (27, 12), (27, 14)])):
        c = Canvas(40, 40)
        c.paint(polyline(shackle, 3), DARK)
        c.paint(rrect(9, 18, 22, 16, 3), DARK)
        c.paint(circle(20, 25, 2.2), WHITE)
        c.paint(segment(20, 25, 20, 30, 1.5), WHITE)
        save_theme(name, c)


if __name__ == "__main__":
    buttons()
    tiles()
    locks()
