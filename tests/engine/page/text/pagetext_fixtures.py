#!/usr/bin/env python3
"""Writes pagetext.ktvf, a KTVF package of pages for page text, search and the content
enumerators, with the document-model fixture writer.

  pagetext_fixtures.py OUTDIR

Every run uses a fixed advance (CharDistance 20 at size 20), so run boxes are known in x.
Pages: 1 empty; 2 rows (spaces, a fake-bold duplicate, a hyphenated row end, a year before a
word); 3 runs under different matrices drawn bottom first, and a turned run; 4 a vertical
run under a scaling matrix; 5 search text; 6 a composite unit holding text beside a path;
7 a composite that holds itself; 8 paths plain, with an annotation, with a custom object, with
both.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "model"))
import ktvf_fixtures as kf  # noqa: E402


def text(uid, x, y, body, attrs=""):
    return ('<Text ID="%d" Font="2" Size="20"%s><TextCode x="%g" y="%g" CharDistance="20">%s'
            '</TextCode></Text>' % (uid, attrs, x, y, body))


TEXTS = [
    # page 2
    text(10, 100, 100, "Hello"), text(11, 230, 100, "world"), text(12, 232, 100, "world"),
    text(13, 100, 250, "an inter-"), text(14, 100, 400, "national 2008"),
    text(15, 100, 550, "was"),
    # page 3: one box in unit space, placed by the references
    text(20, 0, 0, "second"), text(21, 0, 0, "first"), text(22, 0, 0, "turned"),
    # page 4
    text(30, 0, 0, "abc", ' ReadDirection="90"'),
    # page 5
    text(40, 100, 100, "aaaa"), text(41, 100, 250, "un \u00e9t\u00e9 chaud"),
    text(42, 100, 400, "the cat. cats"), text(43, 100, 550, "xfo"), text(44, 160, 550, "oy"),
    # page 6
    text(50, 0, 0, "inside"),
    # page 7
    text(51, 0, 0, "loop"),
]

SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'
ANNOT = '<Annot Type="Link" Creator="fixture" Flag="0" LastModDate="2026-12-14"/>'
CUSTOM = '<CustomObject AppName="a" AppVersion="1"><Property Type="k" Data="v"/></CustomObject>'

UNITS = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/></Fonts>'
         '<Paths><Path ID="60" Fill="true" Stroke="false">' + SQUARE + '</Path>'
         '<Path ID="61">' + SQUARE + ANNOT + '</Path>'
         '<Path ID="62">' + CUSTOM + SQUARE + '</Path>'
         '<Path ID="63">' + CUSTOM + SQUARE + ANNOT + '</Path></Paths>'
         '<Texts>' + ''.join(TEXTS) + '</Texts>'
         '<CompositeGraphicUnits><CompositeGraphicUnit ID="70" Width="400" Height="100">'
         '<Content><Layer><PageBlock ID="170"><PageObject ID="270" BaseRef="50" '
         'CTM="1 0 0 1 20 40"/></PageBlock></Layer></Content></CompositeGraphicUnit>'
         '<CompositeGraphicUnit ID="71" Width="400" Height="100">'
         '<Content><Layer><PageBlock ID="171"><PageObject ID="271" BaseRef="51" '
         'CTM="1 0 0 1 0 40"/><PageObject ID="272" BaseRef="71" CTM="1 0 0 1 0 100"/>'
         '</PageBlock></Layer></Content></CompositeGraphicUnit>'
         '</CompositeGraphicUnits>')


def page(objects):
    body = ''.join('<PageObject ID="%d" BaseRef="%d" CTM="%s"/>' % o for o in objects)
    return (kf.HEAD + '<Page><Content><Layer><PageBlock ID="900">%s</PageBlock></Layer>'
            '</Content></Page>' % body)


IDENT = "1 0 0 1 0 0"
PAGES = [
    kf.HEAD + '<Page><Content><Layer/></Content></Page>',
    page([(1000 + i, 10 + i, IDENT) for i in range(6)]),
    page([(1100, 20, "1 0 0 1 100 600"), (1101, 21, "1 0 0 1 100 100"),
          (1102, 22, "0 1 -1 0 900 100")]),
    page([(1200, 30, "2 0 0 2 100 700")]),
    page([(1300 + i, 40 + i, IDENT) for i in range(5)]),
    page([(1400, 60, "10 0 0 10 0 0"), (1401, 70, "1 0 0 1 300 500")]),
    page([(1500, 71, "1 0 0 1 300 500")]),
    page([(1600 + i, uid, "1 0 0 1 %d 0" % (20 * i)) for i, uid in enumerate([60, 61, 62, 63])]),
]


def book():
    return kf.one_document_book(PAGES, "Res/Text.xml", UNITS, "TEXT", "Text")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "pagetext.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
