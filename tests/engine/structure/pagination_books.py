#!/usr/bin/env python3
"""Writes the flowing books the pagination tests count into pages, with the flow-structure
books' writer of tests/engine/model/ktvf_fixtures.py:

  pagination_books.py OUTDIR [--long PARAGRAPHS]

  breaks.ktvf   paragraphs of Latin words (DejaVu Sans, size 20), some ending with a page
                break (a NewPage marker), one of them holding nothing but the break; a
                paragraph with a picture far taller than any page; text around pictures
  long.ktvf     PARAGRAPHS (default 2000) long Latin paragraphs without a page break
                (flow_render_books.py's writer): one chapter of many pages
  breaks.ktvf.json  paragraphs, the paragraphs ending with a page break, those without
                elements, the tall picture's paragraph

The same bytes on every run.
"""
import json
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
import ktvf_fixtures as kf  # noqa: E402
sys.path.insert(0, HERE)
import flow_render_books as frb  # noqa: E402

PIC, TALL, BREAK = "pic", "tall", "break"
SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'
PARAGRAPHS = 90
BREAK_AFTER = {11, 12, 40, 41, 42, 70}  # 41 holds only its break
ONLY_BREAK = {41}
TALL_AT = 30
PICS_AT = {5, 50}


def paragraph_pieces(rnd):
    out = []
    for n in range(PARAGRAPHS):
        pieces = []
        if n not in ONLY_BREAK:
            words = [rnd.choice(frb.LATIN) for _ in range(rnd.randint(8, 60))]
            pieces.append(" ".join(words))
        if n == TALL_AT:
            pieces = ["before", TALL, "after"]
        if n in PICS_AT:
            pieces = [PIC] + pieces + [PIC]
        if n in BREAK_AFTER:
            pieces.append(BREAK)
        out.append(pieces)
    return out


def breaks_book():
    rnd = random.Random(1371)
    texts, paths, items, locs, paragraphs = [], [], [], [], []
    unit = 100000
    for n, pieces in enumerate(paragraph_pieces(rnd)):
        page_id = n + 1
        block_id = 10000 + page_id
        objects, body, x = [], [], 100
        for piece in pieces:
            if piece == BREAK:
                body.append('<Marker Type="NewPage" Value="0"/>')
                continue
            unit += 1
            if piece in (PIC, TALL):
                paths.append('<Path ID="%d" Fill="true" Stroke="false">%s</Path>' % (unit, SQUARE))
                # A tall picture stands 4000 units: several pages at any tested size.
                ctm = "20 0 0 400 %d 80" % x if piece == TALL else "20 0 0 10 %d 80" % x
                x += 240
            else:
                texts.append('<Text ID="%d" Font="2" Size="20"><TextCode x="%d" y="100" '
                             'CharDistance="20">%s</TextCode></Text>' % (unit, x, piece))
                ctm = "1 0 0 1 0 0"
                x += 20 * len(piece)
            ref = unit + 100000
            objects.append('<PageObject ID="%d" BaseRef="%d" CTM="%s"/>' % (ref, unit, ctm))
            body.append('<Piece Type="Text"><ReferenceBlockList>%d</ReferenceBlockList>'
                        '<ReferenceObjList><ReferenceObj RefIDList="%d"/></ReferenceObjList>'
                        '</Piece>' % (block_id, ref))
        paragraphs.append('<Paragraph Name="p%d" StyleID="3"><Fragment PageID="%d">%s'
                          '</Fragment></Paragraph>' % (n, page_id, "".join(body)))
        loc = "Pages/Page_%d.xml" % page_id
        locs.append(loc)
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + '<Page><Content><Layer><PageBlock '
                               'ID="%d">%s</PageBlock></Layer></Content></Page>'
                               % (block_id, "".join(objects))))
    units = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts><Paths>%s</Paths>'
             '<Texts>%s</Texts>' % ("".join(paths), "".join(texts)))
    items.append(kf.insert("/Doc_1/Res/Text.xml", kf.resource("", units)))
    shape = [("Body", [("All", "Body", list(range(PARAGRAPHS)))])]
    items.append(kf.insert("/Doc_1/Flow/Structure.xml",
                           kf.flow_structure(shape, lambda n: paragraphs[n])))
    items.append(kf.insert("/Doc_1/Flow/StyleTable.xml", kf.flow_styles("1.0")))
    items.append(kf.insert("/Doc_1/Document.xml",
                           kf.document(locs, structure="Flow/Structure.xml",
                                       public=["Res/Text.xml"])))
    items.append(kf.insert("/__main.xml", kf.main_entry("1.2", "KTVF_Full",
                                                        [("Doc_1/Document.xml", "FLOW",
                                                          "Flowing")])))
    return [{"items": items}]


def main(argv):
    args = argv[1:]
    long_paragraphs = 2000
    if len(args) == 3 and args[1] == "--long":
        long_paragraphs = int(args[2])
        args = args[:1]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    out = args[0]
    os.makedirs(out, exist_ok=True)
    kf.write(out, "breaks.ktvf", breaks_book())
    with open(os.path.join(out, "breaks.ktvf.json"), "w", encoding="utf-8") as f:
        json.dump({"paragraphs": PARAGRAPHS, "breaks": sorted(BREAK_AFTER),
                   "empty": sorted(ONLY_BREAK), "tall": TALL_AT}, f)
    kf.write(out, "long.ktvf", frb.book(1372, long_paragraphs, frb.LATIN, 30, 50, False))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
