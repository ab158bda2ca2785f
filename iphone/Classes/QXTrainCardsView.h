// QXTrainCardsView: what the lists of training classes share: a class handler answering to
// the view, its answers drawn as rows (the load-more row while pages are left), and the next
// page on demand. Main thread only.
#pragma once
#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/qxhandler.h"

/// A class list's answers; user data is the view, as AnswerTo sets it.
class QXTrainCardsAnswer final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXTrainCardsView : public QXRefreshMoreView {
 public:
  /// The next page, while there is one.
  bool RefreshMore() override;
  /// One row per class, and the load-more row while more pages are left: in automatic mode
  /// that row asks for the next page by itself when shown. None without a handler.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  /// A handler's answer: the rows drawn anew, a failure told.
  void Answered(int result);

 protected:
  QXTrainCardsView(const qx::ui::Rect& frame, bool refresh) : QXRefreshMoreView(frame, refresh) {}

  /// The handler whose classes are the rows; null while there is none.
  virtual QXHandlerBase* ListHandler() const = 0;
  virtual int ItemCount() const = 0;
  /// Whether row is the load-more row after the classes.
  bool IsMoreRow(int row) const;
  /// listener (owned by the caller) hears handler's answers for this view.
  void AnswerTo(QXHandlerBase& handler, QXTrainCardsAnswer* listener);
  /// Stops the handler's request and cuts it loose, so a late answer reaches nobody.
  static void Release(QXHandlerBase* handler);
};
