#!/usr/bin/env python3
"""Writes timeline.ktvf, a page whose time line moves, hides, recolours and slides squares,
with the document-model fixture writer.

  timeline_fixtures.py OUTDIR
  timeline_fixtures.py --fuzz-corpus DIR   seeds of the time-line fuzz target: the units, a
                                           NUL byte, then one page part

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
2 s and a sequenced one of 1 s. Page 5: stroked squares whose fill colour (red -> green) and
line width (4 -> 12) run over 2 s: 21 at (0, 0) with a draw parameter that inherits both
through Relative, 22 at (100, 0) with one that has its own (blue, 6), 23 at (200, 0) sharing
21's parameter, not animated.

motion_wide.ktvf and motion_fine.ktvf: one page whose reference 11 moves along a path of 2,000
cubic curves over 1 s, in a document unit of 1,000 mm and of 0.1 mm.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

UNITS = (
    '<DrawParams><DrawParam ID="50"><FillColor Value="[R 255 0 0]"/></DrawParam>'
    '<DrawParam ID="52"><FillColor Value="[R 0 0 255]"/></DrawParam>'
    '<DrawParam ID="55"><FillColor Value="[R 255 0 0]"/><StrokeColor Value="[R 0 0 0]"/>'
    '<Width>4</Width></DrawParam>'
    '<DrawParam ID="56" Relative="55"/>'
    '<DrawParam ID="57" Relative="55"><FillColor Value="[R 0 0 255]"/><Width>6</Width></DrawParam>'
    '</DrawParams>'
    '<Paths>'
    '<Path ID="30" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path>'
    '<Path ID="31" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 40 0 L 40 40 L 0 40 C</AbbreviatedData></Path>'
    '<Path ID="32" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path>'
    '<Path ID="33" Fill="true" Stroke="true">'
    '<AbbreviatedData>S 5 5 L 35 5 L 35 35 L 5 35 C</AbbreviatedData></Path>'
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


INHERITED = (
    kf.HEAD + '<Page><Content><Layer><PageBlock ID="100">'
    '<PageObject ID="21" BaseRef="33" DrawParam="56" CTM="1 0 0 1 0 0"/>'
    '<PageObject ID="22" BaseRef="33" DrawParam="57" CTM="1 0 0 1 100 0"/>'
    '<PageObject ID="23" BaseRef="33" DrawParam="56" CTM="1 0 0 1 200 0"/>'
    '</PageBlock></Layer></Content><TimeLine>'
    + animation("21 22", "Parallel",
                '<ColorAnimation AttributeName="FillColor" To="[R 0 255 0]" Duration="2s" %s/>'
                '<SimpleAnimation AttributeName="Width" To="12" Duration="2s" %s/>'
                % (ONCE, ONCE))
    + '</TimeLine></Page>')


def curves(count):
    """A path of count cubic curves, each 10 units long, bulging 40 units up or down."""
    out = ["S 0 0"]
    for i in range(count):
        x, bulge = 10 * i, 40 if i % 2 else -40
        out.append("B %d %d %d %d %d 0" % (x + 3, bulge, x + 7, bulge, x + 10))
    return " ".join(out)


MOVING = (kf.HEAD + '<Page>' + CONTENT + '<TimeLine>'
          + animation("11", "Parallel", '<MotionAnimation Path="%s" Duration="1s" %s/>'
                      % (curves(2000), ONCE))
          + '</TimeLine></Page>')


def book():
    return kf.one_document_book([PAGE, STILL, ENDLESS, CLICKED, INHERITED], "Res/Units.xml",
                                UNITS, "ANIM", "Animations")


def motion_book(unit):
    """A book of one page, MOVING, whose document unit is unit millimetres."""
    revisions = kf.one_document_book([MOVING], "Res/Units.xml", UNITS, "MOVE", "Motion")
    for item in revisions[0]["items"]:
        if item["path"] == "/Doc_1/Document.xml":
            item["text"] = item["text"].replace(
                "<CommonData>", "<CommonData><DefaultUnit>%g</DefaultUnit>" % unit)
    return revisions


def seeds():
    """Each page above and a few more: signed clock texts, every turning mode of a motion,
    sums and accumulation."""
    def page(animations):
        return kf.HEAD + '<Page>' + CONTENT + '<TimeLine>' + animations + '</TimeLine></Page>'
    motion = ''.join(
        animation("14", "Sequence", '<MotionAnimation Path="S 0 200 B 50 150 150 250 200 200 C" '
                  'RotateType="%s" RotateAngle="90" Duration="1s" %s/>' % (rotate, ONCE))
        for rotate in ("Auto", "AutoReverse", "fixed"))
    signed = animation(
        "11 12", "Parallel",
        '<SimpleAnimation AttributeName="_Offset" By="10 10" Begin="+2ms" Duration="+1.5s" '
        'End="-2ms" %s/><SetAnimation AttributeName="Alpha" To="0.5" Begin="-2ms" '
        'Duration="2ms" %s/>' % (ONCE, ONCE))
    summed = animation(
        "15", "Click",
        '<SimpleAnimation AttributeName="Width" By="2" Duration="0.5s" RepeatCount="3" '
        'Additive="Sum" Accumulate="Sum"/><SetAnimation AttributeName="Rule" To="Even-Odd" '
        'Duration="1s" RepeatDuration="indefinite" Fill="Freeze"/>')
    return {"moving": PAGE, "still": STILL, "endless": ENDLESS, "clicked": CLICKED,
            "inherited": INHERITED, "motion_curves": page(motion), "signed_clocks": page(signed),
            "sums": page(summed),
            "short_path": MOVING.replace(curves(2000), curves(20))}


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-corpus":
        os.makedirs(argv[2], exist_ok=True)
        for name, text in seeds().items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(UNITS.encode() + b"\0" + text.encode())
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "timeline.ktvf", book())
    kf.write(argv[1], "motion_wide.ktvf", motion_book(1000))
    kf.write(argv[1], "motion_fine.ktvf", motion_book(0.1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
