#!/usr/bin/env python3
"""Seeds for the survey and Q&A fuzz targets: replies (the server fixtures of those commands
plus deep and odd ones) and survey status files. Usage: make_qa_seeds.py replies|status DIR"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "..", "..", "fixtures", "server")
COMMANDS = ["222.qa", "300", "301", "2127", "310", "700", "910", "912", "920", "930", "931",
            "932", "933"]


def reply(no, body, attrs=""):
    return '<?xml version="1.0" encoding="utf-8"?><root no="%d" errno="0" %s>%s</root>' % (
        no, attrs, body)


def replies(out):
    for c in COMMANDS:
        with open(os.path.join(FIXTURES, c + ".xml"), "rb") as f:
            data = f.read()
        with open(os.path.join(out, "fixture_" + c + ".xml"), "wb") as f:
            f.write(data)
    nested = "".join('<item id="L%d" wrongcount="1">' % i for i in range(60)) + "</item>" * 60
    extra = {
        "deep_700": reply(700, nested),
        "deep_222": reply(222, nested),
        "survey_odd": reply(310, '<q id="a" type="4"/><item type="1"/><item id="b" type="9">'
                                 '<x id="1"/><option/><option id="3" description="&amp;"/></item>'),
        "answers_flagged": reply(930, '<item id="a" answerflag="1"/><item id="b" answerflag="1"/>',
                                 'totalcount="70" pageno="2"'),
        "follow": reply(933, "", 'pv="-5"'),
        "like_error": '<root no="932" errno="3" pv="1"/>',
    }
    for name, text in extra.items():
        with open(os.path.join(out, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)


def status(out):
    seeds = {
        "empty": '<?xml version="1.0" encoding="utf-8" ?><survey/>',
        "saved": '<survey><question id="S1" index="2"><item id="q1" type="1">'
                 '<option id="1" selected="1"/><option id="2" selected="0"/></item>'
                 '<item id="q3" type="4" answer="text"/></question>'
                 '<question id="S2" index="0"/></survey>',
        "twice": '<survey><question id="S1" index="9"><item id="q2"><option id="4" selected="1"/>'
                 '</item></question><question id="S1"/><question/></survey>',
        "other_root": '<answers><question id="S1" index="-1"/></answers>',
        "broken": '<survey><question id="S1">',
    }
    for name, text in seeds.items():
        with open(os.path.join(out, name + ".xml"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    os.makedirs(sys.argv[2], exist_ok=True)
    {"replies": replies, "status": status}[sys.argv[1]](sys.argv[2])
