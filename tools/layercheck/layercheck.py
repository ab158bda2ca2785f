#!/usr/bin/env python3
"""layercheck: fails when a source file includes a header of a layer above its own.

The layers, lowest first (a file may include its own layer and the ones below):
  platform/foundation < platform/ui < platform/ui/controllers < platform/ui/window and the other
      platform components
  engine/<area> in the engine's own order (base, storage, font, xml, model, page, layout, ...)
      with structure, editing and epub on top, where structure and editing never name epub
  libs/tools < libs/network < libs/business_model and libs/player; libs/ may use engine/ and
      platform/, but no platform UI header
  NuvraKit/ over engine/, libs/ and platform/, in its own order: Setting and Model < Shared <
      Scene/DocEngine < Scene/DocView < Scene/DocController < Scene < Director < the public face;
      a format's folder under Scene/DocEngine is named only by itself and the public face
  iphone/ over everything above, in its own order: Classes/Common (shared widgets, `tool`) <
      Interaction and Nuvra (beside each other, neither naming the other) < Classes (the
      learning screens) < App (the shell)
  tools/, tests/, bench/ and fuzz/ may include anything.
Nothing outside tools/, tests/, bench/ and fuzz/ includes a header from those folders.
The libraries (every qx_library in the tree's CMakeLists.txt) and the libraries their DEPS
name form no cycle, but for the few pairs listed in ALLOWED_LIBRARY_PAIRS.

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
    # The page units know text only through the distiller maker the text layer sets at start.
    ("page/units",),
    ("page",),
    ("layout",),
]
ENGINE_TOP = len(ENGINE_RANKS)  # schema, interactive, structure, editing, epub, ...
# Within the top rank the EPUB kit builds its pages through the flow structure's EPUB helper and
# the editors, so those two never name the kit.
ENGINE_BELOW_EPUB = ("structure", "editing")
# The entry points start the engine and install the part schemas, so they stand on top; the
# standalone text renderer reads the started engine's folders, so it stands there with them.
ENGINE_ABOVE = ("model/entry", "layout/textrender")

# The desktop window drives the screens (it presses a navigation bar's back button), so it sits
# with the components above the controllers.
PLATFORM_RANKS = [("foundation",), ("ui",), ("ui/controllers",)]
PLATFORM_TOP = len(PLATFORM_RANKS)  # window, push, analytics, intro, keychain, ...
PLATFORM_ABOVE = ("ui/window",)

# Platform folders that are UI (or stand on it): out of the business layer's reach.
PLATFORM_UI = ("platform/ui/", "platform/intro/", "platform/push/")

LIBS_RANKS = [("tools",), ("network",)]
LIBS_TOP = len(LIBS_RANKS)  # business_model (with interact/), player

# The reader kit bottom to top. Views know engines only through the engine base, controllers
# reach the scene only through QXKSceneHost, and the application sees only the public face.
NUVRAKIT_RANKS = [
    ("Source/Setting", "Source/Model"),
    ("Source/Shared",),
    ("Source/Scene/DocEngine",),
    ("Source/Scene/DocView",),
    ("Source/Scene/DocController",),
    ("Source/Scene",),
    ("Source/Director",),
]
NUVRAKIT_TOP = len(NUVRAKIT_RANKS)  # NuvraKit.h, NuvraKitScene.h, NuvraKitSetting.h
# Format engines (PDF, TXT, ...) register themselves at start; only the public face names them.
NUVRAKIT_FORMATS = "Source/Scene/DocEngine/"

# The application bottom to top. The chat screens and the e-book module stand beside each other
# on the shared widgets; what they open among the learning screens is registered by those. The
# shell on top hands the screens what they need (QXAppShell, QXChatShell).
IPHONE_RANKS = [
    ("Classes/Common",),
    ("Interaction", "Nuvra"),
    ("Classes",),
    ("App",),
]
IPHONE_TOP = len(IPHONE_RANKS)
IPHONE_BESIDE = 1  # the rank whose areas may not include each other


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
        return (1, _rank(rest, ENGINE_RANKS, ENGINE_TOP, ENGINE_ABOVE))
    if root == "libs":
        return (2, _rank(rest, LIBS_RANKS, LIBS_TOP))
    if root == "NuvraKit":
        return (3, _rank(rest, NUVRAKIT_RANKS, NUVRAKIT_TOP))
    if root == "iphone":
        return (4, _rank(rest, IPHONE_RANKS, IPHONE_TOP))
    return None


def _format_of(path):
    """The format folder ("PDF") below the engine base a kit path lies in, or None."""
    rest = os.path.dirname(path.split("/", 1)[1])
    if not rest.startswith(NUVRAKIT_FORMATS):
        return None
    return rest[len(NUVRAKIT_FORMATS):].split("/", 1)[0]


def _format_visible(src, dst, src_rank):
    fmt = _format_of(dst)
    return fmt is None or src_rank == NUVRAKIT_TOP or _format_of(src) == fmt


def _engine_area(path):
    """The folder below engine/ ("epub", "structure", ...) a path lies in."""
    return path.split("/")[1] if path.count("/") > 1 else ""


def _iphone_area(path):
    """The top folder below iphone/ ("Interaction", "Nuvra", ...) a path lies in."""
    return path.split("/")[1] if path.count("/") > 1 else ""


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
        if tb == 1 and _engine_area(dst) == "epub" and _engine_area(src) in ENGINE_BELOW_EPUB:
            return False
        return tb == 1 and rb <= ra
    if ta == 2:  # libs: no screens, no platform UI (listener interfaces instead)
        if tb == 0:
            return not dst.startswith(PLATFORM_UI)
        if tb == 2:
            return rb <= ra
        return tb == 1
    if ta == 3:  # the reader kit sits below the screens
        if tb == 3:
            return rb <= ra and _format_visible(src, dst, ra)
        return tb < 3
    if tb == 4:
        if ra == rb == IPHONE_BESIDE and _iphone_area(src) != _iphone_area(dst):
            return False
        return rb <= ra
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


# Pairs of libraries that may name each other in DEPS (a cycle through them is not reported),
# each with its reason. Every other cycle among libraries fails.
def _pairs(reason, *pairs):
    return {frozenset(p): reason for p in pairs}


ALLOWED_LIBRARY_PAIRS = {
    # The document model is one area split by part kind; these halves call each other.
    **_pairs("an open document reads its body in the file's main entry; the file makes it",
             ("engine_model_document", "engine_model_file")),
    **_pairs("the document toolkit edits a document's parts; the document holds its resources",
             ("engine_model_document", "engine_model_resource")),
    **_pairs("the resource editor places a font's files; fonts are resource units",
             ("engine_model_font", "engine_model_resource")),
}

QX_LIBRARY = re.compile(r"\bqx_library\(")
DEPS_END = ("PKG", "SOURCES", "NO_UNITY", "PUBLIC_DEPS")


def library_deps(root):
    """{library: [libraries its DEPS name]} for every qx_library under the product roots."""
    deps = {}
    for top in SOURCE_ROOTS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8",
                      errors="replace") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for m in QX_LIBRARY.finditer(text):
                depth, i = 1, m.end()
                while depth and i < len(text):
                    depth += {"(": 1, ")": -1}.get(text[i], 0)
                    i += 1
                words = text[m.end():i - 1].split()
                if not words:
                    continue
                named, inside = [], False
                for w in words[1:]:
                    if w == "DEPS":
                        inside = True
                    elif w in DEPS_END:
                        inside = False
                    elif inside and not w.startswith("$") and "::" not in w:
                        named.append(w)
                deps[words[0]] = named
    return deps


def library_cycles(deps):
    """The cycles among the libraries (strongly connected components of more than one),
    leaving out the edges of the allowed pairs; each sorted, the list sorted."""
    def kept(a, b):
        return b in deps and b != a and frozenset((a, b)) not in ALLOWED_LIBRARY_PAIRS

    index, low, stack, on, found = {}, {}, [], set(), []
    for start in sorted(deps):
        if start in index:
            continue
        # Tarjan's algorithm without recursion: (node, iterator over its successors).
        work = [(start, iter(deps[start]))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on.add(start)
        while work:
            v, succ = work[-1]
            for w in succ:
                if not kept(v, w):
                    continue
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(deps[w])))
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[v])
                if low[v] == index[v]:
                    comp = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        comp.append(w)
                        if w == v:
                            break
                    if len(comp) > 1:
                        found.append(sorted(comp))
    return sorted(found)


def check_libraries(root):
    return [f"library cycle: {' '.join(c)}" for c in library_cycles(library_deps(root))]


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    if not os.path.isdir(os.path.join(root, "platform")):
        print(f"layercheck: {root} is not a source root", file=sys.stderr)
        return 2
    problems = check(root)
    cycles = check_libraries(root)
    for p in problems + cycles:
        print(p)
    print(f"layercheck: {len(problems)} upward include(s), {len(cycles)} library cycle(s)")
    return 1 if problems or cycles else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
