#!/usr/bin/env python3
"""Writes text.ktvf, the flowing book the flow text and search tests read, with the
flow-structure books' writer of tests/engine/model/ktvf_fixtures.py:

  flow_text_books.py OUTDIR

text.ktvf: each paragraph is one fragment on a page of its own (page id = paragraph + 1) whose
pieces are,
in order, texts (DejaVu Sans, CharDistance 20 at size 20, side by side on one row) and square
paths, which flow as pictures. PARAGRAPHS below lists them; an empty list is a fragment
without pieces.
pages.ktvf: three paragraphs on pages 7, 3 and 7 of seven, without a style table.
long.ktvf: 1,200 long Latin paragraphs (flow_render_books.py's writer), some 300,000 elements;
long.txt holds their text, one paragraph a line.
The same bytes on every run.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flow_render_books as frb  # noqa: E402

PIC = None  # a square path: one picture element
PARAGRAPHS = [
    ["alpha beta gamma"],                  # 0
    ["aaa"],                               # 1
    ["concatenate cat. cat"],              # 2
    ["hello wor", "ld again"],             # 3: a word across two pieces
    ["wor"],                               # 4: and across two paragraphs
    ["ld"],                                # 5
    [PIC, "my cat", PIC],                  # 6: text between pictures
    ["0123456789abcdefghijklmnopqrstuvwxyzneedle0123456789abcdefghijklmnopqrstuvwxyz"],  # 7
    ["un \u00e9t\u00e9 chaud"],            # 8
    [],                                    # 9: no pieces
    ["tail end"],                          # 10
]
SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;")


def build(paragraph_pieces, page_of, pages, styles):
    texts, paths, items, locs = [], [], [], []
    paragraphs = []
    objects_on = {page_id: [] for page_id in range(1, pages + 1)}
    unit = 100000
    for n, pieces in enumerate(paragraph_pieces):
        page_id = page_of(n)
        block_id = 10000 + page_id
        objects, refs, x = objects_on[page_id], [], 100
        for piece in pieces:
            unit += 1
            if piece is PIC:
                paths.append('<Path ID="%d" Fill="true" Stroke="false">%s</Path>'
                             % (unit, SQUARE))
                ctm = "20 0 0 10 %d 80" % x
                x += 40
            else:
                texts.append('<Text ID="%d" Font="2" Size="20"><TextCode x="%d" y="100" '
                             'CharDistance="20">%s</TextCode></Text>' % (unit, x, escape(piece)))
                ctm = "1 0 0 1 0 0"
                x += 20 * len(piece)
            objects.append('<PageObject ID="%d" BaseRef="%d" CTM="%s"/>' % (unit + 100000, unit,
                                                                           ctm))
            refs.append(unit + 100000)
        body = "".join('<Piece Type="Text"><ReferenceBlockList>%d</ReferenceBlockList>'
                       '<ReferenceObjList><ReferenceObj RefIDList="%d"/></ReferenceObjList>'
                       '</Piece>' % (block_id, ref) for ref in refs)
        paragraphs.append('<Paragraph Name="p%d" StyleID="3"><Fragment PageID="%d">%s'
                          '</Fragment></Paragraph>' % (n, page_id, body))
    for page_id in range(1, pages + 1):
        loc = "Pages/Page_%d.xml" % page_id
        locs.append(loc)
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + '<Page><Content><Layer><PageBlock '
                               'ID="%d">%s</PageBlock></Layer></Content></Page>'
                               % (10000 + page_id, "".join(objects_on[page_id]))))
    units = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts><Paths>%s</Paths>'
             '<Texts>%s</Texts>' % ("".join(paths), "".join(texts)))
    items.append(kf.insert("/Doc_1/Res/Text.xml", kf.resource("", units)))
    shape = [("Body", [("All", "Body", list(range(len(paragraph_pieces))))])]
    items.append(kf.insert("/Doc_1/Flow/Structure.xml",
                           kf.flow_structure(shape, lambda n: paragraphs[n],
                                             "StyleTable.xml" if styles else "")))
    if styles:
        items.append(kf.insert("/Doc_1/Flow/StyleTable.xml", kf.flow_styles("1.0")))
    items.append(kf.insert("/Doc_1/Document.xml",
                           kf.document(locs, structure="Flow/Structure.xml",
                                       public=["Res/Text.xml"])))
    items.append(kf.insert("/__main.xml", kf.main_entry("1.2", "KTVF_Full",
                                                        [("Doc_1/Document.xml", "FLOW",
                                                          "Flowing")])))
    return [{"items": items}]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "text.ktvf", build(PARAGRAPHS, lambda n: n + 1, len(PARAGRAPHS), True))
    kf.write(argv[1], "pages.ktvf", build([["seven"], ["three"], ["seven again"]],
                                          lambda n: [7, 3, 7][n], 7, False))
    lines = []
    kf.write(argv[1], "long.ktvf", frb.book(139, 1200, frb.LATIN, 30, 50, False, lines=lines))
    with open(os.path.join(argv[1], "long.txt"), "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
