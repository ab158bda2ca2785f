// Sign-ins. The record's one session carries either a details request or a sign-in; the
// command the session reports decides which listener hears the answer, and an answer whose
// root names another command is refused (7).
#include "libs/business_model/content/qxtrainsignin.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cerrno>
#include <cstdlib>

#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxpushid.h"
#include "libs/tools/qxlogger.h"

namespace {

// Turns server elements into sign-in records, writes them to one table and sends the two requests
// a record can make. A list request sets table and paging first; its elements then pass through
// DoPutItem, which parses and stores them. A record on its own needs a non-empty id, goes out
// through Ask and is answered in OnSessionCmd, which stores its row the same way after a details
// reply. Storing is a side effect in both paths: a row that can't be written is logged but does
// not turn the answer into a failure.
const char kSignInTable[] = "train_signin";
enum { kSignInListNo = 2110, kSignInInfoNo = 2111, kSignInNo = 2112 };

void Count(const TiXmlElement* e, const char* name, int& field) {
  const char* v = e->Attribute(name);
  // A missing or empty attribute leaves the field alone, so a partial reply does not reset a count
  // to 0.
  if (!v || !*v) return;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  // The number must fill the whole string: "12" is taken, while "12x" stops at the x and keeps the
  // old value. errno catches what does not fit a long, and the range test is needed where long is
  // wider than int.
  if (*end == '\0' && errno == 0 && n >= INT32_MIN && n <= INT32_MAX) field = static_cast<int>(n);
}

}  // namespace

namespace qxtrain {

// A null db gives false before any SQL runs, and StoreSignIn relies on that when there is no
// connection. The UNIQUE id is what lets its REPLACE overwrite a sign-in's old row instead of
// adding a second one.
bool CreateSignInTable(sqlite3* db) {
  return db && QXDBHelper::Exec(db, "CREATE TABLE IF NOT EXISTS " + QXDBHelper::Quoted(kSignInTable) +
                                        "(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT DEFAULT '',"
                                        "trainid TEXT DEFAULT '',image TEXT DEFAULT '',time TEXT DEFAULT '',address "
                                        "TEXT DEFAULT '',signintime TEXT DEFAULT '',flag TEXT DEFAULT '',trainname "
                                        "TEXT DEFAULT '',mode INTEGER, signinnum INTEGER);");
}

bool StoreSignIn(sqlite3* db, const TTrainSignInItem& item) {
  if (!CreateSignInTable(db)) return false;
  const std::string table = QXDBHelper::Quoted(kSignInTable);
  // The column order here must stay that of bindItem, which binds by position.
  const std::string sql = "REPLACE INTO " + table +
                          "(id,title,trainid,image,time,address,signintime,flag,trainname,mode,signinnum) VALUES "
                          "(?,?,?,?,?,?,?,?,?,?,?)";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    // A failed prepare leaves stmt null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    return false;
  }
  item.bindItem(stmt);
  bool done = sqlite3_step(stmt) == SQLITE_DONE;
  if (!done) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  return done;
}

}  // namespace qxtrain

// ---- TTrainSignInItem

TTrainSignInItem::~TTrainSignInItem() { Cancel(); }

// Session, listeners and user data stay those of the target, so assigning to a record neither
// stops its running request nor redirects the answer.
TTrainSignInItem& TTrainSignInItem::operator=(const TTrainSignInItem& o) {
  if (this == &o) return *this;
  id = o.id; title = o.title; trainid = o.trainid; image = o.image; time = o.time; address = o.address;
  signintime = o.signintime; flag = o.flag; trainname = o.trainname; mode = o.mode; signinnum = o.signinnum;
  return *this;
}

TTrainSignInItem& TTrainSignInItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  using qxtrain::ReadText;
  ReadText(e, "id", id);
  ReadText(e, "title", title);
  ReadText(e, "trainid", trainid);
  ReadText(e, "image", image);
  ReadText(e, "time", time);
  ReadText(e, "address", address);
  ReadText(e, "signintime", signintime);
  ReadText(e, "flag", flag);
  ReadText(e, "trainname", trainname);
  Count(e, "mode", mode);
  Count(e, "signinnum", signinnum);
  return *this;
}

