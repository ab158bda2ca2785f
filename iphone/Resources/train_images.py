#!/usr/bin/env python3
"""Draws the training-class screens' pictures: the class card, the row separator, the two
state badges, the sign-up button and the chat button of a class, as @2x PNG files beside
this script, with the canvas of widgets_images.py. Deterministic. Run it again after
changing a drawing:

    python3 iphone/Resources/train_images.py
"""
from widgets_images import RED, WHITE, Canvas, circle, polyline, rrect, save

CARD_EDGE = (222, 222, 222)
SEP = (230, 230, 230)
DARK_RED = (150, 12, 32)


def card():
    # Stretched with caps of 10 points: the corners and edges stay, the middle grows.
    c = Canvas(30, 30)
    c.paint(rrect(0, 0, 30, 30, 4), CARD_EDGE)
    c.paint(rrect(0.5, 0.5, 29, 29, 3.5), WHITE)
    save("train_background_normal", c)


def separator():
    c = Canvas(8, 1)
    c.paint(lambda x, y: -1, SEP)
    save("train_cell_sep", c)


def badges():
    # Stretched with caps of 4 points.
    c = Canvas(12, 15)
    c.paint(rrect(0, 0, 12, 15, 3), RED)
    save("train_list_state_start", c)
    c = Canvas(12, 15)
    c.paint(rrect(0, 0, 12, 15, 3), RED)
    c.paint(rrect(1, 1, 10, 13, 2), WHITE)
    save("train_list_state_will", c)


def signup():
    for name, fill in (("train_content_signup_n", RED), ("train_content_signup_p", DARK_RED)):
        c = Canvas(120, 36)
        c.paint(rrect(0, 0, 120, 36, 5), fill)
        save(name, c)


def chat_button():
    c = Canvas(24, 24)
    c.paint(rrect(2, 3, 20, 14, 4), WHITE)
    c.paint(polyline([(7, 16), (6, 21), (12, 16)], 2), WHITE)
    for x in (8, 12, 16):
        c.paint(circle(x, 10, 1.3), RED)
    save("train_interact_fg", c)


if __name__ == "__main__":
    card()
    separator()
    badges()
    signup()
    chat_button()
