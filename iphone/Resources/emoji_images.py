#!/usr/bin/env python3
"""Draws the chat emoji ("001" ... "086"), the emoji board's delete key, balloon and page
dots, and the chat bubbles with their state and placeholder pictures as @2x PNG files, and
writes the emoji code map "faceMap_ch.plist", all beside this script with the shared widgets
canvas. Deterministic: the same script writes the same bytes.

    python3 iphone/Resources/emoji_images.py
"""
import math
import os

from widgets_images import (Canvas, HERE, circle, polyline, ring, rrect, save, segment,
                            triangle)

COUNT = 86
SIZE = 30  # points; the board draws 30 x 30, the text view 21 x 21

# Face colours cycle so neighbouring keys differ.
SKINS = [(255, 204, 77), (255, 178, 64), (250, 150, 120), (140, 200, 250), (170, 225, 140),
         (235, 160, 220)]
INK = (70, 45, 20)
RED = (220, 60, 60)
WHITE = (255, 255, 255)
BLUE = (70, 130, 230)

# Codes of our own, one per emoji, in key order.
NAMES = [
    "微笑", "撇嘴", "色", "发呆", "得意", "流泪", "害羞", "闭嘴", "睡", "大哭",
    "尴尬", "发怒", "调皮", "呲牙", "惊讶", "难过", "酷", "冷汗", "抓狂", "吐",
    "偷笑", "愉快", "白眼", "傲慢", "饥饿", "困", "惊恐", "流汗", "憨笑", "悠闲",
    "奋斗", "咒骂", "疑问", "嘘", "晕", "疯了", "衰", "骷髅", "敲打", "再见",
    "擦汗", "抠鼻", "鼓掌", "糗大了", "坏笑", "左哼哼", "右哼哼", "哈欠", "鄙视", "委屈",
    "快哭了", "阴险", "亲亲", "吓", "可怜", "菜刀", "西瓜", "啤酒", "篮球", "乒乓",
    "咖啡", "饭", "猪头", "玫瑰", "凋谢", "嘴唇", "爱心", "心碎", "蛋糕", "闪电",
    "炸弹", "刀", "足球", "瓢虫", "便便", "月亮", "太阳", "礼物", "拥抱", "强",
    "弱", "握手", "胜利", "抱拳", "勾引", "拳头",
]
assert len(NAMES) == COUNT


def eyes(c, n):
    kind = n % 5
    for ex in (10.5, 19.5):
        if kind == 0:
            c.paint(circle(ex, 12, 1.8), INK)
        elif kind == 1:
            c.paint(polyline([(ex - 2.2, 13), (ex, 11), (ex + 2.2, 13)], 1.3), INK)
        elif kind == 2:
            c.paint(segment(ex - 2.2, 12, ex + 2.2, 12, 1.3), INK)
        elif kind == 3:
            c.paint(circle(ex, 12, 2.6), WHITE)
            c.paint(circle(ex, 12.4, 1.3), INK)
        else:
            c.paint(polyline([(ex - 2.2, 11), (ex, 13), (ex + 2.2, 11)], 1.3), INK)


