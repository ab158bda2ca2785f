// QXCourseDownload: the process-wide queue of course downloads, kept in "download_class"
// (course id and status) and "download_courseware" (each courseware's mark and files), with
// the records themselves in "courseAll". Only storing and loading the queue is built here.
#pragma once
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxhandler.h"

/// Main thread. Never deleted while the process runs.
class QXCourseDownload : public QXHandler<QXCourseInfo> {
 public:
  static constexpr const char* kClassTable = "download_class";
  static constexpr const char* kCoursewareTable = "download_courseware";

  /// Created on first use (under a lock); never deleted by callers.
  static QXCourseDownload* GetInstance();

  /// Replaces the queue with the one stored for the signed-in user, creating the tables when
  /// missing. False when there is no user database or the tables cannot be read.
  bool LoadFromFile();

  /// "download_class" and "download_courseware" when missing.
  bool DoCreate(sqlite3* db) override;
  /// Writes one queue entry, all or nothing: its download_class row, its course record, and
  /// for each courseware (given the course as setid) its download_courseware row and record.
  /// The element is not used; "courseAll" is made when missing. A failure is logged, rolled
  /// back and answered false.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, QXCourseInfo& entry) override;

 protected:
  /// Reads the stored queue in the order queued; true when the query ran.
  bool DoGetCacheItems(sqlite3* db) override;
  /// Empties the queue in memory only: the stored downloads stay.
  void DoClear() override;

 private:
  QXCourseDownload();
  bool PutCourseware(sqlite3* db, const TCoursewareItem& ware);
  bool ReadCoursewares(sqlite3* db, QXCourseInfo& entry);
};
