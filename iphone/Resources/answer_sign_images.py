#!/usr/bin/env python3
"""Draws the question-and-answer rows' marks, the training sign-in pictures and the reading
screen's crop and catalogue pictures, at 1x and @2x beside this script (a name that carries
its extension, "list_ico.png", keeps it), with the canvas of widgets_images.py.
Deterministic. Sizes are the frames the callers lay the pictures out at. Run it again after
changing a drawing:

    python3 iphone/Resources/answer_sign_images.py
"""
import os

import widgets_images
from widgets_images import (GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, ring, rrect,
                            segment, triangle)

HERE = os.path.dirname(os.path.abspath(__file__))

DISABLED = (221, 221, 221)
SIGNED_GREEN = (56, 159, 32)
STRIP_EDGE = (225, 225, 225)
# The reading screen's browns and the crop handle's orange (bookview_images.py, the crop screen).
BROWN = (122, 83, 45)
SAND = (236, 227, 215)
CREAM = (249, 245, 240)
HANDLE = (216, 111, 28)


def rect(x, y, w, h):
    return rrect(x, y, w, h, 0.01)


def answer_marks():
    # The answers' title row: a red disc with a speech bubble, beside "bestanswer" (gold cup)
    # and "otheranswer" (grey disc) of the centre pictures.
    c = Canvas(21, 21)
    c.paint(circle(10.5, 10.5, 10), RED)
    c.paint(rrect(5, 6, 11, 7.5, 2), WHITE)
    c.paint(triangle((7, 13), (10, 13), (7, 16)), WHITE)
    yield "answer", c
    # In the grey "set as best answer" button, before its title.
    c = Canvas(12, 12)
    c.paint(ring(circle(6, 6, 5), 1.2), GREY)
    c.paint(polyline([(3.5, 6.2), (5.3, 8), (8.6, 4.3)], 1.3), GREY)
    yield "bestAnswer_icon", c
    # Repeated across the 33-point title strips: white with a hairline at the foot.
    c = Canvas(4, 33)
    c.paint(rect(0, 0, 4, 33), WHITE)
    c.paint(rect(0, 32.5, 4, 0.5), STRIP_EDGE)
    yield "cell_title_bg", c
    c = Canvas(10, 10)
    c.paint(polyline([(3.5, 1.5), (7, 5), (3.5, 8.5)], 1.4), GREY)
    yield "myAnswer_arrows", c
    # A picture not yet loaded: a frame with a hill and a sun.
    c = Canvas(60, 60)
    c.paint(rrect(0.5, 0.5, 59, 59, 4), (242, 242, 242))
    c.paint(ring(rrect(0.5, 0.5, 59, 59, 4), 1), LIGHT)
    c.paint(triangle((12, 44), (26, 24), (40, 44)), LIGHT)
    c.paint(triangle((28, 44), (38, 31), (48, 44)), LIGHT)
    c.paint(circle(42, 19, 5), LIGHT)
    yield "placeholder_loading", c
    # The answerer's photo before it loads.
    c = Canvas(40, 40)
    c.paint(rrect(0, 0, 40, 40, 4), LIGHT)
    c.paint(circle(20, 16, 7), WHITE)
    c.paint(lambda x, y: max(circle(20, 40, 13)(x, y), y - 38), WHITE)
    yield "user_image", c
    # A closed category: the chevron points right; "list_ico_d" points down when open.
    c = Canvas(15, 15)
    c.paint(polyline([(5, 3), (10, 7.5), (5, 12)], 1.6), GREY)
    yield "list_ico.png", c


def sign_marks():
    # The scan button in the bar and in the sign button: a QR square inside corner marks.
    c = Canvas(22, 22)
    for (x, y, dx, dy) in ((2, 2, 1, 1), (20, 2, -1, 1), (2, 20, 1, -1), (20, 20, -1, -1)):
        c.paint(polyline([(x, y + 5 * dy), (x, y), (x + 5 * dx, y)], 1.6), RED)
    for (x, y) in ((6, 6), (12, 6), (6, 12)):
        c.paint(ring(rect(x, y, 4, 4), 1), RED)
    c.paint(rect(13, 13, 3, 3), RED)
    c.paint(segment(4, 11, 18, 11, 0.8), RED, alpha=0.6)
    yield "code", c
    # The sign button when it cannot be pressed, the size of "train_content_signup_n".
    c = Canvas(120, 36)
    c.paint(rrect(0, 0, 120, 36, 4), DISABLED)
    yield "apply_d", c
    c = Canvas(16, 16)
    c.paint(circle(8, 8, 7.5), SIGNED_GREEN)
    c.paint(polyline([(4.5, 8.2), (7, 10.7), (11.6, 5.6)], 1.6), WHITE)
    yield "applysuccess_green", c


def reader_marks():
    # A crop handle at a corner of the page box.
    c = Canvas(14, 14)
    c.paint(circle(7, 7, 6.5), WHITE)
    c.paint(circle(7, 7, 5), HANDLE)
    yield "BookView_Anchor.png", c
    # The crop screen's buttons, stretched with caps of 20 by 6 points.
    c = Canvas(16, 44)
    c.paint(rrect(0.5, 0.5, 15, 43, 5), CREAM)
    c.paint(ring(rrect(0.5, 0.5, 15, 43, 5), 1), BROWN)
    yield "BookView_CropButton.png", c
    # The bars' text buttons, stretched over their frame.
    c = Canvas(50, 30)
    c.paint(rrect(0.5, 0.5, 49, 29, 5), SAND)
    c.paint(ring(rrect(0.5, 0.5, 49, 29, 5), 1), BROWN)
    yield "BookView_NavigationButton.png", c
    # The catalogue row's "open the section" button, brown; filled when pressed.
    for name, pressed in (("BookView_CatalogSection.png", False),
                          ("BookView_CatalogSectionClick.png", True)):
        c = Canvas(24, 24)
        if pressed:
            c.paint(circle(12, 12, 11), BROWN)
        else:
            c.paint(ring(circle(12, 12, 10.5), 1.2), BROWN)
        c.paint(polyline([(10, 7), (15, 12), (10, 17)], 1.8), WHITE if pressed else BROWN)
        yield name, c


def save(name, draw_scale, canvas):
    stem, dot, ext = name.rpartition(".")
    if not dot:
        stem, ext = name, "png"
    suffix = "@2x" if draw_scale == 2 else ""
    canvas.png(os.path.join(HERE, "%s%s.%s" % (stem, suffix, ext)))


def main():
    for draw_scale in (1, 2):
        widgets_images.SCALE = draw_scale
        for group in (answer_marks, sign_marks, reader_marks):
            for name, canvas in group():
                save(name, draw_scale, canvas)


if __name__ == "__main__":
    main()
