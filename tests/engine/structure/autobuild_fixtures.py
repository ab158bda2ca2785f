#!/usr/bin/env python3
"""Writes autobuild.ktvf, a book of fixed pages without a flow structure, and
autobuild.ktvf.json, what building paragraphs from its pages should give.

  autobuild_fixtures.py OUTDIR [PAGES]
  autobuild_fixtures.py --fuzz-seeds OUTDIR
      the auto-builder's fuzz seeds: a small book's units part (its inside), then each of
      one to three of its pages, NUL bytes between.

Rows are one text code each at x 100, PITCH units apart, every character 10 units wide
(CharDistance 10); a full row has 40 characters. Each page holds one page block whose
references come in flow order. The paragraphs of a page, by kind:
  short    full rows, then a short row indented by 30: the next full row reaches past it
  big      like short, size 10.96 (after a paragraph ending in a full row)
  mixed    two full rows at 10.0, then rows at 10.95 ending short: one paragraph
  red      full rows filled red (after a paragraph ending in a full row)
  full     full rows only
  vertical one text code read top to bottom
Every text is filled through a draw parameter, black but for red. A picture (a square path,
referenced last on its page) lies at the top of the first row of the page's last paragraph, so
it belongs after that row. Every page has its own boxes but for the page
numbered BOXLESS, which takes the document's: a test that drops the document's physical box
leaves that page without boxes.
The last page holds only a block that flows as one: one paragraph of one picture.
Text comes from a fixed seed.
"""
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

WORDS = ["flow", "page", "river", "stone", "light", "paper", "north", "quiet"]
PITCH = 60  # a row of size 10 stands about 44 units high
FULL = 40
SHORT = 6
BOXLESS = 3
FACE = "DejaVu Sans"
RED = "[R 255 0 0]"
SQUARE = '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData>'
# Per page, the kinds in order; pages repeat the pattern.
PATTERN = [["short", "full", "big", "short", "mixed", "full", "red", "short"],
           ["full", "vertical", "short", "short", "full", "big"],
           ["mixed", "short", "vertical", "full", "red", "full"]]


def line(rnd, length):
    out = ""
    while len(out) < length:
        out += rnd.choice(WORDS) + " "
    return out[:length - 1] + rnd.choice("abcdefgh")


def text(uid, size, codes, extra=""):
    body = "".join('<TextCode x="%g" y="%g" CharDistance="10">%s</TextCode>' % c for c in codes)
    return '<Text ID="%d" Font="2" Size="%s"%s>%s</Text>' % (uid, size, extra, body)


