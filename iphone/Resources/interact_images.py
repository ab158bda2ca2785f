#!/usr/bin/env python3
"""Draws the IM tab's pictures as @2x PNG files beside this script, with the canvas of
widgets_images.py: the empty-list backdrops ("interact_bg_single", "interact_bg_group"), the
add-room button ("interact_add_group"), the room's default picture
("interact_group_default_head"), the draft mark ("interact_lastmsg_draft") and the system
conversation's picture ("interact_message_warm"). Deterministic. Run it again after changing
a drawing:

    python3 iphone/Resources/interact_images.py
"""
from widgets_images import GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, rrect, save, triangle

BLUE = (26, 108, 195)
ORANGE = (255, 153, 0)
PALE = (205, 210, 214)


def bubble(c, x, y, w, h, color):
    """A speech bubble with its tail at the lower left."""
    c.paint(rrect(x, y, w, h, h / 4), color, bbox=(x, y, x + w, y + h))
    c.paint(triangle((x + w * 0.18, y + h - 2), (x + w * 0.34, y + h - 2),
                     (x + w * 0.12, y + h + h * 0.25)), color,
            bbox=(x, y + h - 4, x + w * 0.4, y + h + h * 0.3))


def person(c, cx, cy, s, color):
    c.paint(circle(cx, cy - 6 * s, 5 * s), color, bbox=(cx - 6 * s, cy - 12 * s, cx + 6 * s, cy))
    c.paint(rrect(cx - 9 * s, cy + 1 * s, 18 * s, 11 * s, 5 * s), color,
            bbox=(cx - 10 * s, cy, cx + 10 * s, cy + 13 * s))


def backdrop_single():
    c = Canvas(240, 152)
    bubble(c, 60, 30, 120, 70, PALE)
    for i in range(3):
        x = 92 + i * 28
        c.paint(circle(x, 65, 6), WHITE, bbox=(x - 7, 58, x + 7, 72))
    save("interact_bg_single", c)


def backdrop_group():
    c = Canvas(240, 152)
    c.paint(rrect(60, 30, 120, 90, 16), PALE, bbox=(60, 30, 180, 120))
    person(c, 100, 72, 1.6, WHITE)
    person(c, 140, 72, 1.6, WHITE)
    save("interact_bg_group", c)


def add_button():
    c = Canvas(25, 24)
    c.paint(polyline([(12.5, 4), (12.5, 20)], 2.4), RED, bbox=(10, 2, 15, 22))
    c.paint(polyline([(4.5, 12), (20.5, 12)], 2.4), RED, bbox=(2, 10, 23, 14))
    save("interact_add_group", c)


def group_head():
    c = Canvas(50, 50)
    c.paint(rrect(0, 0, 50, 50, 2), BLUE, bbox=(0, 0, 50, 50))
    person(c, 18, 26, 1.0, LIGHT)
    person(c, 32, 26, 1.0, WHITE)
    save("interact_group_default_head", c)


def draft_mark():
    c = Canvas(12, 12)
    c.paint(polyline([(2, 10), (10, 2)], 2.2), (230, 60, 40), bbox=(0, 0, 12, 12))
    c.paint(polyline([(1.5, 11), (4, 10.5)], 1.2), GREY, bbox=(0, 9, 5, 12))
    save("interact_lastmsg_draft", c)


def warm():
    c = Canvas(50, 50)
    c.paint(rrect(0, 0, 50, 50, 2), ORANGE, bbox=(0, 0, 50, 50))
    c.paint(triangle((25, 10), (41, 38), (9, 38)), WHITE, bbox=(8, 9, 42, 39))
    c.paint(polyline([(25, 19), (25, 29)], 3), ORANGE, bbox=(22, 17, 28, 31))
    c.paint(circle(25, 34, 1.8), ORANGE, bbox=(22, 31, 28, 37))
    save("interact_message_warm", c)


if __name__ == "__main__":
    backdrop_single()
    backdrop_group()
    add_button()
    group_head()
    draft_mark()
    warm()
