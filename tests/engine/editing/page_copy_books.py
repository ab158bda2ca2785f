#!/usr/bin/env python3
"""Writes the books the page copy tests copy between, each with NAME.json beside it:

  page_copy_a.ktvf    10 pages at 1.2: the reader book's fonts, images, video, outlines (by
                      number, and one by page id leading to page 7) and flow structure, with a
                      "Survey" form.
  page_copy_b12.ktvf  6 pages at 1.2: the same units, and on page 1 two links (to page 2 and
                      to page 5), on page 2 a resource part of its own (an image, and a text
                      field bound to its own "Survey" form) and a time line.
  page_copy_b10.ktvf  the reader book at 1.0 in a 1.0 container: its pages have no actions,
                      resource parts, forms or time lines of their own at that version.
  page_copy_big_a.ktvf, page_copy_big_b.ktvf   (with --big N) N pages each, forms and flow.

  page_copy_books.py OUTDIR [--big N]

Written by the independent package writer (tools/pkgcheck build) like the model's fixtures.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

MAX_ID = 90000

FORMS = (kf.HEAD + '<Forms><Form ID="%d" Name="Survey"><DefaultFormData>Forms/Default.xml'
         '</DefaultFormData><FormData>Forms/Data.xml</FormData></Form></Forms>')

LINKS = ('<Actions><Action Event="LMU"><Goto><Dest Type="XYZ" PageNum="2" Left="0" Top="0"/>'
         '</Goto></Action><Action Event="LMU"><Goto><Dest Type="XYZ" PageNum="5" Left="0" '
         'Top="0"/></Goto></Action></Actions>')

TIMELINE = ('<TimeLine><Animation RefIDList="[10200]" Trigger="Click"><SetAnimation '
            'AttributeName="Invisible" To="true" Duration="1s" RepeatCount="1"/></Animation>'
            '</TimeLine>')

# Page 2's own part: an image beside it and a text field bound to the book's form.
PAGE_RES = ('<Images><Image ID="7010" UnitWidth="300" UnitHeight="200"><Data><ImageFile>'
            'stamp.png</ImageFile></Data></Image></Images>'
            '<Controls><TextField ID="7002" Width="600" Height="80" '
            'Binding="Survey:/Answers/Q[1]" UIBoundary="0 0 600 80"><Caption/></TextField>'
            '</Controls>')
PAGE_OBJECTS = ('<PageObject ID="17010" BaseRef="7010" CTM="1 0 0 1 1200 1400"/>'
                '<PageObject ID="17002" BaseRef="7002" CTM="1 0 0 1 200 1500"/>')


def item_of(items, path):
    return next(i for i in items if i["path"] == path)


def with_max_id(items):
    doc = item_of(items, "/Doc_1/Document.xml")
    doc["text"] = re.sub(r"<MaxUnitID>\d+</MaxUnitID>", "<MaxUnitID>%d</MaxUnitID>" % MAX_ID,
                         doc["text"])


def with_forms(items, form_id, answer):
    doc = item_of(items, "/Doc_1/Document.xml")
    doc["text"] = doc["text"].replace("</Document>", "<Forms>Forms.xml</Forms></Document>")
    items.insert(0, kf.insert("/Doc_1/Forms.xml", FORMS % form_id))
    items.insert(0, kf.insert("/Doc_1/Forms/Data.xml",
                              kf.HEAD + "<Answers><Q>%s</Q></Answers>" % answer))
    items.insert(0, kf.insert("/Doc_1/Forms/Default.xml",
                              kf.HEAD + "<Answers><Q>-</Q></Answers>"))


def with_outline_by_id(items, page_id):
    doc = item_of(items, "/Doc_1/Document.xml")
    doc["text"] = doc["text"].replace(
        "</Outlines>", '<OutlineElem Title="By id"><Actions><Action Event="ME"><Goto><Dest '
        'Type="XYZ" PageID="%d" Left="1" Top="2"/></Goto></Action></Actions></OutlineElem>'
        '</Outlines>' % page_id)


def book_a(pages=10):
    revisions, expected = kf.reader_book(pages=pages, modes=None)
    items = revisions[0]["items"]
    with_max_id(items)
    with_forms(items, 900, "from A")
    with_outline_by_id(items, 7)
    expected.update({"forms": ["Survey"], "outline_by_id": 7})
    return revisions, expected


def book_b(version="1.2", pages=6):
    revisions, expected = kf.reader_book(version=version, pages=pages, outline=(1, 5),
                                         modes=None)
    items = revisions[0]["items"]
    with_max_id(items)
    if version == "1.0":
        # Pages at 1.0 know neither actions of their own nor resource parts of their own, and
        # their references carry a boundary instead of an id.
        for item in items:
            if item["path"].startswith("/Doc_1/Pages/Page_"):
                item["text"] = re.sub(r'<PageObject ID="\d+" ',
                                      '<PageObject Boundary="0 0 2100 2970" ', item["text"])
        expected.update({"links": [], "forms": []})
        return revisions, expected
    first = item_of(items, "/Doc_1/Pages/Page_1.xml")
    first["text"] = first["text"].replace("</Content></Page>", "</Content>%s</Page>" % LINKS)
    second = item_of(items, "/Doc_1/Pages/Page_2.xml")
    second["text"] = (second["text"]
                      .replace("<Page><Content>", "<Page><PageRes>P2/Res.xml</PageRes><Content>")
                      .replace("</PageBlock>", PAGE_OBJECTS + "</PageBlock>"))
    items.insert(0, kf.insert("/Doc_1/Pages/P2/Res.xml", kf.resource("", PAGE_RES)))
    items.insert(0, kf.insert_bytes("/Doc_1/Pages/P2/stamp.png",
                                    kf.png_rgb(12, 8, (220, 30, 90))))
    second["text"] = second["text"].replace("</Content></Page>", "</Content>%s</Page>" % TIMELINE)
    with_forms(items, 900, "from B")
    expected.update({"links": [2, 5], "page_res_image": "/Doc_1/Pages/P2/stamp.png",
                     "forms": ["Survey"]})
    return revisions, expected


def write(out_dir, name, revisions, expected, container=0x0101):
    spec_path = os.path.join(out_dir, name + ".spec.json")
    with open(spec_path, "w", encoding="utf-8") as f:
        json.dump({"version": container, "revisions": revisions}, f)
    subprocess.run([sys.executable, "-B", kf.PKGCHECK, "build", spec_path,
                    os.path.join(out_dir, name)], check=True)
    os.remove(spec_path)
    with open(os.path.join(out_dir, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--big"):
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    if len(argv) == 4:
        pages = int(argv[3])
        write(out_dir, "page_copy_big_a.ktvf", *book_a(pages))
        write(out_dir, "page_copy_big_b.ktvf", *book_b(pages=pages))
        return 0
    write(out_dir, "page_copy_a.ktvf", *book_a())
    write(out_dir, "page_copy_b12.ktvf", *book_b("1.2"))
    write(out_dir, "page_copy_b10.ktvf", *book_b("1.0"), container=0x0100)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
