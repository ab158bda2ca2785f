"""Command-line checks of tools/mpcomplex over the JSON fixtures beside this script, and the
golden layouts of three mixed CJK and Latin paragraphs (made with libunibreak 1.1).

  test_mpcomplex.py MPCOMPLEX [--update]
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "fixtures")


def run(tool, name, *flags):
    out = subprocess.run([tool, os.path.join(FIX, name)] + list(flags), check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    return out, json.loads(out)


def main():
    tool = sys.argv[1]
    update = "--update" in sys.argv
    failures = []

    def check(name, cond):
        if not cond:
            failures.append(name)

    _, r = run(tool, "empty.json")
    check("all-empty pieces give 4", r["result"] == 4 and r["records"] == 0)

    _, r = run(tool, "no_final_lf.json")
    text = "first paragraph\nlast one ends here"
    last = r["lines"][-1]
    check("run without a final LF ends at its last character",
          r["result"] == 1 and r["count"] == len(text) and
          last["start"] + last["count"] == len(text) and
          r["chars"][-1]["code"] == ord("e"))

    _, r = run(tool, "upright_object.json", "--vertical")
    upright, turning = r["chars"][0], r["chars"][1]
    size = lambda c: (c["box"][2] - c["box"][0], c["box"][3] - c["box"][1])
    check("an upright object in vertical text swaps width and height",
          size(upright) == (12, 30) and upright["gravity"] == 3 and size(turning) == (30, 12))
    check("vertical matrix", r["matrix"] == [0, 1, -1, 0, 200, 0])

    _, r = run(tool, "no_final_lf.json", "--count-only")
    check("count-only: default records, no lines",
          r["lines"] == [] and r["records"] == len(text) and
          all(c["code"] == 0 for c in r["chars"]))

    for flags, golden in (((), "mixed.horizontal.json"), (("--vertical",), "mixed.vertical.json")):
        out, r = run(tool, "mixed.json", *flags)
        path = os.path.join(FIX, golden)
        if update:
            with open(path, "w") as f:
                f.write(out)
        with open(path) as f:
            check("golden " + golden, f.read() == out)
        check("every character once in " + golden,
              sum(l["count"] for l in r["lines"]) == r["records"])

    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["/usr/bin/python3", "-B", os.path.join(HERE, "quote_fonts.py"), tmp],
                       check=True)
        for font, expect in (("plain.ttf", [0x300E, 0x4E00, 0x300F]),
                             ("forms.ttf", [0x201C, 0x4E00, 0x201D])):
            doc = os.path.join(tmp, font + ".json")
            with open(doc, "w") as f:
                json.dump({"width": 100, "height": 200, "elements": [
                    {"text": "\u201c\u4e00\u201d", "font": os.path.join(tmp, font),
                     "size": 12}]}, f)
            out = subprocess.run([tool, doc, "--vertical"], check=True,
                                 stdout=subprocess.PIPE).stdout.decode()
            codes = [c["code"] for c in json.loads(out)["chars"]]
            check("vertical quotes in " + font, codes == expect)

    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
