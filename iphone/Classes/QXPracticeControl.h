// QXPracticeControl: the practice sets open to the user, or one training class's, each with
// its number of questions and how many are done; a row opens the set's introduction. Starts
// its first refresh itself; offline it lists the sets stored here.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/QXExamAreaList.h"
#include "libs/business_model/qxhandler.h"

class QXExerciseList;
struct TExerciseListItem;

/// The list's result; the handler's user data is the view.
class QXExameListUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int progress) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXPracticeControl : public QXExamAreaList {
 public:
  /// Builds the list and starts its first refresh (of the full list).
  explicit QXPracticeControl(const qx::ui::Rect& frame);
  /// Cancels the request in flight, so its answer reaches nobody.
  ~QXPracticeControl() override;
  const char* className() const override { return "QXPracticeControl"; }

  /// The training class whose sets to list; empty for all. Taken by the next refresh.
  const std::string& trainID() const { return trainID_; }
  void setTrainID(const std::string& id) { trainID_ = id; }

  void startFlash() override;
  void willRershTableListView() override;

  /// What the introduction page is given for a set.
  static std::map<std::string, std::string> ItemDic(const TExerciseListItem& item);
  /// The row's status: questions, then questions done.
  static StatusLine Status(const TExerciseListItem& item);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXExerciseList* handler() const { return m_exerciselist.get(); }
  /// startFlash calls from the host (the view's own first refresh is not counted).
  int flashCount = 0;

 private:
  friend class QXExameListUpdateDataListener;
  void requestList() override;

  std::string trainID_;
  std::unique_ptr<QXExameListUpdateDataListener> m_pListener;
  std::unique_ptr<QXExerciseList> m_exerciselist;
};
