#!/usr/bin/env python3
"""Draws the home tab's pictures: the cover and banner placeholders, the caption strip, the
badge, the section line and arrow, the notice's speaker, the menu and refresh buttons and the
eight shortcut buttons (a coloured tile with its symbol), as @2x PNG files beside this script,
with the canvas of widgets_images.py; the shortcuts' captions are set by pango-view in the
app's CJK font (WenQuanYi Micro Hei). Deterministic. Run it again after changing a drawing:

    python3 iphone/Resources/home_images.py
"""
import os
import struct
import subprocess
import tempfile
import zlib

from centre_images import drawer_drawings
from widgets_images import (DARK, GREY, LIGHT, RED, SCALE, WHITE, Canvas, circle, polyline,
                            ring, rrect, save, triangle)

CAPTION_FONT = "WenQuanYi Micro Hei"
CAPTION_COLOR = (128, 128, 128)  # the buttons' title grey


def fill(name, w, h, color, alpha=1.0):
    c = Canvas(w, h)
    c.paint(rrect(0, 0, w, h, 0), color, alpha=alpha)
    save(name, c)


def placeholder(name, w, h):
    # A pale tile with a darker picture frame in the middle: "a picture comes here".
    c = Canvas(w, h)
    c.paint(rrect(0, 0, w, h, 0), (232, 232, 232))
    s = min(w, h) / 3
    x, y = w / 2 - s / 2, h / 2 - s / 2 - 6
    c.paint(ring(rrect(x, y, s, s * 0.75, 3), 1.5), GREY, bbox=(x, y, x + s, y + s))
    c.paint(triangle((x + 3, y + s * 0.7), (x + s * 0.45, y + s * 0.3), (x + s * 0.8, y + s * 0.7)),
            GREY, bbox=(x, y, x + s, y + s))
    save(name, c)


# Each shortcut: its tile colour and the drawer symbol of the same area.
SHORTCUTS = [
    ("recommendSurvey", (52, 152, 219), "survey", "调研"),
    ("recommendExam", (231, 76, 60), "TabExam_n", "考试"),
    ("recommendQa", (46, 204, 113), "qa_more", "问答"),
    ("recommendTrain", (155, 89, 182), "train", "培训"),
    ("recommendInteract", (241, 196, 15), "TabInteract", "互动"),
    ("recommendContacts", (26, 188, 156), "contacts", "通讯录"),
    ("recommendJQ", (230, 126, 34), "jq_icon", "工具"),
    ("recommendTrainSignin", (52, 73, 94), "train_signin", "签到"),
]


class Placed:
    """A canvas seen through a move and a scale, so a 22-point symbol fills part of a tile."""

    def __init__(self, canvas, x, y, scale):
        self.c, self.x, self.y, self.s = canvas, x, y, scale

    def paint(self, sdf, color, alpha=1.0, bbox=None):
        x, y, s = self.x, self.y, self.s
        self.c.paint(lambda px, py: sdf((px - x) / s, (py - y) / s) * s, color, alpha=alpha,
                     bbox=(x, y, x + 22 * s, y + 22 * s))


def png_alpha(path):
    """Width, height and alpha samples of an 8-bit RGBA PNG (what pango-view writes)."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert (depth, ctype) == (8, 6), "caption PNG is not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line[3::4])
        prev = line
    return w, h, rows


def caption(c, text, top, height):
    """Sets text centred in the band [top, top + height) points, in the title grey."""
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "caption.png")
        subprocess.run(["pango-view", "--no-display", "--text=" + text,
                        "--font=%s %dpx" % (CAPTION_FONT, 11 * SCALE), "--margin=0",
                        "--background=transparent", "--foreground=#000000", "--hinting=none",
                        "--antialias=gray", "-o", out], check=True)
        w, h, rows = png_alpha(out)
    x0, y0 = (c.w - w) // 2, int(top * SCALE) + (int(height * SCALE) - h) // 2
    for y, row in enumerate(rows):
        for x, a in enumerate(row):
            if a and 0 <= x0 + x < c.w and 0 <= y0 + y < c.h:
                c.blend(x0 + x, y0 + y, CAPTION_COLOR, a / 255.0)


def shortcut(name, color, symbol, text, pressed):
    # The caption belongs to the picture: the buttons carry no title.
    c = Canvas(40, 57)
    shade = tuple(int(v * 0.8) for v in color) if pressed else color
    c.paint(rrect(0, 0, 40, 40, 10), shade, bbox=(0, 0, 40, 40))
    drawer_drawings()[symbol](Placed(c, 7, 7, 26 / 22), WHITE)
    caption(c, text, 40, 17)
    save(name + ("_p" if pressed else ""), c)


def main():
    placeholder("courseheadbg", 148, 84)
    placeholder("newsheadbg", 320, 128)
    fill("recommend_cover_bg", 148, 30, (0, 0, 0), 0.45)
    fill("recommend_sep_bg", 320, 1, LIGHT)
    c = Canvas(20, 20)
    c.paint(circle(10, 10, 10), RED, bbox=(0, 0, 20, 20))
    save("recommend_badge_bg", c)
    c = Canvas(8, 13)
    c.paint(polyline([(1.5, 1.5), (6.5, 6.5), (1.5, 11.5)], 1.6), GREY)
    save("recommend_arrow", c)
    c = Canvas(16, 16)
    c.paint(rrect(1, 5, 5, 6, 1), RED, bbox=(0, 4, 7, 12))
    c.paint(triangle((4, 8), (11, 2), (11, 14)), RED, bbox=(3, 1, 12, 15))
    save("recommed_speaker", c)
    c = Canvas(22, 22)
    for y in (5, 11, 17):
        c.paint(polyline([(3, y), (19, y)], 2), DARK, bbox=(1, y - 2, 21, y + 2))
    save("button_icon", c)
    c = Canvas(22, 22)
    c.paint(ring(circle(11, 11, 7), 2), DARK)
    c.paint(triangle((15, 2), (21, 7), (14, 9)), DARK, bbox=(13, 1, 22, 10))
    save("refresh_icon", c)
    for name, color, symbol, text in SHORTCUTS:
        shortcut(name, color, symbol, text, False)
        shortcut(name, color, symbol, text, True)


if __name__ == "__main__":
    main()