void TTrainSignInItem::bindItem(sqlite3_stmt* s) const {
  const std::string* texts[] = {&id, &title, &trainid, &image, &time, &address, &signintime, &flag, &trainname};
  int i = 0;
  // SQLite counts parameters from 1, hence the increment before use: the nine texts take 1 to 9,
  // mode 10 and signinnum 11. SQLITE_TRANSIENT makes SQLite copy the text, so the record may
  // change before the step.
  for (const std::string* t : texts) sqlite3_bind_text(s, ++i, t->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, ++i, mode);
  sqlite3_bind_int(s, ++i, signinnum);
}

bool TTrainSignInItem::SetScannedId(const char* code) {
  if (!code || !qxpush::IsPlainPushId(code)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "sign-in: scanned code is not a plain id");
    return false;
  }
  id = code;
  return true;
}

void TTrainSignInItem::Cancel() {
  if (m_pSession) m_pSession->Cancel();
}

bool TTrainSignInItem::Ask(unsigned int no) {
  // The empty id is tested first, so no session is touched for a record that names no sign-in.
  return !id.empty() && qxtrain::AskById(m_pSession, this, no, id);
}

bool TTrainSignInItem::RequestInfo() { return Ask(kSignInInfoNo); }
bool TTrainSignInItem::SignInTrain() { return Ask(kSignInNo); }

void TTrainSignInItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  const unsigned int command = no;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  // CheckReply sets result itself when it refuses a reply; the branches after it set result for
  // accepted ones. A sign-in needs no element, so only a details reply is searched for "item".
  if (!qxtrain::CheckReply(no, code, root, static_cast<int>(command), qxtrain::PassThroughError, result)) {
    // result holds the failure
  } else if (command != kSignInInfoNo) {
    result = RESULT_OK;
  } else if (TiXmlElement* item = root->FirstChildElement("item")) {
    *this = static_cast<const TiXmlElement*>(item);
    QXDBHelper* helper = QXDBHelper::GetInstance(1);
    // The return value is dropped on purpose of the flow: the details are already in the record,
    // and a null connection merely makes StoreSignIn return false.
    qxtrain::StoreSignIn(helper ? helper->GetConnection() : nullptr, *this);
    result = RESULT_OK;
  } else {
    result = RESULT_EMPTY;
  }
  // The user data is read before the call and no member is used after it; keep it so, as the
  // listener is free to act on the record.
  void* ud = m_pUserData;
  if (command == kSignInInfoNo) {
    if (IMUpdateDataListener* l = m_pUpdate) l->OnUpdateDataFinish(ud, result);
  } else if (command == kSignInNo) {
    if (IMSimpleResultListener* l = m_pSimple) l->OnRequestFinish(ud, result);
  }
}

// ---- QXTrainSignInList

QXTrainSignInList::QXTrainSignInList() { SetPaging(1); }

// Cancelling here happens while this class's overrides still exist; in the base destructor they
// would be gone.
QXTrainSignInList::~QXTrainSignInList() { Cancel(); }

bool QXTrainSignInList::RequestTrainSigninList(const char* flag) {
  if (IsRunning() || !flag || !*flag) return false;
  // The name switches storing on: with an empty one DoCreate refuses and DoPutItem only parses.
  SetTableName(kSignInTable);
  SetPaging(1);
  return Request(kSignInListNo, QXGlobal::Param("flag", flag).c_str());
}

bool QXTrainSignInList::RemoveSuccessItem(int index) {
  {
    // The lock covers the index check and the removal together, and its block ends before
    // NotifyFinish, so the listener runs without it.
    QXAutoLock lock(m_lock);
    if (index < 0 || index >= m_items.size()) return false;
    m_items.removeAt(index);
  }
  NotifyFinish(RESULT_OK);
  return true;
}

bool QXTrainSignInList::DoCreate(sqlite3* db) { return !m_tableName.empty() && qxtrain::CreateSignInTable(db); }

bool QXTrainSignInList::DoPutItem(TiXmlElement* element, sqlite3* db, TTrainSignInItem& item) {
  item = static_cast<const TiXmlElement*>(element);
  // The reply's own connection is preferred, and CheckTable is the fallback when none was passed.
  // The item counts as taken even if its row fails.
  if (!m_tableName.empty()) qxtrain::StoreSignIn(db ? db : CheckTable(), item);
  return true;
}

void QXTrainSignInList::DoClear() {
  QXAutoLock lock(m_lock);
  m_items.clear();
}
