#!/usr/bin/env python3
"""Writes the KTVF packages the document-model tests and the ktvfdump test read.

  ktvf_fixtures.py OUTDIR [--pages N] [--sxc TOOL SCHEMA]
      every fixture below into OUTDIR (N: pages of big.ktvf); with the sxc tool and a binary
      schema, also sxc.ktvf, whose parts are stored as binary XML with the schema inside, and
      when N is given, big_sxc.ktvf: N pages stored so.
  ktvf_fixtures.py OUTDIR --flow N
      only the flowing books (flow.ktvf with N seeded paragraphs, and small ones of known
      shape), each with NAME.json beside it: the paragraphs kept, their page ids and text.
  ktvf_fixtures.py OUTDIR --flow-seeds
      the structure reader's fuzz seeds: each small flowing book's structure and style parts.
  ktvf_fixtures.py OUTDIR --reader
      only the reader's books (reader_*.ktvf), each with NAME.json beside it: pages, facts,
      the outline's pages and the video's unit id.

Packages are written by the independent package writer (tools/pkgcheck build) from parts made
here, so the engine's reader meets packages no engine code wrote. Content is fixed: the
flowing books' text comes from fixed seeds, the same bytes on every run.
"""
import json
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
PKGCHECK = os.path.join(ROOT, "tools", "pkgcheck", "pkgcheck.py")
sys.path.insert(0, os.path.join(ROOT, "tools", "pkgcheck"))
import clusters  # noqa: E402

READING_DATA_ID = "A3F7E980EFD1445995D60F2DCB1C8CB6"
HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n'


def main_entry(version, subset, bodies, tracks=None):
    tracks = tracks or {}
    out = [HEAD, '<__main Version="%s" PhysicalModel="ZPR" SubsetType="%s">' % (version, subset)]
    for i, body in enumerate(bodies):
        root, doc_id, title = body[:3]
        extra = body[3] if len(body) > 3 else ""
        for track in tracks.get(i, []):
            out.append("<RevisionTrack>")
            for seq, rev in track:
                out.append('<DocRevision PhysicalSeqNumber="%d" RevisionNumber="%d"/>' % (seq, rev))
            out.append("</RevisionTrack>")
        out.append("<DocBody><DocInfo><DocID>%s</DocID><Title>%s</Title>%s</DocInfo>"
                   "<DocRoot>%s</DocRoot></DocBody>" % (doc_id, title, extra, root))
    out.append("</__main>")
    return "".join(out)


def document(pages, outlines="", extension="", structure="", common=True, boxes=None,
             public=(), templates=""):
    boxes = boxes if boxes is not None else (
        "<PhysicalBox>0 0 2100 2970</PhysicalBox><ApplicationBox>0 0 2100 2970</ApplicationBox>"
        "<ContentBox>100 100 2000 2870</ContentBox>")
    out = [HEAD, "<Document>"]
    if common:
        out.append("<CommonData><MaxUnitID>%d</MaxUnitID><PageArea>%s</PageArea>%s</CommonData>"
                   % (len(pages) + 10, boxes,
                      "".join("<PublicRes>%s</PublicRes>" % loc for loc in public) + templates))
    out.append('<Pages><PageSet Count="%d">' % len(pages))
    for i, loc in enumerate(pages):
        out.append('<Page ID="%d" BaseLoc="%s"/>' % (i + 1, loc))
    out.append("</PageSet></Pages>")
    out.append(outlines)
    if structure:
        out.append("<StructureRoot>%s</StructureRoot>" % structure)
    out.append(extension)
    out.append("</Document>")
    return "".join(out)


def page(n, res=""):
    return (HEAD + '<Page>%s<Content><Layer><PageBlock ID="%d"/></Layer></Content></Page>'
            % ("".join("<PageRes>%s</PageRes>" % loc for loc in res.split()), 1000 + n))


def insert(path, text):
    return {"op": "insert", "path": path, "text": text}


def insert_bytes(path, data):
    return {"op": "insert", "path": path, "hex": data.hex()}


def bitmap(w, h, seed):
    row = (w * 3 + 3) // 4 * 4
    return bytes((seed * 7 + i * 13) % 256 for i in range(row * h))


def image_cluster():
    """Two sections of 24-bit bitmaps; image 1 is 4x2."""
    sections = [{"images": [(4, 2, bitmap(4, 2, 1)), (3, 3, bitmap(3, 3, 2))],
                 "attr1": 5, "attr2": 6},
                {"images": [(2, 5, bitmap(2, 5, 4))], "attr1": 7, "attr2": 8}]
    return clusters.write_ifc(sections, 2, version=2)


def resource(base, units):
    return HEAD + '<Res BaseLoc="%s">%s</Res>' % (base, units)


