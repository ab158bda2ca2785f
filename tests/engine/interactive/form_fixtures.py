"""Writes forms.ktvf: a one-page book whose document names a Forms part with three forms (two
whose names differ only in case, one without form data), a control style, and text fields
bound to present, missing and unknown values; and controls.ktvf, the same book without its
Forms part.

  python3 form_fixtures.py <out dir>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import ktvf_fixtures as kf  # noqa: E402

FORMS = (
    kf.HEAD +
    '<Forms>'
    '<Form ID="900" Name="Survey"><DefaultFormData>Survey_Default.xml</DefaultFormData>'
    '<FormData>Survey_Data.xml</FormData></Form>'
    '<Form ID="901" Name="survey"><DefaultFormData>Survey_Default.xml</DefaultFormData>'
    '<FormData>survey_lower.xml</FormData></Form>'
    '<Form ID="902" Name="Empty"><DefaultFormData>Survey_Default.xml</DefaultFormData></Form>'
    '<ControlStyle Name="plain"><Border/><Background/><UIBorder/><UIBackground/>'
    '<TextStyle Font="f" Size="10"/></ControlStyle>'
    '</Forms>')


def field(unit_id, binding):
    return ('<TextField ID="%d" Width="10" Height="2" Binding="%s" UIBoundary="0 0 10 2">'
            '<Caption/></TextField>' % (unit_id, binding))


UNITS = ('<Controls>' +
         field(20, "Survey:/Answers/Q[1]") +
         field(21, "survey:/Answers/Q[1]") +
         field(22, "Survey:/Answers/Q[9]") +
         field(23, "Empty:/Answers/Q[1]") +
         field(24, "Nobody:/Answers/Q[1]") +
         '</Controls>')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "controls.ktvf",
             kf.one_document_book([kf.page(1)], "Res/Units.xml", UNITS, "CTRLS", "Controls"))
    book = kf.one_document_book(
        [kf.page(1)], "Res/Units.xml", UNITS, "FORMS", "Forms",
        extra=[kf.insert("/Doc_1/Forms.xml", FORMS),
               kf.insert("/Doc_1/Survey_Data.xml",
                         kf.HEAD + "<Answers><Q>yes</Q><Q>no</Q></Answers>"),
               kf.insert("/Doc_1/survey_lower.xml", kf.HEAD + "<Answers><Q>lower</Q></Answers>"),
               kf.insert("/Doc_1/Survey_Default.xml", kf.HEAD + "<Answers><Q>-</Q></Answers>")])
    for item in book[0]["items"]:
        if item["path"] == "/Doc_1/Document.xml":
            item["text"] = item["text"].replace("</Document>", "<Forms>Forms.xml</Forms></Document>")
    kf.write(argv[1], "forms.ktvf", book)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
