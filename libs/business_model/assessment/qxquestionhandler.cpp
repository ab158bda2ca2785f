// The question handler: answering rules per type, progress, the status file and the commit.
//
// A commit is one POST of its own, so it keeps its own promise: whatever happens to it (busy,
// never opened, lost on the wire, refused, an odd reply) the simple-result listener hears
// exactly once. The set's status entry is the user's fallback copy of the answers and goes
// only when the server has taken them.
#include "libs/business_model/assessment/qxquestionhandler.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/fileio.h"

namespace {

// Holds one set of questions with the user's answers, from moving through them and answering to
// saving progress and posting everything to the server. The setters work on the question at
// m_nCurIndex. WriteAnswer turns a question into XML for both the saved status and the commit
// body, and LoadItemStatus reads that form back. Commit checks and saves the body before it posts,
// and OnSessionCmd turns an accepted reply into recorded answers. Each refusal and each reply ends
// in ReportCommit, which clears m_nCommitCommand and calls the listener.
constexpr size_t kMaxAnswerStatusFile = 8u << 20;  // far above any set's answers

bool IsExclusive(int type) { return type == QUESTION_SINGLE || type == QUESTION_TRUEFALSE; }

bool AnySelected(const TQuestion& q) {
  const QXList<TOption>* options = q.Options();
  if (!options) return false;
  for (int i = 0; i < options->size(); ++i)
    if (options->at(i).bcheck) return true;
  return false;
}

// Text counts when it is not empty, other types when at least one option is selected.
bool HasAnswer(const TQuestion& q) {
  return q.m_item.type == QUESTION_TEXT ? !q.m_item.answer.empty() : AnySelected(q);
}

int IntAttr(const TiXmlElement* e, const char* name, int fallback) {
  int v = fallback;
  if (e->QueryIntAttribute(name, &v) != TIXML_SUCCESS) v = fallback;
  return v;
}

}  // namespace

// ---- records ----

void TQuestionItem::BindParam(sqlite3_stmt* stmt, int index, int value) { sqlite3_bind_int(stmt, index, value); }

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text has to stay alive and
// unchanged until the statement has run or is bound anew. A null pointer is stored as NULL.
void TQuestionItem::BindParam(sqlite3_stmt* stmt, int index, const char* text) {
  if (text) sqlite3_bind_text(stmt, index, text, -1, SQLITE_STATIC);
  else sqlite3_bind_null(stmt, index);
}

void TQuestionItem::bindItem(sqlite3_stmt* stmt) const {
  BindParam(stmt, 1, id.c_str());
  BindParam(stmt, 2, type);
  BindParam(stmt, 3, question.c_str());
  BindParam(stmt, 4, description.c_str());
  BindParam(stmt, 5, value);
  BindParam(stmt, 6, iswrong);
  BindParam(stmt, 7, rightanswer.c_str());
  BindParam(stmt, 8, myanswer.c_str());
  BindParam(stmt, 9, answer.c_str());
  BindParam(stmt, 10, iswrongorig);
  BindParam(stmt, 11, right);
  BindParam(stmt, 13, checked);
}

// Key("q12", 3) gives "q12#3". The number holds no "#", so the part after the last one is the
// option's, and two different pairs cannot give the same key.
std::string TOption::Key(const std::string& qid, int id) { return qid + "#" + std::to_string(id); }

void TOption::BindParam(sqlite3_stmt* stmt, int index, int value) { TQuestionItem::BindParam(stmt, index, value); }

void TOption::BindParam(sqlite3_stmt* stmt, int index, const char* text) {
  TQuestionItem::BindParam(stmt, index, text);
}

void TOption::bindItem(sqlite3_stmt* stmt) const {
  const std::string key = Key(qid, id);
  sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);  // made here, dies here
  BindParam(stmt, 2, qid.c_str());
  BindParam(stmt, 3, id);
  BindParam(stmt, 4, bcheck);
  BindParam(stmt, 5, description.c_str());
  BindParam(stmt, 6, rightanswer);
  BindParam(stmt, 7, myanswer);
}

// Copies the options into a list of its own, so a copy can be changed without touching the stored
// question. A question without an option list stays without one.
TQuestion::TQuestion(const TQuestion& other) : m_item(other.m_item) {
  if (other.m_pOptions) {
    m_pOptions = std::make_unique<QXList<TOption>>();
    for (int i = 0; i < other.m_pOptions->size(); ++i) m_pOptions->append(other.m_pOptions->at(i));
  }
}

