#!/usr/bin/env python3
"""layercheck: fails when a source file includes a header of a layer above its own.

The layers, lowest first (a file may include its own layer and the ones below):
  platform/foundation < platform/ui < platform/ui/controllers < platform/ui/window and the other
      platform components
  engine/<area> in the engine's own order (base, storage, font, xml, model, page, layout, ...)
  libs/tools < libs/network < libs/business_model and libs/player; libs/ may use engine/ and
      platform/, but no platform UI header
  NuvraKit/ over engine/, libs/ and platform/
  iphone/ over everything above; tools/, tests/, bench/ and fuzz/ may include anything.
Nothing outside tools/, tests/, bench/ and fuzz/ includes a header from those folders.

Usage: layercheck.py [source-root]   (prints one line per violation; exit 1 if any)
"""
import os
import re
import sys

SOURCE_ROOTS = ("platform", "libs", "engine", "NuvraKit", "iphone")
FREE_ROOTS = ("tools", "tests", "bench", "fuzz")
EXTENSIONS = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')

# The engine's areas in the order they may use each other; areas of one rank may name each
# other (a model object and its parser context).
ENGINE_RANKS = [
    ("base",), ("storage",), ("font",),
    # model/base holds the model's plain types (file references, paths, text runs) that the
    # part parsers write into, so it sits with the XML layer rather than above it.
    ("xml/parser", "xml/sax", "xml/dom", "xml/writer", "xml/sxc", "xml", "model/base"),
    ("xml/parse", "model"),
    ("page/device",),
    ("page",),
    ("layout",),
]
ENGINE_TOP = len(ENGINE_RANKS)  # reflow, interactive, structure, editing, epub, ...

# Engine folders that may name a folder above them because a model object and its parser
# context need each other: the part schemas build the page, structure and interactive
# objects they read. Their CMakeLists.txt say so where they name each other.
ENGINE_MUTUAL = {
    "xml/parse": ("page/units", "interactive", "structure"),
}

# The desktop window drives the screens (it presses a navigation bar's back button), so it sits
# with the components above the controllers.
PLATFORM_RANKS = [("foundation",), ("ui",), ("ui/controllers",)]
PLATFORM_TOP = len(PLATFORM_RANKS)  # window, push, analytics, intro, keychain, ...
PLATFORM_ABOVE = ("ui/window",)

# Platform folders that are UI (or stand on it): out of the business layer's reach.
PLATFORM_UI = ("platform/ui/", "platform/intro/", "platform/push/")

LIBS_RANKS = [("tools",), ("network",)]
LIBS_TOP = len(LIBS_RANKS)  # business_model (with interact/), player


def _rank(rest, ranks, top, above=()):
    """The rank of a path below a root: the longest matching area prefix wins."""
    if any(rest == a or rest.startswith(a + "/") for a in above):
        return top
    best, best_len = top, -1
    for i, areas in enumerate(ranks):
        for area in areas:
            if (rest == area or rest.startswith(area + "/")) and len(area) > best_len:
                best, best_len = i, len(area)
    return best


def layer_of(path):
    """(tier, rank) for a source-root-relative path, or None outside the product roots.
    Tiers: 0 platform, 1 engine, 2 libs, 3 NuvraKit, 4 iphone."""
    parts = path.split("/", 1)
    root, rest = parts[0], (parts[1] if len(parts) > 1 else "")
    rest = os.path.dirname(rest)
    if root == "platform":
        return (0, _rank(rest, PLATFORM_RANKS, PLATFORM_TOP, PLATFORM_ABOVE))
    if root == "engine":
        return (1, _rank(rest, ENGINE_RANKS, ENGINE_TOP))
    if root == "libs":
        return (2, _rank(rest, LIBS_RANKS, LIBS_TOP))
    if root == "NuvraKit":
        return (3, 0)
    if root == "iphone":
        return (4, 0)
    return None


def _mutual(src, dst):
    src_dir = os.path.dirname(src.split("/", 1)[1])
    dst_dir = os.path.dirname(dst.split("/", 1)[1])
    for area, partners in ENGINE_MUTUAL.items():
        if src_dir == area or src_dir.startswith(area + "/"):
            return any(dst_dir == p or dst_dir.startswith(p + "/") for p in partners)
    return False


def allowed(src, dst):
    """May the file at src (root-relative) include the header at dst (root-relative)?"""
    src_root, dst_root = src.split("/", 1)[0], dst.split("/", 1)[0]
    if src_root in FREE_ROOTS:
        return True
    if dst_root in FREE_ROOTS:
        return False
    a, b = layer_of(src), layer_of(dst)
    if a is None or b is None:
        return True
    (ta, ra), (tb, rb) = a, b
    if ta == 0:  # platform knows nothing above itself
        return tb == 0 and rb <= ra
    if ta == 1:  # the engine is a library of its own
        if tb == 1 and _mutual(src, dst):
            return True
        return tb == 1 and rb <= ra
    if ta == 2:  # libs: no screens, no platform UI (listener interfaces instead)
        if tb == 0:
            return not dst.startswith(PLATFORM_UI)
        if tb == 2:
            return rb <= ra
        return tb == 1
    if ta == 3:  # the reader kit sits below the screens
        return tb <= 3
    return True


def resolve(root, src, quote, target):
    """The root-relative path an include names, or None for a system header."""
    if quote == '"':
        local = os.path.normpath(os.path.join(os.path.dirname(src), target))
        if os.path.isfile(os.path.join(root, local)):
            return local
    first = target.split("/", 1)[0]
    if first in SOURCE_ROOTS + FREE_ROOTS and "/" in target:
        return os.path.normpath(target)
    return None


def check(root):
    problems = []
    for top in SOURCE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                src = os.path.relpath(os.path.join(folder, name), root)
                try:
                    with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
                        lines = f.readlines()
                except OSError as e:
                    problems.append(f"{src}: cannot read: {e}")
                    continue
                for n, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    dst = resolve(root, src, m.group(1), m.group(2))
                    if dst and not allowed(src, dst):
                        problems.append(f"{src}:{n}: includes {m.group(2)} from a layer above")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    if not os.path.isdir(os.path.join(root, "platform")):
        print(f"layercheck: {root} is not a source root", file=sys.stderr)
        return 2
    problems = check(root)
    for p in problems:
        print(p)
    print(f"layercheck: {len(problems)} upward include(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
