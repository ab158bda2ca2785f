// QXRecentView: the learning record, paged from the server (no pull-to-refresh) and drawn as
// a timeline. Owns its handler and listener. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/qxhandler.h"

class QXRecentContent;
class TBrowserItem;

/// Answers of the learning record; user data is the list view.
class QXRecentUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXRecentView : public QXRefreshMoreView {
 public:
  explicit QXRecentView(const qx::ui::Rect& frame);
  ~QXRecentView() override;
  const char* className() const override { return "QXRecentView"; }

  QXRecentContent* Contenthandler() const { return m_pContenthandler.get(); }

  /// Empties the list and asks for the first page.
  void LoadData();
  void RefreshList() override { LoadData(); }
  /// The next page while HasMore; answers whether it was asked for.
  bool RefreshMore() override;

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  static constexpr double kLoadMoreHeight = 44;
  static const char* const kCellIdentifier;

 private:
  std::unique_ptr<TBrowserItem> CopyItem(int i) const;
  int ItemCount() const;

  std::unique_ptr<QXRecentUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXRecentContent> m_pContenthandler;
};
