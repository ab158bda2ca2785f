// The Q&A list. Every cached row carries its list key ("category") and the category the list
// was asked for ("listcategory"), and a first page replaces only the rows of that pair: the
// newest questions and each category's questions are cached side by side. The follow request
// runs on a session of its own, so the list's paging and table stay as they were.
#include "libs/business_model/assessment/qxqalist.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "libs/business_model/assessment/qxqacolumns.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Fetches question lists from the server, keeps them in memory and in the qalist table, and
// applies a follow to both. The public getters set paging, table name and list key before they
// call Request; DoPutItem then turns a reply element into a TQAItem and writes its row. A follow
// goes out through m_pActions, and OnFollow changes the held record through Update. OnSessionCmd
// parts the two routes by command number. An empty table name means that nothing is cached, so a
// getter that sends has to set it first.
const char kCreateQa[] =
    "CREATE TABLE IF NOT EXISTS qalist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT,question "
    "TEXT,questioner_username TEXT,questioner_fullname TEXT,questioner_icon TEXT,pubdate TEXT,"
    "vc INTEGER,pv INTEGER,answercount INTEGER,value INTEGER,attention INTEGER,isresolved "
    "INTEGER,category TEXT,pic_url TEXT,thumburl TEXT,categorytitle TEXT,categoryid TEXT,"
    "listcategory TEXT);";
const char* const kColumns[] = {"id", "question", "questioner_username", "questioner_fullname",
                                "questioner_icon", "pubdate", "vc", "pv", "answercount", "value",
                                "attention", "isresolved", "category", "pic_url", "thumburl",
                                "categorytitle", "categoryid", "listcategory"};
const char kInsertQa[] =
    "INSERT INTO qalist(id,question,questioner_username,questioner_fullname,questioner_icon,"
    "pubdate,vc,pv,answercount,value,attention,isresolved,category,pic_url,thumburl,"
    "categorytitle,categoryid,listcategory) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// ReadRow reads these 17 columns by position, 0 for id up to 16 for categoryid, so the order here
// and there must agree. A macro lets the compiler join the text into each constant query.
#define QX_QA_FIELDS                                                                        \
  "id,question,questioner_username,questioner_fullname,questioner_icon,pubdate,vc,pv,"     \
  "answercount,value,attention,isresolved,category,pic_url,thumburl,categorytitle,categoryid"
const char kSelectList[] =
    "SELECT " QX_QA_FIELDS " FROM qalist WHERE category = ? AND listcategory = ? ORDER BY _id ASC";
// Placeholders 3 and 4 are the row count and the rows to skip: LIMIT 20 OFFSET 40 gives rows 41 to
// 60 of the pair. Ordering by _id keeps the order of insertion, without which pages could overlap.
const char kSelectPage[] = "SELECT " QX_QA_FIELDS
                           " FROM qalist WHERE category = ? AND listcategory = ? ORDER BY _id ASC"
                           " LIMIT ? OFFSET ?";
const char kCount[] = "SELECT COUNT(*) FROM qalist WHERE category = ? AND listcategory = ?";
// A question can have a row in several lists, so one id may match more than one row. kUpdateQa
// filters by id alone too and so changes all of them.
const char kSelectOne[] = "SELECT " QX_QA_FIELDS " FROM qalist WHERE id = ?";
// The list key columns stay: a question keeps its place in every list it is in.
const char kUpdateQa[] =
    "UPDATE qalist SET question=?, questioner_username=?, questioner_fullname=?, "
    "questioner_icon=?, pubdate=?, vc=?, pv=?, answercount=?, value=?, attention=?, "
    "isresolved=?, pic_url=?, thumburl=?, categorytitle=?, categoryid=? WHERE id=?";
const char kDeleteQa[] = "DELETE FROM qalist WHERE category = ? AND listcategory = ?";

void ReadRow(sqlite3_stmt* s, TQAItem& q) {
  using qx_qa::Text;
  q.id = Text(s, 0);
  q.question = Text(s, 1);
  q.questioner_username = Text(s, 2);
  q.questioner_fullname = Text(s, 3);
  q.questioner_icon = Text(s, 4);
  q.pubdate = Text(s, 5);
  q.vc = sqlite3_column_int(s, 6);
  q.pv = sqlite3_column_int(s, 7);
  q.answercount = sqlite3_column_int(s, 8);
  q.value = sqlite3_column_int(s, 9);
  q.attention = sqlite3_column_int(s, 10);
  q.isresolved = static_cast<int8_t>(sqlite3_column_int(s, 11));
  // Column 12, the list key, is passed over because TQAItem has no field for it.
  q.pic_url = Text(s, 13);
  q.thumburl = Text(s, 14);
  q.categorytitle = Text(s, 15);
  q.categoryid = Text(s, 16);
}

