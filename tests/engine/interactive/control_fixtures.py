#!/usr/bin/env python3
"""Writes controls.ktvf, one page with a form control of every kind bound to the form "Survey",
with the document-model fixture writer.

  control_fixtures.py OUTDIR

The document unit is 0.1763 mm, so a point is just over two units (10 points: 20.01 units) and
the layout's whole-unit font sizes come out at 20. The page is 300 x 300 units; each control's
box and what it should show (the test probes these places):
  101 button          (10, 10)   80 x 30   raised red border 4 wide over green
  102 check box       (100, 10)  40 x 40   "True": a black check
  103 check box       (150, 10)  40 x 40   "Neutral": a grey check (AllowNeutral false)
  110 button          (210, 10)  40 x 40   black, alpha 0.5
  111 button          (260, 10)  30 x 40   black, invisible
  104 radio group     (10, 60)   140 x 40  "b": radios a, b, c at x 0, 50, 100; only b marked
  105 image field     (10, 110)  60 x 60   a 4 x 4 red PNG stretched into (10, 10)-(50, 50)
  106 text field      (80, 110)  120 x 30  "Hi" without a text style
  107 rich text field (210, 110) 60 x 30   a black background, yet nothing drawn
  112 text field      (80, 150)  120 x 20  bound to an empty node (MeasureText)
  108 drop-down list  (10, 180)  140 x 30  two items valued "x": "I", then "WWWWW" (shown)
  109 list box        (160, 180) 100 x 110 ItemHeight 0, rows "H" one font size apart
  113 button          (10, 250)  80 x 30   a caption "OK" (text unit 60)
The rich text field and the invisible button carry the same caption and draw it not.
The form's data holds each bound value; "Survey:/Answers/Missing" is absent. Under
/Answers/Refused it holds image values that draw no picture: no "[", "]:" first, nothing after
"]:", no Base64, and a PNG claiming 100,000 pixels a side.
"""
import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

UNIT_MM = 0.1763


