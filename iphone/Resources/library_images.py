#!/usr/bin/env python3
"""Draws the e-book library's pictures: the theme bundle "redStyle.bundle" (bar buttons, bar
backgrounds, the small red button, check boxes), the default book cover (a baseline JPEG
written here) and its highlight, and the help overlay's pages for both screen heights (each
a sketch of one library screen with what to do there, set by pango-view in the app's CJK
font, WenQuanYi Micro Hei).
Deterministic: the same script always writes the same bytes. Run it again after a change:

    python3 iphone/Resources/library_images.py
"""
import math
import os
import struct
import subprocess
import tempfile

from widgets_images import Canvas, circle, polyline, ring, rrect, segment, triangle

HERE = os.path.dirname(os.path.abspath(__file__))
THEME = os.path.join(HERE, "redStyle.bundle")
SCALE = 2

RED = (204, 15, 48)
WHITE = (255, 255, 255)
GREY = (183, 183, 183)
PAPER = (236, 236, 236)
DARK = (70, 70, 70)
BLUE = (40, 110, 200)


def save_theme(name, canvas):
    canvas.png(os.path.join(THEME, name + "@2x.png"))


def save_plain(name, canvas):
    canvas.png(os.path.join(HERE, name + "@2x.png"))


def fill(canvas, x, y, w, h, color, alpha=1.0):
    """An axis-aligned rectangle in points, without antialiasing (fast for big pages)."""
    x0, y0 = max(0, int(x * SCALE)), max(0, int(y * SCALE))
    x1, y1 = min(canvas.w, int((x + w) * SCALE)), min(canvas.h, int((y + h) * SCALE))
    for py in range(y0, y1):
        row = py * canvas.w
        for px in range(x0, x1):
            p = canvas.px[row + px]
            out_a = alpha + p[3] * (1 - alpha)
            for i in range(3):
                p[i] = (color[i] / 255.0 * alpha + p[i] * p[3] * (1 - alpha)) / out_a
            p[3] = out_a


def bar_buttons():
    c = Canvas(30, 30)
    c.paint(polyline([(18, 7), (10, 15), (18, 23)], 3), RED)
    save_theme("pre_button_back", c)
    # A pencil: its body up to the right, its point down at the line it writes on.
    c = Canvas(30, 30)
    c.paint(segment(12, 18, 21, 9, 3.2), RED)
    c.paint(triangle((9.7, 16.9), (13.1, 20.3), (8, 22)), RED)
    c.paint(segment(7, 24, 23, 24, 1.5), RED)
    save_theme("pre_button_edit", c)
    c = Canvas(30, 30)
    c.paint(ring(circle(13, 13, 6.5), 2.2), RED)
    c.paint(segment(17.5, 17.5, 23, 23, 2.8), RED)
    save_theme("pre_button_search", c)
    c = Canvas(30, 30)
    for y in (9, 15, 21):
        c.paint(segment(8, y, 22, y, 2.2), RED)
    save_theme("pre_button_list", c)


def bar_backgrounds():
    for name in ("pre_nav_bg", "nav-bg"):
        c = Canvas(320, 44)
        fill(c, 0, 0, 320, 44, WHITE)
        fill(c, 0, 42, 320, 2, RED)
        save_theme(name, c)
    c = Canvas(50, 27)
    c.paint(rrect(0.5, 0.5, 49, 26, 5), BLUE)
    c.paint(polyline([(28, 8), (22, 13.5), (28, 19)], 2), WHITE)
    save_theme("nav-button-back-blue", c)


def small_red_button():
    c = Canvas(50, 27)
    c.paint(rrect(0.5, 0.5, 49, 26, 5), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 49, 26, 5), 1.2), RED)
    save_theme("pre_button_red_small", c)