TQuestion& TQuestion::operator=(const TQuestion& other) {
  // Needed because clear() below would empty the source as well when both are the same object;
  // StoreListed can make such a call.
  if (this == &other) return *this;
  m_item = other.m_item;
  if (!other.m_pOptions) {
    m_pOptions.reset();
    return *this;
  }
  if (!m_pOptions) m_pOptions = std::make_unique<QXList<TOption>>();
  m_pOptions->clear();
  for (int i = 0; i < other.m_pOptions->size(); ++i) m_pOptions->append(other.m_pOptions->at(i));
  return *this;
}

QXList<TOption>& TQuestion::MakeOptions() {
  if (!m_pOptions) m_pOptions = std::make_unique<QXList<TOption>>();
  return *m_pOptions;
}

// ---- handler ----

QXQuestionhandler::QXQuestionhandler() = default;

QXQuestionhandler::~QXQuestionhandler() {
  m_pSimpleListener = nullptr;
  Clear();
}

void QXQuestionhandler::SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple) {
  m_pListener = update;
  m_pSimpleListener = simple;
}

bool QXQuestionhandler::GetQuestion(int command, const char* id) {
  return Request(command, QXGlobal::Param("id", id ? id : "").c_str());
}

void QXQuestionhandler::Clear() {
  QXAutoLock lock(m_lock);
  m_items.clear();
}

int QXQuestionhandler::GetRightCount(const char* id) {
  // FindStatusEntry matches entries by this id, so the status calls depend on it being set first.
  m_setId = id ? id : "";
  return DoGetRightCount(id);
}

// Gives a pointer into m_items, good until the list changes, or null for an empty list or an index
// outside it. The setters below rely on the null to do nothing.
TQuestion* QXQuestionhandler::Current() {
  if (m_nCurIndex < 0 || m_nCurIndex >= m_items.size()) return nullptr;
  return &m_items.at(m_nCurIndex);
}

bool QXQuestionhandler::Prev() {
  if (m_nCurIndex <= 0) return false;
  --m_nCurIndex;
  return true;
}

bool QXQuestionhandler::Next() {
  if (m_nCurIndex >= GetItemCount() - 1) return false;
  ++m_nCurIndex;
  return true;
}

bool QXQuestionhandler::GetQuestionItem(int i, TQuestionItem& out) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return false;
  out = m_items.at(i).m_item;
  return true;
}

bool QXQuestionhandler::GetCurItem(TQuestionItem& out) {
  if (m_nCurIndex < 0) m_nCurIndex = 0;
  return GetQuestionItem(m_nCurIndex, out);
}

int QXQuestionhandler::GetItemOptionCount() {
  TQuestion* q = Current();
  return q ? q->OptionCount() : 0;
}

bool QXQuestionhandler::GetItemOption(int i, TOption& out) {
  TQuestion* q = Current();
  if (!q || i < 0 || i >= q->OptionCount()) return false;
  out = q->Options()->at(i);
  return true;
}

// Empty or null text clears the answer and its checked mark. Text that is not valid UTF-8 changes
// nothing, so the earlier answer stays.
void QXQuestionhandler::SetAnswer(const char* text) {
  TQuestion* q = Current();
  if (!q) return;
  const std::string value = text ? text : "";
  if (!IsValidUtf8(value.data(), value.size())) return;  // it could not be committed
  q->m_item.answer = value;
  q->m_item.checked = !q->m_item.answer.empty();
}

void QXQuestionhandler::SetAnswer(int i, signed char flag) {
  TQuestion* q = Current();
  if (!q) return;
  QXList<TOption>* options = q->Options();
  const int n = options ? options->size() : 0;
  if (IsExclusive(q->m_item.type)) {
    // Choosing one option deselects the rest, and flag is not used: with four options and i = 2
    // they become 0, 0, 1, 0. An i outside the list deselects all and leaves checked as it was.
    for (int k = 0; k < n; ++k) options->at(k).bcheck = k == i;
    if (i >= 0 && i < n) q->m_item.checked = 1;
    return;
  }
  // Other types change just this option and leave checked alone; for multiple choice
  // SetExerciseAnswer sets it.
  if (i >= 0 && i < n) options->at(i).bcheck = flag;
}

