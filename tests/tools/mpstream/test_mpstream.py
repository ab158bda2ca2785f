"""Command-line checks of tools/mpstream: piece documents written here, laid out by the
stream and HTML processors in Debian's DejaVu face, results read back as JSON.

  test_mpstream.py MPSTREAM
"""
import json
import os
import subprocess
import sys
import tempfile

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def box(w, h, **kw):
    p = {"kind": 4, "box": [0, 0, w, h]}
    p.update(kw)
    return p


def text(s, **kw):
    p = {"text": s, "size": 10, "align": 0}
    p.update(kw)
    return p


def main():
    tool = sys.argv[1]
    failures = []
    tmp = tempfile.mkdtemp()

    def run(doc, *flags):
        doc = dict(doc)
        doc.setdefault("font", FONT)
        path = os.path.join(tmp, "doc.json")
        with open(path, "w") as f:
            json.dump(doc, f)
        p = subprocess.run([tool, path] + list(flags), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        if p.returncode != 0:
            return p.returncode, p.stderr.decode()
        return 0, json.loads(p.stdout.decode())

    def check(name, cond):
        if not cond:
            failures.append(name)

    area = {"width": 100, "height": 200}
    # name, document, flags, expected result, expected atom count (None: any)
    cases = [
        ("a stream that ends at once", dict(area, pieces=[]), (), 3, 0),
        ("html: a stream that ends at once", dict(area, pieces=[]), ("--html",), 3, 0),
        ("zero width", {"width": 0, "height": 200, "pieces": [text("ab")]}, (), 4, 0),
        ("zero height", {"width": 100, "height": 0, "pieces": [text("ab")]}, (), 4, 0),
        ("html: zero height", {"width": 100, "height": 0, "pieces": [text("ab")]}, ("--html",),
         4, 0),
        ("kind 2 first", dict(area, pieces=[{"kind": 2}, text("ab")]), (), 3, 0),
        ("kind 5 first", dict(area, pieces=[{"kind": 5}, text("ab")]), (), 3, 0),
        ("kind 9 first", dict(area, pieces=[{"kind": 9}, text("ab")]), (), 3, 0),
        ("a length past the text", dict(area, pieces=[text("ab", len=9)]), (), 4, 0),
        ("a negative size", dict(area, pieces=[text("ab", size=-1)]), (), 4, 0),
        ("a negative margin", dict(area, pieces=[box(5, 5, margins=[0, -1, 0, 0])]), (), 4, 0),
        ("a group count below zero",
         dict(area, pieces=[{"kind": 7, "atoms": [{"text": "12", "size": 10}], "count": -1}]),
         (), 4, 0),
        ("text then a broken piece keeps the text",
         dict(area, pieces=[text("ab"), text("cd", size=-1)]), (), 4, 2),
        ("everything fits", dict(area, pieces=[text("ab"), box(10, 10)]), (), 1, 3),
    ]
    for name, doc, flags, result, atoms in cases:
        code, r = run(doc, *flags)
        check(name + ": runs", code == 0)
        if code:
            continue
        check(name + ": result", r["result"] == result)
        check(name + ": atoms", len(r["atoms"]) == atoms)

    # The first item of an area: no top spacing in the stream, its own top margin in HTML.
    first = [box(20, 10, margins=[0, 0, 7, 3])]
    _, r = run(dict(area, pieces=first))
    check("stream: first box at the top", r["atoms"][0]["box"][1] == 0)
    _, r = run(dict(area, pieces=first), "--html")
    check("html: first box below its margin", r["atoms"][0]["box"][1] == 7)
    _, r = run(dict(area, pieces=[text("ab", space_before=1)]))
    check("stream: first paragraph at the top", r["lines"][0]["top"] == 0)
    _, r = run(dict(area, pieces=[text("ab", margins=[0, 0, 5, 0])]), "--html")
    check("html: first paragraph below its margin", r["lines"][0]["top"] == 5)

    # Vertical: margins turn, the extent swaps, the matrix maps onto the page.
    _, r = run(dict(area, pieces=[box(30, 40, align=3, margins=[1, 2, 3, 4])]), "--vertical")
    check("vertical matrix", r["matrix"] == [0, 1, -1, 0, 100, 0])
    check("vertical box", r["atoms"][0]["box"] == [3, 0, 43, 30] and
          r["atoms"][0]["gravity"] == 3)

    # A float with text beside and below it.
    _, r = run(dict(area, pieces=[box(30, 30, placement=0, align=0, margins=[0, 4, 0, 4]),
                                  text("Some words laid beside a float and then below it.")]))
    beside = [l for l in r["lines"][1:] if l["top"] < 34]
    check("float: lines beside it", beside and all(l["from"] >= 34 for l in beside))
    check("float: its wrap count", r["lines"][0]["wrap"] == len(beside))
    below = [l for l in r["lines"][1:] if l["top"] >= 34]
    check("float: text continues below it", below and below[0]["from"] == 0)

    # Measuring: the widest word bounds the narrow width, the whole line the wide one.
    code, r = run(dict(area, pieces=[text("narrow widest"), {"kind": 5},
                                     text("mmmmmmmmmmmmmmmm")]), "--html", "--measure")
    check("measure runs", code == 0)
    if not code:
        check("measure: narrow below wide", 0 < r["narrow"] < r["wide"])

    # A count past the items given is the document's fault, told before any layout.
    code, err = run(dict(area, pieces=[{"kind": 8, "atoms": [{"text": "1"}], "count": 3}]))
    check("a count past the items is refused", code == 1 and "count" in err)

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
