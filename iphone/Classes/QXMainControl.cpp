// Only the home tab has its screen yet; the other kinds show a titled placeholder in their
// navigation stack so the frame has its real shape and order.
#include "iphone/Classes/QXMainControl.h"

#include <strings.h>

#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QuorbelAppDelegate.h"
#include "libs/business_model/content/qxcategory.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

class QXTabPlaceholder : public QXViewController {
 public:
  const char* className() const override { return "QXTabPlaceholder"; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    navigationItem().setLeftBarButtonItem(nullptr);
    if (titleLabel) titleLabel->setText(title());
    bIsShowTabbar = true;
  }
};

}  // namespace

std::string QXMainControl::TabKindForType(const std::string& type) {
  const char* kinds[] = {"course", "news", "kb", "interaction", "qa", "mycenter", "Recommend"};
  for (const char* k : kinds)
    if (type == k) return k;
  return "";
}

QXMainControl::QXMainControl() {
  QXCategory* categories = QXCategory::GetInstance();
  std::vector<ViewControllerPtr> tabs;
  for (int i = 0; i < categories->TopItemCount(); ++i) {
    QXCategoryItem* item = categories->GetTopItem(i);
    std::string kind = TabKindForType(item->m_type);
    if (kind.empty()) continue;
    std::string title = kind == "qa" ? "图书馆" : item->m_title;
    ViewControllerPtr root;
    if (kind == "Recommend") {
      auto home = ViewController::make<QXGetRecommendControl>();
      home->bIsShowTabbar = true;
      root = home;
    } else {
      root = ViewController::make<QXTabPlaceholder>();
    }
    root->setTitle(title);
    auto nav = ViewController::make<NavigationController>(root);
    nav->setTitle(title);
    tabs.push_back(nav);
  }
  setViewControllers(tabs);
}

void QXMainControl::selectTab(int index) {
  if (index >= 0 && index < static_cast<int>(viewControllers().size())) setSelectedIndex(index);
}

void QXMainControl::viewWillAppear(bool animated) {
  TabBarController::viewWillAppear(animated);
  if (QuorbelAppDelegate* d = QuorbelAppDelegate::Shared()) d->setTagsAlias();
}

void QXMainControl::viewDidAppear(bool animated) {
  TabBarController::viewDidAppear(animated);
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  if (defaults.GetString("OpenPush") != "1") return;
  std::string type = defaults.GetString("PushType");
  if (type == "position_course") return;  // the learning tab's content page opens it
  defaults.Remove("OpenPush");
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto screen = ViewController::make<QXGetNewControl>();
  screen->setTitle(qx::LocalizedString("lastpush"));
  screen->sType = type;
  screen->sId = defaults.GetString("PushID");
  screen->bAppStateIsBackground = true;
  screen->bIsPush = true;
  nav->pushViewController(screen, false);
}
