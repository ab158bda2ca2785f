#!/usr/bin/env python3
"""Writes question-set replies (command 723) and status files like the exam tests' builders:
    make_question_sets.py replies <dir>   one reply per file
    make_question_sets.py status <dir>    one status file per file
Fixed content, so the same files come out every time."""
import os
import sys
from xml.sax.saxutils import quoteattr

HEAD = '<?xml version="1.0" encoding="utf-8"?>'


def question(qid, qtype, text, options=(), rightanswer=None, extra=''):
    x = '<item id=%s type="%d" question=%s value="5"%s' % (quoteattr(qid), qtype, quoteattr(text), extra)
    if rightanswer is not None:
        x += ' rightanswer=%s' % quoteattr(rightanswer)
    x += '>'
    for oid, desc, right, mine in options:
        x += '<option id="%d" description=%s rightanswer="%d" myanswer="%d"/>' % (oid, quoteattr(desc), right, mine)
    return x + '</item>'


MIXED = [
    question('q1', 1, '首都是哪里?', [(1, 'A 北京', 1, 0), (2, 'B 上海', 0, 1), (3, 'C 广州', 0, 0)]),
    question('q2', 2, 'Pick the primes', [(1, 'A two', 1, 0), (2, 'B four', 0, 0), (3, 'C five', 1, 0)]),
    question('q3', 3, '地球是圆的', [(1, '正确', 1, 0), (2, '错误', 0, 0)], extra=' iswrong="1"'),
    question('q4', 4, 'Explain <tags> & "quotes"', rightanswer='模型答案', extra=' myanswer="old"'),
]


def reply(items, no=723, err=0, first=''):
    return HEAD + '<root no="%d" errno="%d">%s%s</root>' % (no, err, first, ''.join(items))


def replies():
    return {
        'mixed.xml': reply(MIXED),
        'empty.xml': reply([]),
        'refused.xml': reply([], err=3),
        'other_command.xml': reply(MIXED[:1], no=730),
        'no_id.xml': reply(['<item type="1"><option id="1"/></item>'] + MIXED[3:]),
        'first_child_other.xml': reply(MIXED[1:], first='<question id="x" type="1"/>'),
        'missing_attributes.xml': reply(['<item id="c"><option/><option id="2" description="Zwei"/></item>']),
        'collide.xml': reply([question('q1', 1, 'one', [(23, 'A', 1, 0)]), question('q12', 1, 'twelve', [(3, 'B', 1, 0)])]),
    }


def entry(set_id, index, rightcount, items):
    x = '<question id=%s index="%d" rightcount="%d" iscomplete="0">' % (quoteattr(set_id), index, rightcount)
    for qid, correct, answer, selected in items:
        x += '<item id=%s correct="%d"' % (quoteattr(qid), correct)
        if answer:
            x += ' answer=%s' % quoteattr(answer)
        x += '>'
        for oid, on in selected:
            x += '<option id="%d" selected="%d"/>' % (oid, on)
        x += '</item>'
    return x + '</question>'


def status_files():
    e1 = entry('E1', 2, 1, [('q1', 1, '', [(3, 1), (1, 0)]), ('q4', 0, '状态文件', []), ('zz', 0, 'x', [])])
    e0 = entry('E0', 0, 0, [('q1', 0, '', [(1, 1)])])
    return {
        'two_exams.xml': HEAD + '<status>' + e0 + e1 + '</status>',
        'index_at_count.xml': HEAD + '<status>' + entry('E1', 4, 0, []) + '</status>',
        'only_other.xml': HEAD + '<status>' + e0 + '</status>',
        'first_option_any_name.xml': HEAD + '<status><question id="E1"><item id="q2"><choice id="2" selected="1"/>'
                                     '<option id="3" selected="1"/></item></question></status>',
        'no_id.xml': HEAD + '<status><question index="1"/></status>',
    }


def main():
    kind, out = sys.argv[1], sys.argv[2]
    files = replies() if kind == 'replies' else status_files()
    os.makedirs(out, exist_ok=True)
    for name, text in sorted(files.items()):
        with open(os.path.join(out, name), 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
