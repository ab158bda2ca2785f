#!/usr/bin/env python3
"""Draws pictures several screens name but no other script makes: the shake screen's curtain
halves and centre symbol, the answer list's gold coin and like marks, the photo preview's
tool bar, the search field's frame and magnifier and the group screens' buttons and check
marks, as @2x PNG files beside this script, with the canvas of widgets_images.py.
Deterministic. Sizes are the frames the callers lay the pictures out at. Run it again after
changing a drawing:

    python3 iphone/Resources/more_images.py
"""
from widgets_images import (DARK, GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, ring,
                            rrect, save, segment, triangle)

GOLD = (241, 176, 15)
GOLD_DARK = (200, 135, 10)
CURTAIN = (38, 38, 38)
PRESSED_RED = (160, 16, 37)
PRESSED_LIGHT = (190, 190, 190)


def flat(name, w, h, color, r=0, alpha=1.0):
    c = Canvas(w, h)
    c.paint(rrect(0, 0, w, h, r), color, alpha=alpha)
    save(name, c)


def phone(c, x, y, w, h, color, width):
    c.paint(ring(rrect(x, y, w, h, 5), width), color)
    c.paint(segment(x + w / 2 - 4, y + 5, x + w / 2 + 4, y + 5, 1.5), color)
    c.paint(circle(x + w / 2, y + h - 6, 2), color)


def shake():
    # The curtains meet in the middle of the screen: each half holds half a phone, so the
    # phone shows whole while they are closed and splits as they open.
    w, h = 125, 100
    top = Canvas(w, h)
    phone(top, w / 2 - 22, h - 50, 44, 100, WHITE, 2.5)
    for s in (-1, 1):
        cx = w / 2 + s * 36
        top.paint(polyline([(cx, h - 40), (cx + s * 6, h - 30), (cx, h - 20)], 2.5), LIGHT)
        cx = w / 2 + s * 46
        top.paint(polyline([(cx, h - 44), (cx + s * 8, h - 30), (cx, h - 16)], 2.5), GREY)
    save("shakeup", top)
    bottom = Canvas(w, h)
    phone(bottom, w / 2 - 22, -50, 44, 100, WHITE, 2.5)
    save("shakedown", bottom)
    # The empty-list picture: a grey phone between shake marks, on white.
    c = Canvas(120, 120)
    phone(c, 40, 22, 40, 76, LIGHT, 3)
    for s in (-1, 1):
        cx = 60 + s * 32
        c.paint(polyline([(cx, 44), (cx + s * 7, 60), (cx, 76)], 3), LIGHT)
        cx = 60 + s * 44
        c.paint(polyline([(cx, 38), (cx + s * 9, 60), (cx, 82)], 3), LIGHT)
    save("shake_center", c)


def answers():
    c = Canvas(16, 16)
    c.paint(circle(8, 8, 7.5), GOLD)
    c.paint(ring(circle(8, 8, 5), 1.2), GOLD_DARK)
    c.paint(segment(8, 5.5, 8, 10.5, 1.4), GOLD_DARK)
    save("gold", c)
    # A thumb up: outline when not liked, filled red when liked.
    thumb = [(4, 15), (4, 8), (7, 8), (9.5, 2.5), (11, 2.5), (11, 7), (15, 7), (13.5, 15), (4, 15)]
    c = Canvas(18, 18)
    c.paint(rrect(1, 8, 3, 7, 0.5), GREY)
    c.paint(polyline(thumb, 1.4), GREY)
    save("qa_like_nor", c)
    c = Canvas(18, 18)
    c.paint(rrect(1, 8, 3, 7, 0.5), RED)
    c.paint(rrect(4, 8, 10.5, 7, 1), RED)
    c.paint(triangle((7, 8.5), (9.5, 2.5), (11, 8.5)), RED)
    c.paint(rrect(9.5, 2, 1.5, 6, 0.7), RED)
    c.paint(rrect(10.5, 7, 4.5, 2, 1), RED)
    c.paint(polyline(thumb, 1.4), RED)
    save("qa_like_sel", c)


def preview():
    flat("photo_toolbar", 320, 50, (0, 0, 0), alpha=0.6)


def search():
    c = Canvas(308, 30)
    shape = rrect(0.5, 0.5, 307, 29, 5)
    c.paint(shape, WHITE)
    c.paint(ring(shape, 1), LIGHT)
    save("searchbar", c)
    c = Canvas(15, 15)
    c.paint(ring(circle(6, 6, 4.5), 1.6), GREY)
    c.paint(segment(9.5, 9.5, 13.5, 13.5, 2), GREY)
    save("search_icon", c)


def group_buttons():
    for name, color, pressed in (("remove", RED, PRESSED_RED), ("setmanager", RED, PRESSED_RED),
                                 ("canclemanager", (220, 220, 220), PRESSED_LIGHT)):
        flat("interact_%s_btn_normal" % name, 55, 30, color, r=4)
        flat("interact_%s_btn_highlight" % name, 55, 30, pressed, r=4)
    flat("interact_agree_btn_bg", 300, 44, RED, r=5)
    flat("interact_agree_btn_normal", 56, 30, RED, r=4)
    flat("interact_agree_btn_highlight", 56, 30, PRESSED_RED, r=4)
    flat("interact_agree_btn_bg_sel", 300, 44, PRESSED_RED, r=5)
    tick = polyline([(7, 12.5), (11, 16.5), (18.5, 8.5)], 2.2)
    c = Canvas(25, 25)
    c.paint(ring(circle(12.5, 12.5, 10.5), 1.4), GREY)
    save("interact_checkbox_normal", c)
    c = Canvas(25, 25)
    c.paint(circle(12.5, 12.5, 11.2), RED)
    c.paint(tick, WHITE)
    save("interact_checkbox_selected", c)
    c = Canvas(25, 25)
    c.paint(circle(12.5, 12.5, 11.2), LIGHT)
    c.paint(tick, WHITE)
    save("interact_checkbox_disabled", c)


if __name__ == "__main__":
    shake()
    answers()
    preview()
    search()
    group_buttons()
