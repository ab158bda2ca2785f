// Content records and the "courseAll" row reader and writers. Every statement names its
// columns from the one layout in qxcontenttables.h, so a record's field always meets the
// column at its position, and binds every value.
#include "libs/business_model/content/qxbrowseritem.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace {

// Positions in "courseAll" (0 is its own key).
enum {
  // Each number has two uses: it is the parameter index in the writers, which SQLite counts from
  // 1, and the column index in a RecordColumns query, counted from 0 with _id in front. So kTitle
  // = 3 binds the third ? and reads the fourth column. Inserting an entry in the middle shifts
  // both uses of the ones behind it.
  kId = 1, kFlag, kTitle, kBrief, kLargeImage, kImage, kThumb, kType, kCoursewareCount, kUrl,
  kPubdate, kVc, kPv, kCommentCount, kEnableComment, kEnableDownload, kEnableRating,
  kDescription, kTag, kSpecialTopic, kCredit, kStudyDuration, kStudyProgress, kLastStudyDate,
  kFavoriteDate, kMyCompany, kIsRated, kMarkId, kMarkTitle, kModel, kSetId, kIsLearned,
  kDownloadUrl, kMarkPicUrl
};
static_assert(kMarkPicUrl + 1 == qxcontent::kRecordColumns, "34 columns after _id");
static_assert(kModel == qxcontent::kModelColumn && kSetId == qxcontent::kSetIdColumn,
              "the positions of qxcontenttables.h");

const char kCourseAll[] = "courseAll";

// The 34 column names after _id: the version-5 columns and the two added later.
const char* ColumnName(int position) {
  // The version-5 array starts at id, hence the minus one: position 1 is its element 0. A position
  // past the array that is not kDownloadUrl answers "markpicurl", so callers keep to 1 through 34,
  // as the loops below do.
  if (position >= 1 && position <= qxcontent::kCourseAllV5Count)
    return qxcontent::kCourseAllV5[position - 1];
  return position == kDownloadUrl ? "downloadurl" : "markpicurl";
}

void BindText(sqlite3_stmt* s, int index, const char* text) {
  // SQLITE_STATIC makes SQLite keep the pointer rather than a copy. The text must stay in place
  // and unchanged until the statement is finalized, rebound or has its bindings cleared.
  sqlite3_bind_text(s, index, text, -1, SQLITE_STATIC);
}

bool IsNull(sqlite3_stmt* s, int col) {
  return col >= sqlite3_column_count(s) || sqlite3_column_type(s, col) == SQLITE_NULL;
}

void ReadText(sqlite3_stmt* s, int col, char* dst, size_t size) {
  if (IsNull(s, col)) return;
  qxcontent::CopyText(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
}

int ReadInt(sqlite3_stmt* s, int col) { return IsNull(s, col) ? 0 : sqlite3_column_int(s, col); }

void LogFailure(sqlite3* db, const char* what, const std::string& sql) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s %s failed.error:%s", what, sql.c_str(), sqlite3_errmsg(db));
}

void XmlText(const TiXmlElement* e, const char* name, char* dst, size_t size) {
  qxcontent::CopyText(dst, size, e->Attribute(name));
}

// A count keeps its value when the attribute is missing or not a whole number.
void XmlCount(const TiXmlElement* e, const char* name, int* value) {
  // The whole text has to be a number: "12" sets 12, while "12x" stops strtol at the x and leaves
  // the old value. The range test refuses a value that fits a 64-bit long but not an int, such as
  // 3000000000.
  const char* text = e->Attribute(name);
  if (!text || !*text) return;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end == '\0' && v >= INT32_MIN && v <= INT32_MAX) *value = static_cast<int>(v);
}

int XmlInt(const TiXmlElement* e, const char* name) {
  int v = 0;
  XmlCount(e, name, &v);
  return v;
}

}  // namespace

TBrowserItem::~TBrowserItem() {
  // The session reports to this record, so a request still in flight is cancelled before the
  // record is gone. A record that never rated or commented has no session.
  if (m_pSession) m_pSession->Cancel();
}

TBrowserItem& TBrowserItem::operator=(const TiXmlElement* e) {
  if (e) FillBase(e);
  return *this;
}

