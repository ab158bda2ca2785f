#!/usr/bin/env python3
"""Writes the plain-text books the text engine's tests, fuzz corpus and benchmark read.

    txt_books.py OUT_DIR [--novel-mb N] [--gb18030-mb N]

UTF-8 books are written here (Chinese paragraphs under chapter headings, Latin sentences, CR,
LF and CRLF line ends, a line over 998 bytes, a tab, a character above U+FFFF) and converted
with Debian's iconv to GBK, GB 18030 and UTF-16LE/BE with their marks. Beside them: books with
invalid byte runs and the small probe files of the encoding detection. Fixed seed: the same
bytes on every run. With --novel-mb, also big-gbk.txt of about N megabytes; with --gb18030-mb,
big-gb18030.txt of about N megabytes (four-byte sequences included).
"""
import os
import random
import subprocess
import sys

HANZI = ("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工"
         "也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物"
         "现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表"
         "间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军")
LATIN = ("the quiet river carried small boats past the old mill while children counted "
         "clouds above the bridge and a baker sang softly near the market square").split()
ASTRAL = "\U0001D538"  # DOUBLE-STRUCK CAPITAL A: DejaVu Sans has it


def paragraph(rng, n):
    out = []
    for i in range(n):
        out.append(rng.choice(HANZI))
        if i % 17 == 16:
            out.append("，")
    return "".join(out) + "。"


def sentence(rng, n):
    words = [rng.choice(LATIN) for _ in range(n)]
    return " ".join(words).capitalize() + "."


def novel(rng, chapters, astral=True):
    ends = ["\n", "\r\n", "\r"]
    parts = []
    for c in range(1, chapters + 1):
        end = ends[c % 3]
        parts.append("第%d章 风起%s" % (c, end))
        for p in range(6):
            lead = "\t" if p == 0 else "　　"
            parts.append(lead + paragraph(rng, rng.randint(40, 120)) + end)
            parts.append(sentence(rng, rng.randint(6, 18)) + end)
            if c == 1 and p == 0:
                mark = "Mark " + ASTRAL + " here." if astral else "Mark here."
                parts.append(mark + end)
        if c == 1:
            parts.append(paragraph(rng, 400) + end)  # well over 998 bytes in UTF-8
    return "".join(parts)


def iconv(data, to):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", to], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261214)
    text = novel(rng, 8).encode("utf-8")
    gbk_text = novel(random.Random(20261214), 8, astral=False).encode("utf-8")
    write(os.path.join(out, "novel-utf8.txt"), text)
    write(os.path.join(out, "novel-utf8bom.txt"), b"\xef\xbb\xbf" + text)
    write(os.path.join(out, "novel-gbk.txt"), iconv(gbk_text, "GBK"))
    write(os.path.join(out, "novel-gb18030.txt"), iconv(text, "GB18030"))
    write(os.path.join(out, "novel-utf16le.txt"), b"\xff\xfe" + iconv(text, "UTF-16LE"))
    write(os.path.join(out, "novel-utf16be.txt"), b"\xfe\xff" + iconv(text, "UTF-16BE"))

    # A middle line of bytes no decoder takes, between good lines.
    good1 = "第一行文字在这里。\n".encode("utf-8")
    good2 = "第三行文字在这里。\n".encode("utf-8")
    bad = b"\xff\xfe\xff bad \x80\xff\n"
    write(os.path.join(out, "dirty-utf8.txt"), b"\xef\xbb\xbf" + good1 + bad + good2)
    write(os.path.join(out, "dirty-gb18030.txt"),
          iconv(good1, "GB18030") + bad + iconv(good2, "GB18030"))
    # The keyword "风起" on a line after a dirty one, for search offsets.
    search = ("前言一行。\n".encode("utf-8") + b"\xff\xff broken \xff\n" +
              "后面还有风起之时。\n".encode("utf-8"))
    write(os.path.join(out, "dirty-search.txt"), b"\xef\xbb\xbf" + search)

    # Probes of the encoding detection.
    write(os.path.join(out, "probe-fffe.txt"), b"\xff\xfe")
    write(os.path.join(out, "probe-efbb41.txt"), b"\xef\xbb\x41" + b"abc" * 10)
    write(os.path.join(out, "probe-ascii60.txt"), b"A" * 60)
    write(os.path.join(out, "probe-one.txt"), b"A")
    write(os.path.join(out, "probe-empty.txt"), b"")
    for valid in (40, 30):
        k, r = valid // 3, valid % 3
        if r == 1:
            k, r = k - 1, r + 3
        seq = "中".encode("utf-8") * k + "é".encode("utf-8") * (r // 2)
        assert len(seq) == valid
        probe = seq + b"\x80"
        probe += b"a" * (100 - len(probe))
        write(os.path.join(out, "probe-utf8-%d.txt" % valid), probe + b" tail of the file\n")

    for flag, name, astral, code in (("--novel-mb", "big-gbk.txt", False, "GBK"),
                                     ("--gb18030-mb", "big-gb18030.txt", True, "GB18030")):
        if flag not in sys.argv:
            continue
        mb = float(sys.argv[sys.argv.index(flag) + 1])
        big = []
        size = 0
        brng = random.Random(7)
        while size < mb * 1024 * 1024:
            chunk = novel(brng, 4, astral=astral).encode("utf-8")
            big.append(chunk)
            size += len(chunk) * 2 // 3  # two bytes where UTF-8 takes three
        write(os.path.join(out, name), iconv(b"".join(big), code))


if __name__ == "__main__":
    main()
