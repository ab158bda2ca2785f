// The search results have no pull-to-refresh: the list searches once, then pages.
#include "iphone/Classes/QXQaSearchControl.h"

#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQaCategoryControl.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXQaSearchControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  Rect r = view()->bounds();
  // The bar's own 44 points, and the status bar's 20 where the bar area is 64 high.
  r.size.height -= 44 + (navigationBar_height > 44 ? 20 : 0);
  qlistview_ = View::make<QXQListView>(r, false);
  qlistview_->setKey(key_);
  qlistview_->setIsSearchMode(true);
  view()->addSubview(qlistview_);
  qlistview_->Search();
}

void QXQaSearchControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void QXQaSearchControl::gotocategory() {
  auto chooser = ViewController::make<QXQaCategoryControl>();
  chooser->setHidesBottomBarWhenPushed(true);
  chooser->setType(2);
  if (NavigationController* nav = navigationController()) nav->pushViewController(chooser, true);
}