void TBrowserItem::FillBase(const TiXmlElement* e) {
  XmlText(e, "id", id, sizeof id);
  XmlText(e, "flag", flag, sizeof flag);
  XmlText(e, "title", title, sizeof title);
  XmlText(e, "brief", brief, sizeof brief);
  XmlText(e, "largeimage", largeimage, sizeof largeimage);
  XmlText(e, "image", image, sizeof image);
  XmlText(e, "thumbs", thumbs, sizeof thumbs);
  XmlText(e, "type", type, sizeof type);
  XmlCount(e, "coursewarecount", &coursewarecount);
  XmlText(e, "url", url, sizeof url);
  XmlText(e, "pubdate", pubdate, sizeof pubdate);
  XmlCount(e, "vc", &vc);
  XmlCount(e, "pv", &pv);
  XmlCount(e, "commentcount", &commentcount);
  enablecomment = XmlInt(e, "enablecomment") != 0;
  enabledownload = XmlInt(e, "enabledownload") != 0;
  enablerating = XmlInt(e, "enablerating") != 0;
  XmlText(e, "description", description, sizeof description);
  XmlText(e, "tag", tag, sizeof tag);
  XmlText(e, "favoritedate", favoritedate, sizeof favoritedate);
  mycompany = XmlInt(e, "mycompany") != 0;
  israted = XmlInt(e, "israted") != 0;
  model = XmlInt(e, "model");
  XmlText(e, "markid", markid, sizeof markid);
  XmlText(e, "markcontent", markcontent, sizeof markcontent);
  XmlText(e, "markpicurl", markpicurl, sizeof markpicurl);
}

// The session is made on first use and kept for later requests, so a list of many records carries
// none until one of them rates or comments. IsRunning on the record allows for the null.
QXSession* TBrowserItem::Session() {
  if (!m_pSession) m_pSession = std::make_unique<QXSession>(this);
  return m_pSession.get();
}

bool TBrowserItem::Rating() { return SendRating(250); }
bool TBrowserItem::RatingCourseinfo() { return SendRating(251); }

bool TBrowserItem::SendRating(unsigned int no) {
  if (id[0] == '\0' || Session()->IsRunning()) return false;
  m_bRating = true;
  // The whole id, encoded: a cut one would rate another item.
  m_pSession->Command(no, QXString(("&" + QXGlobal::Param("id", id)).c_str()));
  return true;
}

bool TBrowserItem::SendComment(const char* text, signed char enablesyncqa) {
  return DoComment(text, enablesyncqa);
}

bool TBrowserItem::DoComment(const char* text, signed char enablesyncqa) {
  (void)text;
  (void)enablesyncqa;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "wrong call!");
  return false;
}

bool TBrowserItem::PostComment(const std::string& params, const char* text) {
  // Ratings and comments share the one session, so a comment is refused while a rating is in
  // flight, and the other way round.
  if (Session()->IsRunning()) return false;
  m_bRating = false;
  QXList<FormData> form;
  form.append(FormData("content", text, FormData::TYPE_TEXT));
  m_pSession->CommandPost(241, params.c_str(), form, "");
  return true;
}

// Takes the answer to a rating or a comment. A success is told apart by the "no" of the reply
// itself; a failure may come without any document, so there m_bRating decides which listener hears
// of it.
void TBrowserItem::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  (void)no;
  // Copied and cleared before any listener runs, so a listener that starts a new rating from its
  // callback does not have the new flag wiped.
  const bool rating = m_bRating;
  m_bRating = false;
  int result;
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  if (code != 0) {
    result = code == 711 ? RESULT_NO_NETWORK : code == 719 ? RESULT_OFFLINE : RESULT_TIMEOUT;
  } else if (!root) {
    result = RESULT_OTHER_COMMAND;
  } else {
    int replyNo = 0, err = 0;
    root->QueryIntAttribute("no", &replyNo);
    // A missing or malformed errno has to be caught here: err starts at 0 and would otherwise pass
    // for success.
    if (root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) {
      result = RESULT_OTHER_COMMAND;
    } else if (err == 0 && replyNo == 241) {
      // Update writes the record's fields over the row, so the row is read first and the new count
      // builds on it: with 8 in the row and 5 in this record, the result is 9, not 6. Without a
      // row the fields stay as they are and Update changes nothing stored.
      Refresh();
      ++commentcount;
      Update();
      if (m_pUpdateListener) m_pUpdateListener->OnUpdateDataFinish(m_pUserData, RESULT_OK);
      return;
    } else if (err == 0 && (replyNo == 250 || replyNo == 251)) {
      int value = 0;
      root->QueryIntAttribute("rating", &value);
      Refresh();
      // israted has just been reloaded, so a rating already recorded through another copy of the
      // record does not raise pv a second time. The listener is told of success either way.
      if (!israted) {
        israted = true;
        ++pv;
        Update();
      }
      if (m_pRatingListener) m_pRatingListener->OnRating(m_pUserData, value, RESULT_OK);
      return;
    } else if (err == 0) {
      result = RESULT_OTHER_COMMAND;
    } else {
      // Only a course rating (250) passes -14 through to its listener; the same errno on 251 or
      // 241 becomes RESULT_FAILED.
      result = err == -14 && replyNo == 250 ? -14 : RESULT_FAILED;
    }
  }
  if (rating) {
    if (m_pRatingListener) m_pRatingListener->OnRating(m_pUserData, 0, result);
  } else if (m_pUpdateListener) {
    m_pUpdateListener->OnUpdateDataFinish(m_pUserData, result);
  }
}