def build(pages):
    rnd = random.Random(137)
    texts, page_xml, expected_pages = [], [], []
    next_text = [100000]
    styles = set()

    def new_text(size, codes, extra=""):
        uid = next_text[0]
        next_text[0] += 1
        texts.append(text(uid, size, codes, extra))
        return uid

    for p in range(1, pages + 1):
        kinds = PATTERN[(p - 1) % len(PATTERN)]
        refs = []  # (object id, unit id, ctm, draw param)
        y = 100
        last_first_row = 0
        paragraphs = []
        for k, kind in enumerate(kinds):
            rows = 2 + rnd.randint(0, 2)
            first_row = y
            if kind == "vertical":
                uid = new_text("10", [(1500, y, line(rnd, 12))], ' ReadDirection="90"')
                refs.append((uid, "51"))
                paragraphs.append({"kind": kind, "size": 10.0, "red": False})
                y += 200
                last_first_row = first_row
                continue
            size = "10.96" if kind == "big" else "10"
            codes = []
            for r in range(rows):
                codes.append((100, y, line(rnd, FULL)))
                y += PITCH
            if kind in ("short", "big"):
                codes.append((130, y, line(rnd, SHORT)))
                y += PITCH
            if kind == "mixed":
                refs.append((new_text("10", codes), "51"))
                more = [(100, y, line(rnd, FULL)), (100, y + PITCH, line(rnd, FULL)),
                        (130, y + 2 * PITCH, line(rnd, SHORT))]
                y += 3 * PITCH
                refs.append((new_text("10.95", more), "51"))
            else:
                refs.append((new_text(size, codes), "50" if kind == "red" else "51"))
            paragraphs.append({"kind": kind, "size": float(size), "red": kind == "red"})
            last_first_row = first_row
            y += PITCH // 2
        # The picture goes last in flow order, its top a little below the top of the last
        # paragraph's first row (y is the baseline).
        objects = "".join('<PageObject ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"%s/>'
                          % (p * 100 + n, uid, ' DrawParam="%s"' % dp if dp else "")
                          for n, (uid, dp) in enumerate(refs))
        objects += ('<PageObject ID="%d" BaseRef="70" CTM="5 0 0 5 100 %d"/>'
                    % (p * 100 + 99, last_first_row - 30))
        area = "" if p == BOXLESS else "<Area><PhysicalBox>0 0 2100 2970</PhysicalBox></Area>"
        page_xml.append(kf.HEAD + '<Page>%s<Content><Layer><PageBlock ID="%d">%s</PageBlock>'
                        '</Layer></Content></Page>' % (area, 10000 + p, objects))
        if p != BOXLESS:
            expected_pages.append({"page": p, "paragraphs": len(paragraphs),
                                   "picture_after": len(paragraphs) - 1,
                                   "kinds": [q["kind"] for q in paragraphs]})
            for q in paragraphs:
                styles.add((FACE, q["size"], q["red"]))
    # The last page: one block flowing as one.
    p = pages + 1
    uid = new_text("10", [(100, 100, "inside")])
    page_xml.append(kf.HEAD + '<Page><Area><PhysicalBox>0 0 2100 2970</PhysicalBox></Area>'
                    '<Content><Layer><PageBlock ID="%d" Flag="ReflowAsBlock"><PageObject '
                    'ID="%d" BaseRef="%d" CTM="1 0 0 1 0 0"/></PageBlock></Layer></Content>'
                    '</Page>' % (10000 + p, p * 100, uid))
    expected_pages.append({"page": p, "paragraphs": 1, "picture_after": -1, "kinds": ["block"]})

    units = ('<Fonts><Font ID="2" FontName="%s"/></Fonts>'
             '<DrawParams><DrawParam ID="50"><FillColor Value="%s"/></DrawParam>'
             '<DrawParam ID="51"><FillColor Value="[R 0 0 0]"/></DrawParam></DrawParams>'
             '<Paths><Path ID="70" Fill="true" Stroke="false">%s</Path></Paths>'
             '<Texts>%s</Texts>' % (FACE, RED, SQUARE, "".join(texts)))
    locs = ["Pages/Page_%d.xml" % (n + 1) for n in range(len(page_xml))]
    items = [kf.insert("/Doc_1/" + loc, xml) for loc, xml in zip(locs, page_xml)]
    items.append(kf.insert("/Doc_1/Res/Units.xml", kf.resource("", units)))
    items.append(kf.insert("/Doc_1/Document.xml",
                           kf.document(locs, public=["Res/Units.xml"])))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "AUTO", "Built from pages")])))
    expected = {"paragraphs": sum(q["paragraphs"] for q in expected_pages),
                "pages": expected_pages, "boxless": BOXLESS, "styles": len(styles)}
    return [{"items": items}], expected, units, page_xml


def write_fuzz_seeds(out_dir):
    _, _, units, pages = build(3)
    os.makedirs(out_dir, exist_ok=True)
    for name, chosen in (("page1", [0]), ("page2", [1]), ("boxless", [2]), ("block", [3]),
                         ("pages123", [0, 1, 2])):
        with open(os.path.join(out_dir, name + ".seed"), "wb") as f:
            f.write(b"\0".join([units.encode("utf-8")] +
                                [pages[n].encode("utf-8") for n in chosen]))


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-seeds":
        write_fuzz_seeds(argv[2])
        return 0
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    pages = int(argv[2]) if len(argv) == 3 else 9
    os.makedirs(argv[1], exist_ok=True)
    revisions, expected, _, _ = build(pages)
    kf.write(argv[1], "autobuild.ktvf", revisions)
    with open(os.path.join(argv[1], "autobuild.ktvf.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
