// TCoursewareItem, the record of one courseware item, and QXCourseInfo, one course with its
// coursewares: the entry the download manager keeps per queued course.
#pragma once
#include "libs/business_model/content/qxbrowseritem.h"
#include <string>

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

/// One course and its coursewares (command 215), cached in "coursewareall" (course -> its
/// coursewares) and "courseAll". Also the download manager's queue entry, so it stays a
/// value: a copy carries the course, status, current courseware and coursewares, never the
/// session, listeners, user data, course id or table.
class QXCourseInfo : public QXHandler<TCoursewareItem> {
 public:
  QXCourseInfo() = default;
  QXCourseInfo(const QXCourseInfo& other);
  QXCourseInfo& operator=(const QXCourseInfo& other);
  ~QXCourseInfo() override;
  /// Same course: same course id.
  bool operator==(const QXCourseInfo& other) const;

  using QXHandlerBase::SetListener;
  /// No reply reaches the rating listener; it is kept for the screen.
  void SetListener(IMUpdateDataListener* update, IMRatingListener* rating) {
    QXHandlerBase::SetListener(update);
    m_pRatingListener = rating;
  }
  /// The course and its coursewares. False, sending nothing, for an empty id or while busy.
  bool RequestCourseAndClass(const char* id);
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  /// Takes the course data from a content record.
  QXCourseInfo& operator=(const TBrowserItem& item);
  bool GetClassItem(TClassItem& out) const;
  const TClassItem& ClassItem() const { return m_course; }
  bool SaveClassInfo(TClassItem& item);
  bool GetClassInfo(TClassItem& item, const char* id);

  /// The reply's "status"; in the download manager, the course's download status (0 queued,
  /// 1 begun, 2 done).
  int Status() const { return m_nStatus; }
  void SetStatus(int status) { m_nStatus = status; }
  /// Index of the courseware to continue with.
  int CurrentCourseware() const { return m_nCurrentCourseware; }

  int CoursewareCount() const;
  /// A copy of courseware i; false, out untouched, when i is out of range.
  bool GetCourseware(int i, TCoursewareItem& out) const;
  /// checkstatus of courseware i; -1 out of range.
  int GetCoursewareFlag(int i);
  void SetCoursewareFlag(int i, int value);
  /// Index of the first courseware with item's id and title; -1 when none.
  int HaveCourseware(const TCoursewareItem& item);
  void AddCourseware(const TCoursewareItem& item);
  void ClearCoursewares();

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TCoursewareItem& item) override;
  bool DoGetCacheItems(sqlite3* db) override;
  bool DoRefresh(TCoursewareItem& item) override;
  bool DoUpdate(const TCoursewareItem& item) override;
  /// The list only; the tables keep the course.
  void DoClear() override { ClearCoursewares(); }

 private:
  void CopyFrom(const QXCourseInfo& other);
  int PutCoursewares(TiXmlElement* course, sqlite3* db);
  QXMutex& Lock() const { return const_cast<QXMutex&>(m_lock); }

  int m_nStatus = 0;
  IMRatingListener* m_pRatingListener = nullptr;
  TClassItem m_course;
  int m_nCurrentCourseware = 0;
  std::string m_courseId;
};