def one_document_book(pages, res_loc, units, doc_id, title, extra=()):
    """A one-revision book of one document: its pages in order, one public resource part at
    res_loc (under the document's folder) holding units, extra items, and the main entry."""
    locs = ["Pages/Page_%d.xml" % (n + 1) for n in range(len(pages))]
    items = [insert("/Doc_1/" + loc, text) for loc, text in zip(locs, pages)]
    items.append(insert("/Doc_1/Document.xml", document(locs, public=[res_loc])))
    items.append(insert("/Doc_1/" + res_loc, resource("", units)))
    items.extend(extra)
    items.append(insert("/__main.xml", main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", doc_id, title)])))
    return [{"items": items}]


def pages_of(doc, count):
    items, locs = [], []
    for n in range(1, count + 1):
        loc = "Pages/Page_%d.xml" % n
        locs.append(loc)
        items.append(insert("/%s/%s" % (doc, loc), page(n)))
    return items, locs


def simple(version, subset, count=3, structure=""):
    items, locs = pages_of("Doc_1", count)
    items.append(insert("/Doc_1/Document.xml", document(locs, structure=structure)))
    items.append(insert("/__main.xml", main_entry(version, subset,
                                                  [("Doc_1/Document.xml", "DOC-1", "Plain")])))
    return [{"items": items}]


def full():
    items, locs = pages_of("Doc_1", 4)
    outlines = ('<Outlines><OutlineElem Title="Part one"><OutlineElem Title="Chapter 1.1"/>'
                '<OutlineElem/></OutlineElem><OutlineElem Title="Part two" Expanded="false"/>'
                '</Outlines>')
    extension = ('<Extension>'
                 '<ExtPart PartID="%s" Name="ReadingData" Version="1"><Data>Ext/reading.xml</Data>'
                 '</ExtPart>'
                 '<ExtPart PartID="dup" Name="first" Version="1"><Data>Ext/first.bin</Data></ExtPart>'
                 '<ExtPart PartID="DUP" Name="second" Version="2" Author="a" Company="c">'
                 '<Data>/Doc_1/Ext/second.bin</Data></ExtPart>'
                 '<ExtPart PartID="empty" Name="empty" Version="1"><Data>Ext/empty.dat</Data></ExtPart>'
                 '</Extension>' % READING_DATA_ID)
    public = ["Res/Public.xml", "Res/Broken.xml", "Res/Third.xml"]
    templates = ('<TemplatePage ID="50" BaseLoc="Tpl/T1.xml" Name="cover"/>'
                 '<TemplatePage ID="51" BaseLoc="Tpl/Missing.xml"/>')
    items.append(insert("/Doc_1/Document.xml", document(locs, outlines, extension,
                                                        public=public, templates=templates)))
    items.append(insert("/Doc_1/Tpl/T1.xml", page(99)))
    items.append(insert("/Doc_1/Res/Public.xml", resource(
        "../Images",
        '<ColorSpaces><ColorSpace ID="7" Type="RGB"/></ColorSpaces>'
        '<DrawParams><DrawParam ID="5"/></DrawParams>'
        '<Images><ImageFileCluster ID="20" BaseLoc="cluster.ifc"/>'
        '<ImageFileCluster ID="21" BaseLoc="missing.ifc"/></Images>')))
    items.append(insert("/Doc_1/Res/Broken.xml", HEAD + '<Res BaseLoc="x"><ColorSpaces>'))
    items.append(insert("/Doc_1/Res/Third.xml", resource(
        "Third", '<ColorSpaces><ColorSpace ID="7" Type="GRAY"/>'
                 '<ColorSpace ID="8" Type="CMYK"/></ColorSpaces>')))
    items.append(insert_bytes("/Doc_1/Images/cluster.ifc", image_cluster()))
    items[0]["text"] = page(1, "PageRes.xml")  # page 1 of the first document: its own part
    items.append(insert("/Doc_1/Pages/PageRes.xml", resource(
        "", '<DrawParams><DrawParam ID="5"/></DrawParams>')))
    items.append(insert("/Doc_1/Ext/reading.xml", "<ReadingData><Bookmark Page=\"2\"/></ReadingData>"))
    items.append(insert("/Doc_1/Ext/first.bin", "first data"))
    items.append(insert("/Doc_1/Ext/second.bin", "second data"))
    items.append(insert("/Doc_1/Ext/empty.dat", ""))
    items2, locs2 = pages_of("Doc_2", 2)
    items += items2
    items.append(insert("/Doc_2/Document.xml", document(locs2)))
    bodies = [("Doc_1/Document.xml", "DOC-A", "First"), ("/Doc_2/Document.xml", "Doc-B", "Second")]
    tracks = {1: [[(1, 1)], [(1, 1), (2, 2)]]}
    first = main_entry("1.2", "KTVF_Full", bodies, tracks)
    info = ('<CreatorInfo><Creator>Quorbel</Creator><CreationDate>2026-12-14</CreationDate>'
            '<Version>1</Version></CreatorInfo><Cover>DocInfo/cover.png</Cover>'
            '<CustomInfo ItemName="shelf" ItemValue="3"/>')
    items.append(insert("/DocInfo/cover.png", "not really a picture"))
    bodies2 = [("Doc_1/Document.xml", "DOC-A", "First, revised", info),
               ("/Doc_2/Document.xml", "Doc-B", "Second")]
    second = main_entry("1.2", "KTVF_Full", bodies2, tracks)
    items.append(insert("/__main.xml", first))
    return [{"items": items}, {"items": [{"op": "replace", "path": "/__main.xml", "text": second}]}]


def styled_outline():
    """A 1.1 book whose outline entries carry "TextStyle" and "TextColor": an empty style, one
    wider than a byte (with a child), one byte and one that is no hexadecimal number."""
    items, locs = pages_of("Doc_1", 2)
    outlines = ('<Outlines>'
                '<OutlineElem Title="Plain"><TextStyle></TextStyle></OutlineElem>'
                '<OutlineElem Title="Wide"><TextColor Value="[R 255 0 0]"/>'
                '<TextStyle>1FE</TextStyle><OutlineElem Title="Inside"/></OutlineElem>'
                '<OutlineElem Title="Byte"><TextStyle>1f</TextStyle></OutlineElem>'
                '<OutlineElem Title="Odd"><TextStyle>g1</TextStyle></OutlineElem>'
                '</Outlines>')
    items.append(insert("/Doc_1/Document.xml", document(locs, outlines)))
    items.append(insert("/__main.xml", main_entry("1.1", "KTVF_Full",
                                                  [("Doc_1/Document.xml", "STYLED", "Styled")])))
    return [{"items": items}]


def broken():
    items, locs = pages_of("Doc_1", 2)
    items.append(insert("/Doc_1/Document.xml", HEAD + "<Document><CommonData>"))
    items2, locs2 = pages_of("Doc_2", 3)
    items2[1]["text"] = HEAD + "<Page><Content>"  # page 2 is cut short
    items += items2
    items.append(insert("/Doc_2/Document.xml", document(locs2)))
    items.append(insert("/Doc_3/Document.xml", document(locs, common=False)))
    items.append(insert("/__main.xml", main_entry("1.1", "KTVF_Full", [
        ("Doc_1/Document.xml", "broken", "Broken"), ("Doc_2/Document.xml", "badpage", "Bad page"),
        ("Doc_3/Document.xml", "nocommon", "No common data")])))
    return [{"items": items}]


def bad_main(version, subset):
    items, locs = pages_of("Doc_1", 1)
    items.append(insert("/Doc_1/Document.xml", document(locs)))
    items.append(insert("/__main.xml", main_entry(version, subset,
                                                  [("Doc_1/Document.xml", "x", "x")])))
    return [{"items": items}]


def escape():
    items, locs = pages_of("Doc_1", 1)
    ext = ('<Extension><ExtPart PartID="up" Name="up" Version="1"><Data>../../outside.bin</Data>'
           '</ExtPart></Extension>')
    items.append(insert("/Doc_1/Document.xml", document(locs, extension=ext)))
    items.append(insert("/__main.xml", main_entry("1.2", "KTVF_Full", [
        ("Doc_1/Document.xml", "in", "Inside"), ("../../etc/Document.xml", "out", "Outside")])))
    return [{"items": items}]


# Pages that hold go-to holders (actions, resource parts of their own) or only seem to: the
# names in a text, a UTF-16 part whose bytes never spell them, an entity that builds one.
GOTO_HOLDER_PAGES = [
    ("plain", None),
    ("actions", '<Page><Content><Layer><PageBlock ID="1002"/></Layer></Content>'
                '<Actions><Action Event="LMU"><Goto><Dest Type="XYZ" PageNum="1" Left="0" '
                'Top="0"/></Goto></Action></Actions></Page>'),
    ("page resources", '<Page><PageRes>P3/Res.xml</PageRes><Content><Layer>'
                       '<PageBlock ID="1003"/></Layer></Content></Page>'),
    ("names in a text", '<Page><Content><Layer><PageBlock ID="1004" AnchorName="Actions PageRes"/>'
                        '</Layer></Content></Page>'),
    ("utf-16 actions", '<Page><Content><Layer><PageBlock ID="1005"/></Layer></Content>'
                       '<Actions/></Page>'),
    ("utf-16 plain", '<Page><Content><Layer><PageBlock ID="1006"/></Layer></Content></Page>'),
    ("entity", '<!DOCTYPE Page [<!ENTITY a "&#60;Act&#105;ons/&#62;">]>'
               '<Page><Content><Layer><PageBlock ID="1007"/></Layer></Content>&a;</Page>'),
    ("latin-1 actions", '<Page><Content><Layer><PageBlock ID="1008"/></Layer></Content>'
                        '<Actions/></Page>'),
]


def goto_holders():
    items, locs = pages_of("Doc_1", len(GOTO_HOLDER_PAGES))
    for item, (name, body) in zip(items, GOTO_HOLDER_PAGES):
        if body is None:
            continue
        if name.startswith("utf-16"):
            text = '<?xml version="1.0" encoding="UTF-16"?>\n' + body
            items[items.index(item)] = insert_bytes(item["path"], text.encode("utf-16"))
        elif name.startswith("latin-1"):
            item["text"] = '<?xml version="1.0" encoding="ISO-8859-1"?>\n' + body
        else:
            item["text"] = HEAD + body
    items.append(insert("/Doc_1/Document.xml", document(locs)))
    items.append(insert("/__main.xml", main_entry("1.2", "KTVF_Full",
                                                  [("Doc_1/Document.xml", "GOTOS", "Gotos")])))
    return [{"items": items}]


def fixtures(pages):
    return {
        "v10_A.ktvf": simple("1.0", "KTVF_A"),
        "v11_M.ktvf": simple("1.1", "KTVF_M", structure="Struct/Root.xml"),
        "v12_full.ktvf": full(),
        "broken.ktvf": broken(),
        "v00.ktvf": bad_main("0.0", "KTVF_Full"),
        "badsubset.ktvf": bad_main("1.2", "KTVF_Q"),
        "escape.ktvf": escape(),
        "goto_holders.ktvf": goto_holders(),
        "big.ktvf": simple("1.2", "KTVF_Full", count=pages),
        "v11_cluster.ktvf": cluster_book(),
        "v11_pageres.ktvf": page_resources_book(),
        "v11_outline.ktvf": styled_outline(),
        "v12_tplres.ktvf": template_resources_book(),
        "v10_refs.ktvf": references_v10_book(),
        "v10_refs_many.ktvf": references_v10_book(pages=40, per_page=25, filled=40),
    }


def gray_rows(w, h, seed):
    row = (w + 3) // 4 * 4
    return bytes((seed * 11 + i * 5) % 256 for i in range(row * h))


def cluster_book(version="1.1"):
    """Page 1 shows two pictures of an image file cluster (a 24-bit 16 x 8 one and an 8-bit
    12 x 12 grey one) as image units 30 and 31 of the public resources; pages 2 and 3 are
    empty."""
    items, locs = pages_of("Doc_1", 3)
    items[0]["text"] = (
        HEAD + '<Page><Content><Layer><PageBlock ID="1001">'
        '<PageObject ID="2001" BaseRef="30" CTM="1 0 0 1 200 200"/>'
        '<PageObject ID="2002" BaseRef="31" CTM="1 0 0 1 200 800"/>'
        '</PageBlock></Layer></Content></Page>')
    cluster = clusters.write_ifc(
        [{"images": [(16, 8, bitmap(16, 8, 3)), (12, 12, gray_rows(12, 12, 5))],
          "attr1": 0, "attr2": 0}], 2, version=2)
    items.append(insert("/Doc_1/Document.xml", document(locs, public=["Res/Public.xml"])))
    items.append(insert("/Doc_1/Res/Public.xml", resource(
        "../Images",
        '<ColorSpaces><ColorSpace ID="7" Type="RGB" BitsPerComponent="24"/>'
        '<ColorSpace ID="8" Type="GRAY" BitsPerComponent="8"/></ColorSpaces>'
        '<Images><ImageFileCluster ID="20" BaseLoc="cluster.ifc"/>'
        '<Image ID="30" UnitWidth="480" UnitHeight="240"><Data>'
        '<ImageFileEx BaseRef="20" Index="1" ColorSpace="7"/></Data></Image>'
        '<Image ID="31" UnitWidth="360" UnitHeight="360"><Data>'
        '<ImageFileEx BaseRef="20" Index="2" ColorSpace="8"/></Data></Image></Images>')))
    items.append(insert_bytes("/Doc_1/Images/cluster.ifc", cluster))
    items.append(insert("/__main.xml", main_entry(
        version, "KTVF_Full", [("Doc_1/Document.xml", "CLUSTER", "Cluster pictures")])))
    return [{"items": items}]


PAGE_FACES = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "DejaVu Sans"]


def page_resources_book():
    """A 1.1 book whose pages keep their units in resource parts of their own: page n has font
    n*100+1 (PAGE_FACES[n-1]), text n*100+10 in it ("Page n ..."), and a picture, on page 1 an
    8 x 8 grey one of an image file cluster of the page's own (unit 120, through image file
    cluster 119 and colour space 118), on the others a PNG file (unit n*100+20). Every page
    names template page 50 in the 1.1 way (one id, no brackets)."""
    items, locs = [], []
    for n, face in enumerate(PAGE_FACES, start=1):
        loc = "Pages/Page_%d.xml" % n
        locs.append(loc)
        base = n * 100
        picture = base + 20
        units = ('<Fonts><Font ID="%d" FontName="%s"/></Fonts>'
                 '<Texts><Text ID="%d" Font="%d" Size="36"><TextCode x="200" y="400" '
                 'CharDistance="30">Page %d of %s</TextCode></Text></Texts>'
                 % (base + 1, face, base + 10, base + 1, n, face))
        if n == 1:
            cluster = clusters.write_ifc(
                [{"images": [(8, 8, gray_rows(8, 8, 9))], "attr1": 0, "attr2": 0}], 1, version=2)
            items.append(insert_bytes("/Doc_1/Pages/Res_1/pictures.ifc", cluster))
            units = ('<ColorSpaces><ColorSpace ID="118" Type="GRAY" BitsPerComponent="8"/>'
                     '</ColorSpaces>' + units +
                     '<Images><ImageFileCluster ID="119" BaseLoc="pictures.ifc"/>'
                     '<Image ID="120" UnitWidth="400" UnitHeight="400"><Data>'
                     '<ImageFileEx BaseRef="119" Index="1" ColorSpace="118"/></Data></Image>'
                     '</Images>')
        else:
            items.append(insert_bytes("/Doc_1/Pages/Res_%d/picture.png" % n,
                                      png_rgb(6, 4, (40 * n, 200, 255 - 40 * n))))
            units += ('<Images><Image ID="%d" UnitWidth="600" UnitHeight="400"><Data><ImageFile>'
                      'picture.png</ImageFile></Data></Image></Images>' % picture)
        items.append(insert("/Doc_1/Pages/Res_%d.xml" % n, resource("Res_%d" % n, units)))
        items.append(insert("/Doc_1/" + loc, HEAD + (
            '<Page Template="50"><PageRes>Res_%d.xml</PageRes><Content><Layer><PageBlock ID="%d">'
            '<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/>'
            '<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 200 800"/>'
            '</PageBlock></Layer></Content></Page>'
            % (n, base + 50, base + 51, base + 10, base + 52, picture))))
    templates = '<TemplatePage ID="50" BaseLoc="Tpl/T1.xml"/>'
    root = document(locs, templates=templates).replace(
        "<MaxUnitID>%d</MaxUnitID>" % (len(locs) + 10), "<MaxUnitID>1000</MaxUnitID>")
    items.append(insert("/Doc_1/Document.xml", root))
    items.append(insert("/Doc_1/Tpl/T1.xml", page(99)))
    items.append(insert("/__main.xml", main_entry(
        "1.1", "KTVF_Full", [("Doc_1/Document.xml", "PAGERES", "Page resources")])))
    return [{"items": items}]


SQUARE_PATH = '<AbbreviatedData>S 0 0 L 100 0 L 100 100 L 0 100 C</AbbreviatedData>'


def template_resources_book():
    """A 1.2 book of two pages drawn over template page 60, whose own part names a resource
    part of its own (Tpl/TplRes.xml: a path and an image whose data is Tpl/Pics/back.png),
    beside a public resource part; the template's resource parts are read only through the
    template's page."""
    items, locs = pages_of("Doc_1", 2)
    for n in (1, 2):
        items[n - 1]["text"] = (HEAD + '<Page Template="[60]"><Content><Layer><PageBlock ID="%d"/>'
                                '</Layer></Content></Page>' % (1000 + n))
    templates = '<TemplatePage ID="60" BaseLoc="Tpl/T1.xml" Name="back"/>'
    items.append(insert("/Doc_1/Document.xml",
                        document(locs, templates=templates, public=["Res/Public.xml"])))
    items.append(insert("/Doc_1/Res/Public.xml", resource(
        "", '<DrawParams><DrawParam ID="20"/></DrawParams>')))
    items.append(insert("/Doc_1/Tpl/T1.xml", HEAD + (
        '<Page><PageRes>TplRes.xml</PageRes><Content><Layer><PageBlock ID="70">'
        '<PageObject ID="71" BaseRef="72"/><PageObject ID="73" BaseRef="74" CTM="1 0 0 1 0 200"/>'
        '</PageBlock></Layer></Content></Page>')))
    items.append(insert("/Doc_1/Tpl/TplRes.xml", resource(
        "Pics", '<Paths><Path ID="72" Fill="true" Stroke="false">%s</Path></Paths>'
        '<Images><Image ID="74" UnitWidth="60" UnitHeight="40"><Data><ImageFile>back.png'
        '</ImageFile></Data></Image></Images>' % SQUARE_PATH)))
    items.append(insert_bytes("/Doc_1/Tpl/Pics/back.png", png_rgb(6, 4, (10, 200, 30))))
    items.append(insert("/__main.xml", main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "TPLRES", "Template resources")])))
    return [{"items": items}]


