// KVNuvraMainViewController: the root owns its four children and swaps their views under
// the segment row itself; none of them is on the navigation stack, so each pushes on the
// root's navigation controller and learns of appearing and disappearing from the root.
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"

#include <string>

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVZezizeRemondViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeDigitresGroupViewController.h"
#include "iphone/Nuvra/Classes/cms/ZezizeAnnoKVViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "libs/business_model/qxsettings.h"
#include "platform/dispatch/dispatch.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/widgets/segmentedcontrol.h"

using namespace qx::ui;

namespace {

// The maker lives in a function-local static, built on the first call, so registering works even
// during static initialisation elsewhere. The reference returned is to that one object:
// setSearchScreenMaker assigns through it and baseSearchButton reads it. It is empty until
// something is registered.
KVNuvraMainViewController::ScreenMaker& SearchMaker() {
  static KVNuvraMainViewController::ScreenMaker maker;
  return maker;
}

const Color kLibraryRed = Color::rgb255(204, 15, 48);

// Starts at vc itself and climbs the parent chain, so the nearest enclosing drawer wins. Gives
// null when the screen is not inside a drawer, which the callers test for.
DrawerController* FindDrawer(ViewController* vc) {
  for (ViewController* p = vc; p; p = p->parentViewController()) {
    if (auto* d = dynamic_cast<DrawerController*>(p)) return d;
  }
  return nullptr;
}

}  // namespace

/// The small interface every child offers, whichever class it is.
struct KVNuvraMainViewController::Child {
  // Borrowed from the root's shared pointers. Null for kShelf, for an index out of range and
  // before viewDidLoad has made the children.
  ViewController* vc = nullptr;
  // Empty whenever vc is null, and calling an empty std::function throws, so test vc first.
  std::function<bool()> isAppear;
};

void KVNuvraMainViewController::setSearchScreenMaker(ScreenMaker maker) { SearchMaker() = std::move(maker); }

KVNuvraMainViewController::KVNuvraMainViewController() = default;
KVNuvraMainViewController::~KVNuvraMainViewController() = default;

// The lambdas capture the concrete controller pointer because vc only has the ViewController type.
// The result is meant for use on the spot: it does not keep the child alive.
KVNuvraMainViewController::Child KVNuvraMainViewController::child(int index) const {
  switch (index) {
    case kRemond:
      if (remondVC_) return {remondVC_.get(), [c = remondVC_.get()] { return c->isAppear(); }};
      break;
    case kNewList:
      if (nlistVC_) return {nlistVC_.get(), [c = nlistVC_.get()] { return c->isAppear(); }};
      break;
    case kGroups:
      if (digitresGroupVC_) return {digitresGroupVC_.get(), [c = digitresGroupVC_.get()] { return c->isAppear(); }};
      break;
    case kAnno:
      if (annoVC_) return {annoVC_.get(), [c = annoVC_.get()] { return c->isAppear(); }};
      break;
    default:
      break;
  }
  return {};
}

// The order matters: setupUI sets segment_, which signOnEnded reads. login() may start before the
// children exist because its ending is queued to the main thread, and so runs after this method
// has returned.
void KVNuvraMainViewController::viewDidLoad() {
  KVNuvraBaseViewController::viewDidLoad();
  navigationItem().setTitle(kNavigationTitle);
  navigationItem().setHidesBackButton(true);

  auto drawerButton = std::make_shared<Button>(Rect(0, 0, 44, 44), ButtonType::Custom);
  drawerButton->setImage(Image::named("button_icon"), StateNormal);
  drawerButton->setTitleColor(Color::black(), StateNormal);
  drawerButton->setImageEdgeInsets(itemFitDifferentVersion(true));
  drawerButton->addTarget(this, TouchUpInside, [this](Control&) { leftClickAction(); });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(drawerButton));
  configSearchItem();

  setupUI();
  login();

  // The lists begin right under the 44-point segment row. The height takes 156 off the window's: a
  // window of 568 leaves 412.
  const Rect frame(0, 44, 320, kvtheme::MainWindowHeight() - 108 - 48);
  remondVC_ = ViewController::make<KVZezizeRemondViewController>();
  nlistVC_ = ViewController::make<KVNuvraNewListViewController>();
  digitresGroupVC_ = ViewController::make<ZezizeDigitresGroupViewController>();
  annoVC_ = ViewController::make<ZezizeAnnoKVViewController>();
  remondVC_->initWithViewFrame(frame);
  nlistVC_->initWithViewFrame(frame);
  digitresGroupVC_->initWithViewFrame(frame);
  annoVC_->initWithViewFrame(frame);
  // Each child keeps what the root's navigation controller is at this moment, so the root should
  // already be on its stack when its view loads.
  remondVC_->setCurrentNavigationController(navigationController());
  nlistVC_->setCurrentNavigationController(navigationController());
  digitresGroupVC_->setCurrentNavigationController(navigationController());
  annoVC_->setCurrentNavigationController(navigationController());
  // Starts at kRemond, since child(kShelf) has a null vc and the pointer is used here without a
  // test.
  for (int i = kRemond; i <= kAnno; ++i) child(i).vc->view()->setBackgroundColor(Color::clear());
}

