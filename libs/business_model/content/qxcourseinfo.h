// TCoursewareItem, the record of one courseware item, and QXCourseInfo, one course with its
// coursewares: the entry the download manager keeps per queued course.
#pragma once
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/tools/qxlist.h"

struct TCoursewareFields {
  int checkstatus = 0;        // download mark: 0 not chosen, 1 chosen, 2 downloaded
  bool islearned = false;
  char setid[64]{};           // the id of its course
  char downloadurl[300]{};    // its download package
  bool decompressed = false;  // nothing (more) to unpack
  char entryfilepath[300]{};  // entry page inside its unpack folder
  char localfilepath[300]{};  // file name of the download in the download folder
};

/// The courseware record. Its "courseAll" row holds setid, islearned and downloadurl and
/// leaves the course columns NULL; the other own fields live in the download tables.
class TCoursewareItem : public TBrowserItem, public TCoursewareFields {
 public:
  TCoursewareItem() = default;  // empty; the filler sets model
  TCoursewareItem(const TCoursewareItem& other) = default;
  TCoursewareItem& operator=(const TCoursewareItem& other);
  /// The base fields, and the own fields when the source is a courseware record.
  TCoursewareItem& operator=(const TBrowserItem& other) override;
  /// The base attributes, "setid", "islearned" (1 or not), "zipurl"; decompressed is set
  /// for anything but an HTML page, which still has a package to unpack.
  TCoursewareItem& operator=(const TiXmlElement* element) override;
  /// Same item: same id.
  bool operator==(const TBrowserItem& other) const;
  void bindItem(sqlite3_stmt* stmt) const override;
  /// As the base record, then setid, islearned and downloadurl.
  void fetchItem(sqlite3_stmt* stmt) override;

 protected:
  /// A comment on a course's courseware ("course" flag only), naming the course and itself.
  bool DoComment(const char* text, signed char enablesyncqa) override;
};

/// One course and its coursewares, with the course's download status (0 queued, 1 begun,
/// 2 done). A value: copies share nothing.
class QXCourseInfo {
 public:
  QXCourseInfo() = default;

  /// Takes the course data from a content record.
  QXCourseInfo& operator=(const TBrowserItem& item);
  bool GetClassItem(TClassItem& out) const;
  const TClassItem& ClassItem() const { return m_course; }

  int Status() const { return m_nStatus; }
  void SetStatus(int status) { m_nStatus = status; }

  int CoursewareCount() const { return m_coursewares.size(); }
  /// A copy of courseware i; false, out untouched, when i is out of range.
  bool GetCourseware(int i, TCoursewareItem& out) const;
  void AddCourseware(const TCoursewareItem& item) { m_coursewares.append(item); }
  void ClearCoursewares() { m_coursewares.clear(); }

 private:
  TClassItem m_course;
  int m_nStatus = 0;
  QXList<TCoursewareItem> m_coursewares;
};
