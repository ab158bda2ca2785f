#!/usr/bin/env python3
"""pkgcheck: look inside a revisioned package file, check it, or build one from a JSON description.

  pkgcheck.py ls <file> [--revision R]           live paths: decoded size, stored size, codes, history
  pkgcheck.py cat <file> <path> [--revision R] [--raw]
                                                 content of a path (--raw: stored bytes, no decoding)
  pkgcheck.py verify <file>... [--revision R] [--strict]
                                                 every check the format allows; --strict fails on
                                                 warnings too (layouts our writer never makes);
                                                 with several files each line starts "<file>: "
  pkgcheck.py revisions <file>                   the block chain and every item
  pkgcheck.py build <spec.json> <out>            write a hand-made package
  pkgcheck.py efc <file> / ifc <file>            list an embedded font or image file cluster

Exit status: 0 sound, 1 damaged (or a failed check), 2 usage or I/O error (of several files, the
worst). Output is plain text in a fixed order, so tests may compare it.
"""
import argparse
import contextlib
import io
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clusters  # noqa: E402
import pkgformat as pf  # noqa: E402


def _fail(e):
    print("error %d at %s: %s" % (e.code, e.where, e.message))
    return 1


def _load(path, revision=0):
    with open(path, "rb") as f:
        return pf.open_package(f.read(), revision)


def _history_text(hist):
    return ",".join("%s@%d" % (pf.OP_NAMES.get(it.op, str(it.op)), b.index + 1) for b, it in hist)


def cmd_ls(a):
    pkg = _load(a.file, a.revision)
    hist = pkg.history(a.revision)
    status = 0
    for path in sorted(hist):
        items = pkg.content_items(path, a.revision)
        if not items:
            continue
        stored = 0
        codes = []
        size = "?"
        try:
            for b, it in items:
                r = pkg.record(b, it)
                stored += r.length
                codes.append("+".join(str(c) for c in r.codes) or "-")
            size = str(len(pkg.content(path, a.revision)))
        except pf.PackageError as e:
            if e.code != 3:
                print("error %d at %s: %s" % (e.code, e.where, e.message))
                status = 1
        print("%s\tsize=%s\tstored=%d\tcodes=%s\thistory=%s"
              % (path, size, stored, ",".join(codes) or "-", _history_text(hist[path])))
    return status


def cmd_cat(a):
    pkg = _load(a.file, a.revision)
    data = pkg.content(a.path, a.revision, decode=not a.raw)
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()
    return 0


def _verify_one(path, revision, strict, say):
    try:
        pkg = _load(path, revision)
        errors = pkg.verify()
        for e in errors:
            say("error %d at %s: %s" % (e.code, e.where, e.message))
        for where, msg in pkg.warnings:
            say("warning at %s: %s" % (where, msg))
        records = sum(1 for b in pkg.blocks for it in b.items if it.op in pf.DATA_OPS)
        if errors or (strict and pkg.warnings):
            return 1
        say("ok: version 0x%04x, width %d, %d revision(s), %d live path(s), %d record(s)"
            % (pkg.header.version, pkg.header.width, len(pkg.blocks),
               len(pkg.live_paths(revision)), records))
        return 0
    except pf.PackageError as e:
        say("error %d at %s: %s" % (e.code, e.where, e.message))
        return 1


def cmd_verify(a):
    # Several files in one run spare callers that check many snapshots a start-up each.
    if len(a.file) == 1:
        return _verify_one(a.file[0], a.revision, a.strict, print)
    status = 0
    for path in a.file:
        try:
            one = _verify_one(path, a.revision, a.strict,
                              lambda line, path=path: print("%s: %s" % (path, line)))
        except OSError as e:
            print("%s: error: %s" % (path, e), file=sys.stderr)
            one = 2
        status = max(status, one)
    return status


