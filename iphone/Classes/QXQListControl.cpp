// The my-questions screen. The list's tag remembers that a detail screen above changed what
// the list shows, so that going back can tell the screen below to refresh too.
#include "iphone/Classes/QXQListControl.h"

#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQaCategoryControl.h"
#include "iphone/Classes/QXSearchHotControl.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Shows the user's questions under three tabs that share one list. The marker's tag is the record
// of the current tab: taps and swipes go through onselect, which sets it and slides the marker,
// and the end of the slide loads the list for it. The list's own tag is a separate mark, set by a
// refresh notice and read in gotoBack to pass the notice one screen down.
const Color kQListRed = Color::rgb255(200, 20, 46);
const Color kQListGrey = Color::rgb255(119, 119, 119);
// Indexed by tab number, in the same order as Tab() and the button tags.
const char* const kTabTitles[] = {"askquestion", "answer", "attention"};

}  // namespace

// The observer's callback holds a raw pointer to this screen, so it has to be removed here.
QXQListControl::~QXQListControl() { qx::NotificationCenter::Default().RemoveObserver(this); }

int QXQListControl::selectedTab() const { return selview ? selview->tag() : 0; }

// Null for a number outside 0 to 2, which onselect relies on to ignore a bad tab.
Button* QXQListControl::Tab(int n) const {
  switch (n) {
    case 0: return firbtn.get();
    case 1: return secbtn.get();
    case 2: return thrbtn.get();
    default: return nullptr;
  }
}

void QXQListControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle(qx::LocalizedString("myquestion"));
  if (titleLabel) titleLabel->setText(title());

  // Checked once, as the view loads; going online later does not add the search button.
  if (!QXGlobal::TheOne()->IsOffline()) {
    auto search = View::make<Button>(Rect(0, 0, 40, 44), ButtonType::Custom);
    search->setImage(Image::named("NavSearch"), StateNormal);
    search->setImageEdgeInsets(itemFitDifferentVersion(false));
    search->addTarget(this, TouchUpInside, [this](Control&) { gotosearch(); });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(search));
  }

  const double W = view()->bounds().width();
  ImagePtr strip = Image::named("comm_tab_background");
  const double stripH = strip ? strip->size().height : 37;
  auto bar = View::make<View>(Rect(0, 0, W, stripH));
  if (strip) bar->setBackgroundColor(Color::pattern(strip));
  selview = View::make<ImageView>(Image::named("red_line_and_shadow"));
  selview->setFrame(Rect(0, 0, W / 3, stripH));
  selview->setTag(0);
  // Added before the buttons, so the marker lies beneath their titles.
  bar->addSubview(selview);
  for (int n = 0; n < 3; n++) {
    auto b = View::make<Button>(Rect(W * n / 3, 0, W / 3, stripH), ButtonType::Custom);
    b->setTag(n);
    b->setTitle(qx::LocalizedString(kTabTitles[n]), StateNormal);
    b->titleLabel()->setFont(Font::systemFont(16));
    b->setTitleColor(n == 0 ? kQListRed : kQListGrey, StateNormal);
    b->setTitleColor(Color::lightGray(), StateHighlighted);
    b->addTarget(this, TouchUpInside, [this](Control& c) { gotoselect(static_cast<Button&>(c)); });
    bar->addSubview(b);
    (n == 0 ? firbtn : n == 1 ? secbtn : thrbtn) = b;
  }
  view()->addSubview(bar);

  // The list starts half a point inside the strip and takes what is left below the 64 points and
  // the strip. With a 568-point screen and a 37-point strip it starts at 36.5 and is 467 high.
  const double H = Device::isPad() ? 768 : Screen::bounds().height();
  qlistview_ = View::make<QXQListView>(Rect(0, stripH - 0.5, W, H - 64 - stripH), true);
  qlistview_->setTag(0);
  for (unsigned dir : {SwipeLeft, SwipeRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>([this](GestureRecognizer& g) { reportHoriziontalSwipe(g); });
    swipe->setDirection(dir);
    qlistview_->addGestureRecognizer(swipe);
  }
  view()->addSubview(qlistview_);

  // Calls onselect directly because gotoselect ignores the tab that is already current; this is
  // what starts the first load.
  onselect(selview->tag());
  // Pairs with the Post in gotoBack, which names the screen below as the notice's object.
  qx::NotificationCenter::Default().AddObserver(this, kRefreshNotice, [this](const qx::Notification&) { refreshfunc(); },
                                                this);
}

void QXQListControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void QXQListControl::onselect(int n) {
  Button* chosen = Tab(n);
  if (!chosen) return;
  setTitle(qx::LocalizedString("my") + chosen->titleForState(StateNormal));
  if (titleLabel) titleLabel->setText(title());
  for (int i = 0; i < 3; i++) Tab(i)->setTitleColor(kQListGrey, StateNormal);
  // Set before the slide starts, so a tap or swipe during it is compared with the new tab, and the
  // completion, which reads this tag, loads the latest choice.
  selview->setTag(n);
  const double W = view()->bounds().width();
  // The completion may run after the screen is gone; the weak pointer turns it into a no-op then.
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animate(
      kMarkerSeconds,
      [this, chosen, n, W] {
        chosen->setTitleColor(kQListRed, StateNormal);
        Rect f = selview->frame();
        // A third of the width per tab: at 320 points, tab 2 puts the marker at about 213.3.
        f.origin.x = W * n / 3;
        selview->setFrame(f);
      },
      [weak](bool) {
        if (auto self = std::static_pointer_cast<QXQListControl>(weak.lock())) self->AnimationDidStop();
      });
}

// Runs whether or not the slide finished, since the completion ignores its flag. The position is
// set before the refresh so that the request is for the new tab.
void QXQListControl::AnimationDidStop() {
  if (!qlistview_) return;
  qlistview_->setCurpos(selview->tag());
  qlistview_->automaticRefresh();
}

void QXQListControl::gotoselect(Button& button) {
  if (button.tag() != selview->tag()) onselect(button.tag());
}

// Swiping left moves to the next tab and right to the previous one, with no wrap: left on tab 2 or
// right on tab 0 does nothing.
void QXQListControl::reportHoriziontalSwipe(GestureRecognizer& g) {
  auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(&g);
  if (!swipe) return;
  const int tab = selview->tag();
  if (swipe->direction() == SwipeLeft && tab < 2) onselect(tab + 1);
  else if (swipe->direction() == SwipeRight && tab > 0) onselect(tab - 1);
}

void QXQListControl::refreshfunc() {
  if (!qlistview_) return;
  // Marks the list as changed. Nothing here resets it, so gotoBack will notify the screen below
  // however many refreshes follow.
  qlistview_->setTag(1);
  qlistview_->RefreshList();
}

void QXQListControl::gotoBack() {
  if (qlistview_ && qlistview_->tag() != 0) {
    if (NavigationController* nav = navigationController()) {
      const auto& stack = nav->viewControllers();
      // Starts at 1 because the bottom screen has nobody below it to tell, which also keeps i - 1
      // in range. In a stack of A, B and this screen, B gets the notice.
      for (size_t i = 1; i < stack.size(); i++)
        if (stack[i].get() == this) {
          qx::NotificationCenter::Default().Post(kRefreshNotice, stack[i - 1].get());
          break;
        }
    }
  }
  // Comes after the notice, because the search above needs this screen to be still on the stack.
  QXViewController::gotoBack();
}

void QXQListControl::gotosearch() {
  auto search = ViewController::make<QXSearchHotControl>();
  search->setHidesBottomBarWhenPushed(true);
  search->setTitle(qx::LocalizedString("search"));
  search->setFlag("qa");
  if (NavigationController* nav = navigationController()) nav->pushViewController(search, true);
}

void QXQListControl::gotocategory() {
  auto chooser = ViewController::make<QXQaCategoryControl>();
  chooser->setHidesBottomBarWhenPushed(true);
  // Set before the push, so the type is in place whenever the chooser builds its view.
  chooser->setType(QXQaCategoryControl::kBrowse);
  if (NavigationController* nav = navigationController()) nav->pushViewController(chooser, true);
}