bool TBrowserItem::Refresh() {
  if (id[0] == '\0') return false;
  sqlite3* db = qxcontent::OpenCourseAll();
  if (!db) return false;
  std::string sql = "SELECT " + qxcontent::RecordColumns("") + " FROM " + QXDBHelper::Quoted(kCourseAll) + " WHERE id = ?";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    LogFailure(db, "prepare", sql);
    sqlite3_finalize(stmt);
    return false;
  }
  // The id is bound from a copy: fetchItem overwrites the field it points at.
  std::string key = id;
  BindText(stmt, 1, key.c_str());
  int rc = sqlite3_step(stmt);
  // fetchItem is virtual, so a course reloads its study data too. With no row the fields keep
  // their values and the call still succeeds; ReadRecord answers false in that case.
  if (rc == SQLITE_ROW) fetchItem(stmt);
  else if (rc != SQLITE_DONE) LogFailure(db, "sqlite3_step", sql);
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

TBrowserItem& TBrowserItem::operator=(const TBrowserItem& other) {
  // Only the data part is assigned. The target keeps its own session, listeners and user data, so
  // a request it has in flight still reports to the right place.
  if (this != &other) static_cast<TBrowserFields&>(*this) = other;
  return *this;
}

void TBrowserItem::bindItem(sqlite3_stmt* stmt) const { BindBase(stmt); }

void TBrowserItem::fetchItem(sqlite3_stmt* stmt) { FetchBase(stmt); }

// Non-virtual, so that TClassItem::bindItem can build on it. Positions 20 to 24, the study
// columns, are left to that override; kSetId, kIsLearned and kDownloadUrl have no field here and
// are not bound.
void TBrowserItem::BindBase(sqlite3_stmt* s) const {
  if (id[0] == '\0') QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "item has no id.");
  BindText(s, kId, id);
  BindText(s, kFlag, flag);
  BindText(s, kTitle, title);
  BindText(s, kBrief, brief);
  BindText(s, kLargeImage, largeimage);
  BindText(s, kImage, image);
  BindText(s, kThumb, thumbs);
  BindText(s, kType, type);
  sqlite3_bind_int(s, kCoursewareCount, coursewarecount);
  BindText(s, kUrl, url);
  BindText(s, kPubdate, pubdate);
  sqlite3_bind_int(s, kVc, vc);
  sqlite3_bind_int(s, kPv, pv);
  sqlite3_bind_int(s, kCommentCount, commentcount);
  sqlite3_bind_int(s, kEnableComment, enablecomment);
  sqlite3_bind_int(s, kEnableDownload, enabledownload);
  sqlite3_bind_int(s, kEnableRating, enablerating);
  BindText(s, kDescription, description);
  BindText(s, kTag, tag);
  BindText(s, kFavoriteDate, favoritedate);
  sqlite3_bind_int(s, kMyCompany, mycompany);
  sqlite3_bind_int(s, kIsRated, israted);
  BindText(s, kMarkId, markid);
  // The field markcontent is stored in the column at kMarkTitle; FetchBase reads it back from the
  // same place.
  BindText(s, kMarkTitle, markcontent);
  sqlite3_bind_int(s, kModel, model);
  BindText(s, kMarkPicUrl, markpicurl);
}

