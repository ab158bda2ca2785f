"""Writes functions.ktvf: a one-page book whose public resource part holds document functions
read as the engine reads them: a usable colour function, one that another calls, one named
like a built-in (refused with 21630237) and one with a tab inside an atom (refused with 3085).

  python3 function_fixtures.py <out dir>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

UNITS = (
    '<Functions>'
    '<Function ID="60" Name="halve"><InOutArgs>[x]</InOutArgs>'
    '<Expression>[set x [mul x 0.5]]</Expression></Function>'
    '<Function ID="61" Name="colour"><InOutArgs>[r g b]</InOutArgs><LocalVars>[t]</LocalVars>'
    '<Expression>[set t [sub 1 r]]</Expression>'
    '<Expression>[if [gt t 0.5] [set r t] [halve r]]</Expression></Function>'
    '<Function ID="62" Name="ADD"><InOutArgs>[x]</InOutArgs>'
    '<Expression>[set x 1]</Expression></Function>'
    '<Function ID="63" Name="tabbed"><InOutArgs>[x]</InOutArgs>'
    '<Expression>[set x [add x&#9;1]]</Expression></Function>'
    '</Functions>')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "functions.ktvf",
             kf.one_document_book([kf.page(1)], "Res/Units.xml", UNITS, "FUNC", "Functions"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
