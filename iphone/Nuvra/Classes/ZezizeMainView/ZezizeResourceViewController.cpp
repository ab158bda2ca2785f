// ZezizeResourceViewController: fixed positions for a 320-point-wide screen.
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeResourceViewController.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {
// Lays out a small grid of icon buttons on the first appearance and opens the group list from the
// one that carries kOnlineLink. Each button holds its whole item as user info, so buttonClick
// decides by the link and needs no index. buttons_ keeps the buttons so that the destructor can
// remove the handlers, which capture this screen.
constexpr double kButtonWidth = 50, kButtonHeight = 61;
constexpr double kLeft = 30, kTop = 90, kStepX = 105, kStepY = 90;
constexpr int kPerRow = 3;
}  // namespace

ZezizeResourceViewController::~ZezizeResourceViewController() {
  for (const auto& b : buttons_) b->removeTarget(this);  // the view may outlive us
}

std::vector<ZezizeResourceViewController::Item> ZezizeResourceViewController::DefaultItems() {
  return {
      {{"title", "自有资源"}, {"icon", "icon_ownresourse"}, {"type", "png"}, {"link", "icon_owngroup"}},
      {{"title", "澜川书苑"}, {"icon", kBrandIcon}, {"type", "png"}, {"link", kOnlineLink}},
  };
}

void ZezizeResourceViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Appearing again, for example after the group list is popped, must not lay a second set of
  // buttons over the first.
  if (isFirstLoad_) return;
  view()->setBackgroundColor(Color::whiteColor());
  layoutDefaultItems();
  isFirstLoad_ = true;
}

void ZezizeResourceViewController::layoutDefaultItems() {
  const std::vector<Item> items = DefaultItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // The remainder picks the column and the whole quotient the row: index 0 sits at (30, 90),
    // index 1 at (135, 90), and index 3 would open the second row at (30, 180).
    const double x = kLeft + kStepX * double(i % kPerRow);
    const double y = kTop + kStepY * double(i / kPerRow);
    auto button = std::make_shared<KVButton>(Rect(x, y, kButtonWidth, kButtonHeight));
    // at() throws on a missing key, so each entry of DefaultItems needs an icon key.
    const std::string& icon = item.at("icon");
    if (icon.empty()) {
      button->setBackgroundColor(Color::orange());
    } else {
      // The bundle holds the icons at scale 2; named() finds "<icon>@2x.png" from the bare name.
      button->setBackgroundImage(Image::named(icon), StateNormal);
    }
    button->setUserInfo(item);
    button->addTarget(this, TouchUpInside, [this](Control& c) { buttonClick(static_cast<KVButton&>(c)); });
    view()->addSubview(button);
    buttons_.push_back(button);
  }
}

void ZezizeResourceViewController::buttonClick(KVButton& sender) {
  // The cast matches only the exact type stored in layoutDefaultItems; user info of another type
  // gives null and the tap is ignored.
  const Item* item = std::any_cast<Item>(&sender.userInfo());
  if (!item) return;
  const auto link = item->find("link");
  const std::string target = link == item->end() ? std::string() : link->second;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "link=%s", target.c_str());
  // Any other link ends here, with the log line as its only effect.
  if (target != kOnlineLink) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto groups = std::make_shared<ZezizeDigitresGroupViewController>();
  groups->setTitle(kGroupListTitle);
  nav->pushViewController(groups, true);
}
