// ZezizeDigitresGroupDetailViewController: only the request and the screen's dress differ
// from the paged list base; the base applies every page on the main loop.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupDetailViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

using namespace qx::ui;

// Supplies one resource group's books to the paged list base, which does the loading, paging and
// rows; added here are the group's request, a white background, the back button and a table fitted
// to the view.
void ZezizeDigitresGroupDetailViewController::viewDidLoad() {
  KVNuvraBaseTableViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  configBackItem();
}

void ZezizeDigitresGroupDetailViewController::viewDidAppear(bool animated) {
  KVNuvraBaseTableViewController::viewDidAppear(animated);
  // Fitted again on every appearance, after the base has run, so the table fills the bounds the
  // view has by then.
  innerTableView()->setFrame(view()->bounds());
  innerTableView()->setContentInset(EdgeInsets(0, 0, 0, 0));
}

void ZezizeDigitresGroupDetailViewController::configBackItem() {
  navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      kvtheme::Image("pre_button_back.png"), BarButtonItem::Style::Bordered,
      [this](BarButtonItem&) { baseBackButton(); }));
}

void ZezizeDigitresGroupDetailViewController::baseBackButton() {
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

// Runs on the loading queue, so it must not touch views. Set groupID_ before the first appearance:
// pages are appended to one list, and a later change would mix two groups.
NuvraBookList ZezizeDigitresGroupDetailViewController::requestPage(int page) {
  return NuvraPlatform::sharePlatform()->getDigitresGroupList(groupID_, page);
}