def check_boxes():
    c = Canvas(15, 15)
    c.paint(rrect(0.5, 0.5, 14, 14, 2.5), WHITE)
    c.paint(ring(rrect(0.5, 0.5, 14, 14, 2.5), 1.1), GREY)
    save_theme("pre_checkbox", c)
    c = Canvas(15, 15)
    c.paint(rrect(0.5, 0.5, 14, 14, 2.5), RED)
    c.paint(polyline([(3.5, 7.5), (6.3, 10.5), (11.5, 4.5)], 1.8), WHITE)
    save_theme("pre_checkbox_selected", c)


def cover_highlight():
    # A soft sheen over the left edge and a thin frame: the cover still shows through.
    c = Canvas(60, 80)
    fill(c, 0, 0, 4, 80, WHITE, 0.35)
    fill(c, 4, 0, 2, 80, DARK, 0.15)
    c.paint(ring(rrect(0, 0, 60, 80, 1), 0.8), DARK, 0.35)
    save_plain("defaultBookHightline", c)


TEXT_FONT = "WenQuanYi Micro Hei"


def text(c, words, x, top, width, size, color, align="left", bold=False):
    """Sets words in the app's CJK font at size points, wrapped to width points, its first
    line's top at top; returns the height it took, in points."""
    from home_images import png_alpha  # the caption reader of the home tab's pictures
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "text.png")
        subprocess.run(["pango-view", "--no-display", "--text=" + words,
                        "--font=%s %s%dpx" % (TEXT_FONT, "Bold " if bold else "", size * SCALE),
                        "--dpi=72", "--width=%d" % (width * SCALE), "--wrap=char", "--align=" + align,
                        "--margin=0", "--background=transparent", "--foreground=#000000",
                        "--hinting=none", "--antialias=gray", "-o", out], check=True)
        w, h, rows = png_alpha(out)
    x0, y0 = int(x * SCALE), int(top * SCALE)
    if align == "center":
        x0 += (int(width * SCALE) - w) // 2
    elif align == "right":
        x0 += int(width * SCALE) - w
    for y, row in enumerate(rows):
        for px, a in enumerate(row):
            if a and 0 <= x0 + px < c.w and 0 <= y0 + y < c.h:
                c.blend(x0 + px, y0 + y, color, a / 255.0)
    return h / SCALE


TABS = ["书架", "教材", "推荐", "书城", "公告"]
COVERS = [(52, 120, 200), (150, 70, 180), (204, 15, 48), (40, 150, 90), (230, 126, 34)]


def mock_tabs(c, top, chosen):
    """The library's row of five segments with the chosen one red and underlined."""
    fill(c, 20, top, 280, 36, WHITE)
    for i, name in enumerate(TABS):
        text(c, name, 20 + i * 56, top + 9, 56, 13, RED if i == chosen else DARK, "center")
    if chosen >= 0:
        fill(c, 26 + chosen * 56, top + 33, 44, 2, RED)


def mock_rows(c, top, count, button):
    """Book rows: a cover, a title and a byline, and the red "下载" button when asked."""
    for row in range(count):
        y = top + row * 62
        fill(c, 20, y, 280, 62, WHITE)
        fill(c, 32, y + 8, 34, 46, COVERS[row % len(COVERS)])
        fill(c, 78, y + 14, 110 - 20 * (row % 2), 9, DARK)
        fill(c, 78, y + 34, 70, 7, GREY)
        if button:
            c.paint(ring(rrect(238, y + 20, 50, 24, 5), 1.2), RED)
            text(c, "下载", 238, y + 24, 50, 11, RED, "center")
        fill(c, 32, y + 61, 256, 1, PAPER)


