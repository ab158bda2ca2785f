#!/usr/bin/env python3
"""Writes XML parts of about a given size over the schema Node(ID, Name?){ Node*, Text*, Leaf? }
that log an error every few bytes at a path hundreds of elements deep, and a well-formed part
of the same size to compare with. Fixed content: the same arguments give the same bytes.

  hostile_xml.py <kind> <bytes> [depth] <out>

  deep-leaves   nested nodes holding one leaf after another (one is allowed)
  deep-errors   nested nodes holding one small damaged node after another
  plain         nodes of texts, nested a few deep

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


KINDS = {"deep-leaves": deep_leaves, "deep-errors": deep_errors, "plain": plain}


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
