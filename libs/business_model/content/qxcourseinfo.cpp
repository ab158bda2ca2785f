// The courseware record and the course entry of the download manager.
#include "libs/business_model/content/qxcourseinfo.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

namespace {

// Positions of the courseware's own "courseAll" columns.
enum { kSetId = 31, kIsLearned = 32, kDownloadUrl = 33 };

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

TCoursewareItem& TCoursewareItem::operator=(const TiXmlElement* e) {
  if (!e) return *this;
  FillBase(e);
  qxcontent::CopyText(setid, sizeof setid, e->Attribute("setid"));
  const char* learned = e->Attribute("islearned");
  islearned = learned && std::strcmp(learned, "1") == 0;
  qxcontent::CopyText(downloadurl, sizeof downloadurl, e->Attribute("zipurl"));
  decompressed = std::strcmp(type, "text/html") != 0;
  return *this;
}

bool TCoursewareItem::operator==(const TBrowserItem& other) const {
  return std::strcmp(id, other.id) == 0;
}

bool TCoursewareItem::DoComment(const char* text, signed char enablesyncqa) {
  if (!text) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "send comment fail!");
    return false;
  }
  if (std::strcmp(flag, "course") != 0) return false;
  std::string params = QXGlobal::Param("flag", flag) + "&" + QXGlobal::Param("id", setid) +
                       "&enablesyncqa=" + std::to_string(enablesyncqa) + "&" +
                       QXGlobal::Param("cwid", id);
  return PostComment(params, text);
}

void TCoursewareItem::bindItem(sqlite3_stmt* s) const {
  BindBase(s);
  sqlite3_bind_text(s, kSetId, setid, -1, SQLITE_STATIC);
  sqlite3_bind_int(s, kIsLearned, islearned);
  sqlite3_bind_text(s, kDownloadUrl, downloadurl, -1, SQLITE_STATIC);
}

void TCoursewareItem::fetchItem(sqlite3_stmt* s) {
  FetchBase(s);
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
