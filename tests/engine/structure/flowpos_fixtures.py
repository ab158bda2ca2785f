#!/usr/bin/env python3
"""Writes the flowing book the flow-position tests read: the seeded book of
tests/engine/model/ktvf_fixtures.py with its text set at 12 points, so that the text units of
neighbouring rows (60 units apart) do not overlap and a page point names one paragraph.

  flowpos_fixtures.py OUTDIR PARAGRAPHS
      OUTDIR/flowpos.ktvf and OUTDIR/flowpos.ktvf.json (paragraphs, page ids and text), and
      OUTDIR/flowpos_empty.ktvf: one page and a structure without paragraphs.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures  # noqa: E402

TEXTS = "/Doc_1/Res/Text.xml"


def main(argv):
    out_dir, paragraphs = argv[1], int(argv[2])
    revisions, expected = ktvf_fixtures.flowing_book(seed=133, paragraphs=paragraphs)
    for item in revisions[0]["items"]:
        if item["path"] == TEXTS:
            assert 'Size="20"' in item["text"]
            item["text"] = item["text"].replace('Size="20"', 'Size="12"')
    ktvf_fixtures.write(out_dir, "flowpos.ktvf", revisions)
    with open(os.path.join(out_dir, "flowpos.ktvf.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f)
    empty, _ = ktvf_fixtures.flowing_book(seed=133, paragraphs=0)
    ktvf_fixtures.write(out_dir, "flowpos_empty.ktvf", empty)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