ImagePtr KVNuvraMainViewController::imageWithColor(const Color& color, Size size) {
  return Image::withColor(color, size);
}

// The negative inset moves the image 20 points outwards, towards the screen edge on the side the
// button sits.
EdgeInsets KVNuvraMainViewController::itemFitDifferentVersion(bool left) {
  return left ? EdgeInsets(0, -20, 0, 0) : EdgeInsets(0, 0, 0, -20);
}

void KVNuvraMainViewController::fixUI() {
  // The look is shared by the class rather than owned by one control, so changes here reach beyond
  // this screen. setupUI calls this before it builds its control.
  SegmentedControl::Look& look = SegmentedControl::appearance();
  // One white image serves as both backgrounds and as the divider, so the control melts into its
  // white container and only the title colour and the moving line show the selection.
  ImagePtr white = imageWithColor(Color::whiteColor(), Size(1, 29));
  look.normalBackground = white;
  look.selectedBackground = white;
  look.divider = white;
  look.normalTitle = {Color::black(), Font::systemFont(14), Size(0, 0)};
  look.selectedTitle = {kLibraryRed, Font::systemFont(14), Size(0, 0)};
}

void KVNuvraMainViewController::setupUI() {
  auto container = View::make<View>(Rect(0, 0, 320, 44));
  container->setBackgroundColor(Color::whiteColor());
  view()->addSubview(container);
  fixUI();
  // The titles must stay in the order of the Segment enum: the selected index is compared with its
  // values directly.
  auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"书架", "教材", "推荐", "书城", "公告"});
  seg->setSelectedSegmentIndex(kRemond);
  seg->setFrame(Rect(0, 5, 320, 34));
  seg->addTarget(this, ValueChanged, [this](Control& c) { segmentClick(static_cast<SegmentedControl&>(c)); });
  container->addSubview(seg);
  segment_ = seg.get();
  // The starting frame equals caculateLineFrameWithSegIndex(kRemond), as 6 + 64 * 1 = 70. Change
  // it together with the initially selected segment.
  auto line = View::make<View>(Rect(70, 41, 52, 2));
  line->setBackgroundColor(kLibraryRed);
  line->setTag(kIndicatorTag);
  container->addSubview(line);
  auto separator = View::make<View>(Rect(0, 43, 320, 1));
  separator->setBackgroundColor(Color::white(236.0 / 255));
  container->addSubview(separator);
}

// Five segments share 320 points, 64 each, and a 52-point line leaves 6 on either side. Index 2
// gives x = 6 + 128 = 134.
Rect KVNuvraMainViewController::caculateLineFrameWithSegIndex(int index) {
  return Rect(6 + 64 * index, 41, 52, 2);
}

void KVNuvraMainViewController::lineMoveWithIndex(int index) {
  View* line = view()->viewWithTag(kIndicatorTag);
  if (!line) return;
  const Rect to = caculateLineFrameWithSegIndex(index);
  View::animate(kIndicatorSeconds, [line, to] { line->setFrame(to); });
}

// A child whose view was never loaded is left alone, so that asking for the view here does not
// create it. The child hears of disappearing only if it believes it is showing, which keeps the
// notices paired.
void KVNuvraMainViewController::takeAway(int index) {
  Child c = child(index);
  if (!c.vc || !c.vc->isViewLoaded()) return;
  c.vc->view()->removeFromSuperview();
  if (c.isAppear()) c.vc->viewDidDisappear(true);
  c.vc->view()->setHidden(true);
}

// The other children are taken away before the chosen one goes in, so at most one list is attached
// and told it is showing. An index outside the enum, such as one for no selection, changes
// nothing.
void KVNuvraMainViewController::segmentClick(SegmentedControl& sender) {
  const int index = sender.selectedSegmentIndex();
  if (index < kShelf || index > kAnno) return;
  lineMoveWithIndex(index);
  for (int i = kRemond; i <= kAnno; ++i) {
    if (i != index) takeAway(i);
  }
  // All four lists are out by now. The shelf segment stays selected while the bookshelf is on top,
  // and viewDidAppear uses that to recognise the return.
  if (index == kShelf) {
    if (NavigationController* nav = navigationController()) {
      auto shelf = ViewController::make<KVLocalBookStoreViewController>();
      shelf->setHidesBottomBarWhenPushed(true);
      nav->pushViewController(shelf, true);
    }
    return;
  }
  Child c = child(index);
  if (!c.vc) return;
  view()->addSubview(c.vc->viewPtr());
  c.vc->view()->setHidden(false);
  // Tapping the segment already shown must not announce it a second time.
  if (!c.isAppear()) c.vc->viewDidAppear(true);
}

