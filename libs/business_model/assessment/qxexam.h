// QXExam: one exam being taken or viewed: its questions (command 723) with the answers saved
// so far, the rows of "examquestion" and "examoption" that keep them, and the commit (730).
#pragma once
#include <cstdint>

#include "libs/business_model/assessment/qxwrongquestion.h"

/// Main thread. Rows are keyed by exam id, so exams that share question ids keep their own
/// answers. A fetch that returns true ends with exactly one OnUpdateDataFinish: 0 with the
/// questions (none is still 0), -1 for a refusal or a bad reply, 7 for a reply to another
/// command, or the mapped transport code.
class QXExam : public QXWrongQuestion {
 public:
  static constexpr int kFetchCommand = 723;
  static constexpr int kCommitCommand = 730;
  static constexpr const char* kQuestionTable = "examquestion";
  static constexpr const char* kOptionTable = "examoption";

  QXExam();
  ~QXExam() override;

  bool StartExam(const char* id);
  /// Opens a finished exam to look at; it cannot be committed.
  bool ViewExamQuestion(const char* id);
  void SetDuration(int minutes) { m_nDuration = minutes; }
  bool IsView() const { return m_bView != 0; }

  /// "examquestion" holds this exam's row of the node.
  bool ExamExist(TQuestion& node);
  /// The node's answers from this exam's entry of the status file; false without one.
  bool GetXMLData(TQuestion& node);

  bool SetAnswerItem(TQuestion* question, TiXmlElement* item) override;
  bool SaveItemStatus(TiXmlElement* parent) override { (void)parent; return true; }
  bool LoadItemStatus(TiXmlElement* entry) override { (void)entry; return true; }
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  void DoCommit() override;
  void OnCmdResult(TiXmlElement* root) override { (void)root; }
  bool DoCreate(sqlite3* db) override;
  /// Reads the node; false for an element without "id", which could be neither saved nor
  /// committed.
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TQuestion& item) override;
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return true; }
  bool DoRefresh(TQuestion& item) override;
  bool DoUpdate(const TQuestion& item) override;
  /// Empties the list and this exam's rows; other exams keep theirs.
  void DoClear() override;

 private:
  bool Open(const char* id, bool view);
  void ApplyStatus(TiXmlElement* entry, TQuestion& node);
  void OnQuestions(unsigned int code, TiXmlDocument* doc);
  sqlite3* Db();
  sqlite3* Conn();
  bool Exists(sqlite3* db, const TQuestion& node);

  int8_t m_bView = 0;
  int m_nDuration = -1;
};
