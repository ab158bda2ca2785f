#!/usr/bin/env python3
"""Writes the style sheets the CSS parser is tried on: each sheet once as UTF-8 and the
telling ones also as UTF-16 with either byte-order mark.

usage: make_css_fixtures.py OUTDIR        the sheets, named NAME.css
       make_css_fixtures.py --fuzz-corpus OUTDIR   the same, as fuzz seeds
"""
import os
import sys

SHEETS = {
    "selectors": "h1, h2 .x, div > p + span { color: red }\n"
                 "a:hover, a:link, *.note, ul>li, h1 ~ p.n, p[title~=x] span { color: #abc }\n",
    "values": "p { font: italic bold 12px/1.5 \"Times New Roman\", serif; margin: 1px 2px 3px;"
              " border: 1px solid red; color: rgb(50%,0,0); letter-spacing: normal;"
              " text-decoration: underline overline; vertical-align: -2px;"
              " border-spacing: 1px 2px; list-style: square inside url(dot.png);"
              " width: 1e999px; outline: thick dashed grey; page-break-before: always }\n",
    "background": "div { background: url(i.png) no-repeat right top }\n"
                  "p { background-position: 3px } td { background: #fff }\n",
    "at_rules": "@charset \"utf-8\";\n@import url(\"b.css\");\n@import 'c.css';\n"
                "@namespace svg url(http://www.w3.org/2000/svg);\n"
                "@font-face { font-family: \"Body\"; font-style: italic;"
                " src: url(../fonts/b.ttf) format(\"truetype\") }\n"
                "@page { margin: 1em }\n"
                "@media print { p { color: red } }\n"
                "@media screen { h1 { color: red } h2 { color: blue } }\n"
                "@keyframes k { from { color: red } to { color: blue } }\n",
    "comments": "p /* note */ { color: red } /*/ still a comment */ h1 { color: grey"
                " !important; font-weight: bold }\n/* unclosed",
    "broken": "p { color: red \nh1 { color: blue }\np{color:red};h1{color:blue}\n}}}{{{;;:!@",
}
UTF16 = ("selectors", "at_rules")


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, text in SHEETS.items():
        with open(os.path.join(outdir, name + ".css"), "wb") as f:
            f.write(text.encode("utf-8"))
        if name in UTF16:
            with open(os.path.join(outdir, name + "_le.css"), "wb") as f:
                f.write(b"\xff\xfe" + text.encode("utf-16-le"))
            with open(os.path.join(outdir, name + "_be.css"), "wb") as f:
                f.write(b"\xfe\xff" + text.encode("utf-16-be"))


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--fuzz-corpus"]
    if len(args) != 1:
        sys.exit(__doc__)
    write(args[0])
