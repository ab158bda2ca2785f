// QXExercise: one practice set: its questions fetched once (command 721) and served from
// "exercisequestion" and "exerciseoption" ever after, with the user's answers, wrong flags and
// the set's counters in the practice list's row. An attempt is completed on the device only.
#pragma once
#include <string>
#include <unordered_map>

#include "libs/business_model/assessment/qxwrongquestion.h"

/// Main thread. Rows are keyed by (set id, question id), so sets that share question ids keep
/// their own progress. GetExerciseQuestion and GetWrongQuestion, when they start, end with
/// exactly one OnUpdateDataFinish: 0 with the questions (from the server or the tables), 1
/// offline with nothing stored, 4 a failed fetch answered from the tables, -1 a failed fetch
/// with nothing stored or a bad reply, 7 a reply to another command. Commit() stores the
/// attempt and answers the simple-result listener at once: 0, or -1 when nothing was stored.
class QXExercise : public QXWrongQuestion {
 public:
  static constexpr int kFetchCommand = 721;
  static constexpr const char* kQuestionTable = "exercisequestion";
  static constexpr const char* kOptionTable = "exerciseoption";

  QXExercise();
  ~QXExercise() override;

  /// Opens set id; false (nobody told) for an empty id or while a fetch is in flight.
  bool GetExerciseQuestion(const char* id);
  /// The completed count of the set's practice list record.
  void SetCompleteNumber(int n) { m_nCompleteNumber = n; }
  int CompleteNumber() const { return m_nCompleteNumber; }
  /// Questions of set id flagged wrong / counted right in the tables; kept as the counts.
  int GetWrongCountExcise(const char* id);
  int GetRightCountExcise(const char* id);

  /// Replaces the list with the current set's rows; true when any were read.
  bool LoadFromDB();
  /// The tables hold rows of set id.
  bool CheckExerciseIsExit(const char* id);
  /// Writes the set's counters into its practice list row; true when the statement ran.
  bool UpDateList();
  bool UpDateExerciseListWrongCount();

  /// A practice set is never posted: every question is accepted, nothing is written.
  bool SetAnswerItem(TQuestion* question, TiXmlElement* item) override {
    (void)question; (void)item;
    return true;
  }
  /// Takes over the set's status entry: applied, removed from the file, stored in the tables.
  bool LoadStatus() override;
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  int DoGetRightCount(const char* id) override { return GetRightCountExcise(id); }
  bool DoCreate(sqlite3* db) override;
  /// Reads every question of the reply's root, stores it and appends it to the list.
  bool DoPutItem(TiXmlElement* root, sqlite3* db, TQuestion& node) override;
  bool DoGetCacheItems(sqlite3* db) override;
  bool DoRefresh(TQuestion& node) override;
  bool DoUpdate(const TQuestion& node) override;
  /// Empties the list and this set's rows; other sets keep theirs.
  void DoClear() override;

  void DoCommit() override;
  bool DoSaveExerciseStatus() override;
  bool DoSaveWrongStatus() override;
  bool DoLastUpdate(int time) override;
  bool DoClearAnswer(TQuestion& node) override;
  void DoClearAnswerDone() override { UpDateList(); }
  void DoGetWrongQuestion(const char* id) override;

 private:
  sqlite3* Db();
  /// Starts a transaction unless one is open; true when this call started it.
  bool Begin(sqlite3* db);
  void End(sqlite3* db, bool started);
  bool Step(sqlite3* db, const char* sql, sqlite3_stmt* s);
  bool ReadQuestions(sqlite3* db, const char* sql, bool wrongOnly);
  void ReadOptions(sqlite3* db, TQuestion& node, bool clearSelection);
  bool SaveQuestion(sqlite3* db, const TQuestionItem& q);
  bool SaveOption(sqlite3* db, const TOption& o);
  bool DoUpdateOption(sqlite3* db, const TOption& o);
  bool WriteQuestionRow(sqlite3* db, const TQuestionItem& q);
  bool DoUpdateWrongs(sqlite3* db, const TQuestion& node);
  int CountSet(const char* sql, const char* id, int flag);
  int LastSeen(const std::string& qid) const;

  std::string m_optionTable = kOptionTable;
  int m_nCompleteNumber = 0;
  // When each question of the set was last moved past in a review; the review's order.
  std::unordered_map<std::string, int> m_lastSeen;
};
