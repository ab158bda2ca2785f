#!/usr/bin/env python3
"""Draws the pictures of the search screen's category buttons, the course mark of the
favourites and the learning record's timeline (line, dot, speech bubble) as @2x PNG files
beside this script, with the canvas of widgets_images.py. Deterministic. Run it again after
changing a drawing:

    python3 iphone/Resources/search_images.py
"""
from widgets_images import WHITE, Canvas, circle, ring, rrect, save, triangle

LINE = (214, 214, 214)
DOT = (200, 20, 46)
BUBBLE_EDGE = (222, 222, 222)
BUTTON_EDGE = (200, 200, 200)
BUTTON_DOWN = (236, 236, 236)
MARK = (240, 130, 30)


def category_buttons():
    # Stretched to every button size: a rounded outline on white, darker when pressed.
    for name, fill in (("cancelattention_n", WHITE), ("cancelattention_p", BUTTON_DOWN)):
        c = Canvas(61, 38)
        c.paint(rrect(0.5, 0.5, 60, 37, 5), fill)
        c.paint(ring(rrect(0.5, 0.5, 60, 37, 5), 1), BUTTON_EDGE)
        save(name, c)


def course_mark():
    c = Canvas(28, 14)
    c.paint(rrect(0, 0, 28, 14, 3), MARK)
    c.paint(triangle((9, 3.5), (9, 10.5), (15, 7)), WHITE)
    save("classMark", c)


def timeline():
    c = Canvas(3, 6)
    c.paint(lambda x, y: -1, LINE)
    save("learnrecord_left_line", c)
    c = Canvas(11, 11)
    c.paint(circle(5.5, 5.5, 5.5), WHITE)
    c.paint(circle(5.5, 5.5, 4), DOT)
    save("learnrecord_left_item", c)
    # A bubble whose tail points at the line; caps 30 / 40 / 6 / 6 keep the tail unstretched.
    c = Canvas(60, 40)
    body = rrect(8, 0.5, 51.5, 39, 5)
    c.paint(body, BUBBLE_EDGE)
    c.paint(triangle((0.5, 14), (8.5, 9), (8.5, 19)), BUBBLE_EDGE)
    c.paint(rrect(9, 1.5, 49.5, 37, 4), WHITE)
    c.paint(triangle((2.5, 14), (9.5, 10), (9.5, 18)), WHITE)
    save("learnrecord_pop_bg", c)


if __name__ == "__main__":
    category_buttons()
    course_mark()
    timeline()
