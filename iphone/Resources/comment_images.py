#!/usr/bin/env python3
"""Draws the pictures of the comment screens (default head photo, like and reply buttons, the
reply brief's frame, the input bar's field and send button, the empty list's face, the write
button of the navigation bar) as @2x PNG files beside this script, with the canvas of
widgets_images.py. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/comment_images.py
"""
from widgets_images import WHITE, Canvas, circle, polyline, ring, rrect, save, segment, triangle

GREY = (168, 168, 168)
LIGHT = (214, 214, 214)
PALE = (238, 238, 238)
RED = (200, 20, 46)
DARK_RED = (150, 12, 32)
BRIEF = (242, 242, 242)
BRIEF_EDGE = (224, 224, 224)
FACE = (200, 200, 200)


def union(*sdfs):
    return lambda x, y: min(f(x, y) for f in sdfs)


def head():
    # A neutral silhouette on a light disc: the placeholder until the photo arrives.
    c = Canvas(40, 40)
    c.paint(rrect(0, 0, 40, 40, 4), PALE)
    c.paint(circle(20, 15, 7.5), GREY)
    c.paint(lambda x, y: max(circle(20, 40, 15)(x, y), y - 38), GREY)
    save("head", c)


def heart(color):
    c = Canvas(16, 16)
    shape = union(circle(5, 6, 3.6), circle(11, 6, 3.6), triangle((1.6, 7.2), (14.4, 7.2), (8, 14)))
    c.paint(shape, color)
    return c


def likes():
    save("like_nor", heart(GREY))
    save("like_sel", heart(RED))


def bubble(color):
    c = Canvas(16, 16)
    c.paint(rrect(1, 2, 14, 10, 3), color)
    c.paint(triangle((4, 11), (9, 11), (4, 15)), color)
    c.paint(rrect(2.5, 3.5, 11, 7, 2), WHITE)
    c.paint(triangle((5.3, 10.4), (7.5, 10.4), (5.3, 12.4)), WHITE)
    return c


def replies():
    save("comment_nor", bubble(GREY))
    save("comment_sel", bubble(RED))


def write_button():
    # A pencil for the navigation bar's right button, in the bar's red.
    c = Canvas(24, 24)
    c.paint(segment(7, 17, 17, 7, 3.2), RED)
    c.paint(triangle((4.2, 19.8), (5.6, 15.2), (8.8, 18.4)), RED)
    c.paint(segment(4, 21.5, 20, 21.5, 1), RED)
    save("writecomment", c)


def brief_frame():
    # Stretched across the brief: a tail pointing up at the comment text, the body, the foot.
    w = 252
    c = Canvas(w, 7)
    c.paint(rrect(0, 4, w, 8, 3), BRIEF_EDGE)
    c.paint(rrect(1, 5, w - 2, 8, 2), BRIEF)
    c.paint(triangle((14, 4.6), (20, 0), (26, 4.6)), BRIEF_EDGE)
    c.paint(triangle((15.6, 5.4), (20, 1.4), (24.4, 5.4)), BRIEF)
    save("replybrief_up", c)
    c = Canvas(w, 4)
    c.paint(lambda x, y: -1, BRIEF_EDGE)
    c.paint(lambda x, y: max(1 - x, x - (w - 1)), BRIEF)
    save("replybrief_mid", c)
    c = Canvas(w, 3)
    c.paint(rrect(0, -5, w, 8, 3), BRIEF_EDGE)
    c.paint(rrect(1, -5, w - 2, 7, 2), BRIEF)
    save("replybrief_down", c)
    c = Canvas(230, 2)
    c.paint(segment(0, 0.5, 230, 0.5, 1), LIGHT)
    c.paint(segment(0, 1.5, 230, 1.5, 1), WHITE)
    save("replybrief_sep", c)


def head_bottom():
    # The soft edge under the replies screen's head view.
    c = Canvas(10, 7)
    for i in range(7):
        c.paint(lambda x, y, i=i: max(i - y, y - (i + 1)), LIGHT, alpha=0.6 * (1 - i / 7.0))
    save("headBottom", c)


def input_bar():
    c = Canvas(240, 29)
    c.paint(rrect(0.5, 0.5, 239, 28, 5), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 239, 28, 5), 1), LIGHT)
    save("replayback", c)
    for name, fill in (("sendreply_btn_nor", RED), ("submit_select", DARK_RED)):
        c = Canvas(55, 33)
        c.paint(rrect(0.5, 0.5, 54, 32, 5), fill)
        save(name, c)


def smile():
    # The empty list's friendly face under "saysomething".
    c = Canvas(60, 60)
    c.paint(ring(circle(30, 30, 27), 2.5), FACE)
    c.paint(circle(21, 24, 3.2), FACE)
    c.paint(circle(39, 24, 3.2), FACE)
    arc = [(30 + 15 * x / 10.0, 36 + 6 * (1 - (x / 10.0) ** 2)) for x in range(-10, 11)]
    c.paint(polyline(arc, 2.5), FACE)
    save("smile", c)


if __name__ == "__main__":
    head()
    likes()
    replies()
    write_button()
    brief_frame()
    head_bottom()
    input_bar()
    smile()
