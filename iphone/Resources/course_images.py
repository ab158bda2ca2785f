#!/usr/bin/env python3
"""Draws the course detail and download screens' pictures (the bar's favourite, download,
comment and share icons and background, the like button, header separator, courseware row
backgrounds and type icons, the download row's start, pause and arrow pictures) as @2x PNG
files beside this script, with the shared widgets' drawing helpers. Deterministic:

    python3 iphone/Resources/course_images.py
"""
from widgets_images import Canvas, circle, polyline, ring, rrect, save, segment, triangle

GREY = (128, 128, 128)
PRESSED = (6, 92, 198)
DISABLED = (200, 200, 200)
RED = (200, 20, 46)
WHITE = (255, 255, 255)
LINE = (210, 210, 210)


def star(cx, cy, r):
    import math
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    tris = [triangle((cx, cy), pts[i], pts[(i + 1) % 10]) for i in range(10)]
    return lambda px, py: min(t(px, py) for t in tris)


def heart(cx, cy, r):
    left, right = circle(cx - r / 2, cy - r / 4, r / 2), circle(cx + r / 2, cy - r / 4, r / 2)
    tip = triangle((cx - r * 0.97, cy - r * 0.05), (cx + r * 0.97, cy - r * 0.05), (cx, cy + r))
    return lambda px, py: min(left(px, py), right(px, py), tip(px, py))


def bar_icons():
    for name, colour in (("favorite_n", GREY), ("favorite_p", PRESSED), ("favorite_d", DISABLED)):
        c = Canvas(24, 24)
        c.paint(ring(star(12, 12.5, 10), 1.6), colour)
        save(name, c)
    for name, colour in (("favorited_n", RED), ("favorited_p", PRESSED)):
        c = Canvas(24, 24)
        c.paint(star(12, 12.5, 10), colour)
        save(name, c)
    for name, colour in (("downclass_n", GREY), ("down_p", PRESSED)):
        c = Canvas(24, 24)
        c.paint(segment(12, 3, 12, 15, 2), colour)
        c.paint(polyline([(7, 10), (12, 15), (17, 10)], 2), colour)
        c.paint(polyline([(4, 15), (4, 20), (20, 20), (20, 15)], 2), colour)
        save(name, c)
    for name, colour in (("comment_n", GREY), ("comment_p", PRESSED)):
        c = Canvas(24, 24)
        c.paint(ring(rrect(3, 4, 18, 13, 3), 1.6), colour)
        c.paint(triangle((7, 16), (12, 16), (7, 21)), colour)
        save(name, c)
    for name, colour in (("share_n", GREY), ("share_h", PRESSED), ("share_d", DISABLED)):
        c = Canvas(24, 24)
        for x, y in ((6, 12), (18, 5), (18, 19)):
            c.paint(circle(x, y, 3), colour)
        c.paint(segment(6, 12, 18, 5, 1.6), colour)
        c.paint(segment(6, 12, 18, 19, 1.6), colour)
        save(name, c)
    c = Canvas(8, 44)
    c.paint(rrect(-1, -1, 10, 46, 0), (248, 248, 248))
    c.paint(rrect(-1, 0, 10, 0.5, 0), LINE)
    save("bottombk", c)


def like():
    for name, colour in (("courselike_n", GREY), ("courselike_s", RED)):
        c = Canvas(30, 30)
        c.paint(heart(15, 14, 10), colour)
        save(name, c)


def rows():
    # The header's thumbnail and counters end where this picture begins: its line is drawn
    # 5 points down, clear of them, and it ends where the tab strip begins.
    c = Canvas(320, 10)
    c.paint(rrect(-1, 5, 322, 1, 0), LINE)
    c.paint(rrect(-1, 6, 322, 3, 0), (225, 225, 225), alpha=0.5)
    save("sep", c)
    for name, fill in (("classinfocell_bg_n", WHITE), ("classinfocell_bg_p", (225, 225, 225))):
        c = Canvas(8, 60)
        c.paint(rrect(-1, -1, 10, 62, 0), fill)
        c.paint(rrect(-1, 59.5, 10, 1, 0), LINE)
        save(name, c)
    c = Canvas(25, 25)
    c.paint(rrect(3, 2, 19, 21, 2), (90, 160, 90))
    for y in (8, 12, 16):
        c.paint(segment(7, y, 18, y, 1.4), WHITE)
    save("txt_icon", c)
    c = Canvas(25, 25)
    c.paint(rrect(2, 4, 21, 17, 3), (60, 120, 210))
    c.paint(triangle((10, 8.5), (10, 16.5), (17, 12.5)), WHITE)
    save("video_icon", c)
    c = Canvas(25, 25)
    c.paint(circle(12.5, 12.5, 10.5), (230, 140, 40))
    c.paint(circle(10.5, 16, 2.5), WHITE)
    c.paint(segment(12.5, 7, 12.5, 16, 1.5), WHITE)
    c.paint(segment(12.5, 7, 16, 9, 1.5), WHITE)
    save("audio_icon", c)


def download_row():
    c = Canvas(40, 25)
    c.paint(ring(circle(20, 12.5, 10.5), 1.5), RED)
    c.paint(rrect(16, 8, 3, 9, 0.5), RED)
    c.paint(rrect(21, 8, 3, 9, 0.5), RED)
    save("down_pause", c)
    c = Canvas(40, 25)
    c.paint(ring(circle(20, 12.5, 10.5), 1.5), PRESSED)
    c.paint(triangle((17, 7.5), (17, 17.5), (25, 12.5)), PRESSED)
    save("down_start", c)
    c = Canvas(15, 15)
    c.paint(polyline([(3, 5), (7.5, 10), (12, 5)], 1.6), GREY)
    save("list_ico_d", c)
    c = Canvas(15, 15)
    c.paint(polyline([(5, 3), (10, 7.5), (5, 12)], 1.6), GREY)
    save("point_right", c)


if __name__ == "__main__":
    bar_icons()
    like()
    rows()
    download_row()
