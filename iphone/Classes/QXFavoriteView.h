// QXFavoriteView: the favourites stored on this device, read from the process-wide favourites
// handler; a tap opens an item through the router, a swipe deletes it. Works the same
// offline: nothing is asked of the server. Main thread only.
#pragma once
#include <memory>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/view.h"

class QXFavorites;
class QXTableView;
class TBrowserItem;

class QXFavoriteView : public qx::ui::View,
                       public qx::ui::TableViewDataSource,
                       public qx::ui::TableViewDelegate {
 public:
  explicit QXFavoriteView(const qx::ui::Rect& frame);
  ~QXFavoriteView() override;
  const char* className() const override { return "QXFavoriteView"; }

  /// Reads the favourites from the local table and shows them.
  void LoadData();
  /// Redraws from the handler's current items.
  void refreshView();

  QXTableView* tableView() const { return m_pTableView.get(); }
  qx::ui::View* placeholder() const { return bgview.get(); }

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(qx::ui::TableView& tv,
                                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForDeleteConfirmationButton(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;

  static constexpr double kExtraRowHeight = 44;
  static const char* const kCellIdentifier;

 private:
  /// A copy of favourite i (a course or a courseware by its model); null outside the list.
  std::unique_ptr<TBrowserItem> CopyItem(int i) const;
  int ItemCount() const;

  QXFavorites* m_pCMFavorite = nullptr;  // the process-wide handler, not owned
  std::shared_ptr<QXTableView> m_pTableView;
  std::shared_ptr<qx::ui::View> bgview;
};
