#!/usr/bin/env python3
"""Draws the pictures of the log-in screen, the side menu, the personal centre (its entry icons
and the five level families), the about page, the answer screens' marks and buttons and a
few list marks, as @2x PNG files beside this script, with the canvas of
widgets_images.py. Deterministic. Sizes are the frames the callers lay the pictures out at.
Run it again after changing a drawing:

    python3 iphone/Resources/centre_images.py
"""
import math

from widgets_images import (GREY, LIGHT, RED, WHITE, Canvas, circle, polyline, ring, rrect,
                            save, segment, triangle)

RED_DARK = (150, 12, 32)
PRESSED_RED = (160, 16, 37)
# The drawer menus write grey (51, 51, 51) on this picture, so it stays light.
MENU = (246, 247, 249)
MENU_DARK = (226, 226, 226)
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
    for name, alpha in (("leftselect", 0.06), ("leftselect2", 0.1)):
        c = Canvas(320, 50)
        c.paint(rrect(0, 0, 320, 50, 0), (0, 0, 0), alpha=alpha)
        c.paint(rrect(0, 0, 4, 50, 0), RED)
        save(name, c)
    # Every row carries it, so it reads as the way in (a chevron), not as a notice's dot.
    c = Canvas(8, 8)
    c.paint(polyline([(2.5, 1), (5.5, 4), (2.5, 7)], 1.3), GREY)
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
    # Stretched over the whole host behind the loading box: a light dim, no edges.
    c = Canvas(4, 4)
    c.paint(rrect(-1, -1, 6, 6, 0), (0, 0, 0), alpha=0.12)
    save("tool_custombutton_bg", c)


def entries():
    # One set for the centre's white buttons and the side menus: red reads on both. Symbols the
    # drawer menu shares come from its drawings.
    shared = drawer_drawings()
    icons = {"learnrecord2": shared["studyrecord"], "mydownload2": shared["down"],
             "favorites2": shared["favorite"], "mytrain": shared["train"],
             "logout2": shared["logout"]}

    def page(c):
        c.paint(ring(rrect(4, 2.5, 14, 17, 2), 1.6), RED)
        for y in (8, 12, 16):
            c.paint(segment(7.5, y, 14.5, y, 1.4), RED)
    icons["positioncourse_icon2"] = page

    def bubble(c):
        c.paint(ring(rrect(2.5, 3.5, 17, 12, 3), 1.6), RED)
        c.paint(triangle((6, 15), (10, 15), (6, 19.5)), RED)
        c.paint(circle(11, 9.5, 1.2), RED)
    icons["myquesanswer2"] = bubble

    for name, draw in icons.items():
        c = Canvas(22, 22)
        draw(c)
        save(name, c)