void TBrowserItem::FetchBase(sqlite3_stmt* s) {
  ReadText(s, kId, id, sizeof id);
  ReadText(s, kFlag, flag, sizeof flag);
  ReadText(s, kTitle, title, sizeof title);
  ReadText(s, kBrief, brief, sizeof brief);
  ReadText(s, kLargeImage, largeimage, sizeof largeimage);
  ReadText(s, kImage, image, sizeof image);
  ReadText(s, kThumb, thumbs, sizeof thumbs);
  ReadText(s, kType, type, sizeof type);
  coursewarecount = ReadInt(s, kCoursewareCount);
  ReadText(s, kUrl, url, sizeof url);
  ReadText(s, kPubdate, pubdate, sizeof pubdate);
  vc = ReadInt(s, kVc);
  pv = ReadInt(s, kPv);
  commentcount = ReadInt(s, kCommentCount);
  enablecomment = ReadInt(s, kEnableComment) != 0;
  enabledownload = ReadInt(s, kEnableDownload) != 0;
  enablerating = ReadInt(s, kEnableRating) != 0;
  ReadText(s, kDescription, description, sizeof description);
  ReadText(s, kTag, tag, sizeof tag);
  ReadText(s, kFavoriteDate, favoritedate, sizeof favoritedate);
  mycompany = ReadInt(s, kMyCompany) != 0;
  israted = ReadInt(s, kIsRated) != 0;
  ReadText(s, kMarkId, markid, sizeof markid);
  ReadText(s, kMarkTitle, markcontent, sizeof markcontent);
  model = ReadInt(s, kModel);
  ReadText(s, kMarkPicUrl, markpicurl, sizeof markpicurl);
}

bool TBrowserItem::Update() {
  sqlite3* db = qxcontent::OpenCourseAll();
  if (!db) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "update %s: no user database", id);
    return false;
  }
  std::string sql = "UPDATE " + QXDBHelper::Quoted(kCourseAll) + " SET ";
  // Builds "id=?, flag=?, ..., markpicurl=?", which uses up parameters 1 to 34 in column order, as
  // bindItem expects.
  for (int i = kId; i < qxcontent::kRecordColumns; ++i)
    sql += std::string(i == kId ? "" : ", ") + ColumnName(i) + "=?";
  sql += " WHERE id=?";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    LogFailure(db, "prepare", sql);
    sqlite3_finalize(stmt);
    return false;
  }
  bindItem(stmt);
  // The id of the WHERE clause is the 35th parameter, one behind the columns, which is the value
  // of kRecordColumns.
  BindText(stmt, qxcontent::kRecordColumns, id);
  bool ok = sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) LogFailure(db, "sqlite3_step", sql);
  sqlite3_finalize(stmt);
  return ok;
}

TClassItem& TClassItem::operator=(const TClassItem& other) {
  return operator=(static_cast<const TBrowserItem&>(other));
}

TClassItem& TClassItem::operator=(const TBrowserItem& other) {
  if (this == &other) return *this;
  // The class name is needed: an unqualified call would pick this same override and never end.
  TBrowserItem::operator=(other);
  // A source of another kind has no course fields; ours stay as they are.
  if (const TClassItem* course = dynamic_cast<const TClassItem*>(&other))
    static_cast<TClassFields&>(*this) = *course;
  return *this;
}

TClassItem& TClassItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  FillBase(e);
  XmlText(e, "specialtopic", specialtopic, sizeof specialtopic);
  XmlText(e, "credit", credit, sizeof credit);
  XmlCount(e, "studyduration", &studyduration);
  // The attribute is a fraction, the field a percent. A missing, unreadable or infinite value
  // gives 0 instead of keeping the old one. The nudge before truncation makes up for binary
  // rounding: 0.29 * 100 comes out just below 29 and would otherwise end as 28.
  double progress = 0;
  const char* text = e->Attribute("studyprogress");
  if (text) {
    char* end = nullptr;
    progress = std::strtod(text, &end);
    if (end == text || !std::isfinite(progress)) progress = 0;
  }
  // Truncated toward zero, in range: 0.756 is 75.
  double percent = std::trunc(progress * 100 + (progress >= 0 ? 1e-9 : -1e-9));
  // Converting a double outside int's range is undefined, so such a percent becomes 0.
  studyprogress = percent > INT32_MAX || percent < INT32_MIN ? 0 : static_cast<int>(percent);
  XmlText(e, "laststudydate", laststudydate, sizeof laststudydate);
  return *this;
}

