#!/usr/bin/env python3
"""Draws the pictures of the log-in screen, the side menu, the personal centre, the about page
and a few list marks, as @2x PNG files beside this script, with the canvas of
widgets_images.py. Deterministic. Sizes are the frames the callers lay the pictures out at.
Run it again after changing a drawing:

    python3 iphone/Resources/centre_images.py
"""
import math

from widgets_images import (GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, ring, rrect,
                            save, segment, triangle)

RED_DARK = (150, 12, 32)
PRESSED_RED = (160, 16, 37)
MENU = (52, 58, 72)
MENU_DARK = (36, 40, 52)
GREEN = (46, 160, 84)
GREEN_DARK = (30, 120, 60)


def vgrad(c, top, bottom):
    """Fills the canvas from `top` to `bottom` colour; pixel rows, no shapes, so big pictures
    stay quick to draw."""
    for y in range(c.h):
        t = y / max(1, c.h - 1)
        col = [(top[i] + (bottom[i] - top[i]) * t) / 255.0 for i in range(3)]
        for x in range(c.w):
            c.px[y * c.w + x] = [col[0], col[1], col[2], 1.0]


def arc(cx, cy, r, start, end):
    """Signed distance to a circle's arc between two angles in degrees (clockwise on screen)."""
    a0, a1 = math.radians(start), math.radians(end)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def f(px, py):
        a = math.atan2(py - cy, px - cx)
        if a < a0:
            a += 2 * math.pi
        if a0 <= a <= a1:
            return abs(math.hypot(px - cx, py - cy) - r)
        return min(math.hypot(px - ex, py - ey) for ex, ey in ends)
    return f


def login():
    c = Canvas(320, 568)
    vgrad(c, (250, 246, 246), (236, 238, 242))
    c.paint(circle(300, 40, 120), RED, alpha=0.06, bbox=(180, 0, 320, 160))
    c.paint(circle(20, 560, 90), RED, alpha=0.05, bbox=(0, 470, 110, 568))
    save("loginbg", c)
    c = Canvas(10, 45)
    c.paint(rrect(0, 0, 10, 45, 0), WHITE)
    c.paint(rrect(0, 44, 10, 1, 0), LIGHT)
    save("editbk", c)
    c = Canvas(1, 36)
    c.paint(rrect(0, 0, 1, 36, 0), LIGHT)
    save("sms_sep", c)
    c = Canvas(280, 39)
    c.paint(rrect(0, 0, 280, 39, 5), RED)
    save("ok_n", c)


def menu():
    c = Canvas(480, 568)
    vgrad(c, MENU, MENU_DARK)
    save("personcenter_widen", c)
    for name, alpha in (("leftselect", 0.14), ("leftselect2", 0.22)):
        c = Canvas(320, 50)
        c.paint(rrect(0, 0, 320, 50, 0), WHITE, alpha=alpha)
        c.paint(rrect(0, 0, 4, 50, 0), RED)
        save(name, c)
    c = Canvas(8, 8)
    c.paint(circle(4, 4, 3.5), RED)
    save("left_point", c)
    c = Canvas(110, 110)
    c.paint(ring(circle(55, 55, 53), 3), WHITE, alpha=0.7)
    save("user_image_bg", c)


def avatar():
    c = Canvas(105, 105)
    c.paint(circle(52.5, 52.5, 52.5), (205, 210, 218))
    c.paint(circle(52.5, 42, 19), WHITE)
    c.paint(circle(52.5, 108, 38), WHITE, bbox=(14, 68, 91, 105))
    save("user_img_big", c)


def centre():
    c = Canvas(320, 265)
    vgrad(c, RED, RED_DARK)
    c.paint(circle(290, 30, 80), WHITE, alpha=0.06, bbox=(210, 0, 320, 110))
    c.paint(circle(30, 250, 60), WHITE, alpha=0.05, bbox=(0, 190, 90, 265))
    save("personcenter", c)
    c = Canvas(124, 124)
    c.paint(ring(circle(62, 62, 59), 4), WHITE, alpha=0.8)
    save("user_image_bg2", c)
    # The refresh mark turns a quarter at a time: an open circle with an arrowhead.
    c = Canvas(44, 44)
    c.paint(lambda px, py: arc(22, 22, 9, -60, 230)(px, py) - 1.1, WHITE)
    c.paint(triangle((26.5, 8.5), (33.5, 14.5), (25, 17.5)), WHITE)
    save("refreshmyinf", c)
    c = Canvas(44, 44)
    c.paint(circle(22, 22, 15), WHITE, alpha=0.2)
    save("person_refresh_placeholder", c)
    # The rules button: a page with lines, for the red navigation bar.
    c = Canvas(45, 44)
    page = rrect(14, 11, 17, 22, 2)
    c.paint(ring(page, 1.6), WHITE)
    for y in (17, 22, 27):
        c.paint(segment(18, y, 27, y, 1.4), WHITE)
    save("integralDetail", c)


