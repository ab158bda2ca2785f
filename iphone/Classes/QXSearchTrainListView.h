// QXSearchTrainListView: the results of a class search: the class list's rows, cards, heights
// and taps over a search handler, without pull-to-refresh. Owns its listener; the list view's
// teardown deletes the handler. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXTrainApplyView.h"

class QXTrainSearch;

/// Answers of the search; user data is the results view.
class QXSearchTrainListViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXSearchTrainListView : public QXTrainApplyView {
 public:
  explicit QXSearchTrainListView(const qx::ui::Rect& frame);
  ~QXSearchTrainListView() override;
  const char* className() const override { return "QXSearchTrainListView"; }

  /// Asks for the first page of classes matching the keyword; nothing while a search runs
  /// or offline.
  void searchTrainList(const std::string& keyword);

 private:
  std::unique_ptr<QXSearchTrainListViewUpdateDataListener> m_pSearchListerner;
};
