// ZezizeBookPagedTable: the platform's books on the shared paging, one bookItemCell per book:
// download and detail from the rows, and the download queue's reports followed in the
// visible rows. The newer list base and the older list stand on it over their own screens.
#pragma once
#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizePagedTable.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/ui/controllers/navigationcontroller.h"

/// Main thread. While shown, a list holds the download queue's delegate role; it lets go of
/// it when destroyed.
template <class Screen>
class ZezizeBookPagedTable : public ZezizePagedTable<Screen, NUvraplatBookItem>,
                             public bookItemCellButtonDelegate,
                             public downloadManagerDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "staticbookItemCell";

  ~ZezizeBookPagedTable() override;

  /// Sets every visible row's state again from the download queue.
  virtual void freshCellButtons();

  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void cellStartDownload(bookItemCell& cell) override;
  void requestChangeStatus(const PLOV_File& file, int status) override;

  /// Sets the row's book addresses and state from the platform's record and the queue.
  static void refreshCellState(bookItemCell& cell);

 protected:
  /// The base asks for the recommended books.
  NuvraBookList requestPage(int page) override;

  /// A row's background; the base's are clear.
  virtual qx::ui::Color rowBackground(int row) const;
  /// Once for each new row, before it is filled.
  virtual void styleNewRow(bookItemCell& cell) { (void)cell; }

  /// Takes the download queue's delegate role and asks for the first page, or on a later
  /// appearance sets the visible rows from the queue again.
  void followQueueAndLoad();
  /// Pushes the row's book detail on `nav`, the bottom bar hidden or not.
  void pushDetail(bookItemCell& cell, qx::ui::NavigationController& nav, bool hidesBottomBar);
};

extern template class ZezizeBookPagedTable<qx::ui::ViewController>;
extern template class ZezizeBookPagedTable<KVBaseViewController>;