bool TClassItem::DoComment(const char* text, signed char enablesyncqa) {
  if (!text) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "send comment fail!");
    return false;
  }
  std::string params = QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("id", id) +
                       "&enablesyncqa=" + std::to_string(enablesyncqa);
  return PostComment(params, text);
}

void TClassItem::bindItem(sqlite3_stmt* s) const {
  BindBase(s);
  BindText(s, kSpecialTopic, specialtopic);
  BindText(s, kCredit, credit);
  sqlite3_bind_int(s, kStudyDuration, studyduration);
  sqlite3_bind_int(s, kStudyProgress, studyprogress);
  BindText(s, kLastStudyDate, laststudydate);
}

void TClassItem::fetchItem(sqlite3_stmt* s) {
  FetchBase(s);
  ReadText(s, kSpecialTopic, specialtopic, sizeof specialtopic);
  ReadText(s, kCredit, credit, sizeof credit);
  studyduration = ReadInt(s, kStudyDuration);
  studyprogress = ReadInt(s, kStudyProgress);
  ReadText(s, kLastStudyDate, laststudydate, sizeof laststudydate);
}

namespace qxcontent {

std::string RecordColumns(const char* alias) {
  std::string prefix = alias && *alias ? std::string(alias) + "." : std::string();
  std::string cols = prefix + "_id";
  for (int i = kId; i < kRecordColumns; ++i) cols += ", " + prefix + ColumnName(i);
  return cols;
}

sqlite3* OpenCourseAll() {
  QXDBHelper* helper = QXDBHelper::GetInstance(1);
  sqlite3* db = helper ? helper->GetConnection() : nullptr;
  if (!db || !CreateCourseAll(db, true)) return nullptr;
  return db;
}

// Built on the first call and shared from then on. _id is left out, so the nth ? belongs to the
// column at position n.
const std::string& SaveRecordSql() {
  static const std::string sql = [] {
    std::string cols, marks;
    for (int i = kId; i < kRecordColumns; ++i) {
      cols += std::string(i == kId ? "" : ",") + ColumnName(i);
      marks += i == kId ? "?" : ",?";
    }
    return "REPLACE INTO " + QXDBHelper::Quoted(kCourseAll) + "(" + cols + ") VALUES (" + marks + ")";
  }();
  return sql;
}

bool StepSave(sqlite3* db, sqlite3_stmt* stmt, const TBrowserItem& item) {
  item.bindItem(stmt);
  bool ok = sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) LogFailure(db, "exec", SaveRecordSql());
  // The reset readies the statement for the next record but keeps its parameters. Without the
  // clear below, a plain record saved after a course would inherit the course's study columns.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);  // the texts bound above belong to the record
  return ok;
}

bool SaveRecord(sqlite3* db, const TBrowserItem& item) {
  if (!db) return false;
  const std::string& sql = SaveRecordSql();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    LogFailure(db, "exec", sql);
    sqlite3_finalize(stmt);
    return false;
  }
  bool ok = StepSave(db, stmt, item);
  sqlite3_finalize(stmt);
  return ok;
}

bool ReadRecord(sqlite3* db, const char* id, TBrowserItem& item) {
  if (!db || !id) return false;
  std::string sql = "SELECT " + RecordColumns("") + " FROM " + QXDBHelper::Quoted(kCourseAll) + " WHERE id = ?";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    LogFailure(db, "prepare", sql);
    sqlite3_finalize(stmt);
    return false;
  }
  // id is bound without a copy, so it must not point into item, whose buffers fetchItem
  // overwrites.
  BindText(stmt, 1, id);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) item.fetchItem(stmt);
  else if (rc != SQLITE_DONE) LogFailure(db, "sqlite3_step", sql);
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW;
}

void CopyText(char* dst, size_t size, const char* text) {
  if (size == 0) return;
  // Emptied before text is read: a null text leaves an empty string, and dst and text must not
  // overlap. The limit passed on is size - 1, 15 for a char[16], which leaves room for the NUL.
  dst[0] = '\0';
  if (text) utf8ncpy(dst, text, size - 1);
}

}  // namespace qxcontent
