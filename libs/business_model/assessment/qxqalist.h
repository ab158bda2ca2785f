// QXQAList: question lists of the Q&A area (newest, by category, the user's questions,
// answers and follows), search, one question by id, and following a question; the lists are
// cached in "qalist" under their list key and category.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "libs/business_model/assessment/qxqacachedlist.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One question as listed. A new record has every text empty and every number 0.
struct TQAItem {
  /// Absent attributes leave their field; an empty full name takes the user name; the
  /// picture addresses come from the child "pic".
  TQAItem& operator=(const TiXmlElement* e);
  TQAItem() = default;
  TQAItem(const TQAItem&) = default;
  TQAItem& operator=(const TQAItem&) = default;

  std::string id;
  std::string question;
  std::string questioner_username;
  std::string questioner_fullname;
  std::string questioner_icon;
  std::string pubdate;
  std::string categorytitle;
  std::string categoryid;
  int32_t vc = 0;
  int32_t pv = 0;           // followers
  int32_t answercount = 0;
  int32_t value = 0;        // credit offered by the asker
  int32_t attention = 0;    // 1 while the user follows it
  int8_t isresolved = 0;
  std::string pic_url;
  std::string thumburl;
};

/// Main thread. List requests end in one OnUpdateDataFinish (the template's codes); a follow
/// in one OnRating(pv, result) on its own session, so it never disturbs the list's paging.
class QXQAList : public QXQACachedList<TQAItem> {
 public:
  static constexpr const char* kTable = "qalist";

  QXQAList();
  ~QXQAList() override;

  void SetListener(IMUpdateDataListener* list, IMSimpleResultListener* simple,
                   IMRatingListener* rating);

  /// False while a list request runs.
  bool GetNew();
  bool GetAllQAByCategoryId(const char* categoryid);
  /// These cancel a running list request (its reply never arrives) and send.
  bool GetMyQuestion();
  bool GetMyAnswer();
  bool GetMyAttention();
  /// Not cached; offline answers 1.
  bool Search(const char* flag, const char* categoryid, const char* key);
  bool GetQuestionbyId(const char* id);
  bool GetByCategory(const char* categoryid);
  /// Command 933; false while a follow runs. Offline answers 8 before returning.
  bool AttentionQuestion(const char* questionid);

  const std::string& ListKey() const { return m_listKey; }
  const std::string& ListCategory() const { return m_listCategory; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TQAItem& item) override;
  bool DoUpdate(const TQAItem& item) override;
  /// The list key and the category the list was asked for.
  std::vector<std::string> CacheKey() const override { return {m_listKey, m_listCategory}; }

 private:
  bool CachedList(const char* flag, const char* key, const char* categoryid, bool cancel);
  void OnFollow(unsigned int code, TiXmlDocument* doc);
  void OnSimple(unsigned int code, TiXmlDocument* doc);

  IMSimpleResultListener* m_pSimple = nullptr;
  IMRatingListener* m_pRating = nullptr;
  std::string m_listKey;       // "all", "myq", "mya", "mypv"
  std::string m_listCategory;  // the category the cached list was asked for, "" for none
  std::string m_followed;      // the question of the last follow
  std::unique_ptr<QXSession> m_pActions;
};
