// KVNuvraBaseTableViewController: the shared book paging on the plain screen, whole-screen or
// embedded in the library's root screen, where it borrows the root's navigation for the
// detail.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

using namespace qx::ui;

// Before the view is loaded there is nothing to resize, and loadView takes its size from
// panelFrame(). The table follows the view's bounds, not the frame, so the panel's offset is not
// applied a second time.
void KVNuvraBaseTableViewController::followPanelFrame(const Rect& frame) {
  if (!isViewLoaded()) return;
  view()->setFrame(frame);
  innerTableView()->setFrame(view()->bounds());
}

void KVNuvraBaseTableViewController::loadView() {
  auto root = std::make_shared<View>(panelFrame());
  setView(root);
  installTable(*root, root->bounds(), TableViewSeparatorStyle::SingleLine, Color::whiteColor(), true);
}

void KVNuvraBaseTableViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
}

void KVNuvraBaseTableViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  isAppear_ = true;
  followQueueAndLoad();
}

// The isAppear_ test makes a repeated call, or one without a matching appearance, leave the queue
// alone.
void KVNuvraBaseTableViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  if (!isAppear_) return;
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  // Another screen may have become the delegate by now, such as a pushed detail, and its role must
  // not be cleared.
  if (queue->delegate() == this) queue->setDelegate(nullptr);  // back to the application's
  isAppear_ = false;
}

void KVNuvraBaseTableViewController::styleNewRow(bookItemCell& cell) {
  if (embedded()) cell.setSeparatorInset(EdgeInsets(0, 15, 0, 15));
}

// A list with its own navigation controller pushes there. Otherwise it borrows the current one and
// asks for the bottom bar to be hidden, and with neither the tap does nothing.
void KVNuvraBaseTableViewController::cellStartRead(bookItemCell& cell) {
  if (NavigationController* own = navigationController()) {
    pushDetail(cell, *own, false);
  } else if (NavigationController* other = currentNavigationController()) {
    pushDetail(cell, *other, true);
  }
}
