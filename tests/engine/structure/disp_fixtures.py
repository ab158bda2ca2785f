#!/usr/bin/env python3
"""Writes disp.ktvf, pages whose flow items the display-piece tests turn into pieces, with the
document-model fixture writer.

  disp_fixtures.py OUTDIR

Every run has a fixed advance (CharDistance 20 at size 20). Each page holds one page block
(900 + its number) whose references are, in order:
  1 text "Hello", a square path, text "world" (rows apart);
  2 a text of only a line feed, then text "after";
  3 text "ab", then text "cd" on the next row;
  4 a block that flows as one (ReflowAsBlock, id 990) around text "inside";
  5 ruby bases and guide texts: "AB" over "ab", "CD" over "cd";
  6 a composite unit holding text "deep" beside the square path;
  7 a sound with its face (1601), a film with its poster (1602), a film whose file is missing
    from the package (1603), a sound without a face whose file has no plain extension (1604).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402


def text(uid, x, y, body):
    return ('<Text ID="%d" Font="2" Size="20"><TextCode x="%g" y="%g" CharDistance="20">%s'
            '</TextCode></Text>' % (uid, x, y, body))


TEXTS = [
    text(10, 100, 100, "Hello"), text(11, 100, 300, "world"),
    text(20, 100, 100, "&#10;"), text(21, 100, 300, "after"),
    text(30, 100, 100, "ab"), text(31, 100, 300, "cd"),
    text(40, 100, 100, "inside"),
    text(50, 100, 200, "AB"), text(51, 100, 150, "ab"),
    text(52, 300, 200, "CD"), text(53, 300, 150, "cd"),
    text(60, 0, 0, "deep"),
]

SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'

UNITS = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts>'
         '<Paths><Path ID="70" Fill="true" Stroke="false">' + SQUARE + '</Path></Paths>'
         '<Texts>' + ''.join(TEXTS) + '</Texts>'
         '<CompositeGraphicUnits><CompositeGraphicUnit ID="80" Width="400" Height="100">'
         '<Content><Layer><PageBlock ID="180"><PageObject ID="280" BaseRef="60" '
         'CTM="1 0 0 1 20 40"/><PageObject ID="281" BaseRef="70" CTM="1 0 0 1 200 0"/>'
         '</PageBlock></Layer></Content></CompositeGraphicUnit></CompositeGraphicUnits>'
         '<Images><Image ID="90" UnitWidth="4" UnitHeight="3"><Data><ImageFile>Img/poster.png'
         '</ImageFile></Data></Image></Images>'
         '<Media>'
         '<Audio ID="91" Type="audio/mpeg" IconType="Song" CustomFace="Img/face.png" '
         'UnitWidth="30" UnitHeight="20"><File>Media/note.mp3</File></Audio>'
         '<Video ID="92" Type="video/mp4" UnitWidth="400" UnitHeight="300">'
         '<File>Media/clip.mp4</File><Poster><Image>90</Image></Poster></Video>'
         '<Video ID="93" Type="video/mp4"><File>Media/gone.mp4</File></Video>'
         '<Audio ID="94" Type="audio/mpeg" IconType="Speaker"><File>Media/tone.mp3_x</File>'
         '</Audio>'
         '</Media>')

# The media files: each begins with a mark the tests find in what the helper is handed.
MEDIA = [("Img/poster.png", kf.png_rgb(40, 30, (0, 160, 255))),
         ("Img/face.png", kf.png_rgb(8, 8, (200, 40, 40))),
         ("Media/note.mp3", b"ID3" + bytes(range(64))),
         ("Media/clip.mp4", b"\0\0\0\x18ftypmp42" * 8),
         ("Media/tone.mp3_x", b"ID3" + bytes(16))]

IDENT = "1 0 0 1 0 0"


def objects(refs):
    return ''.join('<PageObject ID="%d" BaseRef="%d" CTM="%s"/>' % o for o in refs)


def page(n, refs, inner=""):
    return (kf.HEAD + '<Page><Content><Layer><PageBlock ID="%d">%s%s</PageBlock></Layer>'
            '</Content></Page>' % (900 + n, objects(refs), inner))


PAGES = [
    page(1, [(1001, 10, IDENT), (1002, 70, "20 0 0 10 100 150"), (1003, 11, IDENT)]),
    page(2, [(1101, 20, IDENT), (1102, 21, IDENT)]),
    page(3, [(1201, 30, IDENT), (1202, 31, IDENT)]),
    page(4, [], '<PageBlock ID="990" Flag="ReflowAsBlock">%s</PageBlock>'
         % objects([(1301, 40, IDENT)])),
    page(5, [(1401, 50, IDENT), (1402, 51, IDENT), (1403, 52, IDENT), (1404, 53, IDENT)]),
    page(6, [(1501, 80, "1 0 0 1 100 100")]),
    page(7, [(1601, 91, "1 0 0 1 100 100"), (1602, 92, "1 0 0 1 100 200"),
             (1603, 93, "1 0 0 1 100 600"), (1604, 94, "1 0 0 1 100 700")]),
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "disp.ktvf",
             kf.one_document_book(PAGES, "Res/Units.xml", UNITS, "DISP", "Display pieces",
                                  [kf.insert_bytes("/Doc_1/Res/" + loc, data)
                                   for loc, data in MEDIA]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
