// The strip's underline starts 5 points into its tab and is 10 points shorter than the tab,
// 3 points thick along the strip's bottom edge.
#include "iphone/Classes/QXTrainSignController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXSearchQRCode.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainSignView.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Builds the tab strip over the list and keeps the selected tab in nSelectRow. Taps and swipes
// take one path: the strip's tapTab, its report to tabStripDidSelect, then tabChange, which points
// the list at the tab and refreshes it. Because the index is stored only on the strip's report,
// underline, index and list stay in step. The first load, at the end of viewDidLoad, skips that
// path and sets the list up directly.
void QXTrainSignController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  const double W = tool::screenWidth(), H = tool::screenHeight();

  scanButton = std::make_shared<Button>(Rect(0, 0, 44, 40), ButtonType::Custom);
  scanButton->setImage(Image::named("code"), StateNormal);
  scanButton->setImageEdgeInsets(itemFitDifferentVersion(false));
  if (!Image::named("code")) {  // a theme without the scan picture
    scanButton->setTitle(qx::LocalizedString("扫一扫"), StateNormal);
    scanButton->setTitleColor(TitleRed(), StateNormal);
    scanButton->titleLabel()->setFont(Font::systemFont(13));
  }
  scanButton->addTarget(this, TouchUpInside, [this](Control&) { gotoSweep(); });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(scanButton));

  ImagePtr bg = Image::named("learn_tab_background");
  // Without the background picture the strip's height, 40, is used, so no size is read from a null
  // image.
  stripBackground = View::make<ImageView>(Rect(0, 0, W, bg ? bg->size().height : kStripHeight));
  stripBackground->setImage(bg);
  stripBackground->setBackgroundColor(Color::clear());
  view()->addSubview(stripBackground);

  m_pData = {"未签到", "已签到"};
  nSelectRow = 0;
  TabStrip::Style style;
  // The tabs share the width equally and the cast drops any fraction: 320 gives 160 for each of
  // the two tabs, 375 gives 187. With barExtra at -10, a 160-point tab has an underline of 150.
  style.tabWidth = static_cast<int>(W / m_pData.size());
  style.buttonInset = 5;
  style.buttonHeight = 28;
  style.barThickness = 3;
  style.barBottomGap = 0;
  style.barExtra = -10;
  style.fontSize = 16;
  m_pTableView = View::make<TabStrip>(Rect(0, 0, W, kStripHeight), style);
  m_pTableView->setBackgroundColor(Color::clear());
  m_pTableView->setDelegate(this);
  view()->addSubview(m_pTableView);
  m_pTableView->setTitles(m_pData);
  m_pTableView->setSelectedIndex(nSelectRow);

  // The list begins where the strip ends. On a screen 480 high it is 376 high and ends at 416.
  listView = View::make<QXTrainSignView>(Rect(0, kStripHeight, W, H - 104));
  if (QXTableView* table = listView->tableviewlist()) {
    table->setUserInteractionEnabled(true);
    // Each direction has its own recognizer, and dir is captured by value so the handler knows
    // which one fired.
    for (unsigned dir : {SwipeRight, SwipeLeft}) {
      // The view tree keeps the recognizer and its handler alive, so a strong pointer here would
      // make a cycle and the controller would never be freed.
      std::weak_ptr<ViewController> weak = weak_from_this();
      auto swipe = std::make_shared<SwipeGestureRecognizer>([weak, dir](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<QXTrainSignController>(weak.lock())) self->swipeResult(dir);
      });
      swipe->setDirection(dir);
      // The table scrolls vertically and swipes its rows; a sideways flick changes the tab too.
      swipe->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
      table->addGestureRecognizer(swipe);
    }
  }
  view()->addSubview(listView);
  // The list's flag number starts at 0, which already means this tab, so only the text is set. It
  // has to be set before the refresh, which sends it.
  listView->setFlagText("nosignin");
  listView->automaticRefresh();
}

void QXTrainSignController::gotoSweep() {
  auto scanner = ViewController::make<QXSearchQRCode>();
  scanner->setSignViewControl(std::static_pointer_cast<QXTrainSignController>(shared_from_this()));
  if (NavigationController* nav = navigationController()) nav->pushViewController(scanner, true);
}

void QXTrainSignController::btnPressed(int index) {
  if (m_pTableView) m_pTableView->tapTab(index);
}

void QXTrainSignController::swipeResult(unsigned direction) {
  int to = nSelectRow;
  if (direction == SwipeRight) to = nSelectRow - 1;
  else if (direction == SwipeLeft) to = nSelectRow + 1;
  // On tab 0 a right swipe gives -1 and stops here, while a left swipe gives 1 and goes on. A
  // direction that is neither leaves the index unchanged and stops too.
  if (to == nSelectRow || to < 0 || to >= static_cast<int>(m_pData.size())) return;
  if (m_pTableView) m_pTableView->tapTab(to);
}

void QXTrainSignController::tabStripDidSelect(TabStrip&, int index) {
  nSelectRow = index;
  tabChange(index);
}

void QXTrainSignController::tabChange(int index) {
  // A selection reported before viewDidLoad has made the list ends here.
  if (!listView) return;
  // Text and number have to change together: the number picks the handler that holds the rows, the
  // text is what that handler asks the server for.
  if (index == 0) {
    listView->setFlagText("nosignin");
    listView->setFlag(0);
  } else if (index == 1) {
    listView->setFlagText("signin");
    listView->setFlag(1);
  }
  listView->automaticRefresh();
}