def cmd_revisions(a):
    pkg = _load(a.file)
    h = pkg.header
    print("header: version 0x%04x width %d%s revisions %d first block %d"
          % (h.version, h.width, " (stored 0)" if h.stored_width == 0 else "", h.revision_count,
             h.first_block))
    status = 0
    for b in pkg.blocks:
        print("revision %d: block %d length %d bits %d next %d flags %d names %d items %d"
              % (b.index + 1, b.pos, b.length, b.bits_pos, b.next_pos, b.flags, len(b.names),
                 len(b.items)))
        for it in b.items:
            extra = ""
            if it.op in pf.DATA_OPS:
                try:
                    r = pkg.record(b, it)
                    extra = " length %d codes %s check 0x%02x" % (
                        r.length, "+".join(str(c) for c in r.codes) or "-", r.check)
                except pf.PackageError as e:
                    extra = " [error %d: %s]" % (e.code, e.message)
                    status = 1
            print("  %-7s %s offset %d%s%s" % (pf.OP_NAMES[it.op], it.path, it.offset, extra,
                                               " skippable" if it.skippable else ""))
        if b.end_record is not None:
            print("  end offset %d" % b.end_record[1])
    return status


def cmd_build(a):
    with open(a.spec, "r", encoding="utf-8") as f:
        spec = json.load(f)
    data = pf.package_from_spec(spec)
    with open(a.out, "wb") as f:
        f.write(data)
    return 0


def cmd_efc(a):
    with open(a.file, "rb") as f:
        efc = clusters.read_efc(f.read())
    print("efc: version %d flags %d %d fonts %d blocks %d maps %d"
          % (efc.version, efc.flag_a, efc.flag_b, len(efc.fonts), len(efc.blocks), len(efc.maps)))
    for i, font in enumerate(efc.fonts):
        if font.usable:
            m = efc.maps[font.map_index]
            print("font %d: block %d (%d bytes) map %d (kind %d width %d pairs %d)"
                  % (i + 1, font.block_index, len(efc.blocks[font.block_index]), font.map_index,
                     m.kind, m.width, len(m.pairs)))
        else:
            print("font %d: unusable" % (i + 1))
    return 0


def cmd_ifc(a):
    with open(a.file, "rb") as f:
        ifc = clusters.IFC(f.read())
    print("ifc: version %d scope %d method %d sections %d per section %d"
          % (ifc.version, ifc.scope, ifc.method, ifc.section_count, ifc.per_section))
    status = 0
    for n in range(1, ifc.section_count * ifc.per_section + 1):
        try:
            img = ifc.at(n)
        except clusters.ClusterError as e:
            if e.code == 11060712:      # past the section's image count: no such image
                continue
            print("image %d: error %d: %s" % (n, e.code, e.message))
            status = 1
            continue
        print("image %d: %dx%d %d bytes" % (n, img.width, img.height, len(img.data)))
    return status


def main(argv=None):
    p = argparse.ArgumentParser(prog="pkgcheck.py", description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("ls")
    s.add_argument("file")
    s.add_argument("--revision", type=int, default=0)
    s = sub.add_parser("cat")
    s.add_argument("file")
    s.add_argument("path")
    s.add_argument("--revision", type=int, default=0)
    s.add_argument("--raw", action="store_true")
    s = sub.add_parser("verify")
    s.add_argument("file", nargs="+")
    s.add_argument("--revision", type=int, default=0)
    s.add_argument("--strict", action="store_true")
    s = sub.add_parser("revisions")
    s.add_argument("file")
    s = sub.add_parser("build")
    s.add_argument("spec")
    s.add_argument("out")
    for name in ("efc", "ifc"):
        s = sub.add_parser(name)
        s.add_argument("file")
    a = p.parse_args(argv)
    handlers = {"ls": cmd_ls, "cat": cmd_cat, "verify": cmd_verify, "revisions": cmd_revisions,
                "build": cmd_build, "efc": cmd_efc, "ifc": cmd_ifc}
    try:
        return handlers[a.cmd](a)
    except (pf.PackageError, clusters.ClusterError) as e:
        return _fail(e)
    except OSError as e:
        print("error: %s" % e, file=sys.stderr)
        return 2


def run(argv):
    """main() in this process, for tests that would otherwise start one per check: returns the
    exit status and what went to stdout (usage errors give 2, as from the command line)."""
    out = io.TextIOWrapper(io.BytesIO(), encoding="utf-8", newline="\n", write_through=True)
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
        try:
            status = main(argv)
        except SystemExit as e:
            status = e.code
    return status, out.buffer.getvalue()


if __name__ == "__main__":
    sys.exit(main())
