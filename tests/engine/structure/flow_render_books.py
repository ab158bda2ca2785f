#!/usr/bin/env python3
"""Writes the flowing books the reflowed-page tests render, with the flow-structure books'
writer of tests/engine/model/ktvf_fixtures.py:

  flow_render_books.py OUTDIR [--long PARAGRAPHS]

  latin.ktvf   200 paragraphs of Latin words (DejaVu Sans on the pages)
  cjk.ktvf     200 paragraphs of CJK text (WenQuanYi Zen Hei)
  short.ktvf   3 short paragraphs: less than a page
  empty.ktvf   a structure without paragraphs
  long.ktvf    PARAGRAPHS (default 7000) long Latin paragraphs: some 2,000 pages at 480x800
  long_cjk.ktvf  as many long CJK paragraphs
  long.xhtml, long_cjk.xhtml  the long books' text as XHTML, one p a paragraph (the benchmark
               draws them with mutool as its anchor)

Every paragraph has the body style, so rows of one book share their height. Text comes from
fixed seeds: the same bytes on every run.
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

LATIN = ["flow", "page", "river", "stone", "light", "paper", "north", "quiet", "amber",
         "lantern", "meadow", "harbour", "window", "silver", "orchard", "a", "of", "to"]
CJK = ["\u6c34", "\u5c71", "\u4e66", "\u6587\u5b57", "\u98ce", "\u96e8", "\u82b1",
       "\u6708\u5149", "\u6cb3\u6d41", "\u9752\u77f3", "\u7eb8", "\u706f"]
BODY_STYLE = 3


def book(seed, paragraphs, words, low, high, cjk, per_page=50, lines=None):
    """The revisions of a book; its paragraphs' text is appended to lines when given."""
    rnd = random.Random(seed)
    pages = max(1, (paragraphs + per_page - 1) // per_page)
    texts = []
    for n in range(paragraphs):
        chosen = [rnd.choice(words) for _ in range(rnd.randint(low, high))]
        line = ("" if cjk else " ").join(chosen)
        if lines is not None:
            lines.append(line)
        texts.append('<Text ID="%d" Font="%d" Size="20"><TextCode x="100" y="%d" '
                     'CharDistance="20">%s</TextCode></Text>'
                     % (100000 + n, 3 if cjk else 2, 100 + 60 * (n % per_page), line))
    items, locs = [], []
    for p in range(pages):
        loc = "Pages/Page_%d.xml" % (p + 1)
        locs.append(loc)
        objects = "".join('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/>'
                          % (200000 + n, 100000 + n)
                          for n in range(p * per_page, min(paragraphs, (p + 1) * per_page)))
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + '<Page><Content><Layer><PageBlock '
                               'ID="%d">%s</PageBlock></Layer></Content></Page>'
                               % (10000 + p + 1, objects)))
    units = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/><Font ID="3" '
             'FontName="WenQuanYi Zen Hei"/></Fonts><Texts>%s</Texts>' % "".join(texts))
    items.append(kf.insert("/Doc_1/Res/Text.xml", kf.resource("", units)))

    def paragraph_xml(n):
        page_id = n // per_page + 1
        return kf.flow_paragraph(n, page_id, 10000 + page_id, 200000 + n, BODY_STYLE)

    items.append(kf.insert("/Doc_1/Flow/Structure.xml",
                           kf.flow_structure(kf.flow_shape(paragraphs), paragraph_xml)))
    items.append(kf.insert("/Doc_1/Flow/StyleTable.xml", kf.flow_styles("1.0")))
    items.append(kf.insert("/Doc_1/Document.xml",
                           kf.document(locs, structure="Flow/Structure.xml",
                                       public=["Res/Text.xml"])))
    items.append(kf.insert("/__main.xml", kf.main_entry("1.2", "KTVF_Full",
                                                        [("Doc_1/Document.xml", "FLOW",
                                                          "Flowing")])))
    return [{"items": items}]


def write_xhtml(path, lines, cjk):
    """The text at the books' page size (20 points) in the face the pages name."""
    face = "WenQuanYi Zen Hei" if cjk else "DejaVu Sans"
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/'
                'xhtml"><head><title>long</title><style>body { margin: 0; font-family: "%s"; '
                'font-size: 20pt } p { margin: 0; text-indent: 2em }</style></head><body>\n'
                % face)
        for line in lines:
            f.write("<p>%s</p>\n" % line)
        f.write("</body></html>\n")


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--long"):
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    long_paragraphs = int(argv[3]) if len(argv) == 4 else 7000
    os.makedirs(out, exist_ok=True)
    kf.write(out, "latin.ktvf", book(133, 200, LATIN, 4, 40, False))
    kf.write(out, "cjk.ktvf", book(134, 200, CJK, 4, 30, True))
    kf.write(out, "short.ktvf", book(135, 3, LATIN, 2, 4, False))
    kf.write(out, "empty.ktvf", book(137, 0, LATIN, 2, 4, False))
    for name, seed, words, cjk in (("long", 136, LATIN, False), ("long_cjk", 138, CJK, True)):
        lines = []
        kf.write(out, name + ".ktvf", book(seed, long_paragraphs, words, 30, 50, cjk,
                                           lines=lines))
        write_xhtml(os.path.join(out, name + ".xhtml"), lines, cjk)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
