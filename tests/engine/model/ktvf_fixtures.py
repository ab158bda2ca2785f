#!/usr/bin/env python3
"""Writes the KTVF packages the document-model tests and the ktvfdump test read.

  ktvf_fixtures.py OUTDIR [--pages N] [--sxc TOOL SCHEMA]
      every fixture below into OUTDIR (N: pages of big.ktvf); with the sxc tool and a binary
      schema, also sxc.ktvf, whose parts are stored as binary XML with the schema inside, and
      when N is given, big_sxc.ktvf: N pages stored so.

Packages are written by the independent package writer (tools/pkgcheck build) from parts made
here, so the engine's reader meets packages no engine code wrote. Content is fixed: no
randomness, the same bytes on every run.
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


def fixtures(pages):
    return {
        "v10_A.ktvf": simple("1.0", "KTVF_A"),
        "v11_M.ktvf": simple("1.1", "KTVF_M", structure="Struct/Root.xml"),
        "v12_full.ktvf": full(),
        "broken.ktvf": broken(),
        "v00.ktvf": bad_main("0.0", "KTVF_Full"),
        "badsubset.ktvf": bad_main("1.2", "KTVF_Q"),
        "escape.ktvf": escape(),
        "big.ktvf": simple("1.2", "KTVF_Full", count=pages),
    }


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


def main(argv):
    args = argv[2:]
    pages, sxc, pages_given = 60, None, False
    while args:
        if args[0] == "--pages" and len(args) >= 2:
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
