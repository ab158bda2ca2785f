// QXGetNewContent: the items a push notice announces (command 230), each handed out as the
// ordinary record of its kind: course or news, exam, practice set, survey, question or
// training class.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One announced item and the record of its kind (at most one of the pointers is set).
struct TNewContentItem {
  char type[20]{};
  char title[100]{};
  char desc[250]{};
  int model = 0;  // 0: the course record of a "course" item
  int kind = 0;   // what GetItemType answers
  std::unique_ptr<TBrowserItem> browser;  // a TClassItem for a course
  std::unique_ptr<TSurveyListItem> survey;
  std::unique_ptr<TTrainItemList> train;
  std::unique_ptr<TExamListItem> exam;
  std::unique_ptr<TExerciseListItem> exercise;
  std::unique_ptr<TQAItem> qa;
};

/// Main thread; one object for the process. A request that answers true ends with exactly
/// one OnUpdateDataFinish to the listener set at that time: 0 with items, 4 without, -1 for
/// any failure (the list then stays empty). False means nothing was sent, nobody is told and
/// the items held stay as they were.
class QXGetNewContent : public IMNotifySession {
 public:
  /// Kind codes of GetItemType.
  enum Kind {
    kNone = 0, kCourse = 1, kNews = 2, kExam = 3, kExercise = 4, kSurvey = 5, kQuestion = 6,
    kTrainSurvey = 7, kTrain = 8, kTrainAudit = 9, kTrainScore = 10, kTrainAll = 11, kTrainUnaudit = 12,
  };

  static QXGetNewContent* GetInstance();

  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetUserData(void* data) { m_pUserData = data; }

  /// The items of one notice. False while a request is in flight, or when cmdkeys is neither
  /// empty nor a plain id (qxpush::IsPlainPushId): such keys are never sent.
  bool GetNewContent(const char* cmdkeys, const char* cmdtype);
  /// Every new item, without a notice. False while a request is in flight.
  bool Update();
  /// Ends the request in flight; nothing is reported for it.
  void Cancel();
  bool IsRunning() const { return m_pSession && m_pSession->IsRunning(); }

  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  /// 0 out of range.
  int GetItemType(int i) const;
  /// -1 out of range.
  int GetBrowserItemModel(int i) const;
  /// Each copies the record of item i; false (nothing copied) out of range or when the item
  /// holds no record of that kind.
  bool GetBrowserItem(int i, TBrowserItem& record) const;
  bool GetSurveyItem(int i, TSurveyListItem& record) const;
  bool GetExamItem(int i, TExamListItem& record) const;
  bool GetExerciseItem(int i, TExerciseListItem& record) const;
  bool GetQuestionItem(int i, TQAItem& record) const;
  bool GetTrainItem(int i, TTrainItemList& record) const;

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  /// Fills item and its record from one element; false when the kind needs an id the
  /// element lacks.
  static bool ReadItem(const TiXmlElement* e, TNewContentItem& item);

 private:
  QXGetNewContent() = default;
  virtual ~QXGetNewContent();
  bool Send(const std::string& params);
  const TNewContentItem* At(int i) const;

  std::vector<std::unique_ptr<TNewContentItem>> m_items;
  std::unique_ptr<QXSession> m_pSession;
  IMUpdateDataListener* m_pListener = nullptr;
  void* m_pUserData = nullptr;
};
