// Question detail. The best answer belongs to the question shown, so every GetDetail starts
// without one; the cached answers of a question stay until the server's first page replaces
// them, so a failed refresh still leaves them for offline use. Best-answer and like requests
// use their own session: the answers' paging, table and question stay, and load-more goes on.
#include "libs/business_model/assessment/qxquestiondetail.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/assessment/qxqacolumns.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Loads the answers of one question, splits the best one from the rest and writes later changes to
// the cached rows. GetDetail fixes the current question; DoPutItem reads a reply element through
// DoItem and stores its row, while KeepRow makes the same split for rows already read.
// SetBestAnswer and LikeAnswer both go through Action, whose replies reach OnBest and OnLike and
// change the stored answer through Update. m_questionId ties rows to their question, and
// m_answerId ties a reply to its answer.
const char kCreateAnswers[] =
    "CREATE TABLE IF NOT EXISTS AnswerList(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,answer "
    "TEXT,answer_username TEXT,answer_fullname TEXT,answer_icon TEXT,pubdate TEXT,answerflag "
    "INTEGER,pv INTEGER,questionid  TEXT,isliked  INTEGER,pic_url TEXT,thumburl TEXT)";
const char* const kAnswerColumns[] = {"id", "answer", "answer_username", "answer_fullname",
                                "answer_icon", "pubdate", "answerflag", "pv", "questionid",
                                "isliked", "pic_url", "thumburl"};
const char kInsertAnswer[] =
    "INSERT INTO AnswerList(id,answer,answer_username,answer_fullname,answer_icon,pubdate,"
    "answerflag,pv,questionid,isliked,pic_url,thumburl) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
// ReadRow depends on these positions: _id is 0 and questionid is 9, and neither is read into the
// record.
#define QX_ANSWER_FIELDS                                                                    \
  "_id,id,answer,answer_username,answer_fullname,answer_icon,pubdate,answerflag,pv,"       \
  "questionid,isliked,pic_url,thumburl"
const char kSelectAnswers[] =
    "SELECT " QX_ANSWER_FIELDS " FROM AnswerList WHERE questionid = ? ORDER BY _id ASC";
const char kSelectAnswerPage[] =
    "SELECT " QX_ANSWER_FIELDS " FROM AnswerList WHERE questionid = ? ORDER BY _id ASC"
    " LIMIT ? OFFSET ?";
const char kCountAnswers[] = "SELECT COUNT(*) FROM AnswerList WHERE questionid = ?";
const char kSelectAnswer[] = "SELECT " QX_ANSWER_FIELDS " FROM AnswerList WHERE id = ?";
const char kUpdateAnswer[] =
    "UPDATE AnswerList SET answer=?, answer_username=?, answer_fullname=?, answer_icon=?, "
    "pubdate=?, answerflag=?, pv=?, isliked=?, pic_url=?, thumburl=? WHERE id=?";
// Used by OnBest before it flags a new answer; the last condition spares rows that are 0 already.
const char kUnflagOthers[] =
    "UPDATE AnswerList SET answerflag=0 WHERE questionid = ? AND id <> ? AND answerflag <> 0";
const char kDeleteAnswers[] = "DELETE FROM AnswerList WHERE questionid = ?";

void ReadRow(sqlite3_stmt* s, TAnswerItem& a) {
  using qx_qa::Text;
  a.id = Text(s, 1);
  a.answer = Text(s, 2);
  a.answerer_username = Text(s, 3);
  a.answerer_fullname = Text(s, 4);
  a.answerer_icon = Text(s, 5);
  a.pubdate = Text(s, 6);
  a.answerflag = sqlite3_column_int(s, 7);
  a.pv = sqlite3_column_int(s, 8);
  a.isliked = sqlite3_column_int(s, 10);
  a.pic_url = Text(s, 11);
  a.thumburl = Text(s, 12);
}

const QXQACachedList<TAnswerItem>::Queries kAnswerQueries = {kSelectAnswers, kSelectAnswerPage, kCountAnswers, kSelectAnswer, kDeleteAnswers};

}  // namespace

