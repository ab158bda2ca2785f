#!/usr/bin/env python3
"""Writes question-set replies (command 723) and status files like the exam tests' builders:
    make_question_sets.py replies <dir>   one reply per file
    make_question_sets.py status <dir>    one status file per file
    make_question_sets.py practice <dir>  practice set replies (command 721)
    make_question_sets.py lists <dir>     exam and practice list replies (710 to 713, 2125, 2126)
    make_question_sets.py server <dir>    the loopback server's replies for those commands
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


def practice():
    return {
        'mixed.xml': reply(MIXED, no=721),
        'state.xml': reply([
            question('a', 1, 'answered right', [(1, 'A', 1, 1), (2, 'B', 0, 0)], extra=' iscomplete="1"'),
            question('b', 3, 'answered wrong', [(1, '正确', 0, 1), (2, '错误', 1, 0)], extra=' iscomplete="1" iswrong="1"'),
            question('c', 4, 'text', rightanswer='x', extra=' iscomplete="1" myanswer="mine"'),
        ], no=721),
        'first_child_other.xml': reply(MIXED[1:], no=721, first='<question id="x" type="4"/>'),
        'no_id.xml': reply(['<item type="1"><option id="1"/></item>'] + MIXED[3:], no=721),
        'twice.xml': reply([MIXED[0], MIXED[0], question('d', 2, 'dup options', [(1, 'A', 1, 0), (1, 'A', 1, 1)])], no=721),
        'other_command.xml': reply(MIXED[:1], no=723),
        'refused.xml': reply([], no=721, err=3),
        'empty.xml': reply([], no=721),
    }


def exam(eid, title, duration, extra=''):
    return ('<item id=%s title=%s iscomplete="0" requirecount="1" uncompletecount="1" testscores="-1" ranking="0" '
            'desc="说明" category="安全" viewanswer="1" usercompletecount="0" pubdate="2026-12-01" questioncount="20" '
            'duration="%d" passmark="60" fullmark="100" rankurl="http://127.0.0.1/rank" completetime=""%s/>'
            % (quoteattr(eid), quoteattr(title), duration, extra))


def exercise(xid, title, count, extra=''):
    return ('<item id=%s title=%s questioncount="%d" uncompletecount="%d" desc="练习" category="安全" '
            'usercompletecount="0" pubdate="2026-12-01"%s/>' % (quoteattr(xid), quoteattr(title), count, count, extra))


def lists():
    return {
        '710.xml': reply([exam('E1', '安全考试', 30), exam('E2', 'Fire drill', 10), exam('E3', '年度考试', 60)], no=710),
        '712.xml': reply([exam('E2', 'Fire drill', 10)], no=712),
        '2125.xml': reply([exam('T1E1', '培训考试', 20), exam('E1', '安全考试', 30)], no=2125),
        '711.xml': reply([exercise('P1', '安全练习', 4), exercise('P2', 'Basics', 4)], no=711),
        '713.xml': reply([exercise('P1', '安全练习', 4)], no=713),
        '2126.xml': reply([exercise('T1P1', '培训练习', 4)], no=2126),
        'duplicate.xml': reply([exam('E1', 'a', 1), exam('E1', 'b', 2), exam('', 'no id', 3)], no=710),
        'odd_numbers.xml': reply(['<item id="E9" iscomplete="300" viewanswer="-1" duration="-2147483648" '
                                  'questioncount="x"/>'], no=710),
        'no_item.xml': reply(['<x/>'], no=711),
        'refused.xml': reply([], no=2126, err=-1),
    }


def server():
    # The demo and test server's default replies: the practice set P1 and the lists above.
    out = {'721.xml': reply(MIXED, no=721)}
    for name, text in lists().items():
        if name[0].isdigit():
            out[name] = text
    return out


def main():
    kind, out = sys.argv[1], sys.argv[2]
    files = {'replies': replies, 'status': status_files, 'practice': practice, 'lists': lists,
             'server': server}[kind]()
    os.makedirs(out, exist_ok=True)
    for name, text in sorted(files.items()):
        with open(os.path.join(out, name), 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
