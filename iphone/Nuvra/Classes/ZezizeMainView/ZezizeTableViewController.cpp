// ZezizeTableViewController: the shared book paging on the older base screen, which keeps
// the older screens' beige behind a table cut short for the tab bar and footer.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeTableViewController.h"

#include "platform/ui/screen.h"

using namespace qx::ui;

Color ZezizeTableViewController::OddRowColor() { return Color::rgb255(225, 241, 255); }

Color ZezizeTableViewController::rowBackground(int row) const {
  return row % 2 == 1 ? OddRowColor() : Color::whiteColor();
}

void ZezizeTableViewController::loadView() {
  auto root = std::make_shared<View>(Screen::applicationFrame());
  setView(root);
  const Rect b = root->bounds();
  // Resizing keeps the cut.
  installTable(*root, Rect(0, 0, b.size.width, b.size.height - kTableHeightCut), TableViewSeparatorStyle::None,
               Color::whiteColor(), true);
}

void ZezizeTableViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();  // the older screens' beige
}

void ZezizeTableViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
  followQueueAndLoad();
}

void ZezizeTableViewController::viewDidDisappear(bool animated) {
  KVBaseViewController::viewDidDisappear(animated);
  // Every time, shown before or not: the application records progress from here on.
  PLOV_DownloadManager::shareDownloadManager()->setDelegate(nullptr);
}

void ZezizeTableViewController::cellStartRead(bookItemCell& cell) {
  // The older list never borrows another screen's navigation.
  if (NavigationController* own = navigationController()) pushDetail(cell, *own, false);
}
