#!/usr/bin/env python3
"""Writes latin.ktvf: the pages of LINES.txt (one line of text per row, pages separated by an
empty line), each row one text unit in DejaVu Sans at 10 points, rows 60 units apart from
y 150, as the benchmark draws the same rows into its PDF.

  latin_pages.py OUTDIR LINES.txt
"""
import os
import sys
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "engine", "model"))
import ktvf_fixtures as kf  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], encoding="utf-8") as f:
        pages = [p.split("\n") for p in f.read().strip("\n").split("\n\n")]
    texts, items, locs = [], [], []
    uid = 10
    for n, lines in enumerate(pages, 1):
        refs = []
        for i, line in enumerate(lines):
            texts.append('<Text ID="%d" Font="2" Size="10"><TextCode x="100" y="%d">%s'
                         '</TextCode></Text>' % (uid, 150 + 60 * i, escape(line)))
            refs.append('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/>' % (uid + 1, uid))
            uid += 2
        loc = "Pages/Page_%d.xml" % n
        locs.append(loc)
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + '<Page><Content><Layer><PageBlock '
                               'ID="%d">%s</PageBlock></Layer></Content></Page>'
                               % (uid, "".join(refs))))
        uid += 1
    res = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts><Texts>%s</Texts>'
           % "".join(texts))
    items.append(kf.insert("/Doc_1/Res/Text.xml", kf.resource("", res)))
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(locs, public=["Res/Text.xml"])))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "LATIN", "Latin")])))
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "latin.ktvf", [{"items": items}])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
