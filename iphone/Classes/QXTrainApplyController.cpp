// The screen lays out from the layout screen's fixed size: the strip across the top 37
// points, the list below it down to the bottom of the screen less the bars.
#include "iphone/Classes/QXTrainApplyController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainApplyView.h"
#include "iphone/Classes/QXTrainSearchViewController.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Runs a three-tab screen in which one list serves every tab by changing its flag. viewDidLoad
// sets up the search button, background and titles, then the list, then the tab strip, and starts
// on tab 1 with "train_apply". A selection reaches tabStripDidSelect, which records the index and
// calls segmentClick to set the flag and refresh. The recorded index and the list's flag have to
// stay in step.
const char* QXTrainApplyController::FlagOfTab(int index) {
  if (index == 0) return "train_noapply";
  if (index == 1) return "train_apply";
  return "train_over";
}

void QXTrainApplyController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  configSearchItem();
  // Has to come before the strip is made, because it fills segmentedArray, and before the strip is
  // added, so the background lies beneath the tabs.
  setupUI();
  const double w = tool::screenWidth(), h = tool::screenHeight();

  // On a screen 480 high the list gets 480 - 64 - 37 = 379 points.
  trainlistView = View::make<QXTrainApplyView>(Rect(0, kStripHeight, w, h - 64 - kStripHeight));
  const Color grey = Color::hex(0xEEEEEE);
  trainlistView->setBackgroundColor(grey);
  trainlistView->tableviewlist()->setBackgroundColor(grey);
  trainlistView->tableviewlist()->setSeparatorColor(grey);
  view()->addSubview(trainlistView);
  // The list requests whatever flag it has stored, so the flag is set before the refresh. It must
  // match the tab selected at the end of this method.
  trainlistView->setFlag("train_apply");
  trainlistView->automaticRefreshUseCache(true);

  TabStrip::Style style;
  style.tabWidth = w / 3;
  // Comes to 8 at any screen width, since the thirds cancel out: (w / 3 - 2) + 10 - w / 3.
  style.barExtra = getTabCategoryTitleSizeAtIndex(1).width + 10 - style.tabWidth;
  m_pTableView = View::make<TabStrip>(Rect(0, 0, w, kStripHeight), style);
  m_pTableView->setDelegate(this);
  view()->addSubview(m_pTableView);
  m_pTableView->setTitles(segmentedArray);
  nSelectRow = 1;
  m_pTableView->setSelectedIndex(nSelectRow);
}

void QXTrainApplyController::configSearchItem() {
  const std::string theme = qx::UserDefaults::Standard().GetString("viewBundle");
  // The button belongs to this controller's own navigation item, so a strong capture would make a
  // cycle that keeps the controller alive. Once the controller is gone, the lock fails and a tap
  // does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto button = std::make_shared<BarButtonItem>(Image::named(theme + "/" + "pre_button_search.png"),
                                                BarButtonItem::Style::Bordered, [weak](BarButtonItem&) {
                                                  if (auto self = std::static_pointer_cast<QXTrainApplyController>(weak.lock()))
                                                    self->baseSearchButton();
                                                });
  navigationItem().setRightBarButtonItem(button);
}

void QXTrainApplyController::baseSearchButton() {
  auto search = ViewController::make<QXTrainSearchViewController>();
  search->setTitle("搜索");
  if (NavigationController* nav = navigationController()) nav->pushViewController(search, true);
}

void QXTrainApplyController::setupUI() {
  ImagePtr bg = Image::named("comm_tab_background");
  // The strip takes the picture's own height and falls back to 37 points when the picture cannot
  // be found.
  stripBackground = View::make<ImageView>(Rect(0, 0, tool::screenWidth(), bg ? bg->size().height : kStripHeight));
  stripBackground->setImage(bg);
  stripBackground->setBackgroundColor(Color::clear());
  view()->addSubview(stripBackground);
  segmentedArray = {"未报名", "已报名", "已结束"};
}

Size QXTrainApplyController::getTabCategoryTitleSizeAtIndex(int) const { return Size(tool::screenWidth() / 3 - 2, 0); }

void QXTrainApplyController::segmentClick(int index) {
  // The list is null until viewDidLoad has built it, so an earlier call is ignored.
  if (!trainlistView) return;
  trainlistView->setFlag(FlagOfTab(index));
  trainlistView->automaticRefreshUseCache(true);
}

void QXTrainApplyController::btnPressed(int index) {
  // Leaves nSelectRow alone; that changes in tabStripDidSelect.
  if (m_pTableView) m_pTableView->tapTab(index);
}

void QXTrainApplyController::tabStripDidSelect(TabStrip&, int index) {
  nSelectRow = index;
  segmentClick(index);
}
