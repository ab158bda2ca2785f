#!/usr/bin/env python3
"""Writes the seeds of txt_outline_cache_fuzz into OUTDIR: catalogue caches of the target's fixed
book, in the layout the catalogue writes, good ones and the damage a cache meets.

  txt_outline_cache_seeds.py OUTDIR
"""
import os
import sys

# The target's book and the modification time it gives it (seconds and nanoseconds).
BOOK = ("第一章 风起\n"
        "　　河水静静地流过旧磨坊。\n"
        "第二章 云涌\r\n"
        "The quiet river carried small boats.\n"
        "【第三卷】\n"
        "最后一行").encode("utf-8")
SIZE = len(BOOK)
MODIFIED = 1700000000 * 1000000000 + 123456789


def headings():
    out, offset = [], 0
    for line in BOOK.split(b"\n"):
        text = line.decode("utf-8").strip()
        if text.startswith("第") or text.startswith("【第"):
            out.append((text, offset))
        offset += len(line) + 1
    return out


def entry(title, page):
    return ("\t\t<dict>\n\t\t\t<key>title</key>\n\t\t\t<string>%s</string>\n"
            "\t\t\t<key>hasChild</key>\n\t\t\t<false/>\n"
            "\t\t\t<key>page</key>\n\t\t\t<integer>%s</integer>\n\t\t</dict>\n" % (title, page))


def cache(entries, size=SIZE, modified=MODIFIED, head=True):
    body = ("<dict>\n\t<key>bookSize</key>\n\t<integer>%s</integer>\n"
            "\t<key>bookModified</key>\n\t<integer>%s</integer>\n"
            "\t<key>entries</key>\n\t<array>\n%s\t</array>\n</dict>\n"
            % (size, modified, "".join(entry(t, p) for t, p in entries)))
    doc = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
           '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n' if head else "")
    return (doc + '<plist version="1.0">\n' + body + "</plist>\n").encode("utf-8")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    good = headings()
    assert [p for _, p in good] == [0, 57, 112], good
    seeds = {
        "written": cache(good),
        "other_offsets": cache([("序", 17), ("尾声", 128)], head=False),
        "no_entries": cache([]),
        "escaped_title": cache([("A &amp; B &lt;一&gt; &#13;", 75)]),
        "stale_size": cache(good, size=SIZE + 1),
        "stale_time": cache(good, modified=MODIFIED - 1),
        "out_of_order": cache([good[1], good[0]]),
        "repeated": cache([good[0], good[0]]),
        "past_end": cache([good[0], ("末", SIZE)]),
        "negative": cache([("负", -1)]),
        "too_big": cache([("大", "99999999999999999999")]),
        "not_a_number": cache([("字", "12abc")]),
        "cut": cache(good)[:150],
        "entity": ('<?xml version="1.0"?><!DOCTYPE plist [<!ENTITY t "第一章">]>'
                   '<plist><dict><key>bookSize</key><integer>%d</integer><key>bookModified'
                   '</key><integer>%d</integer><key>entries</key><array><dict><key>title</key>'
                   '<string>&t;</string><key>page</key><integer>0</integer></dict></array>'
                   '</dict></plist>' % (SIZE, MODIFIED)).encode("utf-8"),
        "root_array": b'<plist version="1.0"><array><integer>0</integer></array></plist>',
        "entries_dict": cache([]).replace(b"<array>\n\t</array>", b"<dict/>"),
        "deep": (b"<plist>" + b"<array>" * 20 + b"</array>" * 20 + b"</plist>"),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