def references_v10_book(pages=2, per_page=3, filled=1):
    """A 1.0 book whose page 1 places one path three times: its PageObjects carry no ids (1.0
    has none) but the Boundary that 1.0 requires; the second has a clip of the same path.
    With more, the first `filled` pages place it per_page times each, every second one
    clipped."""
    items, locs = pages_of("Doc_1", pages)
    for n in range(filled):
        xs = [150 * i for i in range(per_page)]
        refs = "".join('<PageObject BaseRef="30" CTM="1 0 0 1 %d 0" Boundary="%d 0 %d 100">%s'
                       '</PageObject>' % (x, x, x + 100,
                                          '<Clips><Area PageObject="30"/></Clips>'
                                          if i % 2 == 1 else "")
                       for i, x in enumerate(xs))
        items[n]["text"] = (HEAD + '<Page><Content><Layer><PageBlock ID="%d">%s</PageBlock>'
                            '</Layer></Content></Page>' % (1001 + n, refs))
    items.append(insert("/Doc_1/Document.xml", document(locs, public=["Res/Units.xml"])))
    square = ('<Start>0 0</Start><Line>100 0</Line><Line>100 100</Line><Line>0 100</Line>'
              '<Close>true</Close>')  # 1.0 has no abbreviated path data
    items.append(insert("/Doc_1/Res/Units.xml", resource(
        "", '<Paths><Path ID="30" Fill="true" Stroke="false">%s</Path></Paths>' % square)))
    items.append(insert("/__main.xml", main_entry(
        "1.0", "KTVF_Full", [("Doc_1/Document.xml", "REFS10", "References 1.0")])))
    return [{"items": items}]


