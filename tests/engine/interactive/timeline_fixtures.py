#!/usr/bin/env python3
"""Writes timeline.ktvf, a page whose time line moves, hides, recolours and slides squares,
with the document-model fixture writer.

  timeline_fixtures.py OUTDIR

Page 1 (squares 40 units wide; red unless said):
  11 at (0, 0)       A, Parallel: "_Offset" 0 0 -> 200 0 over 2 s, frozen (the id is
                     listed twice: two nodes, one animated reference)
  12 at (0, 100)     B, Sequence (starts at 2 s): "Invisible" true for 1 s (on a unit of
                     its own: the flag belongs to the unit, not to the reference)
  --                 X, Parallel: names only id 999, which the page lacks (error 1222)
  13 at (200, 100)   C, Click (second segment): its own draw parameter's fill, blue -> green
                     over 1 s, frozen
  14 at (0, 200)     D, Parallel: an attribute no unit has (error 1223), then a motion along
                     (0, 200) -> (200, 200) over 1 s, not frozen
  15 at (200, 200)   not animated
Page 2 has the same content without a time line. Page 3: an animation whose trigger is
unknown, then an endless click animation. Page 4: a click animation of 5 s, a parallel one of
2 s and a sequenced one of 1 s.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

UNITS = (
    '<DrawParams><DrawParam ID="50"><FillColor Value="[R 255 0 0]"/></DrawParam>'
    '<DrawParam ID="52"><FillColor Value="[R 0 0 255]"/></DrawParam></DrawParams>'
    '<Paths>'
    '<Path ID="30" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path>'
    '<Path ID="31" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 40 0 L 40 40 L 0 40 C</AbbreviatedData></Path>'
    '<Path ID="32" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path>'
    '</Paths>')


def ref(rid, x, y, extra="", unit=30):
    return ('<PageObject ID="%d" BaseRef="%d"%s CTM="4 0 0 4 %d %d"/>' % (rid, unit, extra, x, y))


CONTENT = (
    '<Content><Layer DrawParam="50"><PageBlock ID="100">'
    + ref(11, 0, 0) + ref(12, 0, 100, unit=32) + ref(13, 200, 100, ' DrawParam="52"')
    + '<PageObject ID="14" BaseRef="31" CTM="1 0 0 1 0 200"/>'
    + ref(15, 200, 200)
    + '</PageBlock></Layer></Content>')

ONCE = 'RepeatCount="1"'

TIMELINE = (
    '<TimeLine>'
    '<Animation RefIDList="11 11" Trigger="Parallel">'
    '<SimpleAnimation AttributeName="_Offset" From="0 0" To="200 0" Duration="2s" %s '
    'Fill="Freeze"/></Animation>'
    '<Animation RefIDList="12" Trigger="Sequence">'
    '<SetAnimation AttributeName="Invisible" To="true" Duration="1s" %s/></Animation>'
    '<Animation RefIDList="999" Trigger="Parallel">'
    '<SetAnimation AttributeName="Alpha" To="0" Duration="1s" %s/></Animation>'
    '<Animation RefIDList="13" Trigger="Click">'
    '<ColorAnimation AttributeName="FillColor" From="[R 0 0 255]" To="[R 0 255 0]" '
    'Duration="1s" %s Fill="Freeze"/></Animation>'
    '<Animation RefIDList="[14" Trigger="Parallel">'
    '<SimpleAnimation AttributeName="Bogus" To="1" Duration="1s" %s/>'
    '<MotionAnimation Path="S 0 200 L 200 200" Duration="1s" %s/></Animation>'
    '</TimeLine>') % ((ONCE,) * 6)

PAGE = kf.HEAD + '<Page>' + CONTENT + TIMELINE + '</Page>'
STILL = kf.HEAD + '<Page>' + CONTENT + '</Page>'


def animation(ids, trigger, op):
    return '<Animation RefIDList="%s" Trigger="%s">%s</Animation>' % (ids, trigger, op)


def offset(duration, repeat):
    return ('<SimpleAnimation AttributeName="_Offset" By="10 0" Duration="%s" RepeatCount="%s"/>'
            % (duration, repeat))


ENDLESS = (kf.HEAD + '<Page>' + CONTENT + '<TimeLine>'
           + animation("11", "Later", offset("1s", "1"))
           + animation("11", "Click", offset("1s", "indefinite"))
           + '</TimeLine></Page>')
CLICKED = (kf.HEAD + '<Page>' + CONTENT + '<TimeLine>'
           + animation("11", "Click", offset("5s", "1"))
           + animation("12", "Parallel", offset("2s", "1"))
           + animation("13", "Sequence", offset("1s", "1"))
           + '</TimeLine></Page>')


def book():
    return kf.one_document_book([PAGE, STILL, ENDLESS, CLICKED], "Res/Units.xml", UNITS, "ANIM",
                                "Animations")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "timeline.ktvf", book())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
