// QXTrainSignView: the paged, pull-to-refresh list of one tab of the sign-in list (not yet
// signed, or signed) over two sign-in list handlers; a tapped sign-in opens its detail
// screen, which takes the row out again after signing in. Owns both handlers and their one
// listener. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXRefreshMoreView.h"
#include "libs/business_model/qxhandler.h"

class QXTrainSignInList;
class TTrainSignInItem;

/// Answers of both sign-in lists; user data is the list view.
class QXTrainSignViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXTrainSignView : public QXRefreshMoreView {
 public:
  explicit QXTrainSignView(const qx::ui::Rect& frame);
  ~QXTrainSignView() override;
  const char* className() const override { return "QXTrainSignView"; }

  /// 0: not yet signed ("nosignin"), 1: signed ("signin"). Chooses the handler that the
  /// table reads, requests and pages; the text sent is m_sFlag.
  int flag() const { return flag_; }
  void setFlag(int f) { flag_ = f; }
  /// Copies the flag text (at most 15 bytes) into m_sFlag.
  void setFlagText(const char* text);

  void RefreshList() override;
  bool RefreshMore() override;
  /// Cancels the current tab's request and asks for the first page of `flag`; a refused
  /// request reloads the table with what the handler holds. `refresh` has no effect.
  void LoadData(const char* flag, bool refresh);
  /// After a sign-in from the detail screen: the row selectRow leaves the current tab's list.
  void refreshTableView();
  /// The screen that shows the view, or null.
  qx::ui::ViewController* viewController() const;
  /// The current tab's handler.
  QXTrainSignInList* currentList() const;
  QXTrainSignInList* list(int f) const { return f == 1 ? m_pTrainSignList.get() : m_pTrainNotSignList.get(); }

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  /// The records, plus the load-more row whenever the server has more pages.
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  /// Opens the sign-in of a record row; the load-more row opens nothing.
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  static const char* const kCellIdentifier;

  char m_sFlag[16] = {};
  int selectRow = 0;

 private:
  int ItemCount() const;
  bool CopyItem(int row, TTrainSignInItem& out) const;

  std::unique_ptr<QXTrainSignViewUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXTrainSignInList> m_pTrainNotSignList;
  std::unique_ptr<QXTrainSignInList> m_pTrainSignList;
  int flag_ = 0;
};
