// QXSurvey: answering one survey: its questions (command 310), the answers in memory and in the
// user's "survey.xml" so an interrupted survey reopens where it was left, and the commit (320).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One survey question; types 1 single, 2 multiple, 3 true/false, 4 text (others act as 2).
struct TSurveyItem {
  std::string id;
  int type = 0;
  std::string category;
  std::string question;
  std::string answer;  // type 4: the text written
};

struct TSurveyOption {
  int id = 0;
  bool selected = false;
  std::string description;
};

/// Main thread. The question load ends in one OnUpdateDataFinish (0, 4 without questions, -1
/// on any failure); a posted commit in one OnRequestFinish (0 or -1). The survey's entry in
/// "survey.xml" goes only once the server has taken the answers.
class QXSurvey : public IMNotifySession {
 public:
  struct TSurveyItemOption {
    TSurveyItem item;
    std::vector<TSurveyOption> options;  // empty for type 4
  };

  QXSurvey(IMUpdateDataListener* list, IMSimpleResultListener* commit);
  virtual ~QXSurvey();
  QXSurvey(const QXSurvey&) = delete;
  QXSurvey& operator=(const QXSurvey&) = delete;

  void SetUserData(void* userData) { m_pUserData = userData; }
  /// Drops the questions and the session with any question request in flight.
  void Clear();
  /// Asks for the survey's questions. False, changing nothing, while a commit is in flight
  /// (dropping it would lose the answers' fate) or for an id that is not UTF-8.
  bool GetSurvey(const char* id);
  const std::string& SurveyId() const { return m_surveyId; }

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  int GetCurIndex() const { return m_nIndex; }
  bool GetItem(int i, TSurveyItem& out) const;
  bool GetCurItem(TSurveyItem& out);
  bool Prev();
  bool Next();
  int GetItemOptionCount() const;
  bool GetItemOption(int i, TSurveyOption& out) const;
  /// Text that is not UTF-8 is refused (the answer stays).
  void SetAnswer(const char* text);
  /// Types 1 and 3 move the choice to option i (flag unused); others set option i to flag.
  void SetAnswer(int i, signed char flag);
  bool GetCurIsAchieve() const;

  /// Writes this survey's entry (index and one item set) in place of the previous one. False
  /// when the file is missing or unreadable (it is never overwritten then) or cannot be saved,
  /// or when what was written would not read back with the entry.
  bool SaveStatus();
  /// Restores the entry; creates an empty file when there is none.
  bool LoadStatus();
  bool ClearStatus();
  /// Posts every answer (320). Nothing happens while a command is in flight or before any
  /// GetSurvey. The status entry stays until the server accepts.
  void CommitAnswer();
  /// The commit body as posted.
  std::string CommitBody() const;
  bool IsCommitting() const { return m_bCommitting; }

  /// Restores the index and answers from one "question" element of the status file.
  virtual bool LoadItemStatus(TiXmlElement* question);
  /// Builds the questions from a 310 reply's root.
  virtual void OnCmdResult(TiXmlElement* root);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  static constexpr long kMaxStatusFile = 8 * 1024 * 1024;  // larger files are not read

 protected:
  virtual bool SetAnswerItem(const TSurveyItemOption& q, TiXmlElement* item) const;
  virtual bool SaveItemStatus(TiXmlElement* question);

 private:
  std::string StatusPath() const;
  /// The status file parsed; false when missing (*missing set), too large or not well-formed.
  bool LoadFile(TiXmlDocument& doc, bool* missing = nullptr) const;
  /// Written beside, read back and renamed into place; false, changing nothing, when the
  /// file would not load or would lack own's entry as saved. A file whose foreign content had
  /// to be dropped to print as XML that reads is kept beside as "survey.xml.damaged".
  bool SaveFile(TiXmlDocument& doc, const TiXmlElement* own = nullptr) const;
  TiXmlElement* FindQuestion(TiXmlDocument& doc, const std::string& id) const;
  bool RemoveEntry(const std::string& id);
  TSurveyItemOption* Current();
  const TSurveyItemOption* Current() const;

  IMUpdateDataListener* m_pListener;
  IMSimpleResultListener* m_pResult;
  void* m_pUserData = nullptr;
  int m_nIndex = 0;
  std::string m_surveyId;
  std::vector<TSurveyItemOption> m_items;
  std::unique_ptr<QXSession> m_pSession;
  bool m_bCommitting = false;
  std::string m_commitId;  // the survey whose answers are in flight
};
