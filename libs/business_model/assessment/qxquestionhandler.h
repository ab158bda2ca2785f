// The question records of an exam or practice set, and QXQuestionhandler: moving through a
// set, answering by question type, progress, the status file, and the commit with its reply.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlist.h"

class TiXmlDocument;
class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

/// Question types.
enum {
  QUESTION_SINGLE = 1,    // exactly one option
  QUESTION_MULTIPLE = 2,  // any number; selecting alone does not mark it answered
  QUESTION_TRUEFALSE = 3, // exactly one option
  QUESTION_TEXT = 4,      // a free text in answer, no options
};

/// A commit's own refusal, beside the RESULT_ codes: a listed question's id is not UTF-8, so
/// no XML body can carry it back as the server gave it. Nothing is sent rather than an answer
/// left out.
enum { RESULT_ID_NOT_SENDABLE = 9 };

/// One question and the user's progress on it. Texts are UTF-8; the id is kept as the server
/// gave it, whatever its bytes.
struct TQuestionItem {
  TQuestionItem() = default;
  TQuestionItem(const TQuestionItem&) = default;
  TQuestionItem& operator=(const TQuestionItem&) = default;
  virtual ~TQuestionItem() = default;

  const char* GetQuestionItemCategory() const { return category.c_str(); }
  const char* GetQuestionItemQuestion() const { return question.c_str(); }
  const char* GetQuestionItemDescription() const { return description.c_str(); }
  const char* GetQuestionItemMyAnswer() const { return myanswer.c_str(); }
  const char* GetQuestionItemAnswer() const { return answer.c_str(); }

  /// Null text binds NULL; other text is bound without a copy, so it must outlive the step.
  static void BindParam(sqlite3_stmt* stmt, int index, int value);
  static void BindParam(sqlite3_stmt* stmt, int index, const char* text);
  /// Binds 1 id, 2 type, 3 question, 4 description, 5 value, 6 iswrong, 7 rightanswer,
  /// 8 myanswer, 9 answer, 10 iswrongorig, 11 right, 13 checked; 12 and 14 are the caller's.
  virtual void bindItem(sqlite3_stmt* stmt) const;

  std::string id;
  int32_t type = 0;
  std::string category;
  std::string question;
  std::string description;
  int32_t value = 0;         // handed on, never interpreted
  int8_t iswrong = 0;        // in the user's wrong-question book
  std::string rightanswer;
  std::string myanswer;      // the answer the server last recorded
  std::string answer;        // the current text answer
  int8_t iswrongorig = 0;    // iswrong as loaded, to tell a change
  int8_t right = 0;          // counted as answered right
  int8_t checked = 0;        // answered
};

/// One option of a choice question.
struct TOption {
  TOption() = default;
  TOption(const TOption&) = default;
  TOption& operator=(const TOption&) = default;
  virtual ~TOption() = default;

  const char* GetOptionItemText() const { return description.c_str(); }
  /// The option's key within its set. Question id and option id are joined with a separator
  /// the decimal id never holds, so no two (question, option) pairs share a key.
  static std::string Key(const std::string& qid, int id);

  static void BindParam(sqlite3_stmt* stmt, int index, int value);
  static void BindParam(sqlite3_stmt* stmt, int index, const char* text);
  /// Binds 1 key (from qid), 2 qid, 3 id, 4 bcheck, 5 description, 6 rightanswer, 7 myanswer.
  virtual void bindItem(sqlite3_stmt* stmt) const;

  std::string qid;
  int32_t id = 0;
  int8_t bcheck = 0;       // selected now
  int8_t myanswer = 0;     // selected in the answer the server last recorded
  int8_t rightanswer = 0;
  std::string description; // its first character is the option's letter
};

/// A question and, for choice questions, its options. Copies are whole: the copy owns a list
/// of its own, or none when the source has none.
class TQuestion {
 public:
  TQuestion() = default;
  TQuestion(const TQuestion& other);
  TQuestion& operator=(const TQuestion& other);
  virtual ~TQuestion() = default;
  /// The exam reader (qxexam.cpp): attributes of the question element and its "option"
  /// children; a text question gets no option list, every other type one.
  virtual TQuestion& operator=(const TiXmlElement* e);

  bool HasOptions() const { return m_pOptions != nullptr; }
  int OptionCount() const { return m_pOptions ? m_pOptions->size() : 0; }
  /// Null without a list.
  QXList<TOption>* Options() { return m_pOptions.get(); }
  const QXList<TOption>* Options() const { return m_pOptions.get(); }
  /// The list, made empty first when there is none.
  QXList<TOption>& MakeOptions();
  void DropOptions() { m_pOptions.reset(); }

  TQuestionItem m_item;

 private:
  std::unique_ptr<QXList<TOption>> m_pOptions;
};

