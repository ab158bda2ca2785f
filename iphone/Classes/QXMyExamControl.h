// QXMyExamControl: the user's exams, or one training class's, with each one's state: attempts
// while open, the score and hand-in time once handed in. A row opens the exam's introduction,
// or its result page once handed in. Refreshes when an exam is handed in anywhere.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/QXExamAreaList.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/observation.h"

class QXExamList;
struct TExamListItem;

class QXMyExamControl : public QXExamAreaList {
 public:
  /// Builds the list; the first request waits for the host's startFlash.
  explicit QXMyExamControl(const qx::ui::Rect& frame);
  /// Cancels the request in flight, so its answer reaches nobody.
  ~QXMyExamControl() override;
  const char* className() const override { return "QXMyExamControl"; }

  /// The training class whose exams to list; empty for the user's own. Read at each refresh.
  const std::string& TrainID() const { return TrainID_; }
  void setTrainID(const std::string& id) { TrainID_ = id; }

  /// Reloads what the handler holds, then refreshes.
  void startFlash() override;
  void willRershTableListView() override;

  /// What the introduction or result page is given for an exam.
  static std::map<std::string, std::string> ItemDic(const TExamListItem& item);
  /// The row's status: attempts (taken highlighted), or score and hand-in time.
  static StatusLine Status(const TExamListItem& item);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXExamList* handler() const { return m_examlist.get(); }
  /// startFlash calls, the host's refreshes.
  int flashCount = 0;

 private:
  void requestList() override;
  void onExamList(int result) { finish(result, "exam"); }

  std::string TrainID_;
  using Answer = QXForwardUpdate<QXMyExamControl, &QXMyExamControl::onExamList>;
  std::unique_ptr<Answer> m_pListener;
  std::unique_ptr<QXExamList> m_examlist;
  qx::ui::Observations observations_;
};