QXQuestionDetail::QXQuestionDetail(IMUpdateDataListener* list, IMSimpleResultListener* best,
                                   IMRatingListener* like)
    : QXQACachedList(kAnswerQueries, ReadRow), m_pBest(best), m_pLike(like) {
  SetListener(list);
  SetPaging(1);
}

QXQuestionDetail::~QXQuestionDetail() { m_pActions.reset(); }

bool QXQuestionDetail::GetDetail(const char* questionid) {
  // Checked before anything is set, so a refused call leaves the current question and its best
  // answer intact.
  if (IsRunning() || !questionid || !*questionid) return false;
  SetPaging(1);
  // Set before Request because CacheKey selects rows by it and DoPutItem writes it into each new
  // row.
  m_questionId = questionid;
  m_best = TAnswerItem();
  SetTableName(kTable);
  {
    QXAutoLock lock(m_lock);
    m_items.clear();  // another question's answers; the table keeps every question's rows
  }
  return Request(930, ("&" + QXGlobal::Param("questionid", m_questionId)).c_str());
}

// Both actions share one session, so one runs at a time and a single m_answerId is enough. It is
// stored before Command because the reply may arrive before that returns, and the handlers look
// the answer up by it.
bool QXQuestionDetail::Action(unsigned int no, const char* questionid, const char* answerid) {
  if (!questionid || !answerid || !*answerid) return false;
  if (!m_pActions) m_pActions.reset(new QXSession(this));
  if (m_pActions->IsRunning()) return false;
  m_answerId = answerid;
  const std::string params = "&" + QXGlobal::Param("questionid", questionid) + "&" +
                             QXGlobal::Param("answerid", answerid);
  m_pActions->Command(no, QXString(params.c_str()));
  return true;
}

bool QXQuestionDetail::SetBestAnswer(const char* questionid, const char* answerid) {
  return Action(931, questionid, answerid);
}

bool QXQuestionDetail::LikeAnswer(const char* questionid, const char* answerid) {
  return Action(932, questionid, answerid);
}

bool QXQuestionDetail::DoItem(const TiXmlElement* e, TAnswerItem& a) {
  if (!e) return false;
  using qx_qa::Attr;
  Attr(e, "id", a.id);
  Attr(e, "answer", a.answer);
  // The attributes say answerer_ where the table's columns say answer_.
  Attr(e, "answerer_username", a.answerer_username);
  Attr(e, "answerer_fullname", a.answerer_fullname);
  if (a.answerer_fullname.empty()) a.answerer_fullname = a.answerer_username;
  Attr(e, "answerer_icon", a.answerer_icon);
  Attr(e, "pubdate", a.pubdate);
  Attr(e, "answerflag", a.answerflag);
  Attr(e, "pv", a.pv);
  Attr(e, "isliked", a.isliked);
  if (const TiXmlElement* pic = e->FirstChildElement("pic")) {
    Attr(pic, "url", a.pic_url);
    Attr(pic, "thumburl", a.thumburl);
  }
  // Comes after all the fields are read, since the whole record is copied into m_best. False keeps
  // the answer off the list; of several flagged answers the last one read stays.
  if (a.answerflag != 0) {
    m_best = a;
    return false;
  }
  return true;
}

bool QXQuestionDetail::DoCreate(sqlite3* db) {
  return qx_qa::CreateTable(db, kTable, kAnswerColumns, sizeof kAnswerColumns / sizeof *kAnswerColumns, kCreateAnswers);
}

bool QXQuestionDetail::DoPutItem(TiXmlElement* e, sqlite3* db, TAnswerItem& a) {
  // The flagged answer is written to the table too, so that the cache can give the best answer
  // back through KeepRow; just the return value leaves it off the list.
  const bool listed = DoItem(e, a);
  if (!db || m_tableName.empty()) return listed;
  PutRow(db, kInsertAnswer,
         {a.id, a.answer, a.answerer_username, a.answerer_fullname, a.answerer_icon, a.pubdate, a.answerflag, a.pv,
          m_questionId, a.isliked, a.pic_url, a.thumburl});
  return listed;
}