def drawer_drawings():
    """The drawer menu's symbols, name -> draw(canvas, colour), on a 22-point square; the home
    tab's shortcuts draw some of them again."""
    icons = {}

    def down(c, col=RED):
        c.paint(segment(11, 3, 11, 13, 1.8), col)
        c.paint(polyline([(6.5, 9), (11, 13.5), (15.5, 9)], 1.8), col)
        c.paint(polyline([(3.5, 14), (3.5, 18.5), (18.5, 18.5), (18.5, 14)], 1.6), col)
    icons["down"] = down

    def contacts(c, col=RED):
        c.paint(ring(rrect(4, 2.5, 15, 17, 2), 1.6), col)
        c.paint(ring(circle(11.5, 8.5, 2.6), 1.4), col)
        c.paint(lambda px, py: arc(11.5, 16.5, 4.5, 180, 360)(px, py) - 0.7, col)
        for y in (6, 11, 16):
            c.paint(segment(2.5, y, 5, y, 1.4), col)
    icons["contacts"] = contacts

    def record(c, col=RED):
        c.paint(ring(circle(11, 11, 8.5), 1.6), col)
        c.paint(polyline([(11, 6), (11, 11), (15, 13)], 1.6), col)
    icons["studyrecord"] = record

    def star(c, col=RED):
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            r = 8.5 if k % 2 == 0 else 3.8
            pts.append((11 + r * math.cos(a), 11.5 + r * math.sin(a)))
        c.paint(polyline(pts + [pts[0]], 1.6), col)
    icons["favorite"] = star

    def survey(c, col=RED):
        c.paint(ring(rrect(4, 3.5, 14, 16, 2), 1.6), col)
        c.paint(rrect(8, 2, 6, 3, 1), col)
        for y in (9, 13, 17):
            c.paint(circle(7.5, y - 0.5, 1), col)
            c.paint(segment(10, y - 0.5, 15, y - 0.5, 1.3), col)
    icons["survey"] = survey

    def setting(c, col=RED):
        for k in range(8):
            a = k * math.pi / 4
            c.paint(segment(11 + 6 * math.cos(a), 11 + 6 * math.sin(a),
                            11 + 8.5 * math.cos(a), 11 + 8.5 * math.sin(a), 2.4), col)
        c.paint(ring(circle(11, 11, 5.5), 1.6), col)
        c.paint(ring(circle(11, 11, 2.2), 1.4), col)
    icons["setting"] = setting

    def qa(c, col=RED):
        c.paint(ring(rrect(2.5, 3.5, 17, 12, 3), 1.6), col)
        c.paint(triangle((6, 15), (10, 15), (6, 19.5)), col)
        c.paint(lambda px, py: arc(11, 8, 2.3, 180, 450)(px, py) - 0.7, col)
        c.paint(circle(11, 12.8, 0.9), col)
    icons["qa_more"] = qa

    def feedback(c, col=RED):
        c.paint(ring(rrect(2.5, 3.5, 17, 12, 3), 1.6), col)
        c.paint(triangle((12, 15), (16, 15), (16, 19.5)), col)
        for x in (7, 11, 15):
            c.paint(circle(x, 9.5, 1.2), col)
    icons["feedback"] = feedback

    def shake(c, col=RED):
        c.paint(ring(rrect(7, 3, 8, 16, 2), 1.6), col)
        c.paint(circle(11, 16, 0.9), col)
        for x, d in ((3.5, -1), (18.5, 1)):
            c.paint(lambda px, py, x=x, d=d: arc(x - 2.5 * d, 11, 4.5, -40 if d > 0 else 140,
                                                  40 if d > 0 else 220)(px, py) - 0.7, col)
    icons["shake_icon"] = shake

    def grid(c, col=RED):
        for y in (3, 12):
            for x in (3, 12):
                c.paint(ring(rrect(x, y, 7, 7, 1.5), 1.5), col)
    icons["jq_icon"] = grid

    def exam(c, col=RED):
        c.paint(ring(rrect(3.5, 2.5, 12, 17, 2), 1.6), col)
        for y in (7, 11):
            c.paint(segment(6.5, y, 12.5, y, 1.3), col)
        c.paint(segment(11, 19, 19, 9, 2.2), col)
        c.paint(triangle((9.5, 20.5), (10.2, 17.2), (12.4, 19)), col)
    icons["TabExam_n"] = exam

    def interact(c, col=RED):
        c.paint(ring(rrect(2, 3, 13, 10, 3), 1.5), col)
        c.paint(triangle((5, 12.5), (8.5, 12.5), (5, 16)), col)
        c.paint(polyline([(17, 8), (20, 8), (20, 17), (18, 17), (18, 20), (14.5, 17), (8, 17),
                          (8, 15)], 1.4), col)
    icons["TabInteract"] = interact

    def apply(c, col=RED):
        c.paint(ring(rrect(3.5, 2.5, 15, 17, 2), 1.6), col)
        for y in (7, 11):
            c.paint(segment(7, y, 15, y, 1.3), col)
        c.paint(segment(14, 12.5, 14, 18.5, 1.6), col)
        c.paint(segment(11, 15.5, 17, 15.5, 1.6), col)
    icons["train_apply"] = apply

    def signin(c, col=RED):
        c.paint(ring(rrect(3, 4, 16, 15, 2), 1.6), col)
        c.paint(segment(3, 8.5, 19, 8.5, 1.4), col)
        for x in (7.5, 14.5):
            c.paint(segment(x, 2, x, 6, 1.6), col)
        c.paint(polyline([(7.5, 13.5), (10, 16), (14.5, 11.5)], 1.6), col)
    icons["train_signin"] = signin

    def train(c, col=RED):
        c.paint(ring(circle(8, 7, 3.2), 1.5), col)
        c.paint(lambda px, py: arc(8, 18, 6, 180, 360)(px, py) - 0.75, col)
        c.paint(ring(circle(15, 8, 2.6), 1.4), col)
        c.paint(lambda px, py: arc(15, 17.5, 4.8, 200, 340)(px, py) - 0.7, col)
    icons["train"] = train

    def door(c, col=RED):
        c.paint(polyline([(12, 3), (4, 3), (4, 19), (12, 19)], 1.6), col)
        c.paint(segment(8, 11, 18, 11, 1.6), col)
        c.paint(polyline([(14.5, 7.5), (18, 11), (14.5, 14.5)], 1.6), col)
    icons["logout"] = door

    return icons


