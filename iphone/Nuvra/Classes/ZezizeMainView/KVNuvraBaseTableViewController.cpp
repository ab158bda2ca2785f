// KVNuvraBaseTableViewController: the shared book paging on the plain screen, whole-screen or
// embedded in the library's root screen, where it borrows the root's navigation for the
// detail.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraBaseTableViewController.h"

#include "platform/ui/screen.h"

using namespace qx::ui;

void KVNuvraBaseTableViewController::initWithViewFrame(const Rect& frame) {
  viewFrame_ = frame;
  embedded_ = true;
  if (isViewLoaded()) {
    view()->setFrame(frame);
    innerTableView()->setFrame(view()->bounds());
  }
}

void KVNuvraBaseTableViewController::setCurrentNavigationController(NavigationController* nav) {
  currentNavigationController_ = nav ? nav->weak_from_this() : std::weak_ptr<ViewController>();
}

NavigationController* KVNuvraBaseTableViewController::currentNavigationController() const {
  return static_cast<NavigationController*>(currentNavigationController_.lock().get());
}

void KVNuvraBaseTableViewController::loadView() {
  auto root = std::make_shared<View>(embedded_ ? viewFrame_ : Screen::applicationFrame());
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

void KVNuvraBaseTableViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  if (!isAppear_) return;
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  if (queue->delegate() == this) queue->setDelegate(nullptr);  // back to the application's
  isAppear_ = false;
}

void KVNuvraBaseTableViewController::styleNewRow(bookItemCell& cell) {
  if (embedded_) cell.setSeparatorInset(EdgeInsets(0, 15, 0, 15));
}

void KVNuvraBaseTableViewController::cellStartRead(bookItemCell& cell) {
  if (NavigationController* own = navigationController()) {
    pushDetail(cell, *own, false);
  } else if (NavigationController* other = currentNavigationController()) {
    pushDetail(cell, *other, true);
  }
}