void QXQuestionhandler::SetIsChecked(signed char checked) {
  if (TQuestion* q = Current()) q->m_item.checked = checked;
}

void QXQuestionhandler::SetExerciseAnswer(signed char checked) {
  TQuestion* q = Current();
  if (q && q->m_item.type == QUESTION_MULTIPLE) q->m_item.checked = checked;
}

void QXQuestionhandler::setRight() {
  TQuestion* q = Current();
  // The right flag guards the count: a second call for the same question adds nothing.
  if (!q || q->m_item.right) return;
  q->m_item.right = 1;
  ++m_nRightCount;
}

bool QXQuestionhandler::IsItemSaved() {
  TQuestion* q = Current();
  return q && q->m_item.right;
}

bool QXQuestionhandler::IsQuestionComplete(int i) {
  QXAutoLock lock(m_lock);
  if (i < 0 || i >= m_items.size()) return false;
  return HasAnswer(m_items.at(i));
}

int QXQuestionhandler::GetDoneCount() {
  QXAutoLock lock(m_lock);
  int done = 0;
  for (int i = 0; i < m_items.size(); ++i) {
    const TQuestion& q = m_items.at(i);
    // Wider than IsQuestionComplete: a multiple-choice question marked checked with no option
    // selected is done here but not complete there.
    if (q.m_item.checked || HasAnswer(q)) ++done;
  }
  return done;
}

// fmt must hold one %s for SQLite's message, which is logged before the reset can change it. A
// statement that could not be prepared counts as a failure.
bool QXQuestionhandler::Exec(sqlite3* db, const char* sql, const char* fmt) {
  sqlite3_stmt* stmt = Statement(db, sql);
  const bool ok = stmt && sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, fmt, sqlite3_errmsg(db));
  if (stmt) sqlite3_reset(stmt);
  return ok;
}

bool QXQuestionhandler::SaveStatus() {
  sqlite3* db = CheckTable(m_tableName.c_str());
  if (!db) return false;
  // One transaction for all the updates: they are kept together or dropped together, and the disk
  // is synced once instead of per question.
  Exec(db, "BEGIN TRANSACTION", "Failed begin transaction:%s");
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    TQuestion copy;
    if (GetItem(i, copy)) DoUpdate(copy);
  }
  if (!Exec(db, "COMMIT TRANSACTION", "Failed to commit transaction: %s")) {
    // A failed COMMIT can leave the transaction open, and the next BEGIN on this connection would
    // then fail.
    Exec(db, "ROLLBACK TRANSACTION", "Failed to ROLLBACK transaction: %s");
    return false;
  }
  return true;
}

std::string QXQuestionhandler::StatusPath() { return QXGlobal::TheOne()->GetUserDir().Utf8() + kStatusFile; }

std::string QXQuestionhandler::CommitPath() { return QXGlobal::TheOne()->GetUserDir().Utf8() + kCommitFile; }

bool QXQuestionhandler::LoadStatusFile(TiXmlDocument& doc) {
  std::string text;
  if (!qx::ReadWholeFile(StatusPath(), &text, kMaxAnswerStatusFile)) return false;
  return qx::ParseXml(&doc, text.c_str());
}

// The element returned belongs to doc, so the caller has to keep doc alive while using it. Null
// covers both an unreadable file and a set without an entry.
TiXmlElement* QXQuestionhandler::FindStatusEntry(TiXmlDocument& doc) const {
  if (!LoadStatusFile(doc)) return nullptr;
  for (TiXmlElement* q = doc.RootElement()->FirstChildElement("question"); q;
       q = q->NextSiblingElement("question")) {
    const char* id = q->Attribute("id");
    if (id && m_setId == id) return q;
  }
  return nullptr;
}

bool QXQuestionhandler::LoadStatus() {
  TiXmlDocument doc;
  TiXmlElement* entry = FindStatusEntry(doc);
  return entry && LoadItemStatus(entry);
}

bool QXQuestionhandler::ClearStatus() {
  TiXmlDocument doc;
  TiXmlElement* entry = FindStatusEntry(doc);
  if (!entry) return false;
  // Deletes the element, so entry is dead from here on. The entries of other sets stay in doc and
  // are written back with it.
  doc.RootElement()->RemoveChild(entry);
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return qx::WriteFileAtomically(StatusPath(), printer.Str());
}