def drawer_icons():
    # Red lines on the light menu picture, in the entries' style.
    for name, draw in drawer_drawings().items():
        c = Canvas(22, 22)
        draw(c)
        save(name, c)


def levels():
    # Five families of level marks, 21 points square: unlit they are a faint white outline on
    # the red header, lit they are gold.
    def balloon(c, col, w):
        c.paint(ring(circle(10.5, 8, 6), w), col)
        c.paint(polyline([(10.5, 14), (9.5, 17), (11.5, 19.5)], 1.1), col)

    def bike(c, col, w):
        c.paint(ring(circle(5, 14, 4), w), col)
        c.paint(ring(circle(16, 14, 4), w), col)
        c.paint(polyline([(5, 14), (9, 7), (14, 7), (16, 14)], 1.3), col)
        c.paint(polyline([(9, 7), (10.5, 14), (14, 7)], 1.3), col)

    def car(c, col, w):
        c.paint(ring(rrect(2, 9, 17, 6, 2), w), col)
        c.paint(polyline([(5, 9), (7.5, 5), (13.5, 5), (16, 9)], 1.3), col)
        c.paint(circle(6, 16, 2), col)
        c.paint(circle(15, 16, 2), col)

    def plane(c, col, w):
        c.paint(segment(10.5, 2, 10.5, 19, 2.2), col)
        c.paint(triangle((10.5, 8), (2, 13), (19, 13)), col)
        c.paint(triangle((10.5, 16), (7, 19), (14, 19)), col)

    def rocket(c, col, w):
        c.paint(ring(rrect(8, 3, 5, 12, 2.5), w), col)
        c.paint(triangle((8, 11), (5, 17), (8, 15)), col)
        c.paint(triangle((13, 11), (16, 17), (13, 15)), col)
        c.paint(segment(10.5, 16, 10.5, 19.5, 1.3), col)

    gold = (255, 204, 51)
    for name, draw in (("balloon", balloon), ("bike", bike), ("car", car), ("plane", plane),
                       ("rocket", rocket)):
        c = Canvas(21, 21)
        draw(c, (255, 255, 255), 1.2)
        for p in c.px:
            p[3] *= 0.45
        save(name, c)
        c = Canvas(21, 21)
        draw(c, gold, 1.8)
        save(name + "Hig", c)


