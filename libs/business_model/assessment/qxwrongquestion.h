// QXWrongQuestion: the wrong-question book over the question handler (wrong flags, the
// right-answer text, answer checks, clearing), and the entry points through which the
// answering screen commits and saves a set without knowing its kind.
#pragma once
#include <string>

#include "libs/business_model/assessment/qxquestionhandler.h"

/// Main thread. Commit() answers exactly once on the simple-result listener, whatever kind
/// of set this is.
class QXWrongQuestion : public QXQuestionhandler {
 public:
  QXWrongQuestion();
  ~QXWrongQuestion() override;

  using QXQuestionhandler::Commit;
  void Commit() { DoCommit(); }
  void GetWrongQuestion(const char* id) { DoGetWrongQuestion(id); }
  bool SaveExerciseStatus() { return DoSaveExerciseStatus(); }
  bool SaveWrongStatus() { return DoSaveWrongStatus(); }
  bool UpdateWrongTime(int time) { return DoLastUpdate(time); }
  int GetWrongCount(const char* id) const { (void)id; return m_nWrongCount; }

  void SetWrong(signed char flag);
  bool isWrong();
  /// The current selection equals the right options.
  bool isOptionAnswerRight();
  /// The same for question i (an index into the set).
  bool isOptionAnswerRight(int i);
  /// The answer the server recorded equals the right options.
  bool isMyAnswerRight();
  /// The current question's right answer: the text for a text question, the whole right
  /// option for true or false, else each right option's first character and a blank. Valid
  /// until the next call.
  const char* GetRightAnswer();
  /// Clears every answer of the set; false for an empty set.
  bool ClearAnswer();
  /// Adds "iswrong" and "flag"; a text question whose wrong flag did not change is left out.
  bool SetAnswerItem(TQuestion* question, TiXmlElement* item) override;

 protected:
  /// Without a kind there is nothing to commit: the screen hears a failure.
  virtual void DoCommit() { ReportCommit(RESULT_FAILED); }
  virtual bool DoSaveExerciseStatus() { return false; }
  virtual bool DoSaveWrongStatus() { return false; }
  virtual bool DoLastUpdate(int time) { m_nLastUpdate = time; return true; }
  virtual bool DoClearAnswer(TQuestion& question) { (void)question; return true; }
  /// After every question was cleared, inside the same transaction: counters of the set.
  virtual void DoClearAnswerDone() {}
  virtual void DoGetWrongQuestion(const char* id) { (void)id; }

  std::string m_rightAnswer;
  int m_nWrongCount = 0;
  int m_nLastUpdate = 0;
};
