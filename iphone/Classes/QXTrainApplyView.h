// QXTrainApplyView: the paged, pull-to-refresh list of the training classes of one list flag,
// drawn as cards; a tapped class opens its detail screen. Owns its handler and listener.
// QXSearchTrainListView reuses its rows, heights and taps over a search handler. Main thread.
#pragma once
#include <memory>

#include "iphone/Classes/QXTrainCardsView.h"

class QXTrainList;
struct TTrainItemList;

class QXTrainApplyView : public QXTrainCardsView {
 public:
  explicit QXTrainApplyView(const qx::ui::Rect& frame);
  ~QXTrainApplyView() override;
  const char* className() const override { return "QXTrainApplyView"; }

  /// Cancels the running request and asks for the flag's first page. `refresh` has no effect.
  void LoadData(const char* flag, bool refresh);
  void RefreshList() override;
  QXTrainList* handler() const { return m_pTrainList.get(); }
  /// Copies the list flag (at most 15 bytes) into m_sFlag.
  void setFlag(const char* flag);

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  /// Opens the class of a record row; rows past the records (the load-more row) open nothing.
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  /// The screen that shows the view, or null.
  qx::ui::ViewController* viewController() const;

  static const char* const kCellIdentifier;

  char m_sFlag[16] = {};

 protected:
  /// For a subclass that brings its own handler: no list handler, no list listener.
  QXTrainApplyView(const qx::ui::Rect& frame, bool refresh);

  QXHandlerBase* ListHandler() const override;
  int ItemCount() const override;
  /// The record of a row; false past the records.
  bool CopyItem(int row, TTrainItemList& out) const;

  std::unique_ptr<QXTrainList> m_pTrainList;
  std::unique_ptr<QXTrainCardsAnswer> m_pUpdataDataListerner;  // null with a subclass's handler: LoadData asks nothing
};
