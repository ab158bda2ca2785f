#!/usr/bin/env python3
"""Draws the reading screen's pictures as @2x PNG files beside this script: the bars and their
buttons, the page slider, the information panel, the theme panel and its swatches, the
parchment page, the list cells' marks and the contents screen's background and tabs. Deterministic; run it again after a change:

    python3 iphone/Resources/bookview_images.py
"""
import os

from widgets_images import Canvas, circle, polyline, ring, rrect, segment, triangle

HERE = os.path.dirname(os.path.abspath(__file__))

BROWN = (122, 83, 45)
LIGHT_BROWN = (174, 133, 108)
ORANGE = (232, 122, 36)
CREAM = (249, 245, 240)
SAND = (236, 227, 215)
BAR = (58, 44, 32)
WHITE = (255, 255, 255)
PARCHMENT = (238, 226, 196)
GREEN = (201, 218, 178)
NIGHT = (77, 77, 77)


def save(name, canvas):
    canvas.png(os.path.join(HERE, name + "@2x.png"))


def rect(x, y, w, h):
    return rrect(x, y, w, h, 0.01)


def bars():
    c = Canvas(20, 20)
    c.paint(rect(0, 0, 20, 20), BAR)
    c.paint(rect(0, 19, 20, 1), (30, 22, 15))
    save("BookView_NaviagtionView", c)
    c = Canvas(20, 20)
    c.paint(rect(0, 0, 20, 20), BAR)
    c.paint(rect(0, 0, 20, 1), (96, 74, 52))
    save("BookView_NaviagtionBottomView", c)
    c = Canvas(14, 18)
    c.paint(rrect(0.5, 0.5, 13, 17, 4), CREAM, 0.95)
    c.paint(ring(rrect(0.5, 0.5, 13, 17, 4), 0.8), LIGHT_BROWN)
    save("BookView_SettingScreen", c)
    c = Canvas(34, 18)
    c.paint(triangle((0, 0), (34, 0), (17, 18)), CREAM)
    save("BookView_Arrow", c)
    c = Canvas(34, 18)
    c.paint(triangle((0, 18), (34, 18), (17, 0)), CREAM)
    save("BookView_ArrowUp", c)


def buttons():
    c = Canvas(30, 30)
    c.paint(polyline([(19, 7), (11, 15), (19, 23)], 2.6), WHITE)
    save("BookView_BackButton", c)
    c = Canvas(30, 30)
    for y in (9, 15, 21):
        c.paint(circle(8, y, 1.6), WHITE)
        c.paint(segment(12, y, 23, y, 2), WHITE)
    save("BookView_Outline", c)
    for name, open_ in (("BookView_LockScreen", True), ("BookView_unLockScreen", False)):
        c = Canvas(30, 30)
        c.paint(rrect(8, 14, 14, 10, 2), WHITE)
        shackle = [(11, 14), (11, 10), (15, 6.5), (19, 10)]
        shackle.append((19, 11) if open_ else (19, 14))
        c.paint(polyline(shackle, 2), WHITE)
        c.paint(circle(15, 19, 1.5), BAR)
        save(name, c)
    c = Canvas(30, 30)
    c.paint(ring(rect(7, 5, 16, 20), 1.6), WHITE)
    for y in (10, 14, 18):
        c.paint(segment(10, y, 20, y, 1.4), WHITE)
    save("BookView_FixedFlow", c)
    c = Canvas(30, 30)
    for y in (8, 12, 16, 20, 24):
        c.paint(segment(6, y, 24 if y % 8 else 18, y, 1.6), WHITE)
    save("BookView_Flow", c)
    c = Canvas(30, 30)
    c.paint(circle(15, 15, 8), WHITE)
    c.paint(circle(15, 15, 5.5), BAR)
    c.paint(circle(15, 15, 3.5), ORANGE)
    save("BookView_BackGroundSetting", c)
    for name, fill in (("BookView_BookMark", None), ("BookView_BookMarkChecked", ORANGE)):
        c = Canvas(30, 30)
        shape = polyline([(10, 5), (20, 5), (20, 25), (15, 20), (10, 25), (10, 5)], 1.8)
        if fill:
            c.paint(rect(10, 5, 10, 14), fill)
            c.paint(triangle((10, 18.5), (20, 18.5), (15, 23)), fill)
            c.paint(triangle((10, 18.5), (10, 24), (14.5, 19.5)), fill)
            c.paint(triangle((20, 18.5), (20, 24), (15.5, 19.5)), fill)
        c.paint(shape, WHITE)
        save(name, c)


