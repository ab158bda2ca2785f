#!/usr/bin/env python3
"""Writes owners.ktvf: the actions of a document, its outline entry and a page, each with a
go-to and a sound naming audio unit 50 of the public resource, whose file and face are parts
of the package.

  owner_fixtures.py OUTDIR

The pages' unit ids are 101 to 103.
  document   DO: Goto Fit to PageID 101, then Sound 50
  outline    "Two", ME: Goto XYZ to PageNum 2, then Sound 50
  page 3     DO: Goto Fit to PageID 102, then Sound 50, then RunScript 60
Resource units: audio 50 (File note.mp3, CustomFace face.png, 30 x 20), audio 51 without a
face, video 52 (File clip.mp4), script 60.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402
import action_fixtures as af  # noqa: E402

AUDIO_BYTES = b"ID3-sound"
FACE_BYTES = b"face-picture"
VIDEO_BYTES = b"mp4-film-bytes"


def actions(event, go):
    return ('<Actions><Action Event="%s">%s<Sound Volume="60"><Sound>50</Sound></Sound>'
            '</Action></Actions>' % (event, go))


UNITS = (
    '<Media>'
    '<Audio ID="50" Type="audio/mpeg" Title="Bell" IconType="Song" CustomFace="face.png" '
    'UnitWidth="30" UnitHeight="20"><File>note.mp3</File></Audio>'
    '<Audio ID="51" Type="audio/mpeg" IconType="Speaker"><File>note.mp3</File></Audio>'
    '<Video ID="52" Type="video/mp4" Width="640" Height="480" Rotate="90">'
    '<File>clip.mp4</File></Video>'
    '</Media>'
    '<Scripts><Script ID="60" LanguageType="JavaScript"><Code>go()</Code></Script></Scripts>')

PAGE_ACTIONS = ('<Actions><Action Event="DO"><Goto><Dest Type="Fit" PageID="102"/></Goto>'
                '<Sound><Sound>50</Sound></Sound><RunScript><Script>60</Script></RunScript>'
                '</Action></Actions>')

OUTLINES = (
    '<Outlines><OutlineElem Title="Two">'
    + actions("ME", '<Goto><Dest Type="XYZ" PageNum="2" Left="1" Top="2"/></Goto>')
    + '</OutlineElem></Outlines>'
    + actions("DO", '<Goto><Dest Type="Fit" PageID="101"/></Goto>'))


def book():
    pages = [kf.page(n) for n in (1, 2, 3)]
    pages[2] = pages[2].replace("</Page>", PAGE_ACTIONS + "</Page>")
    extra = [kf.insert_bytes("/Doc_1/Res/note.mp3", AUDIO_BYTES),
             kf.insert_bytes("/Doc_1/Res/face.png", FACE_BYTES),
             kf.insert_bytes("/Doc_1/Res/clip.mp4", VIDEO_BYTES)]
    revisions = kf.one_document_book(pages, "Res/Units.xml", UNITS, "OWNS", "Owners",
                                     extra=extra)
    return af.with_outlines_and_page_ids(revisions, OUTLINES)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "owners.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