bool QXQuestionhandler::LoadItemStatus(TiXmlElement* entry) {
  if (!entry) return false;
  QXAutoLock lock(m_lock);
  const int count = m_items.size();
  int index = IntAttr(entry, "index", 0);
  // The list may be shorter than when it was saved: index 12 with 10 questions goes back to 0.
  if (index < 0 || index >= count) index = 0;
  m_nCurIndex = index;
  int right = 0;
  if (entry->QueryIntAttribute("rightcount", &right) == TIXML_SUCCESS) m_nRightCount = right;
  m_bComplete = IntAttr(entry, "iscomplete", 0) == 1;
  for (TiXmlElement* it = entry->FirstChildElement("item"); it; it = it->NextSiblingElement("item")) {
    const char* id = it->Attribute("id");
    if (!id) continue;
    TQuestion* q = nullptr;
    for (int i = 0; i < count && !q; ++i)
      if (m_items.at(i).m_item.id == id) q = &m_items.at(i);
    if (!q) continue;
    q->m_item.right = IntAttr(it, "correct", 0) == 1;
    if (q->m_item.type == QUESTION_TEXT) {
      const char* text = it->Attribute("answer");
      if (text && !IsValidUtf8(text, std::strlen(text))) continue;
      q->m_item.answer = text ? text : "";
      if (!q->m_item.answer.empty()) q->m_item.checked = 1;
      continue;
    }
    QXList<TOption>* options = q->Options();
    if (!options) continue;
    // The first option element may carry any name; the rest are "option".
    for (TiXmlElement* o = it->FirstChildElement(); o; o = o->NextSiblingElement("option")) {
      int oid = 0;
      if (o->QueryIntAttribute("id", &oid) != TIXML_SUCCESS) continue;
      for (int k = 0; k < options->size(); ++k) {
        TOption& opt = options->at(k);
        if (opt.id != oid) continue;
        const bool selected = IntAttr(o, "selected", 0) != 0;
        opt.bcheck = selected;
        opt.myanswer = selected;
        // checked is only switched on in this method, never off, so a mark set earlier survives an
        // entry without a selection.
        if (selected) q->m_item.checked = 1;
        break;
      }
    }
  }
  return true;
}

void QXQuestionhandler::WriteAnswer(const TQuestion& q, TiXmlElement* item) {
  item->SetAttribute("type", q.m_item.type);
  item->SetAttribute("correct", q.m_item.right ? 1 : 0);
  if (q.m_item.type == QUESTION_TEXT) {
    item->SetAttribute("answer", q.m_item.answer.c_str());
    return;
  }
  const QXList<TOption>* options = q.Options();
  for (int k = 0; options && k < options->size(); ++k) {
    TiXmlElement option("option");
    option.SetAttribute("id", options->at(k).id);
    option.SetAttribute("selected", options->at(k).bcheck ? 1 : 0);
    item->InsertEndChild(option);
  }
}

bool QXQuestionhandler::SetAnswerItem(TQuestion* question, TiXmlElement* item) {
  if (!question || !item) return false;
  WriteAnswer(*question, item);
  return true;
}

bool QXQuestionhandler::SaveItemStatus(TiXmlElement* parent) {
  if (!parent) return false;
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    TQuestion& q = m_items.at(i);
    TiXmlElement item("item");
    item.SetAttribute("id", q.m_item.id.c_str());
    WriteAnswer(q, &item);
    parent->InsertEndChild(item);
  }
  return true;
}

// Gives the index, from 0, of the first question whose id is not valid UTF-8, or -1 when there is
// none; Commit adds 1 for its log text.
int QXQuestionhandler::UnsendableQuestion() {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    const std::string& id = m_items.at(i).m_item.id;
    if (!IsValidUtf8(id.data(), id.size())) return i;
  }
  return -1;
}

std::string QXQuestionhandler::CommitBody() {
  // An empty string means no body could be made; a set without questions still gives a body
  // element.
  if (UnsendableQuestion() >= 0) return std::string();
  TiXmlDocument doc;
  // InsertEndChild stores a copy and returns it; the items have to go into that copy, since the
  // element passed in is gone after this line.
  TiXmlElement* body = static_cast<TiXmlElement*>(doc.InsertEndChild(TiXmlElement("body")));
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size(); ++i) {
      TQuestion& q = m_items.at(i);
      TiXmlElement item("item");
      item.SetAttribute("id", q.m_item.id.c_str());
      if (SetAnswerItem(&q, &item)) body->InsertEndChild(item);
    }
  }
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

