// QXQuestionDetail: a question's answers, paged (command 930) and cached in "AnswerList" under
// the question's id, with the best answer held apart; making an answer the best (931) and
// liking one (932).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "libs/business_model/assessment/qxqacachedlist.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One answer. A new record has every text empty and every number 0.
struct TAnswerItem {
  const char* GetAnswerItemID() const { return id.c_str(); }
  const char* GetAnswerItemAnswer() const { return answer.c_str(); }
  const char* GetAnswerItemFullName() const { return answerer_fullname.c_str(); }
  const char* GetAnswerItemIcon() const { return answerer_icon.c_str(); }
  const char* GetAnswerItemPubdate() const { return pubdate.c_str(); }
  const char* GetAnswerItemPicurl() const { return pic_url.c_str(); }
  const char* GetAnswerItemThumburl() const { return thumburl.c_str(); }

  std::string id;
  std::string answer;
  std::string answerer_username;
  std::string answerer_fullname;
  std::string answerer_icon;
  std::string pubdate;
  int32_t answerflag = 0;  // not 0: the question's best answer
  int32_t pv = 0;          // likes
  int32_t isliked = 0;
  std::string pic_url;
  std::string thumburl;
};

/// Main thread. The answers end in one OnUpdateDataFinish (the template's codes; 4 when no
/// unflagged answer came). Best-answer and like requests run on a session of their own and
/// end in OnRequestFinish and OnRating(pv, result); they leave the answers' paging alone.
class QXQuestionDetail : public QXQACachedList<TAnswerItem> {
 public:
  static constexpr const char* kTable = "AnswerList";

  QXQuestionDetail(IMUpdateDataListener* list, IMSimpleResultListener* best,
                   IMRatingListener* like);
  ~QXQuestionDetail() override;

  /// The first page of a question's answers. False, changing nothing, while answers load.
  /// The cached answers stay until the server's first page replaces them.
  bool GetDetail(const char* questionid);
  /// False while another best-answer or like request runs.
  bool SetBestAnswer(const char* questionid, const char* answerid);
  bool LikeAnswer(const char* questionid, const char* answerid);

  bool HasAnswerFlag() const { return m_best.answerflag != 0; }
  int GetHasFlagAnswerItem(TAnswerItem& out) const {
    out = m_best;
    return m_best.answerflag;
  }
  /// Reads one answer element; a flagged one becomes the best answer and answers false.
  bool DoItem(const TiXmlElement* e, TAnswerItem& record);
  const std::string& QuestionId() const { return m_questionId; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TAnswerItem& item) override;
  bool DoUpdate(const TAnswerItem& item) override;
  /// The answers of the current question.
  std::vector<std::string> CacheKey() const override { return {m_questionId}; }
  /// A flagged answer is the best one, held apart from the list.
  void KeepRow(const TAnswerItem& row) override;

 private:
  bool Action(unsigned int no, const char* questionid, const char* answerid);
  void OnBest(unsigned int code, TiXmlDocument* doc);
  void OnLike(unsigned int code, TiXmlDocument* doc);

  IMSimpleResultListener* m_pBest;
  IMRatingListener* m_pLike;
  TAnswerItem m_best;
  std::string m_questionId;
  std::string m_answerId;  // of the last best-answer or like request
  std::unique_ptr<QXSession> m_pActions;
};