def png(width, height, rgb):
    """A plain RGB PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


PHOTO = "[png]:" + base64.b64encode(png(4, 4, (255, 0, 0))).decode()


def huge_png():
    """A PNG whose header claims 100,000 x 100,000 pixels, with one row of data."""
    good = png(4, 4, (255, 0, 0))
    header = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
    body = b"IHDR" + header
    return (good[:8] + struct.pack(">I", len(header)) + body
            + struct.pack(">I", zlib.crc32(body)) + good[33:])


# Values an image field shows nothing for.
REFUSED = {"Bare": base64.b64encode(png(4, 4, (255, 0, 0))).decode(),
           "Untyped": "]:" + base64.b64encode(png(4, 4, (255, 0, 0))).decode(),
           "Empty": "[png]:",
           "NotBase64": "[png]:!!!!",
           "Huge": "[png]:" + base64.b64encode(huge_png()).decode()}

CAPTION = "<Caption/>"


def ok(rid):
    """A caption of text unit 60 through reference rid."""
    return '<Caption><TextObj ID="%d" BaseRef="60" CTM="1 0 0 1 10 22"/></Caption>' % rid


TEXTS = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts><Texts>'
         '<Text ID="60" Font="2" Size="16"><TextCode x="0" y="0">OK</TextCode></Text></Texts>')
BLACK = '<Background><Color Value="[R 0 0 0]"/></Background>'
FLAT = '<UIBorder Appearance="Flat" LineWidth="1" Color="[R 0 0 0]"/>'


def control(kind, uid, w, h, attrs="", inner="", caption=CAPTION):
    return ('<%s ID="%d" Width="%g" Height="%g"%s>%s%s</%s>'
            % (kind, uid, w, h, attrs, caption, inner, kind))


def radio(uid, x, value):
    return ('<Radio ID="%d" Width="40" Height="40" UIBoundary="0 0 40 40" Pos="%d 0" '
            'Value="%s">%s%s</Radio>' % (uid, x, value, CAPTION, FLAT))


CONTROLS = (
    TEXTS + "<Controls>"
    + control("Button", 101, 80, 30, "",
              '<Border Appearance="Raised" LineWidth="4" Color="[R 255 0 0]"/>'
              '<Background><Color Value="[R 0 128 0]"/></Background>')
    + control("CheckBox", 102, 40, 40, ' Binding="Survey:/Answers/Agree" UIBoundary="0 0 40 40"',
              FLAT)
    + control("CheckBox", 103, 40, 40, ' Binding="Survey:/Answers/Maybe" UIBoundary="0 0 40 40"',
              FLAT)
    + control("Button", 110, 40, 40, ' Alpha="0.5"', BLACK)
    + control("Button", 111, 30, 40, ' Invisible="true"', BLACK, ok(70))
    + control("RadioGroup", 104, 140, 40, ' Binding="Survey:/Answers/Choice"',
              radio(201, 0, "a") + radio(202, 50, "b") + radio(203, 100, "c"))
    + control("ImageField", 105, 60, 60, ' Binding="Survey:/Answers/Photo" UIBoundary="10 10 40 40"')
    + control("TextField", 106, 120, 30, ' Binding="Survey:/Answers/Name" UIBoundary="0 0 120 30"')
    + control("RichTextField", 107, 60, 30, ' Binding="Survey:/Answers/Notes" '
              'UIBoundary="0 0 60 30"', '<Border LineWidth="2"/>' + BLACK, ok(71))
    + control("Button", 113, 80, 30, "", "", ok(72))
    + control("TextField", 112, 120, 20, ' Binding="Survey:/Answers/Empty" UIBoundary="0 0 120 20"')
    + control("DropdownList", 108, 140, 30, ' Binding="Survey:/Answers/Pick" UIBoundary="0 0 140 30"',
              '<Items ItemHeight="0"><Item ItemText="I" ItemValue="x"/>'
              '<Item ItemText="WWWWW" ItemValue="x"/></Items>')
    + control("ListBox", 109, 100, 110, ' Binding="Survey:/Answers/Pick" UIBoundary="0 0 100 110"',
              '<Items ItemHeight="0">' + '<Item ItemText="H"/>' * 4 + '</Items>')
    + "</Controls>")

PLACES = [(101, 10, 10), (102, 100, 10), (103, 150, 10), (110, 210, 10), (111, 260, 10),
          (104, 10, 60), (105, 10, 110), (106, 80, 110), (107, 210, 110), (112, 80, 150),
          (108, 10, 180), (109, 160, 180), (113, 10, 250)]

PAGE = (kf.HEAD + '<Page><Content><Layer><PageBlock ID="300">'
        + "".join('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 %d %d"/>' % (400 + i, uid, x, y)
                  for i, (uid, x, y) in enumerate(PLACES))
        + '</PageBlock></Layer></Content></Page>')

FORMS = (kf.HEAD + '<Forms><Form ID="90" Name="Survey"><DefaultFormData>Survey_Default.xml'
         '</DefaultFormData><FormData>Survey_Data.xml</FormData></Form></Forms>')

DATA = (kf.HEAD + "<Answers><Agree>True</Agree><Maybe>Neutral</Maybe><Choice>b</Choice>"
        "<Photo>%s</Photo><Name>Hi</Name><Notes>not drawn</Notes><Empty></Empty>"
        "<Pick>x</Pick><Refused>%s</Refused></Answers>"
        % (PHOTO, "".join("<%s>%s</%s>" % (k, v, k) for k, v in sorted(REFUSED.items()))))
DEFAULT = kf.HEAD + "<Answers/>"


def book():
    revisions = kf.one_document_book(
        [PAGE], "Res/Controls.xml", CONTROLS, "FORMS", "Controls",
        [kf.insert("/Doc_1/Forms.xml", FORMS), kf.insert("/Doc_1/Survey_Data.xml", DATA),
         kf.insert("/Doc_1/Survey_Default.xml", DEFAULT)])
    for item in revisions[0]["items"]:
        if item["path"] == "/Doc_1/Document.xml":
            item["text"] = item["text"].replace(
                "<CommonData>", "<CommonData><DefaultUnit>%g</DefaultUnit>" % UNIT_MM)
            item["text"] = item["text"].replace("</Pages>", "</Pages><Forms>Forms.xml</Forms>")
            item["text"] = item["text"].replace("0 0 2100 2970", "0 0 300 300")
    return revisions


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "controls.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
