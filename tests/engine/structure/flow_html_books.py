#!/usr/bin/env python3
"""Writes html.ktvf, the flowing book the HTML export and page picture tests read, with the
flow-structure books' writer of tests/engine/model/ktvf_fixtures.py:

  flow_html_books.py OUTDIR

One millimetre a document unit (DefaultUnit 1). Texts are DejaVu Sans, CharDistance 20 at
size 20; every paragraph has style 3 of the writer's style table.
  page 1, block 10001: "Hello" (ref 201), "world" (ref 202) and a triangle path (ref 203)
    placed 10 x 5 units at (20, 30), filling the half above its diagonal from (0, 0) to
    (10, 5), and the same triangle again (ref 204) at (40, 30); paragraph 0 is "Hello", a
    forced line break, "world", the triangle flowing in line and its copy on a line of its
    own, centred.
  page 2, block 10002: paragraph 1 "Second & <chapter>" (ref 211), paragraph 2 "more text"
    (ref 212).
  page 3, block 10003: only the end of paragraph 2 ("tail", ref 221): no paragraph begins.
  page 4, block 10004: paragraph 3, "five" (ref 231) in a piece of style 5, a forced line
    break, "six" (ref 232) in a piece of style 6.
Story "Main" holds section "One" (paragraph 0), section "Two" (paragraphs 1 and 2) and
section "Three" (paragraph 3).
The same bytes on every run.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

# A unit triangle scaled by its reference: ink above the diagonal, white below it.
TRIANGLE = '<AbbreviatedData>S 0 0 L 1 0 L 1 1 C</AbbreviatedData>'


def text(uid, x, body):
    return ('<Text ID="%d" Font="2" Size="20"><TextCode x="%d" y="100" CharDistance="20">%s'
            '</TextCode></Text>' % (uid, x, body))


def obj(ref, unit, ctm="1 0 0 1 0 0"):
    return '<PageObject ID="%d" BaseRef="%d" CTM="%s"/>' % (ref, unit, ctm)


def piece(block, ref, wrap=None, style=None, align=None):
    attr = '<AdvAttr Wrapping="%s"/>' % wrap if wrap else ""
    styled = (' StyleID="%d"' % style if style else "") + (' Align="%s"' % align if align else "")
    return ('<Piece Type="Text"%s>%s<ReferenceBlockList>%d</ReferenceBlockList>'
            '<ReferenceObjList><ReferenceObj RefIDList="%d"/></ReferenceObjList></Piece>'
            % (styled, attr, block, ref))


def paragraph(n, fragments):
    return ('<Paragraph Name="p%d" StyleID="3">%s</Paragraph>'
            % (n, "".join('<Fragment PageID="%d">%s</Fragment>' % f for f in fragments)))


PARAGRAPHS = [
    paragraph(0, [(1, piece(10001, 201) + '<Marker Type="NewParagraph" Value="0"/>' +
                   piece(10001, 202) + piece(10001, 203, "Follow") +
                   piece(10001, 204, "Alone", align="Center"))]),
    paragraph(1, [(2, piece(10002, 211))]),
    paragraph(2, [(2, piece(10002, 212)), (3, piece(10003, 221))]),
    paragraph(3, [(4, piece(10004, 231, style=5) + '<Marker Type="NewParagraph" Value="0"/>' +
                   piece(10004, 232, style=6))]),
]

PAGES = {
    1: [obj(201, 101), obj(202, 102), obj(203, 103, "10 0 0 5 20 30"),
        obj(204, 103, "10 0 0 5 40 30")],
    2: [obj(211, 111), obj(212, 112)],
    3: [obj(221, 121)],
    4: [obj(231, 131), obj(232, 132)],
}

UNITS = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts>'
         '<Paths><Path ID="103" Fill="true" Stroke="false">' + TRIANGLE + '</Path></Paths>'
         '<Texts>' + text(101, 100, "Hello") + text(102, 300, "world") +
         text(111, 100, "Second &amp; &lt;chapter&gt;") + text(112, 100, "more text") +
         text(121, 100, "tail") + text(131, 100, "five") + text(132, 300, "six") + '</Texts>')


def book():
    items, locs = [], []
    for n in sorted(PAGES):
        loc = "Pages/Page_%d.xml" % n
        locs.append(loc)
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + '<Page><Content><Layer><PageBlock '
                               'ID="%d">%s</PageBlock></Layer></Content></Page>'
                               % (10000 + n, "".join(PAGES[n]))))
    items.append(kf.insert("/Doc_1/Res/Text.xml", kf.resource("", UNITS)))
    shape = [("Main", [("One", "Body", [0]), ("Two", "Body", [1, 2]), ("Three", "Body", [3])])]
    items.append(kf.insert("/Doc_1/Flow/Structure.xml",
                           kf.flow_structure(shape, lambda n: PARAGRAPHS[n], "StyleTable.xml")))
    items.append(kf.insert("/Doc_1/Flow/StyleTable.xml", kf.flow_styles("1.0")))
    document = kf.document(locs, structure="Flow/Structure.xml", public=["Res/Text.xml"])
    document = document.replace("<CommonData>", "<CommonData><DefaultUnit>1</DefaultUnit>", 1)
    items.append(kf.insert("/Doc_1/Document.xml", document))
    items.append(kf.insert("/__main.xml", kf.main_entry("1.2", "KTVF_Full",
                                                        [("Doc_1/Document.xml", "HTML",
                                                          "Export")])))
    return [{"items": items}]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "html.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
