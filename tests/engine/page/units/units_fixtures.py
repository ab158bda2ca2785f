#!/usr/bin/env python3
"""Writes units.ktvf, a KTVF package whose document lists two resource parts of draw
parameters, colour spaces and paths, with the document-model fixture writer; pages.ktvf, a
page drawn between looping templates and a page of clips and layers; levels.ktvf, pages for
the page object; and tree.ktvf, pages in nested page sets with templates.

  units_fixtures.py OUTDIR

The first part's parameters name bases that only the second part holds, and the second part
holds a parameter that names itself and two that name each other. Content is fixed.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

UNITS = (
    '<ColorSpaces><ColorSpace ID="20" Type="RGB" BitsPerComponent="8"><Palette Count="5">'
    '<CV>[R 10 0 0]</CV><CV>[R 20 0 0]</CV><CV>[R 30 40 50]</CV></Palette></ColorSpace>'
    '<ColorSpace ID="21" Type="CMYK" BitsPerComponent="12"/>'
    '<ColorSpace ID="22" Type="RGB" BitsPerComponent="12"/></ColorSpaces>'
    '<DrawParams><DrawParam ID="1" Relative="50"><StrokeColor Value="[R 0 0 255]"/></DrawParam>'
    '<DrawParam ID="2"><ColorSpace>20</ColorSpace><FillColor Index="2"/>'
    '<StrokeColor Index="3"/></DrawParam></DrawParams>'
    '<Paths><Path ID="30" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path></Paths>')

BASES = (
    '<DrawParams><DrawParam ID="50"><FillColor Value="[R 255 0 0]"/><Width>0.5</Width>'
    '</DrawParam><DrawParam ID="51" Relative="51"><Width>2</Width></DrawParam>'
    '<DrawParam ID="52" Relative="53"><Width>1</Width></DrawParam>'
    '<DrawParam ID="53" Relative="52"><Cap>1</Cap></DrawParam></DrawParams>')


def units_book():
    items, locs = kf.pages_of("Doc_1", 1)
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(
        locs, public=["Res/Units.xml", "Res/Bases.xml"])))
    items.append(kf.insert("/Doc_1/Res/Units.xml", kf.resource("", UNITS)))
    items.append(kf.insert("/Doc_1/Res/Bases.xml", kf.resource("", BASES)))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "UNITS", "Units")])))
    return [{"items": items}]


# One page: a layer whose draw parameter (red fill) its references inherit, a square in a
# block and a smaller one in a nested block, and a reference naming a draw parameter.
PAGE = (
    kf.HEAD + '<Page Template="60 61"><Content><Layer DrawParam="50">'
    '<PageBlock ID="100"><PageObject ID="101" BaseRef="30" CTM="10 0 0 10 0 0"/>'
    '<PageBlock ID="102"><PageObject ID="103" BaseRef="30" CTM="5 0 0 5 150 150"/></PageBlock>'
    '</PageBlock><PageBlock ID="104"><PageObject ID="105" BaseRef="50" CTM="1 0 0 1 0 0"/>'
    '</PageBlock></Layer></Content></Page>')


def template(names, ctm):
    """A template page naming templates, with one red square."""
    return (kf.HEAD + '<Page Template="%s"><Content><Layer DrawParam="50"><PageBlock ID="200">'
            '<PageObject ID="201" BaseRef="30" CTM="%s"/></PageBlock></Layer></Content></Page>'
            % (names, ctm))


# A second page: a layer of red squares, one clipped to a smaller square inside it and one
# whose only clip area names no unit (which clips nothing), and a second layer whose draw
# parameter fills from a palette, over a nested block whose reference names its own.
CLIPPED = (
    kf.HEAD + '<Page><Content><Layer DrawParam="50"><PageBlock ID="110">'
    '<PageObject ID="111" BaseRef="30" CTM="20 0 0 20 100 100">'
    '<Clips><Area PageObject="30" CTM="10 0 0 10 150 150"/></Clips></PageObject>'
    '<PageObject ID="112" BaseRef="30" CTM="20 0 0 20 400 100">'
    '<Clips><Area PageObject="999" CTM="10 0 0 10 400 100"/></Clips></PageObject>'
    '<PageObject ID="113" BaseRef="30" CTM="5 0 0 5 400 400"/>'
    '</PageBlock></Layer><Layer DrawParam="2"><PageBlock ID="120">'
    '<PageObject ID="121" BaseRef="30" CTM="10 0 0 10 100 400"/>'
    '<PageBlock ID="122"><PageObject ID="123" BaseRef="30" CTM="10 0 0 10 250 400" '
    'DrawParam="1"/></PageBlock></PageBlock></Layer></Content></Page>')

# 60 lies behind the page and names itself; 61 lies in front and names 62, which names 61.
TEMPLATES = ('<TemplatePage ID="60" BaseLoc="Tpl/Back.xml" ZOrderType="Background"/>'
             '<TemplatePage ID="61" BaseLoc="Tpl/Front.xml" ZOrderType="Foreground"/>'
             '<TemplatePage ID="62" BaseLoc="Tpl/Loop.xml"/>')


def pages_book():
    items = [kf.insert("/Doc_1/Pages/Page_1.xml", PAGE),
             kf.insert("/Doc_1/Pages/Page_2.xml", CLIPPED)]
    items.append(kf.insert("/Doc_1/Tpl/Back.xml", template("60", "5 0 0 5 250 0")))
    items.append(kf.insert("/Doc_1/Tpl/Front.xml", template("62", "5 0 0 5 0 250")))
    items.append(kf.insert("/Doc_1/Tpl/Loop.xml", template("61", "5 0 0 5 1000 1000")))
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(
        ["Pages/Page_1.xml", "Pages/Page_2.xml"], public=["Res/Units.xml", "Res/Bases.xml"],
        templates=TEMPLATES)))
    items.append(kf.insert("/Doc_1/Res/Units.xml", kf.resource("", UNITS)))
    items.append(kf.insert("/Doc_1/Res/Bases.xml", kf.resource("", BASES)))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "PAGES", "Pages")])))
    return [{"items": items}]


# Pages for the page object: templates 7, 99, 8 where 99 names none and no content (page 1),
# a page with only its content box (page 2), a page of one square (page 3), and a page whose
# resource location climbs above the package root (page 4), lookups (page 5) and a deep nest
# (page 6). Template 7 has a physical box.
LEVEL_TEMPLATES = ('<TemplatePage ID="7" BaseLoc="Tpl/Seven.xml" ZOrderType="Background"/>'
                   '<TemplatePage ID="8" BaseLoc="Tpl/Eight.xml" ZOrderType="Foreground"/>'
                   '<TemplatePage ID="9" BaseLoc="Tpl/Eight.xml"/>')
SEVEN = (kf.HEAD + '<Page><Area><PhysicalBox>0 0 500 600</PhysicalBox></Area><Content>'
         '<Layer DrawParam="50"><PageBlock ID="300"><PageObject ID="301" BaseRef="30" '
         'CTM="5 0 0 5 0 0"/></PageBlock></Layer></Content></Page>')
EIGHT = kf.HEAD + '<Page><Content><Layer/></Content></Page>'
LEVEL_PAGES = [
    kf.HEAD + '<Page Template="7 99 8"/>',
    kf.HEAD + '<Page><Area><ContentBox>10 20 30 40</ContentBox></Area><Content/></Page>',
    (kf.HEAD + '<Page><Content><Layer DrawParam="50"><PageBlock ID="400">'
     '<PageObject ID="401" BaseRef="30" CTM="10 0 0 10 0 0"/></PageBlock></Layer></Content>'
     '</Page>'),
    kf.HEAD + '<Page><PageRes>../../../Outside.xml</PageRes><Content/></Page>',
    # Page 5: two layers both holding a block 12, anchor names, reflow flags, an empty nested
    # block beside a square of 100..200, and layer type, layout and flag texts.
    (kf.HEAD + '<Page><Content>'
     '<Layer Type="body" DrawParam="50" Layout="Sideways">'
     '<PageBlock ID="12" AnchorName="top"><PageObject ID="501" BaseRef="30" '
     'CTM="10 0 0 10 100 100" AnchorName="square"/>'
     '<PageBlock ID="13" Flag="ReflowAsBlock"><PageObject ID="502" BaseRef="30" '
     'CTM="1 0 0 1 0 0"/><PageObject ID="503" BaseRef="50" CTM="1 0 0 1 0 0"/></PageBlock>'
     '</PageBlock></Layer>'
     '<Layer Type="Margin"><PageBlock ID="12"/><PageBlock ID="5" Flag="NotReflow">'
     '<PageObject ID="504" BaseRef="30" CTM="1 0 0 1 0 0"/></PageBlock>'
     '<PageBlock ID="20" Flag="Sideways" Layout="WrapLayout"><PageObject ID="505" BaseRef="30" '
     'CTM="10 0 0 10 100 100"/><PageBlock ID="21"/></PageBlock></Layer>'
     '</Content></Page>'),
    # Page 6: blocks nested 10,000 deep around one square.
    (kf.HEAD + '<Page><Content><Layer DrawParam="50">'
     + ''.join('<PageBlock ID="%d">' % (1000 + i) for i in range(10000))
     + '<PageObject ID="999" BaseRef="30" CTM="10 0 0 10 0 0"/>'
     + '</PageBlock>' * 10000 + '</Layer></Content></Page>'),
]


def levels_book():
    locs = ["Pages/Page_%d.xml" % (i + 1) for i in range(len(LEVEL_PAGES))]
    items = [kf.insert("/Doc_1/" + loc, text) for loc, text in zip(locs, LEVEL_PAGES)]
    items.append(kf.insert("/Doc_1/Tpl/Seven.xml", SEVEN))
    items.append(kf.insert("/Doc_1/Tpl/Eight.xml", EIGHT))
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(
        locs, public=["Res/Units.xml", "Res/Bases.xml"], templates=LEVEL_TEMPLATES)))
    items.append(kf.insert("/Doc_1/Res/Units.xml", kf.resource("", UNITS)))
    items.append(kf.insert("/Doc_1/Res/Bases.xml", kf.resource("", BASES)))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "LEVELS", "Levels")])))
    return [{"items": items}]


# Nested page sets: the root's templates (1) reach pages of sets without their own, a set's
# own (3 7) override them, and a page naming its own template keeps it (page 6).
TREE_TEMPLATES = ('<TemplatePage ID="1" BaseLoc="Tpl/Eight.xml"/>'
                  '<TemplatePage ID="3" BaseLoc="Tpl/Eight.xml"/>'
                  '<TemplatePage ID="7" BaseLoc="Tpl/Seven.xml"/>')
TREE = ('<Pages><PageSet Count="6" Template="[1]">'
        '<PageSet Count="2" Template="[3 7]"><Page ID="11" BaseLoc="Pages/Page_1.xml"/>'
        '<Page ID="12" BaseLoc="Pages/Page_2.xml"/></PageSet>'
        '<PageSet Count="3"><Page ID="13" BaseLoc="Pages/Page_3.xml"/>'
        '<Page ID="14" BaseLoc="Pages/Page_4.xml"/><Page ID="15" BaseLoc="Pages/Page_5.xml"/>'
        '</PageSet><Page ID="16" BaseLoc="Pages/Page_6.xml"/></PageSet></Pages>')


def tree_book():
    locs = ["Pages/Page_%d.xml" % (i + 1) for i in range(6)]
    items = [kf.insert("/Doc_1/" + loc, kf.page(i + 1)) for i, loc in enumerate(locs[:5])]
    items.append(kf.insert("/Doc_1/" + locs[5], kf.HEAD + '<Page Template="3"><Content/></Page>'))
    items.append(kf.insert("/Doc_1/Tpl/Seven.xml", SEVEN))
    items.append(kf.insert("/Doc_1/Tpl/Eight.xml", EIGHT))
    doc = kf.document(locs, public=["Res/Units.xml", "Res/Bases.xml"], templates=TREE_TEMPLATES)
    doc = doc[:doc.index("<Pages>")] + TREE + doc[doc.index("</Pages>") + len("</Pages>"):]
    items.append(kf.insert("/Doc_1/Document.xml", doc))
    items.append(kf.insert("/Doc_1/Res/Units.xml", kf.resource("", UNITS)))
    items.append(kf.insert("/Doc_1/Res/Bases.xml", kf.resource("", BASES)))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "TREE", "Tree")])))
    return [{"items": items}]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "units.ktvf", units_book())
    kf.write(argv[1], "pages.ktvf", pages_book())
    kf.write(argv[1], "tree.ktvf", tree_book())
    kf.write(argv[1], "levels.ktvf", levels_book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