void QXQuestionDetail::KeepRow(const TAnswerItem& row) {
  if (row.answerflag != 0) m_best = row;
  else m_items.append(row);
}

// An unflagged answer is replaced in place; a flagged one leaves the list and becomes m_best. The
// result tells whether m_items held the answer, whether or not the table was written.
bool QXQuestionDetail::DoUpdate(const TAnswerItem& item) {
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size(); ++i) {
      if (m_items.at(i).id != item.id) continue;
      found = true;
      if (item.answerflag != 0) {
        m_best = item;
        m_items.removeAt(i);
      } else {
        m_items.at(i) = item;
      }
      break;
    }
  }
  if (m_questionId.empty()) return found;
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  sqlite3_stmt* s = db ? Statement(db, kUpdateAnswer) : nullptr;
  if (!s) return found;
  int i = 1;
  qx_qa::Bind(s, i++, item.answer);
  qx_qa::Bind(s, i++, item.answerer_username);
  qx_qa::Bind(s, i++, item.answerer_fullname);
  qx_qa::Bind(s, i++, item.answerer_icon);
  qx_qa::Bind(s, i++, item.pubdate);
  qx_qa::Bind(s, i++, item.answerflag);
  qx_qa::Bind(s, i++, item.pv);
  qx_qa::Bind(s, i++, item.isliked);
  qx_qa::Bind(s, i++, item.pic_url);
  qx_qa::Bind(s, i++, item.thumburl);
  // Parameter 11, the WHERE clause; questionid is not among the ten columns set, so the row stays
  // with its question.
  qx_qa::Bind(s, i++, item.id);
  qx_qa::StepWrite(db, s, kUpdateAnswer);
  return found;
}

void QXQuestionDetail::OnBest(unsigned int code, TiXmlDocument* doc) {
  int result = RESULT_FAILED, err = -1;
  if (qx_qa::ActionRoot(code, doc, err, result)) {
    if (err == 0) {
      result = RESULT_OK;
      TAnswerItem a;
      if (Held(m_answerId, a)) {
        // No flag is read from the reply, so it is toggled. With A flagged and B chosen, the
        // statement below sets A's row to 0 and Update then writes B's as 1; when the flag goes
        // off, that statement is not run.
        a.answerflag = a.answerflag != 0 ? 0 : 1;
        // One best answer per question, in the cache as on the screen.
        sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
        if (sqlite3_stmt* s = db && a.answerflag ? Statement(db, kUnflagOthers) : nullptr) {
          qx_qa::Bind(s, 1, m_questionId);
          qx_qa::Bind(s, 2, a.id);
          sqlite3_step(s);
          sqlite3_reset(s);
          sqlite3_clear_bindings(s);
        }
        Update(a);
      }
    }
  }
  if (m_pBest) m_pBest->OnRequestFinish(m_pUserData, result);
}

void QXQuestionDetail::OnLike(unsigned int code, TiXmlDocument* doc) {
  int result = RESULT_FAILED, err = -1, pv = 0;
  if (TiXmlElement* root = qx_qa::ActionRoot(code, doc, err, result)) {
    // The server's errno is handed on as it is: 0 is success, and any other number reaches the
    // listener unchanged.
    result = err;
    if (err == 0) {
      root->QueryIntAttribute("pv", &pv);
      TAnswerItem a;
      if (Held(m_answerId, a)) {
        a.pv = pv;
        a.isliked = 1;
        Update(a);
      } else if (m_best.answerflag != 0 && m_best.id == m_answerId) {
        // The best answer is not in m_items; when Held finds no record, the like is put into
        // m_best itself.
        m_best.pv = pv;
        m_best.isliked = 1;
      }
    }
  }
  if (m_pLike) m_pLike->OnRating(m_pUserData, pv, result);
}

void QXQuestionDetail::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  switch (no) {
    // Only 930 goes to the template, so the other two cannot move its paging or end its request.
    case 930: QXHandler<TAnswerItem>::OnSessionCmd(no, code, doc); return;
    case 931: OnBest(code, doc); return;
    case 932: OnLike(code, doc); return;
    default: return;
  }
}
