#!/usr/bin/env python3
"""Draws the pictures of the smaller screens that had none yet: the feedback button, the guide's
bar and pages, the "more" tab icon, the picture viewer's tool bar buttons, the banner's
placeholder, the QR scanner's frame and line, the sign-in list's strip and separator and the
comment-count bubble, as @2x PNG files beside this script, with the canvas of
widgets_images.py. Deterministic. Sizes are the frames the callers lay the pictures out at.
Run it again after changing a drawing:

    python3 iphone/Resources/screens_images.py
"""
from widgets_images import (GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, rrect, save,
                            segment)

RED_DARK = (160, 16, 37)
SCAN_GREEN = (34, 160, 0)


def fill_rows(c, top, bottom):
    """Vertical gradient by pixel rows; big pictures stay quick to draw."""
    for y in range(c.h):
        t = y / max(1, c.h - 1)
        col = [(top[i] + (bottom[i] - top[i]) * t) / 255.0 for i in range(3)]
        for x in range(c.w):
            c.px[y * c.w + x] = [col[0], col[1], col[2], 1.0]


def buttons():
    for name, col in (("Loginbtn_n", RED), ("Loginbtn_p", RED_DARK)):
        c = Canvas(280, 39)
        c.paint(rrect(0, 0, 280, 39, 5), col)
        c.paint(rrect(0, 0, 280, 1, 0), WHITE, alpha=0.18, bbox=(0, 0, 280, 2))
        save(name, c)
    # The viewer's back button: a rounded plate with a left arrow before the title.
    for name, alpha in (("goback_normal", 0.35), ("goback_select", 0.6)):
        c = Canvas(49, 30)
        c.paint(rrect(0.5, 0.5, 48, 29, 6), (0, 0, 0), alpha=alpha)
        c.paint(polyline([(12, 9), (7, 15), (12, 21)], 2), WHITE)
        save(name, c)
    # A waste bin on a round plate.
    for name, alpha in (("delect_normal", 0.35), ("delect_select", 0.6)):
        c = Canvas(30, 30)
        c.paint(circle(15, 15, 14.5), (0, 0, 0), alpha=alpha)
        c.paint(rrect(9, 9, 12, 2, 1), WHITE)
        c.paint(rrect(13, 7, 4, 2, 1), WHITE)
        c.paint(polyline([(10, 12), (11.2, 23), (18.8, 23), (20, 12)], 1.6), WHITE)
        c.paint(segment(13.5, 14, 13.8, 21, 1.1), WHITE)
        c.paint(segment(16.5, 14, 16.2, 21, 1.1), WHITE)
        save(name, c)
    # Stretched behind the count text, which the caller lets start 4 points in: corners of
    # that size keep the text's ends inside the outline whatever the count's width.
    c = Canvas(40, 24)
    c.paint(rrect(0.5, 0.5, 39, 23, 4), WHITE)
    inner = rrect(1.5, 1.5, 37, 21, 3)

    def outline(px, py):
        return abs(inner(px, py)) - 0.5
    c.paint(outline, RED)
    save("CooursewareCommentCount", c)


def bars():
    for name, h in (("NaviBg", 44), ("background", 64)):
        c = Canvas(320, h)
        fill_rows(c, (214, 30, 56), RED)
        c.paint(rrect(0, h - 1, 320, 1, 0), RED_DARK, bbox=(0, h - 2, 320, h))
        save(name, c)
    c = Canvas(320, 40)
    fill_rows(c, (250, 250, 250), (240, 240, 240))
    c.paint(rrect(0, 39, 320, 1, 0), LIGHT, bbox=(0, 38, 320, 40))
    save("learn_tab_background", c)
    c = Canvas(300, 1)
    c.paint(rrect(0, 0, 300, 1, 0), LIGHT)
    save("learn_cell_sep", c)


def icons():
    # Tab icon: three dots, drawn in the tab bar's tint.
    c = Canvas(30, 30)
    for x in (7, 15, 23):
        c.paint(circle(x, 15, 2.6), GREY)
    save("TabMore_p", c)


def pages():
    c = Canvas(320, 568)
    fill_rows(c, (214, 30, 56), (170, 14, 36))
    c.paint(circle(270, 90, 130), WHITE, alpha=0.06, bbox=(140, 0, 320, 220))
    c.paint(circle(40, 520, 110), WHITE, alpha=0.05, bbox=(0, 410, 150, 568))
    save("sysbackground", c)
    # The banner's stand-in while its picture loads.
    c = Canvas(320, 128)
    fill_rows(c, (236, 236, 238), (222, 222, 226))
    c.paint(rrect(136, 44, 48, 38, 4), WHITE, alpha=0.9, bbox=(130, 40, 190, 86))
    c.paint(polyline([(140, 78), (152, 62), (162, 72), (170, 64), (180, 78)], 2), GREY,
            bbox=(136, 58, 184, 82))
    c.paint(circle(172, 52, 3.5), GREY, bbox=(166, 46, 178, 58))
    save("headbg", c)


def scanner():
    side = 280
    c = Canvas(side, side)
    def frame(px, py):
        d = rrect(0.5, 0.5, side - 1, side - 1, 0)(px, py)
        return abs(d) - 0.5
    c.paint(frame, WHITE, alpha=0.6)
    arm, w = 22, 4
    for cx, cy, dx, dy in ((0, 0, 1, 1), (side, 0, -1, 1), (0, side, 1, -1), (side, side, -1, -1)):
        x0 = cx if dx > 0 else cx - arm
        y0 = cy if dy > 0 else cy - w
        c.paint(rrect(x0, y0, arm, w, 0), SCAN_GREEN)
        x0 = cx if dx > 0 else cx - w
        y0 = cy if dy > 0 else cy - arm
        c.paint(rrect(x0, y0, w, arm, 0), SCAN_GREEN)
    save("pick_bg", c)
    c = Canvas(220, 2)
    for x in range(c.w):
        t = 1 - abs(x - 110) / 110
        for y in range(c.h):
            c.px[y * c.w + x] = [SCAN_GREEN[0] / 255, SCAN_GREEN[1] / 255, SCAN_GREEN[2] / 255,
                                 max(0.0, min(1.0, t * 1.4))]
    save("line", c)


if __name__ == "__main__":
    buttons()
    bars()
    icons()
    pages()
    scanner()