/// Main thread. Holds one set; the answering operations change the current node in place
/// and do nothing when the current index is outside the list. A commit that returns ends with
/// exactly one OnRequestFinish on the simple-result listener: 0 once the server took it
/// (the set's status entry is removed only then), -1 or the mapped transport code otherwise.
class QXQuestionhandler : public QXHandler<TQuestion> {
 public:
  static constexpr const char* kStatusFile = "examexercise.xml";
  static constexpr const char* kCommitFile = "question.xml";

  QXQuestionhandler();
  ~QXQuestionhandler() override;

  using QXHandlerBase::SetListener;
  void SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple);
  /// Sends command with "id=<set id>"; false while busy.
  bool GetQuestion(int command, const char* id);
  /// Empties the item list only (the tables keep their rows).
  void Clear();
  int GetRightCount(const char* id);
  const std::string& SetId() const { return m_setId; }
  int RightCount() const { return m_nRightCount; }
  bool IsComplete() const { return m_bComplete != 0; }

  int GetCurIndex() const { return m_nCurIndex; }
  void SetCurIndex(int index) { m_nCurIndex = index; }
  bool Prev();
  bool Next();
  bool GetQuestionItem(int i, TQuestionItem& out);
  /// A negative current index becomes 0 first.
  bool GetCurItem(TQuestionItem& out);
  int GetItemOptionCount();
  bool GetItemOption(int i, TOption& out);

  void SetAnswer(const char* text);
  /// Types 1 and 3: option i alone is selected (flag unused) and the question is answered;
  /// other types: option i takes flag.
  void SetAnswer(int i, signed char flag);
  void SetIsChecked(signed char checked);
  /// Marks a multiple-choice question answered; other types are left alone.
  void SetExerciseAnswer(signed char checked);
  /// Counts the current question right, once.
  void setRight();
  bool IsItemSaved();

  /// Question i has an answer (text, or a selected option); the answered flag is not read.
  bool IsQuestionComplete(int i);
  int GetDoneCount();

  /// Stores every question in one transaction; false when it did not commit.
  bool SaveStatus();
  /// Applies the set's entry of the status file; false when there is none.
  virtual bool LoadStatus();
  /// Removes the set's entry and saves the file; true only when both happened.
  bool ClearStatus();
  virtual bool SaveItemStatus(TiXmlElement* parent);
  virtual bool LoadItemStatus(TiXmlElement* entry);
  /// Writes one question's answer into its "item"; false leaves the item out of the body.
  virtual bool SetAnswerItem(TQuestion* question, TiXmlElement* item);

  /// Builds the body, keeps it in "question.xml" and posts it with params (whole, already
  /// encoded). Busy, no session, or an unsaved body: reported as -1 at once; a question whose
  /// id no body can carry: RESULT_ID_NOT_SENDABLE at once, with nothing sent or cleared.
  void Commit(int command, const char* params);
  /// The commit's reply.
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  /// "<user dir>examexercise.xml".
  static std::string StatusPath();
  static std::string CommitPath();
  /// The body "Commit" would post now; empty when a question's id cannot be written in it.
  std::string CommitBody();
  /// The position of the first listed question whose id is not UTF-8, or -1.
  int UnsendableQuestion();

 protected:
  virtual int DoGetRightCount(const char* id) { (void)id; return 0; }
  virtual void OnCmdResult(TiXmlElement* root) { (void)root; }

  bool DoCreate(sqlite3* db) override { (void)db; return true; }
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TQuestion& item) override {
    (void)e; (void)db; (void)item;
    return true;
  }
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return true; }
  bool DoRefresh(TQuestion& item) override { (void)item; return true; }
  bool DoUpdate(const TQuestion& item) override { (void)item; return true; }
  void DoClear() override {}

  /// The current node, or null.
  TQuestion* Current();
  /// Writes "type", "correct" and the answer ("answer" or "option" children).
  static void WriteAnswer(const TQuestion& q, TiXmlElement* item);
  /// Loads the status file and finds the set's entry; null when either is missing.
  TiXmlElement* FindStatusEntry(TiXmlDocument& doc) const;
  /// Tells the simple-result listener. Call it last: the listener may delete us.
  void ReportCommit(int result);
  /// Puts `node` in place of the listed question with its id, under the list's lock; false
  /// when no such question is listed.
  bool StoreListed(const TQuestion& node);
  /// Runs a statement without values; logs the failure with fmt.
  bool Exec(sqlite3* db, const char* sql, const char* fmt);

  std::string m_setId;
  int m_nRightCount = 0;
  int8_t m_bComplete = 0;
  IMSimpleResultListener* m_pSimpleListener = nullptr;
  int m_nCurIndex = 0;

 private:
  static bool LoadStatusFile(TiXmlDocument& doc);
  int m_nCommitCommand = 0;  // the command of the commit in flight; 0 when none
};