void QXQuestionhandler::ReportCommit(int result) {
  // Cleared before the listener runs, which may start the next commit at once; clearing afterwards
  // would wipe that one's number. After the call no member is touched.
  m_nCommitCommand = 0;
  IMSimpleResultListener* listener = m_pSimpleListener;
  void* userData = m_pUserData;
  if (listener) listener->OnRequestFinish(userData, result);
}

bool QXQuestionhandler::StoreListed(const TQuestion& node) {
  QXAutoLock lock(m_lock);
  for (int i = 0; i < m_items.size(); ++i) {
    if (m_items.at(i).m_item.id != node.m_item.id) continue;
    m_items.at(i) = node;  // a no-op when node is that very entry
    return true;
  }
  return false;
}

// Every refusal below reports to the listener before returning, and nothing is posted until the
// body is on disk.
void QXQuestionhandler::Commit(int command, const char* params) {
  // Without a session the set was never fetched, so there is nothing the server could take.
  if (!IsRunning() && Command() == 0) {
    ReportCommit(RESULT_FAILED);
    return;
  }
  if (IsRunning()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "commit %d while a command is in flight", command);
    ReportCommit(RESULT_FAILED);
    return;
  }
  // XML carries only UTF-8: an id of other bytes could go back only altered or not at all, and
  // either would lose that answer at the server.
  const int unsendable = UnsendableQuestion();
  if (unsendable >= 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E,
          "commit %d refused: question %d's id from the server is not UTF-8 and cannot be sent back; "
          "nothing was sent and every answer is kept",
          command, unsendable + 1);
    ReportCommit(RESULT_ID_NOT_SENDABLE);
    return;
  }
  const std::string body = CommitBody();
  // The last body stays on disk as the record of what was sent.
  if (!qx::WriteFileAtomically(CommitPath(), body)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "commit %d: body not saved", command);
    ReportCommit(RESULT_FAILED);
    return;
  }
  // Set before posting, so that the number is in place even if the reply comes before CommandPost
  // returns.
  m_nCommitCommand = command;
  Session()->CommandPost(command, params ? params : "", body.data(), static_cast<int>(body.size()));
}

void QXQuestionhandler::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  // Taken before any ReportCommit sets the member to 0. It falls back to no when no commit is
  // recorded.
  const int sent = m_nCommitCommand != 0 ? m_nCommitCommand : static_cast<int>(no);
  if (code != 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "QXQuestionhandlerUI OnSessionCmd not ok");
    ReportCommit(ResultHandle(code));
    return;
  }
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0, replyNo = 0;
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS || err != 0) {
    ReportCommit(RESULT_FAILED);
    return;
  }
  // The reply must name the command that was sent; an errno of 0 for another one does not prove
  // that these answers arrived.
  if (root->QueryIntAttribute("no", &replyNo) != TIXML_SUCCESS || replyNo != sent) {
    ReportCommit(RESULT_FAILED);
    return;
  }
  // The server holds the answers of the body, which came from the list: they become the
  // recorded ones. The tables may lag behind the last move, so they are not read back here.
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  if (db) Exec(db, "BEGIN TRANSACTION", "BEGIN TRANSACTION failed.error:%s");
  const int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    TQuestion copy;
    if (!GetItem(i, copy)) continue;
    copy.m_item.iswrongorig = copy.m_item.iswrong;
    // For text the recorded answer is the question's myanswer; for options each one's own myanswer
    // takes its selection, so an unselected option is recorded as 0.
    if (copy.m_item.type == QUESTION_TEXT) copy.m_item.myanswer = copy.m_item.answer;
    if (QXList<TOption>* options = copy.Options())
      for (int k = 0; k < options->size(); ++k) options->at(k).myanswer = options->at(k).bcheck;
    DoUpdate(copy);
  }
  // The server already has the answers, so a failed local transaction is rolled back and the
  // commit still ends in RESULT_OK.
  if (db && !Exec(db, "COMMIT TRANSACTION", "COMMIT TRANSACTION failed.error:%s"))
    Exec(db, "ROLLBACK TRANSACTION", "ROLLBACK TRANSACTION failed.error:%s");
  OnCmdResult(root);
  ClearStatus();
  ReportCommit(RESULT_OK);
}
