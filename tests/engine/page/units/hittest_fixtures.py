#!/usr/bin/env python3
"""Writes hittest.ktvf, pages for hit tests, selection and taps, and distill.ktvf, a page of
text for drag selection, with the document-model fixture writer.

  hittest_fixtures.py OUTDIR

Page 1 (every square is 100 units wide, y 0..100 unless said): a link at 0 under a plain
square at 50; an annotation at 200 under a plain square at 250; a link whose only action has
the event "DO" at 400; a unit with an annotation and a link at 600; on y 200..300 a link for
the right button at 0 under a link for the left button at 50; two references sharing id 17
at y 400 and y 500; and in a second layer two images clipped to squares at 0 and 50 on
y 600..700, the later one on top (the lower one's file missing); a link at 800 whose
action's region is its left half. Page 2 has an empty content. Content is fixed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'


def action(event, uri):
    return ('<Action Event="%s"><URI URI="%s"/></Action>' % (event, uri))


def path(uid, extra=""):
    return '<Path ID="%d" Fill="true" Stroke="false">%s%s</Path>' % (uid, SQUARE, extra)


ANNOT = '<Annot Type="Link" Creator="fixture" Flag="0" LastModDate="2026-12-14"/>'

UNITS = (
    '<DrawParams><DrawParam ID="50"><FillColor Value="[R 255 0 0]"/></DrawParam></DrawParams>'
    '<Paths>'
    + path(30)
    + path(31, ANNOT)
    + path(32, '<Actions>%s</Actions>' % action("LMD", "http://example.org/left"))
    + path(33, '<Actions>%s</Actions>' % action("DO", "http://example.org/open"))
    + path(34, ANNOT + '<Actions>%s</Actions>' % action("LMD", "http://example.org/both"))
    + path(35, '<Actions>%s</Actions>' % action("RMD", "http://example.org/right"))
    + path(36, '<Actions><Action Event="LMD"><Region><Area Start="800 0"><Line>850 0</Line>'
             '<Line>850 100</Line><Line>800 100</Line></Area></Region>'
             '<URI URI="http://example.org/half"/></Action></Actions>')
    + '</Paths>'
    '<Images><Image ID="40"><Data><ImageFile>a.png</ImageFile></Data></Image>'
    '<Image ID="41" UnitWidth="2.5" UnitHeight="4"><Data><ImageFile>b.png</ImageFile></Data>'
    '</Image></Images>')


def ref(rid, unit, x, y, clip=None):
    """A square unit scaled to 100 at (x, y); an image (a unit square) clipped to the same."""
    clips, scale = "", 10
    if clip:
        clips = ('<Clips><Area PageObject="30" CTM="10 0 0 10 %d %d"/></Clips>' % clip)
        scale = 100
    return ('<PageObject ID="%d" BaseRef="%d" CTM="%d 0 0 %d %d %d">%s</PageObject>'
            % (rid, unit, scale, scale, x, y, clips))


PAGE = (
    kf.HEAD + '<Page><Content><Layer DrawParam="50"><PageBlock ID="100">'
    + ref(11, 32, 0, 0) + ref(12, 30, 50, 0)
    + ref(13, 31, 200, 0) + ref(14, 30, 250, 0)
    + ref(15, 33, 400, 0) + ref(16, 34, 600, 0) + ref(23, 36, 800, 0)
    + '<PageBlock ID="101">' + ref(18, 35, 0, 200) + ref(19, 32, 50, 200) + '</PageBlock>'
    + ref(17, 30, 0, 400) + ref(17, 30, 0, 500)
    + '</PageBlock></Layer><Layer><PageBlock ID="200">'
    + ref(21, 40, 0, 600, (0, 600)) + ref(22, 41, 50, 600, (50, 600))
    + '</PageBlock></Layer></Content></Page>')

# The upper image's file (only its bytes are read); the lower one's file is missing.
IMAGE_BYTES = b"\x89PNG\r\n\x1a\n fixture bytes"

EMPTY = kf.HEAD + '<Page><Content/></Page>'


def book():
    return kf.one_document_book([PAGE, EMPTY], "Res/Units.xml", UNITS, "HITS", "Hits",
                                [kf.insert_bytes("/Doc_1/Res/b.png", IMAGE_BYTES)])


# Text for the distiller, size 10 in DejaVu Sans: "Hello" then "world" on one line, "Second
# line" below them, "Boxed text" inside a composite unit below that, and a run read top to
# bottom far to the right, drawn last; text references at 1:1.
TEXTS = (
    '<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts><Texts>'
    '<Text ID="60" Font="2" Size="10"><TextCode x="0" y="40">Hello</TextCode></Text>'
    '<Text ID="61" Font="2" Size="10"><TextCode x="0" y="40">world</TextCode></Text>'
    '<Text ID="62" Font="2" Size="10"><TextCode x="0" y="40">Second line</TextCode></Text>'
    '<Text ID="63" Font="2" Size="10" ReadDirection="90" CharDirection="90">'
    '<TextCode x="0" y="0">down</TextCode></Text>'
    '<Text ID="65" Font="2" Size="10"><TextCode x="0" y="40">Boxed text</TextCode></Text>'
    '</Texts><CompositeGraphicUnits><CompositeGraphicUnit ID="64" Width="2000" Height="500">'
    '<Content><Layer><PageBlock ID="310"><PageObject ID="81" BaseRef="65" CTM="1 0 0 1 0 0"/>'
    '</PageBlock></Layer></Content></CompositeGraphicUnit></CompositeGraphicUnits>')

TEXT_PAGE = (
    kf.HEAD + '<Page><Content><Layer><PageBlock ID="300">'
    '<PageObject ID="71" BaseRef="60" CTM="1 0 0 1 100 100"/>'
    '<PageObject ID="72" BaseRef="61" CTM="1 0 0 1 400 100"/>'
    '<PageObject ID="73" BaseRef="62" CTM="1 0 0 1 100 300"/>'
    '<PageObject ID="76" BaseRef="64" CTM="1 0 0 1 100 500"/>'
    '<PageObject ID="74" BaseRef="63" CTM="1 0 0 1 1500 100"/>'
    '</PageBlock></Layer></Content></Page>')


def text_book():
    return kf.one_document_book([TEXT_PAGE], "Res/Texts.xml", TEXTS, "TEXTS", "Texts")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "hittest.ktvf", book())
    kf.write(argv[1], "distill.ktvf", text_book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