// Filled by position: list, page, count, single row, delete. All five are plain strings, so two
// swapped entries would still compile.
const QXQACachedList<TQAItem>::Queries kQueries = {kSelectList, kSelectPage, kCount, kSelectOne, kDeleteQa};

// The columns from "question" to "isresolved", which insert and update bind alike, from
// index i on; the index after them.
int BindQuestion(sqlite3_stmt* s, int i, const TQAItem& item) {
  for (const std::string* t : {&item.question, &item.questioner_username, &item.questioner_fullname,
                               &item.questioner_icon, &item.pubdate})
    qx_qa::Bind(s, i++, *t);
  // The cast gives all six values the type int; a braced list of mixed types would not compile in
  // this loop.
  for (int n : {item.vc, item.pv, item.answercount, item.value, item.attention, static_cast<int>(item.isresolved)})
    qx_qa::Bind(s, i++, n);
  return i;
}

// The columns from "pic_url" to "categoryid" likewise.
int BindPictures(sqlite3_stmt* s, int i, const TQAItem& item) {
  for (const std::string* t : {&item.pic_url, &item.thumburl, &item.categorytitle, &item.categoryid})
    qx_qa::Bind(s, i++, *t);
  return i;
}

}  // namespace

// Chosen when an element pointer is assigned, as DoPutItem does with its item. A null element
// changes nothing.
TQAItem& TQAItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  using qx_qa::Attr;
  Attr(e, "categorytitle", categorytitle);
  Attr(e, "categoryid", categoryid);
  Attr(e, "id", id);
  Attr(e, "question", question);
  Attr(e, "questioner_username", questioner_username);
  Attr(e, "questioner_fullname", questioner_fullname);
  if (questioner_fullname.empty()) questioner_fullname = questioner_username;
  Attr(e, "questioner_icon", questioner_icon);
  Attr(e, "pubdate", pubdate);
  Attr(e, "vc", vc);
  Attr(e, "pv", pv);
  Attr(e, "answercount", answercount);
  Attr(e, "value", value);
  Attr(e, "attention", attention);
  int resolved = 0;
  if (e->QueryIntAttribute("isresolved", &resolved) == TIXML_SUCCESS)
    isresolved = static_cast<int8_t>(resolved);
  if (const TiXmlElement* pic = e->FirstChildElement("pic")) {
    Attr(pic, "url", pic_url);
    Attr(pic, "thumburl", thumburl);
  }
  return *this;
}

QXQAList::QXQAList() : QXQACachedList(kQueries, ReadRow) { SetPaging(1); }

QXQAList::~QXQAList() { m_pActions.reset(); }

void QXQAList::SetListener(IMUpdateDataListener* list, IMSimpleResultListener* simple,
                           IMRatingListener* rating) {
  QXHandlerBase::SetListener(list);
  m_pSimple = simple;
  m_pRating = rating;
}

// Starts a cached list at its first page. With cancel set, a running request is dropped in favour
// of this one; otherwise the call returns false and changes nothing. The key and category are
// stored before Request because DoPutItem writes them into each row and CacheKey uses them to pick
// the cached rows.
bool QXQAList::CachedList(const char* flag, const char* key, const char* categoryid, bool cancel) {
  if (IsRunning()) {
    if (!cancel) return false;
    Cancel();
  }
  SetPaging(1);
  SetTableName(kTable);
  m_listKey = key;
  m_listCategory = categoryid ? categoryid : "";
  std::string params = "&" + QXGlobal::Param("flag", flag);
  // Null leaves the parameter out, while an empty string sends it empty. Both are cached with an
  // empty listcategory, so GetNew and GetAllQAByCategoryId("") share one set of rows.
  if (categoryid) params += "&" + QXGlobal::Param("categoryid", categoryid);
  return Request(910, params.c_str());
}

bool QXQAList::GetNew() { return CachedList("all", "all", nullptr, false); }

bool QXQAList::GetAllQAByCategoryId(const char* categoryid) {
  return CachedList("all", "all", categoryid ? categoryid : "", false);
}

bool QXQAList::GetMyQuestion() { return CachedList("myquestion", "myq", nullptr, true); }
bool QXQAList::GetMyAnswer() { return CachedList("myanswer", "mya", nullptr, true); }
bool QXQAList::GetMyAttention() { return CachedList("mypv", "mypv", nullptr, true); }

