#!/usr/bin/env python3
"""Writes the tries of the shipped hyphenation pattern files as C++ tables, at build time, so
that a process loading one of them (every reader, at its first page) finds it built.

    mkhyphenpatterns.py OUT.cpp RESOURCE_DIR NAME...

NAME is a file below RESOURCE_DIR (Resource/Hyphen/en.pattern); a NAME ending in .exception
is the English exception list, written as the words a load keeps (lowered, in order). Each table is built by the
hyphenator's own rules (CTextHyphenator.cpp, SharedPatterns): a byte order mark skipped, lines
split at CR and LF, empty lines and lines starting with ";" left out, a digit the value of the
gap where it stands, the patterns ordered by their letters as code points (a shorter one
first, equal ones in file order), then the trie breadth first. The file's bytes go with its
table: a load uses the table only for a file of exactly those bytes.
"""
import sys

BOM = b"\xef\xbb\xbf"
INDEXED = 0x250  # kHyphenRootIndexed of CTextHyphenatorTables.h


def parse(data):
    if len(data) < 4:
        return None
    if data.startswith(BOM):
        data = data[3:]
    text = data.decode("utf-8")  # the shipped files are well formed
    patterns = []
    for line in text.replace("\r", "\n").split("\n"):
        if not line or line[0] == ";":
            continue
        letters, values = [], [0]
        for c in line:
            if "0" <= c <= "9":
                values[-1] = ord(c) - ord("0")
            else:
                letters.append(ord(c))
                values.append(0)
        patterns.append((letters, values))
    return patterns or None


def build(patterns):
    ordered = sorted(patterns, key=lambda p: p[0])  # stable: equal letters keep file order
    letters = [p[0] for p in ordered]
    plist, values = [], []
    for p in ordered:
        plist.append((len(values), len(p[0])))
        values.extend(p[1])
    nodes = [[0, 0, -1]]
    child_letter, child_node = [], []
    open_ = [(0, 0, len(ordered), 0)]
    at = 0
    while at < len(open_):
        node, lo, hi, depth = open_[at]
        at += 1
        k = lo
        if depth > 0 and len(letters[k]) == depth:
            nodes[node][2] = k
        while k < hi and len(letters[k]) == depth:
            k += 1
        nodes[node][0] = len(child_letter)
        while k < hi:
            c = letters[k][depth]
            end = k + 1
            while end < hi and letters[end][depth] == c:
                end += 1
            child = len(nodes)
            nodes.append([0, 0, -1])
            child_letter.append(c)
            child_node.append(child)
            nodes[node][1] += 1
            open_.append((child, k, end, depth + 1))
            k = end
    root = [0] * INDEXED
    first, count = nodes[0][0], nodes[0][1]
    for i in range(first, first + count):
        if child_letter[i] < INDEXED:
            root[child_letter[i]] = child_node[i]
    return plist, values, nodes, child_letter, child_node, root


def lower_letter(c):
    o = ord(c)
    if ord("A") <= o <= ord("Z") or o in (0xC4, 0xD6, 0xDC):
        return chr(o + 32)
    return c


def exceptions(data):
    """The English exception list as a load reads it: each entry lowered, the list in the order
    of its letters with the hyphens left out (as it stands when already in that order)."""
    if len(data) < 4:
        return None
    if data.startswith(BOM):
        data = data[3:]
    text = data.decode("utf-8")
    words = ["".join(lower_letter(c) for c in line)
             for line in text.replace("\r", "\n").split("\n") if line and line[0] != ";"]
    keys = [w.replace("-", "") for w in words]
    if any(keys[i + 1] < keys[i] for i in range(len(keys) - 1)):
        words = [w for _, w in sorted(zip(keys, words), key=lambda p: p[0])]
    return words


def numbers(values, per_line=24):
    values = [str(v) for v in values]
    return ",\n".join(", ".join(values[i:i + per_line]) for i in range(0, len(values), per_line))


def literal(data):
    out, line = [], []
    for b in data:
        c = chr(b)
        if c == "\\" or c == '"':
            line.append("\\" + c)
        elif 32 <= b < 127 and c != "?":
            line.append(c)
        else:
            line.append("\\%03o" % b)
        if b == 10 or len(line) > 100:
            out.append('"' + "".join(line) + '"')
            line = []
    if line:
        out.append('"' + "".join(line) + '"')
    return "\n    ".join(out) if out else '""'


def main():
    out, resources, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    body = ["// Made by engine/layout/core/mkhyphenpatterns.py from the shipped pattern files.",
            '#include "engine/layout/core/CTextHyphenatorTables.h"', "", "namespace {"]
    rows, lists = [], []
    for n, name in enumerate(names):
        with open(resources + "/" + name, "rb") as f:
            data = f.read()
        if name.endswith(".exception"):
            words = exceptions(data)
            if words is None:
                continue
            starts = [0]
            for w in words:
                starts.append(starts[-1] + len(w))
            body += [
                "const char kBytes%d[] =\n    %s;" % (n, literal(data)),
                "const wchar_t kWords%d[] = {\n%s};" % (
                    n, numbers([ord(c) for c in "".join(words)] or [0])),
                "const uint32_t kStarts%d[] = {\n%s};" % (n, numbers(starts)),
            ]
            lists.append("    {L\"%s\", kBytes%d, %d, kWords%d, kStarts%d, %d}," % (
                name, n, len(data), n, n, len(words)))
            continue
        patterns = parse(data)
        if patterns is None:
            continue
        plist, values, nodes, child_letter, child_node, root = build(patterns)
        body += [
            "const char kBytes%d[] =\n    %s;" % (n, literal(data)),
            "const CTextHyphenPatternRef kList%d[] = {\n%s};" % (
                n, ",\n".join("{%d, %d}" % p for p in plist)),
            "const uint8_t kValues%d[] = {\n%s};" % (n, numbers(values)),
            "const CTextHyphenNode kNodes%d[] = {\n%s};" % (
                n, ",\n".join("{%d, %d, %d}" % tuple(x) for x in nodes)),
            "const uint32_t kChildLetter%d[] = {\n%s};" % (n, numbers(child_letter)),
            "const uint32_t kChildNode%d[] = {\n%s};" % (n, numbers(child_node)),
            "const uint32_t kRoot%d[] = {\n%s};" % (n, numbers(root)),
            "static_assert(sizeof(kRoot%d) / sizeof(kRoot%d[0]) == kHyphenRootIndexed, "
            "\"mkhyphenpatterns.py and CTextHyphenatorTables.h index the root alike\");" % (n, n),
        ]
        rows.append("    {L\"%s\", kBytes%d, %d, kList%d, %d, kValues%d, %d, kNodes%d, %d, kChildLetter%d, "
                    "kChildNode%d, %d, kRoot%d}," % (name, n, len(data), n, len(plist), n, len(values), n,
                                                  len(nodes), n, n, len(child_letter), n))
    body += ["}  // namespace", "",
             "extern const CTextHyphenShippedTable kShippedHyphenTables[] = {", *rows, "};",
             "extern const size_t kShippedHyphenTableCount = %d;" % len(rows), "",
             "extern const CTextHyphenShippedExceptions kShippedHyphenExceptions[] = {",
             *(lists or ["    {nullptr, nullptr, 0, nullptr, nullptr, 0},"]), "};",
             "extern const size_t kShippedHyphenExceptionCount = %d;" % len(lists), ""]
    text = "\n".join(body)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
