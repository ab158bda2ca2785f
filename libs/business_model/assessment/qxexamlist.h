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
  /// Absent text attributes leave their field; remaintime becomes duration x 60 (held within
  /// 0 .. INT32_MAX), nindex 0.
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
  std::string trainid;     // kept locally: the training class whose list stored it, or empty
};

/// Main thread. Each request that returns true answers exactly once through
/// OnUpdateDataFinish: 0 the exams, 4 an empty reply, 1 offline with nothing stored for the
/// request (or no connection), 2 a time-out, 7 a reply to another command, 8 offline without
/// a database, -1 a bad reply, a refusal or another failure. False (busy, or an empty id):
/// nothing was sent and nobody is told.
///
/// A list reply replaces the rows of its own list (the general one, or one training class's);
/// a by-id reply updates or adds its one row. Every row written keeps the remaining time and
/// question index it had, and the list it first came with.
class QXExamList : public QXHandler<TExamListItem> {
 public:
  static constexpr const char* kTable = "examlist";

  QXExamList();

  /// The user's exams (710).
  bool GetList();
  /// A training class's exams (2125).
  bool GetTrainExamList(const char* trainId);
  /// One exam (712). Offline: that exam's row, whichever request stored it.
  bool GetExamById(const char* id);
  /// Writes a changed record back (its remaining time and index); false before any request.
  bool UpdateItem(TExamListItem& item) { return DoUpdate(item); }
  bool ExamExistAtList(const char* id);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoOffline() override;
  bool DoCreate(sqlite3* db) override;
  /// Reads the record, carries the stored row's remaining time, index and list over, and
  /// writes it; false leaves it out of the list.
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TExamListItem& item) override;
  /// The rows of the request's list, or of its one exam.
  bool DoGetCacheItems(sqlite3* db) override;
  /// The record becomes its list entry, with the stored remaining time and index.
  bool DoRefresh(TExamListItem& item) override;
  bool DoUpdate(const TExamListItem& item) override;
  /// Empties the table (and its cache entries); the item list stays.
  void DoClear() override;

 private:
  void EmptyList() {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  bool Start(int command, const std::string& trainId, const std::string& byId);
  bool WriteRow(sqlite3* db, const TExamListItem& item);
  bool ReadRow(sqlite3* db, const std::string& id, TExamListItem& item);
  /// The stored remaining time, index and list of the exam, when it has a row.
  void CarryProgress(sqlite3* db, TExamListItem& item);
  int MaxRowId(sqlite3* db);
  bool Begin(sqlite3* db);
  void End(sqlite3* db, bool started);

  std::string m_trainId;  // the list of the request: empty for the general one
  std::string m_byId;     // the exam of a by-id request; empty for a list
};
