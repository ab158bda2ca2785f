#!/usr/bin/env python3
"""Draws the introduction page's wrong-question badge as an @2x PNG beside this script, with
the canvas of widgets_images.py. Deterministic. Run it again after changing the drawing:

    python3 iphone/Resources/intro_images.py
"""
from widgets_images import RED, WHITE, Canvas, circle, ring, save


def wrong_tips():
    """A 20-point red disc with a thin white rim; the count is written over it."""
    c = Canvas(20, 20)
    c.paint(circle(10, 10, 9.5), RED)
    c.paint(ring(circle(10, 10, 9.25), 1), WHITE)
    save("wrongTips", c)


if __name__ == "__main__":
    wrong_tips()
