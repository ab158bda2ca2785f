#!/usr/bin/env python3
"""Makes the courseware packages the download tests unpack (fixed seeds, fixed dates).

Usage: make_packages.py <folder>             the test packages
       make_packages.py --bench <folder> MB N one package of about MB megabytes in N entries
"""
import os
import random
import sys
import zipfile

DATE = (2020, 1, 2, 3, 4, 6)


def add(z, name, data, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, DATE)
    info.compress_type = compress
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o644 << 16
    z.writestr(info, data)


def blob(rng, n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def manifest(href):
    attr = ' href="%s"' % href if href is not None else ""
    return ('<?xml version="1.0" encoding="utf-8"?><manifest><item%s title="start"/>'
            '<item href="other.html"/></manifest>' % attr).encode()


def package(path, entries):
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            add(z, name, data)


def make_tests(out):
    rng = random.Random(20261214)
    page = b"<html><body>" + blob(rng, 3000) + b"</body></html>"
    style = blob(rng, 5000)
    # Files in folders that have no entries of their own.
    package(os.path.join(out, "nested.zip"), [
        ("web/a/b/index.html", page), ("web/a/style.css", style),
        ("scorm.xml", manifest("web/a/b/index.html"))])
    package(os.path.join(out, "dirs.zip"), [
        ("web/", b""), ("web/img/", b""), ("web/img/p.bin", blob(rng, 700)),
        ("web\\win\\page.html", page), ("scorm.xml", manifest("web/win/page.html?lang=zh"))])
    package(os.path.join(out, "noscorm.zip"), [("web/index.html", page)])
    package(os.path.join(out, "nohref.zip"), [("index.html", page), ("scorm.xml", manifest(None))])
    package(os.path.join(out, "outhref.zip"), [("index.html", page), ("scorm.xml", manifest("../../x.html"))])
    package(os.path.join(out, "dotdot.zip"), [("ok.txt", b"ok"), ("../evil", b"evil")])
    package(os.path.join(out, "abs.zip"), [("ok.txt", b"ok"), ("/abs", b"evil")])
    package(os.path.join(out, "backslash.zip"), [("ok.txt", b"ok"), ("a\\..\\..\\x", b"evil")])
    # Nesting deep enough to overflow the stack of a recursive parser; a few KB compressed.
    deep = b"<manifest>" + b"<a>" * 200000 + b"</a>" * 200000 + b"</manifest>"
    package(os.path.join(out, "deep.zip"), [("index.html", page), ("scorm.xml", deep)])
    # A file where a later entry needs a folder: that entry cannot be written.
    package(os.path.join(out, "blocked.zip"), [("a", b"file"), ("a/b.html", page), ("scorm.xml", manifest("a/b.html"))])
    # Zeros compress about a thousand to one.
    with zipfile.ZipFile(os.path.join(out, "bomb.zip"), "w") as z:
        add(z, "scorm.xml", manifest("z0"))
        for i in range(4):
            add(z, "z%d" % i, bytes(8 << 20))
    with open(os.path.join(out, "video.mp4"), "wb") as f:
        f.write(b"\x00\x00\x00\x18ftypmp42" + blob(rng, 20000))


def make_bench(out, megabytes, count):
    rng = random.Random(7)
    each = megabytes * (1 << 20) // count
    # Half random (stored as is), half text-like (compresses): both paths of the reader.
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(500)]
    with zipfile.ZipFile(os.path.join(out, "bench.zip"), "w") as z:
        add(z, "scorm.xml", manifest("d0/f0.html"))
        for i in range(count):
            name = "d%d/s%d/f%d.html" % (i % 10, i % 7, i)
            if i % 2:
                data = rng.randbytes(each)
            else:
                parts, size = [], 0
                while size < each:
                    w = words[rng.randrange(len(words))]
                    parts.append(w)
                    size += len(w) + 1
                data = b" ".join(parts)[:each]
            add(z, name, data)


def main(argv):
    if len(argv) == 5 and argv[1] == "--bench":
        os.makedirs(argv[2], exist_ok=True)
        make_bench(argv[2], int(argv[3]), int(argv[4]))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    make_tests(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
