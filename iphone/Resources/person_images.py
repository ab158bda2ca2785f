#!/usr/bin/env python3
"""Draws the person card's buttons as @2x PNG files beside this script, with the canvas of
widgets_images.py: the SMS button ("menu_sms") and the call button ("menu_call"), both round
and green. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/person_images.py
"""
from widgets_images import WHITE, Canvas, circle, polyline, rrect, save, triangle

GREEN = (46, 170, 92)


def sms():
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 17), GREEN, bbox=(0, 0, 36, 36))
    c.paint(rrect(9, 10, 18, 12, 3), WHITE, bbox=(8, 9, 28, 23))
    c.paint(triangle((12, 21), (17, 21), (11, 27)), WHITE, bbox=(10, 20, 18, 28))
    for x in (13.5, 18, 22.5):
        c.paint(circle(x, 16, 1.3), GREEN, bbox=(x - 2, 14, x + 2, 18))
    save("menu_sms", c)


def call():
    c = Canvas(36, 36)
    c.paint(circle(18, 18, 17), GREEN, bbox=(0, 0, 36, 36))
    # A handset: two ear pieces joined by a curved grip.
    c.paint(polyline([(12, 11), (11, 15), (13, 20), (17, 24), (21, 25.5), (25, 24.5)], 3.2),
            WHITE, bbox=(8, 8, 28, 28))
    c.paint(rrect(10, 9, 5, 5, 1.5), WHITE, bbox=(9, 8, 16, 15))
    c.paint(rrect(22, 22, 5, 5, 1.5), WHITE, bbox=(21, 21, 28, 28))
    save("menu_call", c)


if __name__ == "__main__":
    sms()
    call()
