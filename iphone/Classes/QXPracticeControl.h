// QXPracticeControl: the practice sets open to the user, or one training class's, each with
// its number of questions and how many are done; a row opens the set's introduction. Starts
// its first refresh itself; offline it lists the sets stored here.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/QXExamAreaList.h"
#include "libs/business_model/qxhandler.h"

class QXExerciseList;
struct TExerciseListItem;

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
  void requestList() override;
  void onExerciseList(int result) { finish(result, "exam_exercise"); }

  std::string trainID_;
  using Answer = QXForwardUpdate<QXPracticeControl, &QXPracticeControl::onExerciseList>;
  std::unique_ptr<Answer> m_pListener;
  std::unique_ptr<QXExerciseList> m_exerciselist;
};