def mock_shelf(c, top):
    """The bookshelf's grid of covers with their titles."""
    fill(c, 20, top, 280, 200, WHITE)
    for i in range(6):
        x, y = 38 + (i % 3) * 88, top + 14 + (i // 3) * 94
        fill(c, x, y, 56, 70, COVERS[i % len(COVERS)])
        fill(c, x + 6, y + 78, 44, 6, GREY)


def mock_groups(c, top):
    """Resource groups: tiles of a name over a stack of covers."""
    fill(c, 20, top, 280, 200, WHITE)
    for i in range(4):
        x, y = 36 + (i % 2) * 134, top + 14 + (i // 2) * 94
        fill(c, x, y, 114, 80, PAPER)
        for k in range(3):
            fill(c, x + 10 + k * 32, y + 10, 26, 36, COVERS[(i + k) % len(COVERS)])
        fill(c, x + 10, y + 58, 60, 8, DARK)


def mock_page(c, top):
    """A page being read, with the reading tool bar shown at its foot."""
    fill(c, 20, top, 280, 230, (250, 244, 228))
    for line in range(9):
        fill(c, 36, top + 16 + line * 18, 248 - (60 if line % 4 == 3 else 0), 7, (120, 110, 96))
    fill(c, 100, top + 70, 90, 9, (255, 214, 64), 0.7)
    fill(c, 20, top + 186, 280, 44, (72, 52, 36))
    for k in range(5):
        fill(c, 40 + k * 54, top + 198, 22, 20, (236, 226, 206))


def mock_notices(c, top):
    """The announcements panel: its two rows."""
    fill(c, 20, top, 280, 120, WHITE)
    for row, name in enumerate(("使用帮助", "公告通知")):
        text(c, name, 36, top + 18 + row * 56, 200, 15, DARK)
        fill(c, 36, top + 56 + row * 56, 248, 1, PAPER)


# Each page: the picture of the screen it tells about, and what to do there.
HELP = [
    ("欢迎使用图书馆", lambda c, t: (mock_tabs(c, t, 1), mock_rows(c, t + 40, 2, True)),
     "顶部的五个栏目是图书馆的入口：书架、教材、推荐、书城和公告。左右滑动翻看帮助。"),
    ("书架", lambda c, t: mock_shelf(c, t),
     "下载过的图书都在书架上，点封面就开始阅读；可以排序、分组，或编辑后删除。"),
    ("教材", lambda c, t: mock_rows(c, t, 3, True),
     "单位指定的学习教材。点「下载」把书放进书架，点封面或书名查看图书详情。"),
    ("推荐", lambda c, t: mock_rows(c, t, 3, False),
     "图书馆新近推荐的图书。下拉刷新，拉到底部看更多。右上角的放大镜按书名或作者搜索。"),
    ("书城", lambda c, t: mock_groups(c, t),
     "按资源分组浏览全部馆藏，点一个分组看它的图书。"),
    ("阅读", lambda c, t: mock_page(c, t),
     "点书页中间打开工具栏：目录与书签、字号、亮度。长按文字可以划线、写笔记或搜索。"),
    ("公告", lambda c, t: mock_notices(c, t),
     "公告通知和这份帮助都在「公告」里。点击本页关闭帮助。"),
]


def help_pages():
    for prefix, height in (("iPhoneHelpPic", 460), ("iPhone5HelpPic", 548)):
        for i, (title, picture, words) in enumerate(HELP):
            c = Canvas(320, height)
            fill(c, 0, 0, 320, height, PAPER)
            text(c, "使用帮助", 20, 14, 200, 13, GREY)
            text(c, "%d / %d" % (i + 1, len(HELP)), 220, 14, 80, 13, GREY, "right")
            text(c, title, 20, 40, 280, 22, RED, bold=True)
            said = text(c, words, 20, 78, 280, 15, DARK)
            picture(c, 78 + said + 18)
            for dot in range(len(HELP)):
                color = RED if dot == i else GREY
                c.paint(circle(124 + dot * 12, height - 40, 4), color,
                        bbox=(118 + dot * 12, height - 46, 130 + dot * 12, height - 34))
            save_plain(prefix + str(i), c)


# ---- A baseline JPEG writer (4:4:4 YCbCr, the standard Huffman tables), for the cover.

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15,
          23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24,
          40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77,
          24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95,
          98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99,
            99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718"
    "191a25262728292a3435363738393a434445464748494a535455565758595a636465666768696a7374"
    "75767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9ba"
    "c2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125"
    "f11718191a262728292a35363738393a434445464748494a535455565758595a636465666768696a7374"
    "75767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9ba"
    "c2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def scaled_table(table, quality):
    s = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [min(255, max(1, (q * s + 50) // 100)) for q in table]


def huffman_codes(spec):
    bits, values = spec
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, code, length):
        self.acc = (self.acc << length) | code
        self.n += length
        while self.n >= 8:
            byte = (self.acc >> (self.n - 8)) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
            self.n -= 8

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]


def fdct(block):
    out = [0.0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                cy = COS[v][y]
                row = y * 8
                for x in range(8):
                    s += block[row + x] * COS[u][x] * cy
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = 0.25 * cu * cv * s
    return out


def magnitude(value):
    size = abs(value).bit_length()
    bits = value if value >= 0 else value + (1 << size) - 1
    return size, bits


def write_jpeg(path, width, height, pixel, quality=90):
    """pixel(x, y) -> (r, g, b); width and height multiples of 8."""
    tables = [scaled_table(LUMA_Q, quality), scaled_table(CHROMA_Q, quality)]
    dc = [huffman_codes(DC_LUMA), huffman_codes(DC_CHROMA)]
    ac = [huffman_codes(AC_LUMA), huffman_codes(AC_CHROMA)]
    planes = [[], [], []]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    w = BitWriter()
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for comp in range(3):
                t = 0 if comp == 0 else 1
                block = [planes[comp][(by + y) * width + bx + x] for y in range(8) for x in range(8)]
                coeffs = fdct(block)
                q = [int(round(coeffs[ZIGZAG[i]] / tables[t][ZIGZAG[i]])) for i in range(64)]
                diff = q[0] - previous[comp]
                previous[comp] = q[0]
                size, bits = magnitude(diff)
                w.put(*dc[t][size])
                if size:
                    w.put(bits, size)
                run = 0
                for i in range(1, 64):
                    if q[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        w.put(*ac[t][0xF0])
                        run -= 16
                    size, bits = magnitude(q[i])
                    w.put(*ac[t][(run << 4) | size])
                    w.put(bits, size)
                    run = 0
                if run:
                    w.put(*ac[t][0x00])
    w.flush()

    def segment_(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    data = b"\xff\xd8"
    data += segment_(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    for t in range(2):
        data += segment_(0xDB, bytes([t]) + bytes(tables[t][ZIGZAG[i]] for i in range(64)))
    data += segment_(0xC0, struct.pack(">BHHB", 8, height, width, 3) +
                     bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for cls, ident, spec in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA), (1, 1, AC_CHROMA)):
        data += segment_(0xC4, bytes([(cls << 4) | ident]) + bytes(spec[0]) + bytes(spec[1]))
    data += segment_(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    data += bytes(w.out) + b"\xff\xd9"
    with open(path, "wb") as f:
        f.write(data)


def default_cover():
    # 120 x 160 pixels: a red cloth cover with a pale title plate and a darker spine.
    def pixel(x, y):
        if x < 12:
            return (150, 10, 36)
        if 26 <= x < 106 and 34 <= y < 70:
            return (245, 236, 220)
        if 26 <= x < 106 and (y == 82 or y == 86):
            return (235, 200, 120)
        return (204, 15, 48)
    write_jpeg(os.path.join(HERE, "defaultBookCover.jpg"), 120, 160, pixel)


if __name__ == "__main__":
    os.makedirs(THEME, exist_ok=True)
    bar_buttons()
    bar_backgrounds()
    small_red_button()
    check_boxes()
    cover_highlight()
    help_pages()
    default_cover()
