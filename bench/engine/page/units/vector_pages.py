#!/usr/bin/env python3
"""Writes vector.ktvf: PAGES pages of 60 filled squares each, placed by a formula that the
benchmark repeats to draw the same squares into its PDF.

  vector_pages.py OUTDIR PAGES
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tests", "engine", "model"))
import ktvf_fixtures as kf  # noqa: E402

RES = ('<DrawParams><DrawParam ID="50"><FillColor Value="[R 200 30 30]"/></DrawParam>'
       '</DrawParams><Paths><Path ID="30" Fill="true" Stroke="false">'
       '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path></Paths>')


def square(page, i):
    """Place and side of square i of page (from 1), in document units; as the benchmark's."""
    x = (i % 6) * 330 + 60 + (page % 7) * 10
    y = (i // 6) * 280 + 80
    side = 100 + (i * 37 + page) % 150
    return x, y, side


def page_part(page):
    refs = "".join('<PageObject ID="%d" BaseRef="30" CTM="%g 0 0 %g %d %d"/>'
                   % (1000 + i, side / 10.0, side / 10.0, x, y)
                   for i, (x, y, side) in ((i, square(page, i)) for i in range(60)))
    return (kf.HEAD + '<Page><Content><Layer DrawParam="50"><PageBlock ID="100">%s'
            '</PageBlock></Layer></Content></Page>' % refs)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    count = int(argv[2])
    locs = ["Pages/Page_%d.xml" % (n + 1) for n in range(count)]
    items = [kf.insert("/Doc_1/" + loc, page_part(n + 1)) for n, loc in enumerate(locs)]
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(locs, public=["Res/Res.xml"])))
    items.append(kf.insert("/Doc_1/Res/Res.xml", kf.resource("", RES)))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "VECTOR", "Vector")])))
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "vector.ktvf", [{"items": items}])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
