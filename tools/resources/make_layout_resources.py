#!/usr/bin/env python3
"""Makes the layout library's resource files from Debian's data, once; the results are
committed under engine/resources/Resource/ so that builds and CI need none of the packages.

  make_layout_resources.py [OUT]      OUT defaults to engine/resources beside this tree

Hyphen/en.pattern                 hyphen-en-us        /usr/share/hyphen/hyph_en_US.dic
Hyphen/en.pattern.exception       texlive-base        tex/generic/hyphenex/ushyphex.tex
Hyphen/de.pattern                 texlive-lang-german hyph-utf8 hyph-de-1996.pat.txt
Hyphen/de-traditional.pattern     texlive-lang-german hyph-utf8 hyph-de-1901.pat.txt
GuessLanguage/Blocks.txt          unicode-data        /usr/share/unicode/Blocks.txt
GuessLanguage/en.txt, de.txt      libexttextcat-data  /usr/share/libexttextcat/{en,de}.lm

Every file is UTF-8 behind a byte order mark, one entry a line. Only the standard library.
"""
import os
import re
import sys

BOM = "\ufeff"
TEX = "/usr/share/texlive/texmf-dist/tex/generic"
PATTERNS = TEX + "/hyph-utf8/patterns/txt"

# Block names the guesser tests for; Unicode spells some differently or splits them.
RENAME = {
    "Latin-1 Supplement": "Extended Latin",
    "Latin Extended-A": "Extended Latin",
    "Latin Extended-B": "Extended Latin",
    "Latin Extended Additional": "Extended Latin",
    "Kangxi Radicals": "KangXi Radicals",
}


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(BOM + "".join(line + "\n" for line in lines))


def pattern_key(pattern):
    """The order the hyphenator walks its patterns in: the letters (all but the digits) as code
    points, a shorter pattern before a longer one it begins. Written in it, a file needs no
    sort at load; patterns of the same letters keep their order (the first one applies)."""
    return [ord(c) for c in pattern if not "0" <= c <= "9"]


def hunspell_patterns(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for i, line in enumerate(f):
            line = line.strip()
            if i == 0 or not line or line[0] in "%#" or re.match(r"^[A-Z]+[ -]?", line):
                continue  # charset line, LEFTHYPHENMIN and the like, comments
            if "/" in line or "=" in line:
                continue  # non-standard (discretionary) patterns
            out.append(line)
    return sorted(out, key=pattern_key)


def tex_patterns(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("%", 1)[0].strip()
            out.extend(line.split())
    return sorted(out, key=pattern_key)


def exception_key(entry):
    return [ord(c) for c in entry.replace("-", "")]


def tex_exceptions(path):
    words, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("%", 1)[0]
            if "\\hyphenation{" in line:
                inside = True
                line = line.split("\\hyphenation{", 1)[1]
            if inside:
                end = "}" in line
                words.extend(w.lower() for w in line.split("}", 1)[0].split())
                if end:
                    inside = False
    words = [w for w in words if re.fullmatch(r"[a-z-]+", w)]
    return sorted(set(words), key=exception_key)


def blocks(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([0-9A-F]{4})\.\.([0-9A-F]{4}); (.+)$", line.strip())
            if m:
                out.append("%s..%s; %s" % (m.group(1), m.group(2), RENAME.get(m.group(3), m.group(3))))
    assert out[0].endswith("; Basic Latin")
    return out


def trigram_model(path):
    """The profile's three-character n-grams ("_" is a word boundary, written as a space),
    lower case, each with its rank among them, sorted by trigram."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            gram = line.split("\t", 1)[0].strip()
            if len(gram) == 3:
                gram = gram.replace("_", " ").lower()  # the guesser lower-cases its text
                if gram not in rows:
                    rows.append(gram)
    model = [(g, rank + 1) for rank, g in enumerate(rows)]
    return ["%s\t%d" % (g, r) for g, r in sorted(model)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "engine", "resources")
    res = os.path.join(out, "Resource")
    write(res + "/Hyphen/en.pattern", hunspell_patterns("/usr/share/hyphen/hyph_en_US.dic"))
    write(res + "/Hyphen/en.pattern.exception", tex_exceptions(TEX + "/hyphenex/ushyphex.tex"))
    write(res + "/Hyphen/de.pattern", tex_patterns(PATTERNS + "/hyph-de-1996.pat.txt"))
    write(res + "/Hyphen/de-traditional.pattern", tex_patterns(PATTERNS + "/hyph-de-1901.pat.txt"))
    write(res + "/GuessLanguage/Blocks.txt", blocks("/usr/share/unicode/Blocks.txt"))
    for code in ("en", "de"):
        write(res + "/GuessLanguage/%s.txt" % code, trigram_model("/usr/share/libexttextcat/%s.lm" % code))


if __name__ == "__main__":
    main()
