// TExamListItem and QXExamList: the user's exams as listed, kept in "examlist" with the
// answering state (remaining time, current question) that only this client knows.
#pragma once
#include <cstdint>
#include <string>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;

/// One exam. A new record has every text empty and every number 0.
struct TExamListItem {
  TExamListItem() = default;
  TExamListItem(const TExamListItem&) = default;
  TExamListItem& operator=(const TExamListItem&) = default;
  virtual ~TExamListItem() = default;
  /// Absent text attributes leave their field; remaintime becomes duration x 60, nindex 0.
  virtual TExamListItem& operator=(const TiXmlElement* e);

  std::string id;
  std::string title;
  int8_t iscomplete = 0;
  int32_t requirecount = 0;
  int32_t uncompletecount = 0;
  int32_t testscores = 0;  // -1 while not marked
  int32_t ranking = 0;
  std::string desc;
  std::string category;
  int8_t viewanswer = 0;
  int32_t usercompletecount = 0;
  std::string pubdate;
  int32_t questioncount = 0;
  int32_t duration = 0;    // minutes
  int32_t remaintime = 0;  // seconds, kept locally
  int32_t nindex = 0;      // current question, kept locally
  int32_t passmark = 0;
  int32_t fullmark = 0;
  std::string rankurl;
  std::string completetime;
};

/// Main thread. Each request answers exactly once through OnUpdateDataFinish when it
/// returns true; false means nothing was sent and nobody is told.
class QXExamList : public QXHandler<TExamListItem> {
 public:
  static constexpr const char* kTable = "examlist";

  QXExamList();

  /// Command 712 for one exam; false while busy or for an empty id.
  bool GetExamById(const char* id);

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TExamListItem& item) override;
  bool DoGetCacheItems(sqlite3* db) override;

 private:
  bool WriteRow(sqlite3* db, const TExamListItem& item);
};
