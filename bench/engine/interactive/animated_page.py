#!/usr/bin/env python3
"""Writes animated.ktvf: one page of 200 squares in a 20 x 10 grid, every one animated over
2 s by one of four animations of 50 references each (slid by an offset, recoloured through
its own draw parameter, faded, or moved along a curve), plus 20 squares left alone.

  animated_page.py OUTDIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "engine", "model"))
import ktvf_fixtures as kf  # noqa: E402

ANIMATED = 200
STILL = 20

RES = ('<DrawParams><DrawParam ID="50"><FillColor Value="[R 200 30 30]"/></DrawParam>'
       '<DrawParam ID="51" Relative="50"/></DrawParams>'
       '<Paths><Path ID="30" Fill="true" Stroke="false">'
       '<AbbreviatedData>S 0 0 L 60 0 L 60 60 L 0 60 C</AbbreviatedData></Path></Paths>')


def place(i):
    """Corner of square i in document units: 20 to a row, 100 apart."""
    return 50 + (i % 20) * 100, 50 + (i // 20) * 100


def page_part():
    refs = []
    for i in range(ANIMATED + STILL):
        x, y = place(i)
        param = ' DrawParam="51"' if i % 4 == 1 else ""
        refs.append('<PageObject ID="%d" BaseRef="30"%s CTM="1 0 0 1 %d %d"/>'
                    % (1000 + i, param, x, y))
    groups = [[1000 + i for i in range(ANIMATED) if i % 4 == k] for k in range(4)]
    once = 'Duration="2s" RepeatCount="1"'
    ops = ['<SimpleAnimation AttributeName="_Offset" From="0 0" To="40 20" %s/>' % once,
           '<ColorAnimation AttributeName="FillColor" To="[R 30 30 200]" %s/>' % once,
           '<SimpleAnimation AttributeName="Alpha" From="1" To="0.2" %s/>' % once,
           '<MotionAnimation Path="S 0 0 B 10 -30 30 -30 40 0" RotateType="Auto" %s/>' % once]
    animations = "".join('<Animation RefIDList="%s" Trigger="Parallel">%s</Animation>'
                         % (" ".join(map(str, ids)), op) for ids, op in zip(groups, ops))
    return (kf.HEAD + '<Page><Content><Layer DrawParam="50"><PageBlock ID="100">'
            + "".join(refs) + '</PageBlock></Layer></Content><TimeLine>' + animations
            + '</TimeLine></Page>')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "animated.ktvf",
             kf.one_document_book([page_part()], "Res/Units.xml", RES, "BENCH", "Animated"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
