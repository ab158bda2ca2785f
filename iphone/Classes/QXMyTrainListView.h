// QXMyTrainListView: the user's own training classes, page by page with pull-down refresh, as
// cards; a class opens its information screen. With no class it shows a notice and a button
// to the application screen. Owns its handler and listener. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXTrainCardsView.h"

class QXMyTrainList;
class TMyTrainItem;
namespace qx::ui { class Button; class Label; class ViewController; }

class QXMyTrainListView : public QXTrainCardsView {
 public:
  explicit QXMyTrainListView(const qx::ui::Rect& frame);
  /// Cancels the request in flight, so its answer reaches nobody.
  ~QXMyTrainListView() override;
  const char* className() const override { return "QXMyTrainListView"; }

  /// Cancels the running request and asks for the first page; both arguments are unused.
  void LoadData(const char* flag, bool refresh);
  void RefreshList() override;
  /// The empty list's button: the application screen, titled "培训班".
  void gotoApply();
  /// The screen that shows the list, passing over a browsing screen that only hosts it.
  qx::ui::ViewController* viewController() const;

  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  /// Opens a class row's information screen; the load-more row opens nothing.
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXMyTrainList* handler() const { return m_pTrainList.get(); }
  qx::ui::Label* emptyLabel() const { return emptyLabel_.get(); }
  qx::ui::Button* applyButton() const { return applyButton_.get(); }

  static constexpr const char* kCellIdentifier = "mytraincell";

 protected:
  QXHandlerBase* ListHandler() const override;
  int ItemCount() const override;

 private:
  bool CopyItem(int row, TMyTrainItem& out) const;
  void MakeEmptyView();

  std::shared_ptr<qx::ui::Label> emptyLabel_;
  std::shared_ptr<qx::ui::Button> applyButton_;
  std::unique_ptr<QXTrainCardsAnswer> m_pUpdataDataListerner;
  std::unique_ptr<QXMyTrainList> m_pTrainList;  // after its listener: goes first
};