def slider():
    c = Canvas(22, 22)
    c.paint(circle(11, 11, 10), (0, 0, 0), 0.2)
    c.paint(circle(11, 11, 9), WHITE)
    c.paint(circle(11, 11, 4), ORANGE)
    save("BookView_SliderThumbImage", c)
    c = Canvas(22, 4)
    c.paint(rrect(0, 0.5, 22, 3, 1.5), ORANGE)
    save("BookView_SliderMinImage", c)
    c = Canvas(22, 4)
    c.paint(rrect(0, 0.5, 22, 3, 1.5), (230, 217, 207))
    save("BookView_SliderMaxImage", c)


def themes():
    c = Canvas(320, 200)
    c.paint(rrect(0.5, 0.5, 319, 199, 8), CREAM, 0.97)
    c.paint(ring(rrect(0.5, 0.5, 319, 199, 8), 1), LIGHT_BROWN)
    c.paint(circle(70, 37, 4), LIGHT_BROWN)
    c.paint(circle(276, 37, 7), ORANGE)
    save("themebg", c)
    for name, color in (("White", WHITE), ("Parchment", PARCHMENT), ("Green", GREEN),
                        ("Black", NIGHT)):
        c = Canvas(41, 41)
        c.paint(rect(0, 0, 41, 41), color)
        c.paint(ring(rect(0.5, 0.5, 40, 40), 1), LIGHT_BROWN)
        save("BookView_BackgroundColor_" + name, c)
    c = Canvas(41, 41)
    c.paint(ring(rect(1.5, 1.5, 38, 38), 3), ORANGE)
    c.paint(circle(33, 33, 6), ORANGE)
    c.paint(polyline([(30, 33), (32.5, 35.5), (36, 30.5)], 1.4), WHITE)
    save("BookView_ColorCheckMark", c)
    c = Canvas(60, 60)
    c.paint(rect(0, 0, 60, 60), PARCHMENT)
    for i, y in enumerate((11, 29, 47)):
        c.paint(segment(0, y, 60, y + (i % 2) * 2, 6), (232, 218, 184), 0.5)
    save("BookView_Parchment", c)


def cells():
    c = Canvas(9, 13)
    c.paint(polyline([(2, 1.5), (7, 6.5), (2, 11.5)], 2), LIGHT_BROWN)
    save("BookView_AccessoryView", c)
    c = Canvas(13, 13)
    c.paint(polyline([(1.5, 7), (5, 10.5), (11.5, 2.5)], 2), BROWN)
    save("BookView_CheckMark", c)


def union(*sdfs):
    return lambda px, py: min(f(px, py) for f in sdfs)


def contents():
    """The contents screen's background, stretched over the phone's screen (caps of 10 points),
    and its tab row: the catalogue tab rounded on the left, the bookmarks tab on the right."""
    c = Canvas(30, 30)
    c.paint(rect(0, 0, 30, 30), CREAM)
    c.paint(rect(0, 29, 30, 1), LIGHT_BROWN)
    save("BookView_SettingTop", c)
    c = Canvas(30, 30)
    c.paint(rect(0, 0, 30, 30), CREAM)
    save("BookView_SettingMiddle", c)
    c = Canvas(30, 30)
    c.paint(rect(0, 0, 30, 30), SAND)
    c.paint(rect(0, 0, 30, 1), LIGHT_BROWN)
    save("BookView_SettingsBottom", c)
    w, h, r = 91, 34, 8
    body = rrect(0.5, 0.5, w - 1, h - 1, r)
    shapes = {
        "Left": union(body, rect(w / 2, 0.5, w / 2 - 0.5, h - 1)),
        "Center": rect(0.5, 0.5, w - 1, h - 1),
        "Right": union(body, rect(0.5, 0.5, w / 2, h - 1)),
    }
    for name, shape in shapes.items():
        for suffix, fill in (("", CREAM), ("_Highlight", BROWN)):
            c = Canvas(w, h)
            c.paint(shape, fill)
            c.paint(ring(shape, 1), BROWN)
            save("BookView_SegmentControl_" + name + suffix, c)


if __name__ == "__main__":
    bars()
    buttons()
    slider()
    themes()
    cells()
    contents()
