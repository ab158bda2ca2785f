// Content records and the "courseAll" row reader and writers. Every statement names its
// columns from the one layout in qxcontenttables.h, so a record's field always meets the
// column at its position, and binds every value.
#include "libs/business_model/content/qxbrowseritem.h"

#include <sqlite3.h>

#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace {

// Positions in "courseAll" (0 is its own key).
enum {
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
  if (position >= 1 && position <= qxcontent::kCourseAllV5Count)
    return qxcontent::kCourseAllV5[position - 1];
  return position == kDownloadUrl ? "downloadurl" : "markpicurl";
}

void BindText(sqlite3_stmt* s, int index, const char* text) {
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

}  // namespace

TBrowserItem::~TBrowserItem() = default;

TBrowserItem& TBrowserItem::operator=(const TBrowserItem& other) {
  if (this != &other) static_cast<TBrowserFields&>(*this) = other;
  return *this;
}

void TBrowserItem::bindItem(sqlite3_stmt* stmt) const { BindBase(stmt); }

void TBrowserItem::fetchItem(sqlite3_stmt* stmt) { FetchBase(stmt, sizeof pubdate); }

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
  BindText(s, kMarkTitle, markcontent);
  sqlite3_bind_int(s, kModel, model);
  BindText(s, kMarkPicUrl, markpicurl);
}

void TBrowserItem::FetchBase(sqlite3_stmt* s, size_t pubdateBytes) {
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
  ReadText(s, kPubdate, pubdate, pubdateBytes);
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
  TBrowserItem::operator=(other);
  // A source of another kind has no course fields; ours stay as they are.
  if (const TClassItem* course = dynamic_cast<const TClassItem*>(&other))
    static_cast<TClassFields&>(*this) = *course;
  return *this;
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
  FetchBase(s, sizeof pubdate);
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

bool SaveRecord(sqlite3* db, const TBrowserItem& item) {
  if (!db) return false;
  std::string cols, marks;
  for (int i = kId; i < kRecordColumns; ++i) {
    cols += std::string(i == kId ? "" : ",") + ColumnName(i);
    marks += i == kId ? "?" : ",?";
  }
  std::string sql = "REPLACE INTO " + QXDBHelper::Quoted(kCourseAll) + "(" + cols + ") VALUES (" + marks + ")";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    LogFailure(db, "exec", sql);
    sqlite3_finalize(stmt);
    return false;
  }
  item.bindItem(stmt);
  bool ok = sqlite3_step(stmt) == SQLITE_DONE;
  if (!ok) LogFailure(db, "exec", sql);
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
  BindText(stmt, 1, id);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) item.fetchItem(stmt);
  else if (rc != SQLITE_DONE) LogFailure(db, "sqlite3_step", sql);
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW;
}

void CopyText(char* dst, size_t size, const char* text) {
  if (size == 0) return;
  dst[0] = '\0';
  if (text) utf8ncpy(dst, text, size - 1);
}

}  // namespace qxcontent
