#!/usr/bin/env python3
"""Writes pieces.ktvf, the book the page piece manager tests edit, with the model fixtures'
package writer:

  piece_manager_books.py OUTDIR

Every graphic reference shows a small square path; the reference ids are 100 * page + n.
Page 1: one layer with blocks 7 [101], 5 [102], 9 [103]; piece A names block 7, piece B 9.
Page 2: one layer with block 20 [201 202 203]; piece C names block 20.
Page 3: layer one with blocks 30 [301], 31 [302]; layer two with blocks 32 [303], 33 [304];
piece D names block 30, piece E block 32.
One paragraph per page, each a fragment holding the page's pieces in the order above. The
same bytes on every run.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'
# page id: (layers: [[(block id, [reference ids])]], pieces: [(name, block id)])
PAGES = {
    1: ([[(7, [101]), (5, [102]), (9, [103])]], [("A", 7), ("B", 9)]),
    2: ([[(20, [201, 202, 203])]], [("C", 20)]),
    3: ([[(30, [301]), (31, [302])], [(32, [303]), (33, [304])]], [("D", 30), ("E", 32)]),
}
MAX_UNIT_ID = 1000  # new blocks take ids above every stored one


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    items, locs, paths, paragraphs = [], [], [], []
    for page_id, (layers, pieces) in sorted(PAGES.items()):
        body = []
        for layer in layers:
            blocks = []
            for block_id, refs in layer:
                objects = []
                for ref in refs:
                    unit = ref + 500
                    paths.append('<Path ID="%d" Fill="true">%s</Path>' % (unit, SQUARE))
                    objects.append('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 %d 10"/>'
                                   % (ref, unit, 20 * (ref % 100)))
                blocks.append('<PageBlock ID="%d">%s</PageBlock>' % (block_id, "".join(objects)))
            body.append("<Layer>%s</Layer>" % "".join(blocks))
        loc = "Pages/Page_%d.xml" % page_id
        locs.append(loc)
        items.append(kf.insert("/Doc_1/" + loc, kf.HEAD + "<Page><Content>%s</Content></Page>"
                               % "".join(body)))
        fragment = "".join('<Piece Name="%s"><ReferenceBlockList>%d</ReferenceBlockList></Piece>'
                           % (name, block) for name, block in pieces)
        paragraphs.append('<Paragraph Name="p%d"><Fragment PageID="%d">%s</Fragment></Paragraph>'
                          % (page_id, page_id, fragment))
    items.append(kf.insert("/Doc_1/Res/Units.xml",
                           kf.resource("", "<Paths>%s</Paths>" % "".join(paths))))
    shape = [("Body", [("All", "Body", list(range(len(paragraphs))))])]
    items.append(kf.insert("/Doc_1/Flow/Structure.xml",
                           kf.flow_structure(shape, lambda n: paragraphs[n], "")))
    document = kf.document(locs, structure="Flow/Structure.xml", public=["Res/Units.xml"])
    document = document.replace("<MaxUnitID>%d</MaxUnitID>" % (len(locs) + 10),
                                "<MaxUnitID>%d</MaxUnitID>" % MAX_UNIT_ID)
    items.append(kf.insert("/Doc_1/Document.xml", document))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "PIECES", "Pieces")])))
    kf.write(argv[1], "pieces.ktvf", [{"items": items}])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
