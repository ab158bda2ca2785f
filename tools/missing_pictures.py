#!/usr/bin/env python3
"""Lists the pictures the sources ask for by a literal name (Image::named("x"), or a field of a
constant table of rows named in TABLES) that the bundle folder has no file for. Other names
made at run time are not seen; test files are skipped.

    python3 tools/missing_pictures.py            # names, one a line, with a caller
    python3 tools/missing_pictures.py --quiet    # names only

Exit status 1 when something is missing, so it can guard a build step.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ("iphone", "NuvraKit", "platform")
BUNDLE = os.path.join(ROOT, "iphone", "Resources")
SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".mm")
CALL = "Image::named("
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


def is_test(path):
    base = os.path.basename(path)
    parts = path.split(os.sep)
    return "tests" in parts or "test" in parts or re.search(r"_test\.|Test\.|_tests\.", base)


def call_argument(text, start):
    """The text between the call's parentheses (balanced), or None when unbalanced."""
    depth, i = 1, start
    in_str = False
    while i < len(text):
        ch = text[i]
        if in_str:
            if ch == "\\":
                i += 1
            elif ch == '"':
                in_str = False
        elif ch == '"':
            in_str = True
        elif ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                return text[start:i]
        i += 1
    return None


def top_level(arg):
    """The argument with nested calls and brackets removed: Get(row, "id") is no name."""
    out, depth, in_str, i = [], 0, False, 0
    while i < len(arg):
        ch = arg[i]
        if in_str:
            if depth == 0:
                out.append(ch)
            if ch == "\\":
                i += 1
                if depth == 0 and i < len(arg):
                    out.append(arg[i])
            elif ch == '"':
                in_str = False
        elif ch == '"':
            in_str = True
            if depth == 0:
                out.append(ch)
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif depth == 0:
            out.append(ch)
        i += 1
    return "".join(out)


def literal_names(arg):
    arg = top_level(arg)
    # A literal joined to something else ("a" + n, Format("%d", ...)) is a run-time name.
    if "+" in arg or "%" in arg or "Format" in arg:
        return []
    # Only the bare literal or a choice between literals: cond ? "a" : "b". A literal in the
    # condition (status == "close" ? ...) is compared, not shown.
    rest = LITERAL.sub("", arg)
    if "?" in rest:
        gaps, pos = [], 0
        for m in LITERAL.finditer(arg):
            gaps.append((pos, m.start()))
            pos = m.end()
        gaps.append((pos, len(arg)))
        for start, end in gaps:
            q = arg.find("?", start, end)
            if q != -1:
                arg = arg[q + 1:]
                break
    elif rest.strip() != "":
        return []
    return [n for n in LITERAL.findall(arg) if n]


def callers():
    for top in SOURCE_DIRS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames.sort()
            for fn in sorted(filenames):
                path = os.path.join(dirpath, fn)
                if not fn.endswith(SUFFIXES) or is_test(os.path.relpath(path, ROOT)):
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                pos = text.find(CALL)
                while pos != -1:
                    arg = call_argument(text, pos + len(CALL))
                    line = text.count("\n", 0, pos) + 1
                    for name in literal_names(arg or ""):
                        yield name, "%s:%d" % (os.path.relpath(path, ROOT), line)
                    pos = text.find(CALL, pos + len(CALL))


# Tables whose rows name pictures: file name -> (array, field). The file is looked up by name
# so that it may move between folders.
TABLES = {
    "QXApplicationControl.cpp": ("kIcons", "icon"),
    "LeftVC.cpp": ("kRows", "icon"),
    "QXGetRecommendControl.cpp": ("kShortcuts", "image"),
}


def table_names(text, array, field):
    """The literals at `field`'s place in each row of `const T array[] = {{...}, ...};`."""
    m = re.search(r"\b(\w+)\s+" + array + r"\s*\[[^\]]*\]\s*=\s*\{", text)
    if not m:
        return None
    decl = re.search(r"struct\s+" + m.group(1) + r"\s*\{([^}]*)\}", text)
    if not decl:
        return None
    fields = [f.strip().split()[-1].lstrip("*&") for f in decl.group(1).replace(",", ";").split(";")
              if f.strip()]
    # "const char* key, *icon;" style declarations keep their names after the split.
    if field not in fields:
        return None
    index = fields.index(field)
    body = call_argument(text.replace("{", "(").replace("}", ")"), m.end())
    names = []
    for row in re.finditer(r"\(([^()]*)\)", body or ""):
        cells = [c.strip() for c in row.group(1).split(",")]
        if index < len(cells):
            lit = LITERAL.fullmatch(cells[index])
            if lit and lit.group(1):
                names.append(lit.group(1))
    return names


def table_callers():
    found = set()
    for top in SOURCE_DIRS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            for fn in sorted(filenames):
                if fn not in TABLES:
                    continue
                path = os.path.join(dirpath, fn)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                names = table_names(text, *TABLES[fn])
                if names is None:
                    raise SystemExit("missing_pictures: no table %s with a field %s in %s"
                                     % (TABLES[fn] + (os.path.relpath(path, ROOT),)))
                found.add(fn)
                for name in names:
                    yield name, "%s (%s)" % (os.path.relpath(path, ROOT), TABLES[fn][0])
    for fn in sorted(set(TABLES) - found):
        raise SystemExit("missing_pictures: no file %s" % fn)


def present(name, files):
    stem, dot, ext = name.rpartition(".")
    if dot and "/" not in ext:
        return stem + "@2x." + ext in files or name in files
    return any(name + s in files for s in ("@2x.png", ".png", ".jpg", ".jpeg", ".gif"))


def main():
    quiet = "--quiet" in sys.argv[1:]
    files = set()
    for dirpath, _, filenames in os.walk(BUNDLE):
        for fn in filenames:
            files.add(os.path.relpath(os.path.join(dirpath, fn), BUNDLE))
    missing = {}
    for name, where in list(callers()) + list(table_callers()):
        if not present(name, files):
            missing.setdefault(name, []).append(where)
    for name in sorted(missing):
        if quiet:
            print(name)
        else:
            print("%-32s %s%s" % (name, missing[name][0],
                                   " (+%d)" % (len(missing[name]) - 1) if len(missing[name]) > 1 else ""))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