def answers():
    blue = (6, 92, 198)
    gold = (241, 176, 15)
    # The answer badges: a gold crown for the best answer, a grey bubble for the others.
    c = Canvas(21, 21)
    c.paint(circle(10.5, 10.5, 10), gold)
    c.paint(triangle((5, 14), (6, 7), (9, 11)), WHITE)
    c.paint(triangle((8, 11), (10.5, 5.5), (13, 11)), WHITE)
    c.paint(triangle((12, 11), (15, 7), (16, 14)), WHITE)
    c.paint(rrect(5, 13, 11, 2.5, 0.5), WHITE)
    save("bestanswer", c)
    c = Canvas(21, 21)
    c.paint(circle(10.5, 10.5, 10), (181, 181, 181))
    c.paint(rrect(5, 6, 11, 7.5, 2), WHITE)
    c.paint(triangle((7, 13), (10, 13), (7, 16)), WHITE)
    save("otheranswer", c)
    # Bottom-bar marks of one answer: grey, blue when pressed.
    heart = lambda px, py: min(circle(7.5, 8, 3.6)(px, py), circle(12.5, 8, 3.6)(px, py),
                               triangle((4.1, 9.3), (15.9, 9.3), (10, 16))(px, py))
    for suffix, col in (("_n", GREY), ("_p", blue)):
        c = Canvas(20, 20)
        c.paint(ring(heart, 1.4), col)
        save("likeanswer" + suffix, c)
        c = Canvas(20, 20)
        c.paint(ring(circle(10, 10, 7.5), 1.4), col)
        c.paint(polyline([(6.5, 10.5), (9, 13), (13.8, 7.5)], 1.6), col)
        save("bestanswer" + suffix, c)
    # The composer's camera button and its submit button.
    for suffix, col in (("normal", GREY), ("select", blue)):
        c = Canvas(27, 27)
        c.paint(ring(rrect(3, 7.5, 21, 15, 3), 1.5), col)
        c.paint(rrect(9.5, 4.5, 8, 3.5, 1), col)
        c.paint(ring(circle(13.5, 15, 4), 1.5), col)
        save("photo_" + suffix, c)
    # Pressed, it is the comment bar's "submit_select" (drawn with the comment pictures).
    c = Canvas(59, 28)
    c.paint(rrect(0.5, 0.5, 58, 27, 5), RED)
    save("submit_normal", c)
    c = Canvas(60, 25)
    c.paint(rrect(0.5, 0.5, 59, 24, 4), RED)
    save("addattention_n", c)


def qa():
    # The Q&A home's title arrow (shut, open) and the ask screen's open-list arrow.
    for name, pts in (("qalistArrow_down", ((2, 4), (10, 4), (6, 9))),
                      ("qalistArrow_up", ((2, 8), (10, 8), (6, 3)))):
        c = Canvas(12, 12)
        c.paint(triangle(*pts), RED)
        save(name, c)
    c = Canvas(13, 13)
    c.paint(triangle((2, 9), (11, 9), (6.5, 4)), GREY)
    save("uparrow", c)
    # The home's menu entries: a question bubble, two answer bubbles, a magnifier.
    c = Canvas(22, 22)
    c.paint(ring(rrect(2, 3, 18, 13, 3), 1.5), WHITE)
    c.paint(triangle((6, 15), (10, 15), (6, 19.5)), WHITE)
    c.paint(circle(11, 12.5, 1.1), WHITE)
    c.paint(polyline([(8.5, 7.5), (11, 6), (13.5, 7.5), (11, 10)], 1.4), WHITE)
    save("pop_qa", c)
    c = Canvas(22, 22)
    c.paint(ring(rrect(2, 3, 13, 10, 2.5), 1.5), WHITE)
    c.paint(ring(rrect(8, 9, 12, 9, 2.5), 1.5), WHITE)
    save("pop_answer", c)
    c = Canvas(22, 22)
    c.paint(ring(circle(9.5, 9.5, 6), 1.6), WHITE)
    c.paint(segment(14, 14, 19, 19, 2.2), WHITE)
    save("pop_search", c)
    # The ask screen's experts and offer buttons, plain and pressed.
    for name in ("teacher", "credit"):
        for suffix, fill in (("_n", WHITE), ("_p", LIGHT)):
            c = Canvas(80, 33)
            c.paint(rrect(0.5, 0.5, 79, 32, 5), GREY)
            c.paint(rrect(1.5, 1.5, 77, 30, 4), fill)
            save(name + suffix, c)
    # The selection panel: its background tile and its rows, plain and selected.
    c = Canvas(8, 8)
    c.paint(rrect(0, 0, 8, 8, 0), (242, 242, 242))
    save("back_nodata", c)
    for name, fill in (("back_normal", WHITE), ("back_sel", (232, 238, 246))):
        c = Canvas(320, 46)
        c.paint(rrect(0, 0, 320, 46, 0), fill)
        c.paint(rrect(0, 45, 320, 1, 0), LIGHT)
        save(name, c)


if __name__ == "__main__":
    login()
    menu()
    avatar()
    centre()
    about()
    marks()
    loading()
    entries()
    drawer_icons()
    levels()
    answers()
    qa()
