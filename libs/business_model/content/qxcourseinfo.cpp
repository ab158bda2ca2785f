// The courseware record and the course entry of the download manager.
#include "libs/business_model/content/qxcourseinfo.h"

#include <sqlite3.h>

namespace {

// Positions of the courseware's own "courseAll" columns.
enum { kSetId = 31, kIsLearned = 32, kDownloadUrl = 33 };
constexpr size_t kCoursewarePubdate = 20;  // a courseware keeps 19 bytes of its date

}  // namespace

TCoursewareItem& TCoursewareItem::operator=(const TCoursewareItem& other) {
  return operator=(static_cast<const TBrowserItem&>(other));
}

TCoursewareItem& TCoursewareItem::operator=(const TBrowserItem& other) {
  if (this == &other) return *this;
  TBrowserItem::operator=(other);
  if (const TCoursewareItem* ware = dynamic_cast<const TCoursewareItem*>(&other))
    static_cast<TCoursewareFields&>(*this) = *ware;
  return *this;
}

void TCoursewareItem::bindItem(sqlite3_stmt* s) const {
  BindBase(s);
  sqlite3_bind_text(s, kSetId, setid, -1, SQLITE_STATIC);
  sqlite3_bind_int(s, kIsLearned, islearned);
  sqlite3_bind_text(s, kDownloadUrl, downloadurl, -1, SQLITE_STATIC);
}

void TCoursewareItem::fetchItem(sqlite3_stmt* s) {
  FetchBase(s, kCoursewarePubdate);
  auto text = [s](int col, char* dst, size_t size) {
    if (col < sqlite3_column_count(s) && sqlite3_column_type(s, col) != SQLITE_NULL)
      qxcontent::CopyText(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
  };
  text(kSetId, setid, sizeof setid);
  islearned = kIsLearned < sqlite3_column_count(s) && sqlite3_column_int(s, kIsLearned) != 0;
  text(kDownloadUrl, downloadurl, sizeof downloadurl);
}

QXCourseInfo& QXCourseInfo::operator=(const TBrowserItem& item) {
  m_course = item;
  return *this;
}

bool QXCourseInfo::GetClassItem(TClassItem& out) const {
  out = m_course;
  return true;
}

bool QXCourseInfo::GetCourseware(int i, TCoursewareItem& out) const {
  if (i < 0 || i >= m_coursewares.size()) return false;
  out = m_coursewares.at(i);
  return true;
}
