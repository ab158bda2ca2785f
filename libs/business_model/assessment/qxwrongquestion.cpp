// Wrong flags, right-answer texts and clearing a set's answers.
#include "libs/business_model/assessment/qxwrongquestion.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/tools/qxstring.h"

namespace {

// Compares every option both ways, so a missed right option fails just as a wrong choice does:
// with A and C right and only A chosen, C differs and the result is false. A text question passes
// unchecked, and a question without an option list fails. The recorded flag picks the server's
// answer instead of the current selection.
bool SelectionRight(const TQuestion& q, bool recorded) {
  if (q.m_item.type == QUESTION_TEXT) return true;
  const QXList<TOption>* options = q.Options();
  if (!options) return false;
  for (int i = 0; i < options->size(); ++i) {
    const TOption& o = options->at(i);
    if ((recorded ? o.myanswer : o.bcheck) != o.rightanswer) return false;
  }
  return true;
}

// The first character of text, whole: a Chinese option letter is three bytes. A broken
// sequence gives the replacement character rather than half a character.
std::string FirstCharacter(const std::string& text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length: 0xE4 shifted right by 4 is 0xE, so 3 bytes. A continuation
  // byte such as 0x80 matches no pattern and gives 0.
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // The size is compared before the bytes are checked, so a sequence cut off at the end is not
  // read past the text.
  if (n == 0 || n > text.size() || !IsValidUtf8(text.data(), n)) return "\xEF\xBF\xBD";
  return text.substr(0, n);
}

}  // namespace

QXWrongQuestion::QXWrongQuestion() = default;
QXWrongQuestion::~QXWrongQuestion() = default;

void QXWrongQuestion::SetWrong(signed char flag) {
  if (TQuestion* q = Current()) q->m_item.iswrong = flag;
}

bool QXWrongQuestion::isWrong() {
  TQuestionItem item;
  return GetCurItem(item) && item.iswrong;
}

bool QXWrongQuestion::isOptionAnswerRight() {
  TQuestion* q = Current();
  // A question without options is false here, before the rule that passes text questions is
  // reached. The overload by index has no such check.
  if (!q || !q->HasOptions()) return false;
  return SelectionRight(*q, false);
}

bool QXWrongQuestion::isOptionAnswerRight(int i) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return false;
  return SelectionRight(m_items.at(i), false);
}

bool QXWrongQuestion::isMyAnswerRight() {
  TQuestion* q = Current();
  return q && SelectionRight(*q, true);
}

// The result is built in a member so that the returned pointer outlives the call. Right options
// whose descriptions start with A and C give "A C ", with a blank at the end; for true or false
// the description replaces the text instead of being appended.
const char* QXWrongQuestion::GetRightAnswer() {
  m_rightAnswer.clear();
  TQuestion q;
  if (!GetItem(m_nCurIndex, q)) return m_rightAnswer.c_str();
  if (q.m_item.type == QUESTION_TEXT) {
    m_rightAnswer = q.m_item.rightanswer;
    return m_rightAnswer.c_str();
  }
  const QXList<TOption>* options = q.Options();
  for (int i = 0; options && i < options->size(); ++i) {
    const TOption& o = options->at(i);
    // FirstCharacter reads the first byte, so empty descriptions must be dropped here.
    if (!o.rightanswer || o.description.empty()) continue;
    if (q.m_item.type == QUESTION_TRUEFALSE) m_rightAnswer = o.description;
    else m_rightAnswer += FirstCharacter(o.description) + " ";
  }
  return m_rightAnswer.c_str();
}

// The answers in memory are cleared even when the table cannot be opened; only the transaction is
// then left out. It spans the loop, so whatever the DoClearAnswer overrides write to this database
// is committed together.
bool QXWrongQuestion::ClearAnswer() {
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (db) Exec(db, "BEGIN TRANSACTION;", "BEGIN TRANSACTION failed.error:%s");
  m_nCurIndex = 0;
  bool any = false;
  {
    // Held while DoClearAnswer runs for each question, and released before DoClearAnswerDone.
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size(); ++i) {
      TQuestion& q = m_items.at(i);
      q.m_item.checked = 0;
      q.m_item.right = 0;
      q.m_item.myanswer.clear();
      q.m_item.answer.clear();
      m_nLastUpdate = 0;
      DoClearAnswer(q);
      any = true;
    }
  }
  if (any) DoClearAnswerDone();
  if (db) Exec(db, "COMMIT TRANSACTION;", "COMMIT TRANSACTION failed.error:%s");
  return any;
}

bool QXWrongQuestion::SetAnswerItem(TQuestion* question, TiXmlElement* item) {
  if (!question || !item) return false;
  const TQuestionItem& q = question->m_item;
  // 2 stands for "no change" and is given only to a text question whose flag still equals the
  // original one.
  const int wrong = q.type == QUESTION_TEXT && q.iswrong == q.iswrongorig ? 2 : q.iswrong;
  item->SetAttribute("iswrong", wrong);
  // A flag already on the element is kept; 2 is only the default.
  if (!item->Attribute("flag")) item->SetAttribute("flag", 2);
  int flag = 2;
  item->QueryIntAttribute("flag", &flag);
  // The question is dropped only when neither value is 0 or 1. An unchanged text question without
  // a flag has 2 and 2 and returns false; with flag 1 it goes on and its answer is written.
  if (wrong != 0 && wrong != 1 && flag != 0 && flag != 1) return false;
  WriteAnswer(*question, item);
  return true;
}
