#!/usr/bin/env python3
"""Draws the answer card's number backgrounds, the result page's ring (track, gradient,
centre) and main button, and the exam-area lists' row icons as @2x PNG files beside this
script, with the canvas of widgets_images.py. Deterministic. Run it again after changing a
drawing:

    python3 iphone/Resources/card_images.py
"""
import math

from widgets_images import (GREY, LIGHT, RED, SCALE, WHITE, Canvas, circle, polyline, ring,
                            rrect, save)

ORANGE = (254, 136, 63)
PALE_ORANGE = (255, 228, 208)
GREEN = (46, 160, 90)
DARK_GREEN = (30, 120, 64)
DARK_RED = (150, 12, 32)
TRACK = (222, 222, 222)


def number(fill, border, name):
    """A 42-point round number background."""
    c = Canvas(42, 42)
    c.paint(circle(21, 21, 19.5), fill)
    if border:
        c.paint(ring(circle(21, 21, 19.5), 1.5), border)
    save(name, c)


def card_numbers():
    # The names carry "@2x" themselves: the card asks for them so.
    number(WHITE, GREY, "examnotanswer")
    number(LIGHT, GREY, "examnotanser_p")
    number(PALE_ORANGE, ORANGE, "examanswerd_n")
    number((250, 200, 170), ORANGE, "examanswerd_p")
    number(GREEN, None, "exerciseright_n")
    number(DARK_GREEN, None, "exerciseright_p")
    number(RED, None, "exercisewrong_n")
    number(DARK_RED, None, "exercisewrong_p")


def ring_pictures():
    size, centre = 235, 117.5
    c = Canvas(size, size)
    c.paint(ring(circle(centre, centre, 102), 30), TRACK)
    c.paint(ring(circle(centre, centre, 117), 1), WHITE)
    save("circleBottom", c)

    # The gradient runs clockwise from the top, orange to red; only the stroked arc shows it.
    c = Canvas(size, size)
    for y in range(c.h):
        for x in range(c.w):
            px, py = (x + 0.5) / SCALE - centre, (y + 0.5) / SCALE - centre
            t = (math.atan2(px, -py) / (2 * math.pi)) % 1.0
            p = c.px[y * c.w + x]
            for i in range(3):
                p[i] = (ORANGE[i] + (RED[i] - ORANGE[i]) * t) / 255.0
            p[3] = 1.0
    save("gradientCircle", c)

    c = Canvas(178, 178)
    c.paint(circle(89, 89, 86), WHITE)
    c.paint(ring(circle(89, 89, 86), 1), LIGHT)
    save("circleCenter", c)


def start_button():
    for name, fill in (("introductionstart_n", RED), ("introductionstart_p", DARK_RED)):
        c = Canvas(280, 46)
        c.paint(rrect(0.5, 0.5, 279, 45, 6), fill)
        save(name, c)


def list_icons():
    for name, fill in (("examicon", ORANGE), ("completeexam", GREEN)):
        c = Canvas(8, 8)
        c.paint(circle(4, 4, 3.5), fill)
        save(name, c)
    c = Canvas(43, 43)
    c.paint(rrect(1.5, 1.5, 40, 40, 8), RED)
    c.paint(polyline([(14, 14), (29, 29)], 3.5), WHITE)
    c.paint(polyline([(29, 14), (14, 29)], 3.5), WHITE)
    save("wrongexam", c)


if __name__ == "__main__":
    card_numbers()
    ring_pictures()
    start_button()
    list_icons()