void KVNuvraMainViewController::leftClickAction() {
  if (DrawerController* drawer = FindDrawer(this)) drawer->toggleDrawerSide(DrawerSide::Left, true);
}

// Each press makes a fresh screen. The maker may also return null, and then nothing is pushed.
void KVNuvraMainViewController::baseSearchButton() {
  NavigationController* nav = navigationController();
  if (!nav || !SearchMaker()) return;
  ViewControllerPtr search = SearchMaker()();
  if (!search) return;
  search->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(search, true);
}

void KVNuvraMainViewController::login() {
  // The settings object belongs to the main thread: the sign-on gets its own copy.
  const std::string name = QXSettings::GetInstance()->GetUserName();
  // A weak pointer, so a slow sign-on does not keep the screen alive. weak_from_this needs the
  // controller to be owned by a shared_ptr.
  std::weak_ptr<ViewController> weak = weak_from_this();
  qx::dispatch::Async(qx::dispatch::GlobalQueue(), [weak, name] {
    NUvraplatUser user = NUvraplatUser::initWithUsername(name, false);
    NuvraPlatform::sharePlatform()->login(&user);
    qx::dispatch::AsyncMain([weak] {
      // Locked only on the main thread, where the views may be touched. The outcome of the sign-on
      // is not looked at: signOnEnded runs either way.
      if (auto self = std::static_pointer_cast<KVNuvraMainViewController>(weak.lock())) self->signOnEnded();
    });
  });
}

void KVNuvraMainViewController::signOnEnded() {
  // Only while "教材" is still chosen: another segment's view must not be covered.
  if (!remondVC_ || !segment_ || segment_->selectedSegmentIndex() != kRemond) return;
  view()->addSubview(remondVC_->viewPtr());
  remondVC_->view()->setHidden(false);
  // Without a window the root is not on screen, so the child is not told yet; the root's own
  // viewDidAppear tells it later.
  if (!remondVC_->isAppear() && view()->window()) remondVC_->viewDidAppear(true);
}

// The drawer gestures are on only while the root is in front; viewWillDisappear turns them off
// again so that pushed screens do not open the drawer by a swipe.
void KVNuvraMainViewController::viewWillAppear(bool animated) {
  KVNuvraBaseViewController::viewWillAppear(animated);
  if (TabBarController* tabs = tabBarController()) tabs->tabBar()->setHidden(false);
  setHidesBottomBarWhenPushed(false);
  if (DrawerController* drawer = FindDrawer(this)) {
    drawer->setOpenDrawerGestureModeMask(OpenDrawerGestureAll);
    drawer->setCloseDrawerGestureModeMask(CloseDrawerGestureAll);
  }
}

void KVNuvraMainViewController::viewWillDisappear(bool animated) {
  KVNuvraBaseViewController::viewWillDisappear(animated);
  if (DrawerController* drawer = FindDrawer(this)) {
    drawer->setOpenDrawerGestureModeMask(OpenDrawerGestureNone);
    drawer->setCloseDrawerGestureModeMask(CloseDrawerGestureNone);
  }
}

void KVNuvraMainViewController::viewDidAppear(bool animated) {
  KVNuvraBaseViewController::viewDidAppear(animated);
  if (!segment_) return;
  if (segment_->selectedSegmentIndex() == kShelf) {  // back from the bookshelf
    segment_->setSelectedSegmentIndex(kRemond);
    // Sending the action runs segmentClick, which moves the line, attaches the list and tells it.
    // Hence the return: going on would tell the same child twice.
    segment_->sendActions(ValueChanged);
    return;
  }
  // Told even when it already knows: a pushed screen may have taken the queue meanwhile.
  Child c = child(segment_->selectedSegmentIndex());
  // On the first appearance this can come before signOnEnded has put the list's view in.
  if (c.vc) c.vc->viewDidAppear(true);
}

void KVNuvraMainViewController::viewDidDisappear(bool animated) {
  if (segment_) {
    // With the shelf selected child() is empty, and takeAway has already told the lists.
    Child c = child(segment_->selectedSegmentIndex());
    if (c.vc && c.isAppear()) c.vc->viewDidDisappear(true);
  }
  KVNuvraBaseViewController::viewDidDisappear(animated);
}
