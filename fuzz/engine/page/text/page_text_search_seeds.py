#!/usr/bin/env python3
"""Writes the seeds of page_text_search_fuzz (the layout its source describes) into OUTDIR.

  page_text_search_seeds.py OUTDIR
"""
import os
import sys


def text(s):
    return s.encode("utf-16-le") + b"\0\0"


def run(row, x, w, y, h, direction, s):
    return bytes([row, x, w, y, h, direction]) + text(s)


SEEDS = {
    "two_runs_one_word": bytes([0, 3]) + text("foo") + run(0, 74, 30, 74, 20, 0, "xfo")
    + run(0, 80, 20, 74, 20, 0, "oy"),
    "hyphen_rows": bytes([0, 255]) + text("international") + run(0, 74, 60, 74, 20, 0, "inter-")
    + run(1, 74, 80, 80, 20, 0, "national"),
    "accented_case": bytes([0, 2]) + text("\u00c9T\u00c9")
    + run(0, 74, 60, 74, 20, 0, "un \u00e9t\u00e9 chaud"),
    "whole_word_split": bytes([6, 0]) + text("cat dog") + run(0, 74, 60, 74, 20, 0, "the cat. cats")
    + run(1, 74, 60, 90, 20, 0, "dogs dog"),
    "fake_bold_turned": bytes([1, 5]) + text("bold") + run(0, 74, 40, 74, 20, 0, "bold")
    + run(0, 75, 40, 74, 20, 0, "bold") + run(2, 74, 40, 74, 20, 9, "bold"),
    "not_a_number": bytes([0, 1]) + text("a") + run(0, 255, 40, 74, 255, 0, "aaa")
    + run(0, 74, 255, 255, 20, 1, "a"),
}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
