#!/usr/bin/env python3
"""Writes actions.ktvf: three pages with the unit ids 101, 102 and 103, and a public resource
whose paths carry actions and annotations, with the document-model fixture writer.

  action_fixtures.py OUTDIR

Paths of the resource (each a 10-unit square):
  1  LMU: Goto FitH with only PageNum 3; its region a rectangle and an ellipse
  2  LMD: Goto XYZ with only PageID 102, Zoom 1.5
  3  ME: Goto Fit with neither page id nor number, then a launch of the part note.bin
  4  LMU: Sound 77 (no such audio unit), then URI; a "Stamp" annotation with Signature 7
  5  a "Text" annotation with flag 18, a remark and an attachment
Page 2 carries a remote go-to and a launch (kept as written, never followed); the outline
entry "Three" goes to page 3 by number; the document opens with a go-to to page id 101.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402


def path(uid, inner):
    return ('<Path ID="%d"><AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>%s'
            '</Path>' % (uid, inner))


def actions(*items, mode=""):
    return ('<Actions>%s%s</Actions>'
            % ('<HighlightMode>%s</HighlightMode>' % mode if mode else "", "".join(items)))


REGION = ('<Region><Area Start="0 0"><Line>100 0</Line><Line>100 50</Line><Line>0 50</Line>'
          '</Area><Area Start="200 50"><Arc EndPoint="300 50" EllipseSize="[50 25]" '
          'RotationAngle="0" LargeArc="false" SweepDirection="true"/><Arc EndPoint="200 50" '
          'EllipseSize="[50 25]" RotationAngle="0" LargeArc="false" SweepDirection="true"/>'
          '</Area></Region>')

UNITS = (
    '<Paths>'
    + path(1, actions('<Action Event="lmu">' + REGION
                      + '<Goto><Dest Type="FitH" PageNum="3" Top="40"/></Goto></Action>',
                      mode="INVERTBORDER"))
    + path(2, actions('<Action Event="LMD"><Goto><Dest Type="XYZ" PageID="102" Left="5" '
                      'Top="6" Zoom="1.5"/></Goto></Action>'))
    + path(3, actions('<Action Event="ME"><Goto><Dest Type="Fit"/></Goto>'
                      '<Launch><File>/Doc_1/Res/note.bin</File></Launch></Action>'))
    + path(4, actions('<Action Event="LMU"><Sound Volume="40"><Sound>77</Sound></Sound>'
                      '<URI URI="https://example.org/a?b=1" Base="https://example.org/"/>'
                      '</Action>')
           + '<Annot Type="STAMP" Creator="Ann" Flag="0" LastModDate="2020-01-02">'
             '<Galleries><Signature>7</Signature></Galleries></Annot>')
    + path(5, '<Annot Type="Text" Creator="Bo" Flag="18" LastModDate="2021-03-04">'
              '<Remark>see page 2</Remark><Galleries><Attachment>Res/note.bin</Attachment>'
              '<Signature>7</Signature></Galleries></Annot>')
    + '</Paths>')


PAGE_ACTIONS = actions(
    '<Action Event="DO"><GotoR NewWindow="false"><File>../other.ktvf</File>'
    '<Dest Type="FitV" PageNum="9" Left="12"/></GotoR>'
    '<Launch OSType="Unix"><File>tools/run.sh</File><Parameters>-x</Parameters></Launch>'
    '</Action>')

OUTLINES = (
    '<Outlines><OutlineElem Title="Three">'
    + actions('<Action Event="ME"><Goto><Dest Type="XYZ" PageNum="3" Left="1" Top="2"/></Goto>'
              '</Action>')
    + '</OutlineElem></Outlines>'
    + actions('<Action Event="DO"><Goto><Dest Type="Fit" PageID="101"/></Goto></Action>'))


def with_outlines_and_page_ids(revisions, outlines):
    """The document part given its outlines, and its three pages the ids 101 to 103."""
    for item in revisions[0]["items"]:
        if item["path"] == "/Doc_1/Document.xml":
            item["text"] = item["text"].replace("</Pages>", "</Pages>" + outlines)
            for n in (1, 2, 3):
                item["text"] = item["text"].replace('<Page ID="%d" ' % n,
                                                    '<Page ID="%d" ' % (100 + n))
    return revisions


def book():
    pages = [kf.page(n) for n in (1, 2, 3)]
    pages[1] = pages[1].replace("</Page>", PAGE_ACTIONS + "</Page>")
    revisions = kf.one_document_book(pages, "Res/Units.xml", UNITS, "ACTS", "Actions",
                                     extra=[kf.insert_bytes("/Doc_1/Res/note.bin", b"note")])
    return with_outlines_and_page_ids(revisions, OUTLINES)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "actions.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