def about():
    # The version badge: a pill cut into caps and a stretched middle.
    for name, x in (("ver_back_left", 0), ("ver_back_right", -13)):
        c = Canvas(13, 25)
        c.paint(rrect(x, 0, 26, 25, 12.5), RED)
        save(name, c)
    c = Canvas(2, 25)
    c.paint(rrect(0, 0, 2, 25, 0), RED)
    save("ver_back_mid", c)
    c = Canvas(100, 105)
    c.paint(rrect(2, 4, 96, 96, 22), RED)
    # An open book under a cap: what the application is about.
    c.paint(triangle((50, 22), (80, 36), (20, 36)), WHITE)
    c.paint(triangle((50, 50), (80, 36), (20, 36)), WHITE)
    c.paint(segment(74, 39, 74, 54, 2.2), WHITE)
    c.paint(polyline([(22, 58), (50, 66), (78, 58)], 3), WHITE)
    c.paint(polyline([(22, 68), (50, 76), (78, 68)], 3), WHITE)
    c.paint(segment(50, 66, 50, 82, 2), WHITE)
    save("icon", c)


def marks():
    c = Canvas(12, 9)
    eye = lambda px, py: max(abs(py - 4.5) - 3.6 * math.cos((px - 6) / 6 * math.pi / 2), -6)
    c.paint(ring(eye, 1.1), GREY)
    c.paint(circle(6, 4.5, 1.6), GREY)
    save("view", c)
    c = Canvas(11, 11)
    c.paint(ring(rrect(0.8, 0.8, 9.4, 7, 1.5), 1.1), GREY)
    c.paint(triangle((2.5, 7.5), (5.5, 7.5), (2.5, 10.5)), GREY)
    save("reply", c)
    for name, fill, edge in (("class_normal", WHITE, LIGHT), ("class_select", (240, 240, 240), GREY)):
        c = Canvas(24, 24)
        c.paint(rrect(0.5, 0.5, 23, 23, 4), fill)
        c.paint(ring(rrect(0.5, 0.5, 23, 23, 4), 1), edge)
        save(name, c)
    for name, fill in (("serier_bg_normal", (246, 246, 246)), ("serier_bg_select", (232, 232, 232))):
        c = Canvas(310, 30)
        c.paint(rrect(0, 0, 310, 30, 0), fill)
        c.paint(rrect(0, 0, 310, 1, 0), LIGHT)
        save(name, c)
    c = Canvas(43, 43)
    c.paint(rrect(0, 0, 43, 43, 8), (56, 142, 214))
    c.paint(ring(rrect(12, 9, 19, 25, 2), 1.6), WHITE)
    for y in (16, 22, 28):
        c.paint(polyline([(15, y), (16.5, y + 1.5), (19, y - 1.5)], 1.4), WHITE)
        c.paint(segment(21, y, 27, y, 1.4), WHITE)
    save("surveyicon", c)
    for name, color in (("servicephone_n", GREEN), ("servicephone_p", GREEN_DARK)):
        c = Canvas(54, 40)
        c.paint(rrect(9, 4, 36, 32, 6), color)
        c.paint(lambda px, py: arc(27, 27, 11, 200, 340)(px, py) - 2.2, WHITE)
        c.paint(rrect(14, 20, 7, 6, 2), WHITE)
        c.paint(rrect(33, 20, 7, 6, 2), WHITE)
        save(name, c)


def loading():
    c = Canvas(60, 60)
    c.paint(rrect(0, 0, 60, 60, 8), (0, 0, 0), alpha=0.7)
    save("tool_custombutton_bg", c)


if __name__ == "__main__":
    login()
    menu()
    avatar()
    centre()
    about()
    marks()
    loading()