def mouth(c, n):
    kind = (n // 5) % 6
    if kind == 0:
        c.paint(polyline([(9, 18), (12, 21), (15, 22), (18, 21), (21, 18)], 1.4), INK)
    elif kind == 1:
        c.paint(polyline([(10, 22), (15, 19), (20, 22)], 1.4), INK)
    elif kind == 2:
        c.paint(circle(15, 20.5, 2.6), INK)
    elif kind == 3:
        c.paint(segment(10.5, 20.5, 19.5, 20.5, 1.4), INK)
    elif kind == 4:
        c.paint(rrect(10, 18, 10, 5, 2.2), INK)
        c.paint(rrect(11, 18.6, 8, 1.8, 0.6), WHITE)
    else:
        c.paint(polyline([(10, 20), (12.5, 22), (15, 20), (17.5, 22), (20, 20)], 1.3), INK)


def emoji(n):
    c = Canvas(SIZE, SIZE)
    skin = SKINS[n % len(SKINS)]
    if n > 60:
        # Objects and hands: a badge with a mark of its own.
        c.paint(rrect(2, 2, 26, 26, 7), skin)
        c.paint(ring(rrect(2, 2, 26, 26, 7), 1.2), INK, 0.6)
        k = n % 4
        if k == 0:
            c.paint(circle(11, 13, 4), RED)
            c.paint(circle(19, 13, 4), RED)
            c.paint(triangle((7.3, 14.5), (22.7, 14.5), (15, 23)), RED)
        elif k == 1:
            c.paint(triangle((15, 5), (8, 23), (22, 23)), BLUE)
        elif k == 2:
            c.paint(circle(15, 15, 7), WHITE)
            c.paint(ring(circle(15, 15, 7), 1.4), INK)
        else:
            c.paint(polyline([(8, 15), (13, 21), (23, 8)], 2.4), INK)
        # A number of dots keeps every object apart from its neighbours.
        for d in range(n % 5 + 1):
            c.paint(circle(7 + d * 4, 26, 1), INK)
        return c
    c.paint(circle(15, 15, 13), skin)
    c.paint(ring(circle(15, 15, 13), 1.0), INK, 0.5)
    eyes(c, n)
    mouth(c, n)
    if n % 7 == 3:
        c.paint(circle(7.5, 17, 2), RED, 0.45)
        c.paint(circle(22.5, 17, 2), RED, 0.45)
    if n % 11 == 5:
        c.paint(triangle((23, 4), (21, 9), (25, 9)), BLUE)
        c.paint(circle(23, 9, 2), BLUE)
    return c


def back_face():
    c = Canvas(SIZE, SIZE)
    body = lambda px, py: min(rrect(10, 8, 17, 14, 2)(px, py),
                              triangle((3, 15), (10.5, 8), (10.5, 22))(px, py))
    c.paint(body, (120, 120, 120))
    c.paint(segment(14, 11.5, 21, 18.5, 1.6), WHITE)
    c.paint(segment(21, 11.5, 14, 18.5, 1.6), WHITE)
    return c


def balloon():
    c = Canvas(87, 112)
    shape = lambda px, py: min(rrect(4, 4, 79, 70, 12)(px, py),
                               rrect(21, 50, 45, 58, 10)(px, py))
    c.paint(shape, (170, 170, 170), 0.5)
    c.paint(lambda px, py: shape(px, py) + 1.2, WHITE)
    return c


def dots():
    c = Canvas(7, 7)
    c.paint(circle(3.5, 3.5, 3.2), (160, 160, 160))
    save("inactive_page_image", c)
    c = Canvas(7, 7)
    c.paint(circle(3.5, 3.5, 3.2), (215, 215, 215))
    save("active_page_image", c)


def face_map():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', '<dict>']
    for i, name in enumerate(NAMES):
        lines.append("\t<key>%03d</key>" % (i + 1))
        lines.append("\t<string>[%s]</string>" % name)
    lines += ["</dict>", "</plist>", ""]
    with open(os.path.join(HERE, "faceMap_ch.plist"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def bubbles():
    # Own bubbles point right, others' left; the stretchable middle is plain colour.
    for name, fill, edge, tail_right in (
            ("myMessageBtn_nor", (160, 220, 110), (120, 180, 80), True),
            ("myMessageBtn_sel", (135, 195, 90), (100, 160, 65), True),
            ("messageBtn_nor", (255, 255, 255), (200, 200, 200), False),
            ("messageBtn_sel", (225, 225, 225), (185, 185, 185), False)):
        # The text sits 5 points in from the bubble's ends and 10 from its tail side (the
        # caps), so the body reaches to within 5 points of the tail side: the tail stays short.
        c = Canvas(40, 35)
        if tail_right:
            body = rrect(0.5, 0.5, 34.5, 34, 5)
            tail = triangle((34, 12), (39.5, 16), (34, 20))
        else:
            body = rrect(5, 0.5, 34.5, 34, 5)
            tail = triangle((6, 12), (0.5, 16), (6, 20))
        shape = lambda px, py, b=body, t=tail: min(b(px, py), t(px, py))
        c.paint(shape, edge)
        c.paint(lambda px, py, f=shape: f(px, py) + 1, fill)
        save(name, c)


def chat_marks():
    c = Canvas(20, 20)
    c.paint(circle(10, 10, 9), RED)
    c.paint(segment(10, 5, 10, 11.5, 2.2), WHITE)
    c.paint(circle(10, 14.8, 1.3), WHITE)
    save("interact_send_again_btn", c)
    for name, mark in (("interact_sendimage_default", "hill"), ("interact_sendimage_error", "cross")):
        c = Canvas(60, 60)
        c.paint(rrect(0, 0, 60, 60, 3), (215, 215, 215))
        if mark == "hill":
            c.paint(triangle((12, 44), (26, 24), (40, 44)), (170, 170, 170))
            c.paint(triangle((28, 44), (38, 30), (48, 44)), (150, 150, 150))
            c.paint(circle(42, 18, 4), (170, 170, 170))
        else:
            c.paint(segment(20, 20, 40, 40, 3), (170, 170, 170))
            c.paint(segment(40, 20, 20, 40, 3), (170, 170, 170))
        save(name, c)
    c = Canvas(40, 40)
    c.paint(rrect(0, 0, 40, 40, 2), (200, 205, 215))
    c.paint(circle(20, 15, 7), WHITE)
    c.paint(lambda px, py: min(circle(20, 40, 14)(px, py), 0) if py < 40 else 1, WHITE)
    save("headbig", c)
    c = Canvas(40, 20)
    c.paint(rrect(0, 0, 40, 20, 5), (205, 205, 205))
    save("interact_time_bg", c)
    c = Canvas(60, 60)
    c.paint(rrect(0, 0, 60, 60, 4), (235, 235, 235))
    c.paint(ring(circle(30, 30, 14), 3), (200, 20, 46))
    c.paint(segment(38, 38, 46, 46, 3), (200, 20, 46))
    save("rvq", c)


if __name__ == "__main__":
    bubbles()
    chat_marks()
    for n in range(1, COUNT + 1):
        save("%03d" % n, emoji(n))
    save("backFace", back_face())
    save("emoji_touch", balloon())
    dots()
    face_map()
