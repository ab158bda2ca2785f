#!/usr/bin/env python3
"""Draws the player screen's pictures (play, pause and jump buttons, slider parts, bars, size
toggle, menu icons) as @2x PNG files beside this script, with the shared widgets' drawing
helpers. Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/player_images.py
"""
import math

from widgets_images import Canvas, circle, polyline, ring, rrect, save, segment, triangle

WHITE = (255, 255, 255)
PRESSED = (190, 190, 190)
ACCENT = (0, 150, 220)
DARK = (30, 30, 30)


def buttons():
    for suffix, colour in (("n", WHITE), ("p", PRESSED)):
        c = Canvas(40, 40)
        c.paint(ring(circle(20, 20, 17), 2), colour)
        c.paint(triangle((15, 11), (15, 29), (30, 20)), colour)
        save("play_" + suffix, c)
        c = Canvas(40, 40)
        c.paint(ring(circle(20, 20, 17), 2), colour)
        c.paint(rrect(13, 11, 5, 18, 1), colour)
        c.paint(rrect(22, 11, 5, 18, 1), colour)
        save("pause_" + suffix, c)
        c = Canvas(32, 32)
        c.paint(triangle((16, 8), (16, 24), (5, 16)), colour)
        c.paint(triangle((27, 8), (27, 24), (16, 16)), colour)
        save("playpre_" + suffix, c)
        c = Canvas(32, 32)
        c.paint(triangle((5, 8), (5, 24), (16, 16)), colour)
        c.paint(triangle((16, 8), (16, 24), (27, 16)), colour)
        save("playnext_" + suffix, c)


def slider():
    c = Canvas(20, 20)
    c.paint(circle(10, 10, 8), WHITE)
    c.paint(ring(circle(10, 10, 8), 1), PRESSED)
    save("huadongicon", c)
    c = Canvas(10, 4)
    c.paint(rrect(0, 0, 10, 4, 2), ACCENT)
    save("slidefg", c)
    c = Canvas(10, 4)
    c.paint(rrect(0, 0, 10, 4, 2), (110, 110, 110))
    save("slide_bg", c)


def bars():
    c = Canvas(8, 60)
    c.paint(rrect(-1, -1, 10, 62, 0), DARK, alpha=0.75)
    save("toolbarbg", c)
    c = Canvas(40, 44)
    c.paint(triangle((12, 18), (28, 18), (20, 28)), WHITE)
    save("pull_down", c)
    for name, inward in (("fullscreen", False), ("defaultsize", True)):
        c = Canvas(30, 30)
        for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
            cx, cy = 15 + sx * 9, 15 + sy * 9
            tip = (15 + sx * 3, 15 + sy * 3) if inward else (cx, cy)
            c.paint(polyline([(tip[0] - sx * 5, tip[1]), tip, (tip[0], tip[1] - sy * 5)], 2), WHITE)
        save(name, c)


def menu_icons():
    c = Canvas(24, 24)
    c.paint(ring(rrect(3, 4, 18, 13, 3), 1.6), WHITE)
    c.paint(triangle((7, 16), (12, 16), (7, 21)), WHITE)
    save("learn_postcomment", c)
    star = [(12 + 9 * math.sin(k * math.pi / 5) * (1 if k % 2 == 0 else 0.45),
             12 - 9 * math.cos(k * math.pi / 5) * (1 if k % 2 == 0 else 0.45)) for k in range(11)]
    c = Canvas(24, 24)
    c.paint(polyline(star, 1.6), WHITE)
    save("learn_addfavorites", c)
    for name, colour in (("play_like", WHITE), ("newslike_sel", (230, 60, 70))):
        c = Canvas(24, 24)
        c.paint(circle(8.5, 10, 4.5), colour)
        c.paint(circle(15.5, 10, 4.5), colour)
        c.paint(triangle((4.3, 12), (19.7, 12), (12, 20)), colour)
        save(name, c)
    c = Canvas(24, 24)
    c.paint(circle(6, 12, 2.5), WHITE)
    c.paint(circle(18, 6, 2.5), WHITE)
    c.paint(circle(18, 18, 2.5), WHITE)
    c.paint(segment(6, 12, 18, 6, 1.4), WHITE)
    c.paint(segment(6, 12, 18, 18, 1.4), WHITE)
    save("share_p", c)


if __name__ == "__main__":
    buttons()
    slider()
    bars()
    menu_icons()