# ---- Flowing books: pages of text units and a stored flow structure over them.

FLOW_WORDS = ["flow", "page", "river", "stone", "light", "paper", "north", "quiet",
              "\u6c34", "\u5c71", "\u4e66", "\u6587\u5b57"]


def flow_shape(paragraphs):
    """Stories of (name, [section]); a section is (name, type, [child]) and a child is the
    paragraph number it holds or a sub-section. Paragraphs are numbered in document order."""
    chapters = []
    for start in range(0, paragraphs, 100):
        numbers = list(range(start, min(paragraphs, start + 100)))
        chapters.append(("Chapter %d" % (start // 100 + 1), "Body", numbers))
    return [("Body", chapters)]


def flow_nesting():
    """A paragraph after a sub-section, sub-sections three deep, a story without sections."""
    return [("Main", [("One", "Heading", [0, ("One.A", "Body", [1, 2]), 3]),
                      ("Two", "Notes", [("Two.A", "List", [("Two.A.i", "Table", [4])]),
                                         ("Two.B", "Body", [])])]),
            ("Empty", []),
            ("Back", [("Three", "Colophon", [5, 6])])]


def flow_dropped():
    """A section without a name, dropped by the parser after its paragraphs were read."""
    return [("Main", [("One", "Body", [0, 1]), (None, "Body", [2, ("Inner", "Body", [3])]),
                      ("Three", "Body", [4])])]


def flow_paragraph(n, page_id, block_id, ref_id, style):
    return ('<Paragraph Name="p%d" StyleID="%d"><Fragment PageID="%d"><Piece Type="Text">'
            '<ReferenceBlockList>%d</ReferenceBlockList><ReferenceObjList><ReferenceObj '
            'RefIDList="%d"/></ReferenceObjList></Piece></Fragment></Paragraph>'
            % (n, style, page_id, block_id, ref_id))


def flow_structure(shape, paragraph_xml, styles="StyleTable.xml", break_after=None):
    """The StructureRoot part; with break_after, cut short right after that many paragraphs
    (0: before the first one)."""
    out = [HEAD, "<StructureRoot>"]
    if styles:
        out.append("<Styles>%s</Styles>" % styles)
    written = [0]

    def cut():
        return break_after is not None and written[0] >= break_after

    def children(items, tag):
        for item in items:
            if cut():
                return
            if isinstance(item, int):
                out.append(paragraph_xml(item))
                written[0] += 1
            else:
                section(item, "SubSection")

    def section(item, tag):
        name, kind, items = item
        named = ' Name="%s"' % name if name is not None else ""  # None: the parser drops it
        out.append('<%s%s Type="%s">' % (tag, named, kind))
        children(items, tag)
        if not cut():
            out.append("</%s>" % tag)

    for story, sections in shape:
        if cut():
            break
        out.append('<Story Name="%s">' % story)
        for item in sections:
            if cut():
                break
            section(item, "Section")
        if not cut():
            out.append("</Story>")
    if cut():
        out.append("<Story Name=\"cut\"><Section")  # not well-formed from here on
        return "".join(out)
    out.append("</StructureRoot>")
    return "".join(out)


def flow_styles(line_gap):
    """Style 3 as the style-table writer's own example (black, left, indent 2, one SimSun
    font of 10.5 points), a bare style 5, and style 6 whose font name tries to end its rule."""
    return (HEAD + '<StyleTable><PieceStyle ID="3" Name="body"><Text><Color>0 0 0</Color>'
            '<Align>Left</Align><Indent>2</Indent><LineGap>%s</LineGap>'
            '<ParaSpacing>0</ParaSpacing></Text><Font><Name>SimSun</Name><Size>10.5</Size>'
            '<Encoding>GB2312</Encoding></Font></PieceStyle><PieceStyle ID="5"/>'
            '<PieceStyle ID="6" Name="cjk"><Font><Name>WenQuanYi&quot;; } p { x: y</Name>'
            '<Size>14</Size><Encoding>GB2312</Encoding></Font></PieceStyle></StyleTable>'
            % line_gap)


def flowing_book(seed, paragraphs, per_page=50, version="1.2", shape=None, break_after=None,
                 styles=True, line_gap="1.0", subset="KTVF_Full", own_res=False):
    """N paragraphs of seeded text, per_page to a page, one text unit each at a known place
    (x 100, y 100 + 60 * its row); each paragraph one fragment on its page naming the page
    block and the text unit. With own_res, each page keeps its text units in a resource part
    of its own (Pages/Res_N.xml), the fonts staying public. Gives the revisions and what a
    reader should find."""
    import random
    rnd = random.Random(seed)
    shape = shape or flow_shape(paragraphs)
    pages = max(1, (paragraphs + per_page - 1) // per_page)
    texts, lines = [], []
    for n in range(paragraphs):
        words = [rnd.choice(FLOW_WORDS) for _ in range(rnd.randint(2, 6))]
        line = " ".join(words)
        lines.append(line)
        cjk = any(ord(ch) > 0x2000 for ch in line)
        texts.append('<Text ID="%d" Font="%d" Size="20"><TextCode x="100" y="%d" '
                     'CharDistance="20">%s</TextCode></Text>'
                     % (100000 + n, 3 if cjk else 2, 100 + 60 * (n % per_page), line))
    items = []
    locs = []
    for p in range(pages):
        loc = "Pages/Page_%d.xml" % (p + 1)
        locs.append(loc)
        on_page = range(p * per_page, min(paragraphs, (p + 1) * per_page))
        objects = "".join('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/>'
                          % (200000 + n, 100000 + n) for n in on_page)
        res = ""
        if own_res:
            res = "<PageRes>Res_%d.xml</PageRes>" % (p + 1)
            items.append(insert("/Doc_1/Pages/Res_%d.xml" % (p + 1), resource(
                "", "<Texts>%s</Texts>" % "".join(texts[n] for n in on_page))))
        items.append(insert("/Doc_1/" + loc, HEAD + '<Page>%s<Content><Layer><PageBlock ID="%d">'
                            '%s</PageBlock></Layer></Content></Page>'
                            % (res, 10000 + p + 1, objects)))
    units = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/><Font ID="3" '
             'FontName="WenQuanYi Zen Hei"/></Fonts><Texts>%s</Texts>'
             % ("" if own_res else "".join(texts)))
    items.append(insert("/Doc_1/Res/Text.xml", resource("", units)))

    def paragraph_xml(n):
        page_id = n // per_page + 1
        return flow_paragraph(n, page_id, 10000 + page_id, 200000 + n, 3 if n % 7 else 6)

    items.append(insert("/Doc_1/Flow/Structure.xml",
                        flow_structure(shape, paragraph_xml, "StyleTable.xml" if styles else "",
                                       break_after)))
    if styles:
        items.append(insert("/Doc_1/Flow/StyleTable.xml", flow_styles(line_gap)))
    items.append(insert("/Doc_1/Document.xml",
                        document(locs, structure="Flow/Structure.xml", public=["Res/Text.xml"])))
    items.append(insert("/__main.xml", main_entry(version, subset,
                                                  [("Doc_1/Document.xml", "FLOW", "Flowing")])))
    kept = paragraphs if break_after is None else min(paragraphs, break_after)
    expected = {"paragraphs": kept, "pages": pages,
                "page_ids": [n // per_page + 1 for n in range(kept)],
                "text": lines[:kept]}
    return [{"items": items}], expected


def flow_fixtures(paragraphs):
    """name: (seed, arguments) of every flowing book."""
    return {
        "flow.ktvf": dict(seed=129, paragraphs=paragraphs),
        "flow_nesting.ktvf": dict(seed=7, paragraphs=7, per_page=4, shape=flow_nesting(),
                                  line_gap="1.5"),
        "flow_v10.ktvf": dict(seed=7, paragraphs=7, per_page=4, shape=flow_nesting(),
                              version="1.0"),
        "flow_cut10.ktvf": dict(seed=11, paragraphs=40, break_after=10),
        "flow_cut0.ktvf": dict(seed=11, paragraphs=40, break_after=0),
        "flow_nostyles.ktvf": dict(seed=3, paragraphs=3, styles=False),
        "flow_empty.ktvf": dict(seed=5, paragraphs=0),
        "flow_dropped.ktvf": dict(seed=5, paragraphs=5, shape=flow_dropped()),
        "flow_m.ktvf": dict(seed=3, paragraphs=3, subset="KTVF_M"),
        "flow_m_cut0.ktvf": dict(seed=11, paragraphs=4, break_after=0, subset="KTVF_M"),
        "flow_pages.ktvf": dict(seed=17, paragraphs=120, per_page=2, own_res=True),
    }


# ---- Reader books: pages of Latin (DejaVu) and Chinese (WenQuanYi) text at known places, an
# image, a video with embedded data and a poster, an outline with go-to actions, reading modes,
# custom entries and (but for one) a flow structure over the text.

READER_LINES = ["river stone light", "paper north quiet", "the quick brown fox jumps"]
READER_CJK = "\u6c34\u5c71\u4e66\u6587\u5b57\u3002"
READER_VIDEO_ID = 70


def png_rgb(width, height, rgb):
    """An RGB PNG of one colour."""
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def reader_page_units(n, words_gap, lines=READER_LINES, cjk=READER_CJK):
    """Text units of page n: three Latin lines and a Chinese one, ids n*100 + k. On page 4 the
    first line is two runs of one unit: "ab" and, words_gap units after it, "cd"."""
    units, refs = [], []
    for k, line in enumerate(lines):
        uid = n * 100 + k
        y = 300 + 120 * k
        if n == 4 and k == 0:
            code = ('<TextCode x="200" y="%d" CharDistance="45">ab</TextCode>'
                    '<TextCode x="%d" y="%d" CharDistance="45">cd</TextCode>'
                    % (y, 200 + 90 + words_gap, y))
        else:
            code = '<TextCode x="200" y="%d" CharDistance="45">%s</TextCode>' % (y, line)
        units.append('<Text ID="%d" Font="2" Size="20">%s</Text>' % (uid, code))
        refs.append(uid)
    uid = n * 100 + 9
    units.append('<Text ID="%d" Font="3" Size="20"><TextCode x="200" y="800" '
                 'CharDistance="75">%s</TextCode></Text>' % (uid, cjk))
    refs.append(uid)
    return units, refs


def reader_book(version="1.2", subset="KTVF_Full", pages=12, structure=True, modes=None,
                outline=(1, 5, 9), video_ext="../../x", words_gap=60, lines=READER_LINES,
                cjk=READER_CJK):
    units, page_items, paragraphs = [], [], []
    locs = []
    para = 0
    for n in range(1, pages + 1):
        page_units, refs = reader_page_units(n, words_gap, lines, cjk)
        units += page_units
        objects = "".join('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/>' % (10000 + r, r)
                          for r in refs)
        if n == 3:
            objects += ('<PageObject ID="13061" BaseRef="61" CTM="1 0 0 1 200 1000"/>'
                        '<PageObject ID="13070" BaseRef="%d" CTM="1 0 0 1 1000 1500"/>'
                        % READER_VIDEO_ID)
        loc = "Pages/Page_%d.xml" % n
        locs.append(loc)
        page_items.append(insert("/Doc_1/" + loc, HEAD + '<Page><Content><Layer><PageBlock '
                                 'ID="%d">%s</PageBlock></Layer></Content></Page>'
                                 % (5000 + n, objects)))
        for r in refs:
            paragraphs.append((para, n, r))
            para += 1
    units_xml = ('<Fonts><Font ID="2" FontName="DejaVu Sans"/><Font ID="3" '
                 'FontName="WenQuanYi Zen Hei"/></Fonts><Texts>%s</Texts>'
                 '<Images><Image ID="60" UnitWidth="4" UnitHeight="3"><Data><ImageFile>'
                 'Img/poster.png</ImageFile></Data></Image>'
                 '<Image ID="61" UnitWidth="300" UnitHeight="200"><Data><ImageFile>'
                 'Img/picture.png</ImageFile></Data></Image></Images>'
                 '<Media><Video ID="%d" Type="video/mp4" UnitWidth="400" UnitHeight="300">'
                 '<File>Media/clip.%s</File><Poster><Image>60</Image></Poster></Video>'
                 '</Media>' % ("".join(units), READER_VIDEO_ID, video_ext))
    items = page_items
    items.append(insert("/Doc_1/Res/Units.xml", resource("", units_xml)))
    items.append(insert_bytes("/Doc_1/Res/Img/poster.png", png_rgb(40, 30, (0, 160, 255))))
    items.append(insert_bytes("/Doc_1/Res/Img/picture.png", png_rgb(6, 4, (40, 200, 40))))
    # The engine resolves the book's "clip.../../x" against the folder to "Media/x".
    data_loc = os.path.normpath("/Doc_1/Res/Media/clip." + video_ext)
    items.append(insert_bytes(data_loc, b"\0\0\0\x18ftypmp42" * 8))
    outlines = ""
    if outline:
        entries = []
        for i, target in enumerate(outline):
            child = ('<OutlineElem Title="Note %d"/>' % (i + 1)) if i == 0 else ""
            entries.append('<OutlineElem Title="Part %d"><Actions><Action Event="ME"><Goto>'
                           '<Dest Type="XYZ" PageNum="%d" Left="10" Top="20"/></Goto></Action>'
                           '</Actions>%s</OutlineElem>' % (i + 1, target, child))
        outlines = "<Outlines>%s</Outlines>" % "".join(entries)
    structure_loc = ""
    if structure:
        structure_loc = "Flow/Structure.xml"
        shape = [("Body", [("Chapter", "Body", [p for p, _, _ in paragraphs])])]
        by_number = {p: (n, r) for p, n, r in paragraphs}

        def paragraph_xml(p):
            n, r = by_number[p]
            return flow_paragraph(p, n, 5000 + n, 10000 + r, 3)
        items.append(insert("/Doc_1/" + structure_loc,
                            flow_structure(shape, paragraph_xml, "StyleTable.xml")))
        items.append(insert("/Doc_1/Flow/StyleTable.xml", flow_styles("1.0")))
    doc = document(locs, outlines=outlines, structure=structure_loc, public=["Res/Units.xml"])
    if modes is not None:
        doc = doc.replace("</CommonData>", '<PreferredReadingMode DefaultType="Fixed">%s'
                          '</PreferredReadingMode></CommonData>'
                          % "".join('<ReadingMode ScreenSize="%s" Type="%s"/>' % m
                                    for m in modes))
    items.append(insert("/Doc_1/Document.xml", doc))
    info = ('<CustomInfo ItemName="\u4e66\u540d" ItemValue="Rivers and Stones"/>'
            '<CustomInfo ItemName="Author" ItemValue="Ann Writer"/>'
            '<CustomInfo ItemName="\u51fa\u7248\u793e" ItemValue="North Press"/>')
    items.append(insert("/__main.xml", main_entry(
        version, subset, [("Doc_1/Document.xml", "READER", "Plain title", info)])))
    expected = {"pages": pages, "title": "Rivers and Stones", "author": "Ann Writer",
                "publisher": "North Press", "outline": list(outline or ()),
                "video": READER_VIDEO_ID, "video_page": 3, "lines": lines, "cjk": cjk}
    return [{"items": items}], expected


def reader_fixtures():
    """name: arguments of every reader book."""
    phone_reflow = [("Small", "Reflow")]
    return {
        "reader_v12.ktvf": dict(modes=phone_reflow),
        "reader_v10.ktvf": dict(version="1.0", modes=None),
        "reader_subset_m.ktvf": dict(subset="KTVF_M", modes=phone_reflow),
        "reader_nostructure.ktvf": dict(structure=False, modes=phone_reflow),
        "reader_nooutline.ktvf": dict(outline=(), modes=None, words_gap=0),
        # Long enough for many reflowed pages, with a comma between words, digits against
        # letters, Chinese punctuation and a Latin letter inside Chinese, and a character
        # beyond the first plane.
        "reader_reflow.ktvf": dict(pages=80, modes=phone_reflow,
                                   lines=["alpha, beta 12ab", "paper north quiet",
                                          "the quick brown fox jumps"],
                                   cjk="\u6c34\u5c71\u4e66\uff0c\u6587A\u5b57\U00020000\u3002"),
    }


READER_READING_DATA = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<ReadingData Version="1">'
    '<Bookmark CreateTime="2026-03-04T05:06:07" Author="Ann" PageNum="2" ParaIndex="4" '
    'ElemIndex="0"><Content>Second page</Content></Bookmark>'
    '<Highlight CreateTime="2026-03-04T05:07:00" Author="Ann"><RefContent><SegmentReference>'
    '<Start ObjID="100" PageNum="1" ObjElemIndex="0" ParaIndex="0" ElemIndex="0"/>'
    '<End ObjID="100" PageNum="1" ObjElemIndex="4" ParaIndex="0" ElemIndex="4"/>'
    '</SegmentReference></RefContent></Highlight>'
    '<Note CreateTime="2026-03-04T05:08:00" Author="Ann" PageNum="3" Position="200 300" '
    'ParaIndex="8" ElemIndex="2" LastModeTime=""><Content>a stored note</Content></Note>'
    '</ReadingData>')


def reading_data_book():
    """The phone reflow book with a "ReadingData" part already in it: a bookmark, a highlight
    and a note."""
    revisions, expected = reader_book(modes=[("Small", "Reflow")])
    items = revisions[0]["items"]
    for item in items:
        if item["path"] == "/Doc_1/Document.xml":
            item["text"] = item["text"].replace(
                "</Document>", '<Extension><ExtPart PartID="%s" Name="ReadingData" Version="1">'
                '<Data>Ext/ReadingData.xml</Data></ExtPart></Extension></Document>'
                % READING_DATA_ID)
    items.insert(0, insert("/Doc_1/Ext/ReadingData.xml", READER_READING_DATA))
    expected["reading_data"] = ["bookmark", "highlight", "note"]
    return revisions, expected


def write_reader(out_dir):
    books = {name: reader_book(**arguments) for name, arguments in reader_fixtures().items()}
    books["reader_readingdata.ktvf"] = reading_data_book()
    for name, (revisions, expected) in books.items():
        write(out_dir, name, revisions)
        with open(os.path.join(out_dir, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(expected, f, ensure_ascii=False)


def sxc_book(tool, schema, work, count=3):
    """One document of count pages, every part binary XML, the schema at its package path."""
    parts, locs = pages_of("Doc_1", count)
    parts.append(insert("/Doc_1/Document.xml", document(locs)))
    parts.append(insert("/__main.xml", main_entry("1.2", "KTVF_Full",
                                                  [("Doc_1/Document.xml", "SXC", "Binary")])))
    items = []
    for i, part in enumerate(parts):
        plain, packed = os.path.join(work, "p%d.xml" % i), os.path.join(work, "p%d.sxc" % i)
        with open(plain, "w", encoding="utf-8") as f:
            f.write(part["text"])
        subprocess.run([tool, "compress", schema, plain, packed], check=True)
        with open(packed, "rb") as f:
            items.append({"op": "insert", "path": part["path"], "hex": f.read().hex(),
                          "codes": [1]})
        os.remove(plain)
        os.remove(packed)
    with open(schema, "rb") as f:
        items.append(insert_bytes("/__ECSEnv/01/Schema.bsg", f.read()))
    return [{"items": items}]


def write(out_dir, name, revisions):
    spec_path = os.path.join(out_dir, name + ".json")
    with open(spec_path, "w", encoding="utf-8") as f:
        json.dump({"version": 0x0101, "revisions": revisions}, f)
    subprocess.run([sys.executable, "-B", PKGCHECK, "build", spec_path,
                    os.path.join(out_dir, name)], check=True)
    os.remove(spec_path)


def write_flow_seeds(out_dir):
    """Fuzz seeds of the structure reader: each small flowing book's "StructureRoot" part, a
    NUL byte and its "StyleTable" part."""
    for name, arguments in flow_fixtures(12).items():
        revisions, _ = flowing_book(**arguments)
        parts = {os.path.basename(item["path"]): item["text"] for item in revisions[0]["items"]
                 if item["path"].startswith("/Doc_1/Flow/")}
        with open(os.path.join(out_dir, name.replace(".ktvf", ".seed")), "wb") as f:
            f.write(parts["Structure.xml"].encode("utf-8") + b"\0" +
                    parts.get("StyleTable.xml", "").encode("utf-8"))


def write_flow(out_dir, paragraphs):
    for name, arguments in flow_fixtures(paragraphs).items():
        revisions, expected = flowing_book(**arguments)
        write(out_dir, name, revisions)
        with open(os.path.join(out_dir, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(expected, f, ensure_ascii=False)


def main(argv):
    args = argv[2:]
    pages, sxc, pages_given, flow = 60, None, False, None
    while args:
        if args[0] == "--flow" and len(args) >= 2:
            flow, args = int(args[1]), args[2:]
        elif args[0] == "--flow-seeds":
            flow, args = -1, args[1:]
        elif args[0] == "--reader":
            flow, args = "reader", args[1:]
        elif args[0] == "--pages" and len(args) >= 2:
            pages, args, pages_given = int(args[1]), args[2:], True
        elif args[0] == "--sxc" and len(args) >= 3:
            sxc, args = (args[1], args[2]), args[3:]
        else:
            break
    if len(argv) < 2 or args:
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    if flow == "reader":
        write_reader(out_dir)
        return 0
    if flow is not None:
        if flow < 0:
            write_flow_seeds(out_dir)
        else:
            write_flow(out_dir, flow)
        return 0
    books = fixtures(pages)
    if sxc:
        books["sxc.ktvf"] = sxc_book(sxc[0], sxc[1], out_dir)
        if pages_given:
            books["big_sxc.ktvf"] = sxc_book(sxc[0], sxc[1], out_dir, pages)
    for name, revisions in books.items():
        write(out_dir, name, revisions)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
