#!/usr/bin/env python3
"""Writes XML parts of about a given size over the schema Node(ID, Name?){ Node*, Text*, Leaf? }
(and two of a KTVF document) that log an error every few bytes at a path hundreds of elements
deep, and well-formed parts of the same size to compare with. Fixed content: the same
arguments give the same bytes.

  hostile_xml.py <kind> <bytes> [depth] <out>

  deep-leaves   nested nodes holding one leaf after another (one is allowed)
  deep-errors   nested nodes holding one small damaged node after another
  plain         nodes of texts, nested a few deep
  ktvf-page     a KTVF page part: page blocks nested deep, holding objects without BaseRef
  ktvf-structure  a KTVF structure part: sections of paragraphs, well formed

The depth of the first two grows with the size (one level per 2,000 bytes, 254 at most), so
that the same structure at two sizes is as much deeper as it is longer; a depth given fixes it.
"""
import sys


def _nest(depth, body, size):
    head = '<Node ID="1">' * depth
    tail = "</Node>" * depth
    count = max(1, (size - len(head) - len(tail)) // len(body))
    return head + body * count + tail


def _depth(size, depth):
    return depth if depth else max(1, min(254, size // 2000))


def deep_leaves(size, depth=0):
    return _nest(_depth(size, depth), "<Leaf/>", size)


def deep_errors(size, depth=0):
    return _nest(_depth(size, depth), '<Node ID="-1" Name="n"><Text>t</Text><Zed/></Node>', size)


def plain(size, depth=0):
    unit = '<Node ID="7" Name="section"><Text>paragraph text</Text><Node ID="8"><Leaf/></Node></Node>'
    return _nest(4, unit, size)


def ktvf_page(size, depth=0):
    depth = _depth(size, depth)
    head = "<Page><Content><Layer>" + "".join('<PageBlock ID="%d">' % (i + 1) for i in range(depth))
    tail = "</PageBlock>" * depth + "</Layer></Content></Page>"
    unit = '<PageObject ID="9" Boundary="0 0 1 1"/>'
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail


def ktvf_structure(size, depth=0):
    unit = ('<Paragraph StyleID="1"><Fragment PageID="1"><Piece Type="Text" AlternativeText="a">'
            '<ReferenceObjList><ReferenceObj RefIDList="1 2"/></ReferenceObjList></Piece>'
            '</Fragment></Paragraph>')
    head = '<StructureRoot><Story Name="m"><Section Name="1">'
    tail = "</Section></Story></StructureRoot>"
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit)) + tail


KINDS = {"deep-leaves": deep_leaves, "deep-errors": deep_errors, "plain": plain,
         "ktvf-page": ktvf_page, "ktvf-structure": ktvf_structure}


def main(argv):
    if len(argv) not in (4, 5) or argv[1] not in KINDS:
        sys.stderr.write(__doc__)
        return 2
    text = KINDS[argv[1]](int(argv[2]), int(argv[3]) if len(argv) == 5 else 0)
    if len(text) % 2:
        text += "\n"  # an even size: the handler's fuzz target logs for even sizes
    with open(argv[-1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
