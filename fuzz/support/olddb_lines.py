#!/usr/bin/env python3
"""Writes an SQLite file as the lines fuzz/support/olddb.h builds a database from, so the
database fuzz targets' seeds come from the tests' fixture databases.
Usage: olddb_lines.py <db> [--base <sql script>] [--rows N] > seed
With --base, the tables the script makes are left to a "B" line; their rows are kept."""
import argparse
import sqlite3
import sys


def value(v):
    if v is None:
        return ""
    if isinstance(v, int):
        return "i%d" % v
    if isinstance(v, float):
        return "r%r" % v
    if isinstance(v, bytes):
        return "x" + v.hex()
    if "|" in v or "\n" in v:
        return "x" + v.encode().hex()
    return "t" + v


def ident(name):
    return "".join(c for c in name if c.isascii() and (c.isalnum() or c == "_"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("db")
    ap.add_argument("--base")
    ap.add_argument("--rows", type=int, default=8)
    a = ap.parse_args()
    skip = set()
    out = []
    if a.base:
        mem = sqlite3.connect(":memory:")
        mem.executescript(open(a.base, encoding="utf-8").read())
        skip = {r[0] for r in mem.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        out.append("B")
    db = sqlite3.connect(a.db)
    db.text_factory = lambda b: b.decode("utf-8", "surrogateescape")
    version = db.execute("PRAGMA user_version").fetchone()[0]
    if version:
        out.append("P user_version %d" % version)
    objects = db.execute("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view')"
                         " AND name NOT LIKE 'sqlite_%' ORDER BY rowid").fetchall()
    for kind, name, sql in objects:
        cols = db.execute("PRAGMA table_info(\"%s\")" % name).fetchall()
        if kind == "view":
            out.append("V %s %s" % (name, " ".join(ident(c[1]) for c in cols)))
            continue
        if name not in skip:
            pks = [c for c in cols if c[5]]
            words = []
            for c in cols:
                t = c[2]
                if len(pks) == 1 and c[5] and "AUTOINCREMENT" in (sql or "").upper():
                    t += " PRIMARY KEY AUTOINCREMENT"
                word = ident(c[1]) + (":" + t.replace(" ", "_") if t else "")
                if len(pks) == 1 and c[5] and "AUTOINCREMENT" not in t:
                    word += "!"
                words.append(word)
            rowid = "WITHOUT ROWID" not in (sql or "").upper()
            out.append("T %s%s %s" % ("" if rowid else "~", name, " ".join(words)))
            for idx in db.execute("PRAGMA index_list(\"%s\")" % name).fetchall():
                if idx[2] and idx[3] in ("u", "c"):
                    icols = [r[2] for r in db.execute("PRAGMA index_info(\"%s\")" % idx[1])]
                    out.append("U %s %s" % (name, " ".join(icols)))
        for row in db.execute("SELECT * FROM \"%s\" LIMIT %d" % (name, a.rows)):
            out.append("R %s %s" % (name, "|".join(value(v) for v in row)))
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8", "surrogateescape"))


if __name__ == "__main__":
    main()
