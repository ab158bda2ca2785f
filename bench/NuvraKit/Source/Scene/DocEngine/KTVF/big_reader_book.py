#!/usr/bin/env python3
"""Writes the reader's phone book (tests/engine/model/ktvf_fixtures.py) grown to about SIZE
megabytes by a stored media file of seeded bytes, for the reading-data save benchmark.

  big_reader_book.py OUT.ktvf SIZE_MB
"""
import os
import random
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), *[".."] * 6))
sys.path.insert(0, os.path.join(ROOT, "tests", "engine", "model"))
import ktvf_fixtures  # noqa: E402


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    out, size = argv[1], int(argv[2]) << 20
    revisions, _ = ktvf_fixtures.reader_book(modes=[("Small", "Reflow")])
    blob = random.Random(20261216).randbytes(size)
    revisions[0]["items"].insert(0, ktvf_fixtures.insert_bytes("/Doc_1/Res/Media/big.bin", blob))
    ktvf_fixtures.write(os.path.dirname(os.path.abspath(out)), os.path.basename(out), revisions)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
