#!/usr/bin/env python3
"""Writes the 12-page reader book at format 1.0 in a package of the matching (1.0) container
version, which a 1.0 document needs to be saved again.

  goto_books.py OUTDIR
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "model"))
import ktvf_fixtures  # noqa: E402


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    revisions, _ = ktvf_fixtures.reader_book(version="1.0", modes=None)
    spec_path = os.path.join(out_dir, "reader_v10_pkg10.json")
    with open(spec_path, "w", encoding="utf-8") as f:
        json.dump({"version": 0x0100, "revisions": revisions}, f)
    subprocess.run([sys.executable, "-B", ktvf_fixtures.PKGCHECK, "build", spec_path,
                    os.path.join(out_dir, "reader_v10_pkg10.ktvf")], check=True)
    os.remove(spec_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
