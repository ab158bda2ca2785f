// ZezizeAnnoKVViewController: a two-row menu; the help overlay borrows the guide window so
// that it covers the status bar, and hands the screen back to the main window when closed.
#include "iphone/Nuvra/Classes/cms/ZezizeAnnoKVViewController.h"

#include "iphone/Nuvra/Classes/cms/ZezizeNewAnnoViewController.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Runs a two-row menu whose first row shows a help overlay in another window and whose second
// pushes the announcement list. The windows come from two finder functions held in statics, so all
// panels share them; setAppWindows fills them, and they are asked anew at each opening and
// closing. viewDidLoad makes the overlay, showHelp puts it into the guide window, and
// closeHelpView takes it out and gives the screen back to the main window.
ZezizeAnnoKVViewController::WindowFinder& MainFinder() {
  static ZezizeAnnoKVViewController::WindowFinder f;
  return f;
}
ZezizeAnnoKVViewController::WindowFinder& GuideFinder() {
  static ZezizeAnnoKVViewController::WindowFinder f;
  return f;
}
// A finder that was not set and one that answers null both come out as null, so callers test only
// the pointer. Calling an empty std::function would throw.
Window* Find(const ZezizeAnnoKVViewController::WindowFinder& f) { return f ? f() : nullptr; }

const Color kPanelColor = Color::rgb255(236, 236, 236);

}  // namespace

void ZezizeAnnoKVViewController::setAppWindows(WindowFinder mainWindow, WindowFinder guideWindow) {
  MainFinder() = std::move(mainWindow);
  GuideFinder() = std::move(guideWindow);
}

ZezizeAnnoKVViewController::ZezizeAnnoKVViewController() : items_{"使用帮助", "公告通知"} {}

ZezizeAnnoKVViewController::~ZezizeAnnoKVViewController() {
  // The table was given this object as a plain pointer and may be held elsewhere too, so both
  // links are cut before the object goes.
  if (innerTableView_) {
    innerTableView_->setDataSource(nullptr);
    innerTableView_->setDelegate(nullptr);
  }
  // An open overlay sits in the guide window, outside this panel's view, and would not leave the
  // screen with it.
  if (helpView_) helpView_->removeFromSuperview();
}

void ZezizeAnnoKVViewController::followPanelFrame(const Rect& frame) {
  // The table exists only once loadView has run, and loadView takes panelFrame() itself, so an
  // earlier frame change needs nothing here.
  if (!isViewLoaded()) return;
  view()->setFrame(frame);
  innerTableView_->setFrame(view()->bounds());
}

// Prefers the panel's own navigation controller and otherwise takes the current one; the result
// may still be null, so callers test it.
NavigationController* ZezizeAnnoKVViewController::pushingNavigationController() const {
  if (NavigationController* own = navigationController()) return own;
  return currentNavigationController();
}

void ZezizeAnnoKVViewController::loadView() {
  auto root = std::make_shared<View>(panelFrame());
  setView(root);
  root->setBackgroundColor(kPanelColor);
  innerTableView_ = View::make<TableView>(root->bounds());
  innerTableView_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  innerTableView_->setBackgroundColor(kPanelColor);
  innerTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  innerTableView_->setDataSource(this);
  innerTableView_->setDelegate(this);
  // Stays hidden until the first viewDidAppear shows it and reloads the rows.
  innerTableView_->setHidden(true);
  root->addSubview(innerTableView_);
}

void ZezizeAnnoKVViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  view()->setBackgroundColor(kPanelColor);
  setupDefaultNav();
  helpView_ = std::make_shared<KVHelpView>(Rect(0, 20, 320, Screen::applicationFrame().size.height), this);
  helpView_->setBackgroundColor(Color::black());
}

void ZezizeAnnoKVViewController::setupDefaultNav() {
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true);
}

void ZezizeAnnoKVViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  isAppear_ = true;
  // Despite its name the flag turns true once the first appearance is done, so the table is shown
  // and reloaded only once.
  if (isFirstLoad_) return;
  innerTableView_->setHidden(false);
  innerTableView_->reloadData();
  isFirstLoad_ = true;
}

void ZezizeAnnoKVViewController::viewDidDisappear(bool animated) {
  KVNuvraBaseViewController::viewDidDisappear(animated);
  isAppear_ = false;
}

// The count is a field of its own, not items_.size(); a new entry in items_ shows only when
// totalCount_ grows with it.
int ZezizeAnnoKVViewController::numberOfRowsInSection(TableView&, int) { return totalCount_; }

TableViewCellPtr ZezizeAnnoKVViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  static const char* kReuse = "annoMenuCell";
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kReuse);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kReuse);
    cell->setSeparatorInset(EdgeInsets(0, 15, 0, 15));
  }
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  cell->textLabel()->setBackgroundColor(Color::clear());
  if (ip.row >= 0 && size_t(ip.row) < items_.size()) cell->textLabel()->setText(items_[size_t(ip.row)]);
  return cell;
}

void ZezizeAnnoKVViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (ip.row == 0) {
    showHelp();
    return;
  }
  if (ip.row < 0 || size_t(ip.row) >= items_.size()) return;
  auto list = std::make_shared<ZezizeNewAnnoViewController>();
  list->setTitle(items_[size_t(ip.row)]);
  list->setHidesBottomBarWhenPushed(true);
  // Pushes without animation on the panel's own stack, with animation on the current one; if
  // neither is found, the tap only deselects the row.
  if (NavigationController* own = navigationController()) {
    own->pushViewController(list, false);
  } else if (NavigationController* other = currentNavigationController()) {
    other->pushViewController(list, true);
  }
}

void ZezizeAnnoKVViewController::showHelp() {
  Window* guide = Find(GuideFinder());
  // Tested before anything changes: hiding the navigation bar with no overlay to close would leave
  // the screen without its bar.
  if (!guide || !helpView_) return;
  if (NavigationController* nav = pushingNavigationController()) nav->setNavigationBarHidden(true);
  // One level above the status bar lets the overlay cover it; closeHelpView sets the level back to
  // normal.
  guide->setWindowLevel(Window::kLevelStatusBar + 1);
  guide->addSubview(helpView_);
  guide->makeKeyAndVisible();
}

void ZezizeAnnoKVViewController::closeHelpView() {
  // The main window takes over before the overlay is removed, so the guide window is not left in
  // front empty. Each step tests its own pointer, so a missing window does not keep the navigation
  // bar from coming back.
  if (Window* guide = Find(GuideFinder())) guide->setWindowLevel(Window::kLevelNormal);
  if (Window* main = Find(MainFinder())) main->makeKeyAndVisible();
  if (helpView_) helpView_->removeFromSuperview();
  if (NavigationController* nav = pushingNavigationController()) nav->setNavigationBarHidden(false);
}
