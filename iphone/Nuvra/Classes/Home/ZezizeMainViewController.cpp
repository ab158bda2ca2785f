// ZezizeMainViewController: the bar sits along the view's bottom edge.
#include "iphone/Nuvra/Classes/Home/ZezizeMainViewController.h"

using namespace qx::ui;

// Builds the bar from the view's bounds at load time: for a view 480 points high it starts at 436
// and is 44 high.
void ZezizeMainViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true, true);
  const Rect b = view()->bounds();
  tabBar_ = View::make<TabBar>(Rect(0, b.height() - 44, b.width(), 44));
  tabBar_->setDelegate(this);
  // The order here is the order on the bar, left to right. Each row is a title and one picture,
  // which serves for both the normal and the selected state, so selection does not change the
  // image.
  const char* const kItems[][2] = {{"书架", "icon_tap_store"},
                                   {"推荐", "icon_tap_bookStoreRemond.png"},
                                   {"资源库", "icon_tap_bookStoreResource.png"},
                                   {"搜索", "icon_tap_bookStoreSearch.png"},
                                   {"返回", "icon_tap_back.png"}};
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const auto& it : kItems) {
    auto item = std::make_shared<TabBarItem>();
    item->setTitle(it[0]);
    item->setImage(Image::named(it[1]));
    item->setSelectedImage(Image::named(it[1]));
    items.push_back(item);
  }
  tabBar_->setItems(std::move(items));
  view()->addSubview(tabBar_);
}