bool QXQAList::Search(const char* flag, const char* categoryid, const char* key) {
  if (IsRunning()) return false;
  SetPaging(1);
  // With no table name DoPutItem and DoUpdate skip the database, so the results do not mix with a
  // cached list.
  SetTableName("");
  const std::string params = "&" + QXGlobal::Param("flag", flag ? flag : "") + "&" +
                             QXGlobal::Param("categoryid", categoryid ? categoryid : "") + "&" +
                             QXGlobal::Param("key", key ? key : "");
  return Request(920, params.c_str());
}

bool QXQAList::GetQuestionbyId(const char* id) {
  if (IsRunning() || !id || !*id) return false;
  SetPaging(0);
  SetTableName("");
  return Request(912, QXGlobal::Param("id", id).c_str());
}

bool QXQAList::GetByCategory(const char* categoryid) {
  (void)categoryid;
  return false;
}

bool QXQAList::AttentionQuestion(const char* questionid) {
  if (!questionid || !*questionid) return false;
  if (!m_pActions) m_pActions.reset(new QXSession(this));
  if (m_pActions->IsRunning()) return false;
  // Stored before sending, since offline the reply comes before Command returns and OnFollow looks
  // the question up by this id.
  m_followed = questionid;
  m_pActions->Command(933, QXString(("&" + QXGlobal::Param("questionid", m_followed)).c_str()));
  return true;
}

bool QXQAList::DoCreate(sqlite3* db) {
  return qx_qa::CreateTable(db, kTable, kColumns, sizeof kColumns / sizeof *kColumns, kCreateQa);
}

bool QXQAList::DoPutItem(TiXmlElement* e, sqlite3* db, TQAItem& item) {
  item = e;
  if (!db || m_tableName.empty()) return true;
  // The order follows kInsertQa. For GetAllQAByCategoryId("7") the row gets category "all" and
  // listcategory "7", while categoryid is the one the server gave for the question.
  PutRow(db, kInsertQa,
         {item.id, item.question, item.questioner_username, item.questioner_fullname, item.questioner_icon,
          item.pubdate, item.vc, item.pv, item.answercount, item.value, item.attention,
          static_cast<int>(item.isresolved), m_listKey, item.pic_url, item.thumburl, item.categorytitle,
          item.categoryid, m_listCategory});
  return true;
}

// Changes the listed copy and then the table. The result tells whether the question was in the
// memory list; it says nothing about the database write.
bool QXQAList::DoUpdate(const TQAItem& item) {
  bool found = false;
  {
    QXAutoLock lock(m_lock);
    const int i = qx_qa::IndexOf(m_items, item.id);
    found = i >= 0;
    if (found) m_items.at(i) = item;
  }
  sqlite3* db = m_tableName.empty() ? nullptr : CheckTable(m_tableName.c_str());
  sqlite3_stmt* s = db ? Statement(db, kUpdateQa) : nullptr;
  if (!s) return found;
  int i = 1;
  // The first call binds 1 to 11 and returns 12, the second binds 12 to 15 and returns 16, which
  // is the id in the WHERE clause.
  i = BindQuestion(s, i, item);
  i = BindPictures(s, i, item);
  qx_qa::Bind(s, i++, item.id);
  qx_qa::StepWrite(db, s, kUpdateQa);
  return found;
}

void QXQAList::OnFollow(unsigned int code, TiXmlDocument* doc) {
  if (!m_pRating) return;
  int result = RESULT_FAILED, err = -1, pv = 0;
  if (TiXmlElement* root = qx_qa::ActionRoot(code, doc, err, result)) {
    if (err == 0) {
      result = RESULT_OK;
      root->QueryIntAttribute("pv", &pv);
      TQAItem item;
      if (Held(m_followed, item)) {
        // No follow state is read from the reply, so the flag is toggled: 0 becomes 1, anything
        // else becomes 0.
        item.attention = item.attention != 0 ? 0 : 1;
        item.pv = pv;
        Update(item);
      }
    }
  }
  IMRatingListener* listener = m_pRating;
  listener->OnRating(m_pUserData, pv, result);
}

void QXQAList::OnSimple(unsigned int code, TiXmlDocument* doc) {
  if (!m_pSimple) return;
  int result = RESULT_FAILED, err = -1;
  if (qx_qa::ActionRoot(code, doc, err, result)) result = err == 0 ? RESULT_OK : RESULT_FAILED;
  m_pSimple->OnRequestFinish(m_pUserData, result);
}

void QXQAList::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  switch (no) {
    case 933: OnFollow(code, doc); return;
    case 940:
    case 941: OnSimple(code, doc); return;
    case 910:
    case 911:
    case 912:
    // The class name makes this a direct call to the template; an unqualified call would come back
    // to this function without end.
    case 920: QXHandler<TQAItem>::OnSessionCmd(no, code, doc); return;
    default: return;
  }
}
