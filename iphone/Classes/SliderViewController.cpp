// The content slides by a transform (translation first, then the uniform scale), so the visible
// shift is the offset times the scale. Delayed work (panel completions, the scheduled reset)
// holds a weak token and does nothing once the container is gone; the shake handler and its
// listener are detached and the panels leave the window in the destructor, so no late reply or
// timer reaches a container that no longer exists.
#include "iphone/Classes/SliderViewController.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXGetNewControl.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// The start translation of a drag: one value for the whole process.
double g_startX = 0;

// Builds a new browse screen on each call. It is not entered in controllersDict, so it is separate
// from the one showContentControllerWithModel keeps under the same class name.
ViewControllerPtr MakeLearningTab(const char* flag) {
  auto learn = ViewController::make<QXSliderBrowseController>();
  learn->setTitle("学习");
  learn->setFlag(flag);
  return learn;
}

}  // namespace

void QXSliderContainerShakeListener::OnUpdateDataFinish(void* userData, int result) {
  // The user data must be the container pointer that loadShakeDate stored. Any result other than
  // RESULT_OK only makes the shake ready again and opens no list.
  auto* slider = static_cast<SliderViewController*>(userData);
  if (!slider) return;
  if (result == RESULT_OK)
    slider->shakeToDetail();
  else
    slider->shakeDown();
}

SliderViewController::SliderViewController() = default;

SliderViewController::~SliderViewController() {
  *alive_ = false;
  // The listener and user data are detached before Cancel, so a finish call made from inside it
  // cannot reach a container that is being destroyed.
  if (m_pShake) {
    m_pShake->SetListener(nullptr);
    m_pShake->SetUserData(nullptr);
    m_pShake->Cancel();
  }
  m_pShake.reset();
  // The panels are children of the window, not of this controller's view, so they would stay there
  // after it is gone.
  if (m_pImgUp) m_pImgUp->removeFromSuperview();
  if (m_pImgDown) m_pImgDown->removeFromSuperview();
  QXSystemSound::Dispose(sysSoundID);
}

std::shared_ptr<SliderViewController> SliderViewController::sharedSliderController() {
  static std::shared_ptr<SliderViewController> shared = ViewController::make<SliderViewController>();
  return shared;
}

void SliderViewController::setFlag(const char* text) {
  if (!text) return;
  // Clearing all 16 bytes and copying at most 15 keeps the text terminated. The text must not
  // point into m_sFlag itself, since it is wiped before the copy.
  std::memset(m_sFlag, 0, sizeof m_sFlag);
  utf8ncpy(m_sFlag, text, sizeof m_sFlag - 1);
}

double SliderViewController::panelHeight() const {
  return Device::isPad() ? 768 : Screen::bounds().size.height;
}

// LeftVC, RightVC and the flag must be set before the view loads, because the side controllers are
// attached and the first learning screen is built here. The three container views come first,
// since everything after them is placed inside them.
void SliderViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
  controllersDict.clear();
  initSubviews();
  initChildControllers(LeftVC, RightVC);
  auto learn = MakeLearningTab(m_sFlag);
  MainVC = learn;
  showContentController(learn);

  _tapGestureRec = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { closeSideBar(); });
  // The recogniser sits on the whole container, so the view under the finger is looked up first. A
  // tap on a table cell is then left to the cell.
  _tapGestureRec->shouldBegin = [this](GestureRecognizer& g) {
    View* v = g.view() ? g.view()->hitTest(g.locationIn(g.view())) : nullptr;
    return gestureRecognizerShouldReceiveTouch(v);
  };
  view()->addGestureRecognizer(_tapGestureRec);
  // Taps close a side bar only while one is shown; the opening and closing paths switch this on
  // and off.
  _tapGestureRec->setEnabled(false);
  _panGestureRec = std::make_shared<PanGestureRecognizer>(
      [this](GestureRecognizer& g) { moveViewWithGesture(static_cast<PanGestureRecognizer&>(g)); });
  _mainContentView->addGestureRecognizer(_panGestureRec);

  sysSoundID = QXSystemSound::Create(qx::Bundle::Main().PathForResource("glass", "wav"));

  // Each panel is half the height and starts just off screen: with h = 480 the upper one lies at
  // -240 and the lower one at 480. The images touch the inner edges, so they meet when the panels
  // close. x0 centres a 125 wide image: (320 - 125) / 2 is 97.5, taken as 97.
  const double w0 = Device::isPad() ? 1024 : 320, h = panelHeight(), x0 = Device::isPad() ? 449 : 97;
  const Color dark = Color::rgba(38 / 255.0, 38 / 255.0, 38 / 255.0, 1);
  m_pImgUp = View::make<View>(Rect(0, -h / 2, w0, h / 2));
  m_pImgUp->setBackgroundColor(dark);
  auto up = View::make<ImageView>(Rect(x0, h / 2 - 100, 125, 100));
  up->setBackgroundColor(Color::clear());
  up->setImage(Image::named("shakeup"));
  m_pImgUp->addSubview(up);
  m_pImgDown = View::make<View>(Rect(0, h, w0, h / 2));
  m_pImgDown->setBackgroundColor(dark);
  auto down = View::make<ImageView>(Rect(x0, 0, 125, 100));
  down->setBackgroundColor(Color::clear());
  down->setImage(Image::named("shakedown"));
  m_pImgDown->addSubview(down);
  if (QXAppShell* app = QXAppShell::Shared())
    if (app->window) {
      app->window->addSubview(m_pImgUp);
      app->window->addSubview(m_pImgDown);
    }
  upImgHidden = downImgHidden = animationDone = true;
}

void SliderViewController::initSubviews() {
  const Rect b = view()->bounds();
  _rightSideView = View::make<View>(b);
  _leftSideView = View::make<View>(b);
  _mainContentView = View::make<View>(b);
  // The order of adding is the stacking order: the content goes last and covers both sides until
  // it slides away.
  view()->addSubview(_rightSideView);
  view()->addSubview(_leftSideView);
  view()->addSubview(_mainContentView);
}

void SliderViewController::initChildControllers(const ViewControllerPtr& left, const ViewControllerPtr& right) {
  // A side that is missing or not allowed is skipped. Otherwise its view keeps its own size and
  // only its origin moves to 0, 0.
  if (canShowRight && right) {
    addChildViewController(right);
    right->view()->setFrame(Rect(0, 0, right->view()->frame().size.width, right->view()->frame().size.height));
    _rightSideView->addSubview(right->viewPtr());
  }
  if (canShowLeft && left) {
    addChildViewController(left);
    left->view()->setFrame(Rect(0, 0, left->view()->frame().size.width, left->view()->frame().size.height));
    _leftSideView->addSubview(left->viewPtr());
  }
}

void SliderViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
  becomeMotionResponder();
}

void SliderViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  resignMotionResponder();
}

void SliderViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // showContentController adds only the content's view and does not make its controller a child,
  // so the appearance is passed on by hand.
  if (MainVC) MainVC->viewDidAppear(animated);
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  if (d.GetString("OpenPush") == "1") {
    const std::string type = d.GetString("PushType"), id = d.GetString("PushID");
    // A position_course notice opens no page here, but its mark is still removed below.
    if (type != "position_course") {
      auto page = ViewController::make<QXGetNewControl>();
      page->setTitle(qx::LocalizedString("lastpush"));
      page->bAppStateIsBackground = true;
      page->sType = type;
      page->sId = id;
      if (NavigationController* nav = navigationController()) nav->pushViewController(page, false);
    }
  }
  // Removed whether or not a page was pushed, so the same notice does not open again the next time
  // the screen appears.
  d.Remove("OpenPush");
}

// Needs a loaded view and a non-null controller. The content view holds one screen at a time, so
// its first subview is taken out before the new one goes in. A replaced controller lives on only
// if controllersDict or another owner still holds it.
void SliderViewController::showContentController(const ViewControllerPtr& vc) {
  closeSideBar();
  if (!_mainContentView->subviews().empty()) _mainContentView->subviews()[0]->removeFromSuperview();
  vc->view()->setFrame(_mainContentView->frame());
  _mainContentView->addSubview(vc->viewPtr());
  MainVC = vc;
}

void SliderViewController::showContentControllerWithModel(const std::string& className) {
  // The lookup inserts an empty entry for a new name. A known name fills it and finds the same
  // controller next time; an unknown one is erased below so no null stays in the map.
  ViewControllerPtr& vc = controllersDict[className];
  if (!vc) {
    // The content screens this container knows by name.
    if (className == "QXSliderBrowseController") vc = ViewController::make<QXSliderBrowseController>();
    else if (className == "QXShakeListController") vc = ViewController::make<QXShakeListController>();
  }
  if (!vc) {
    controllersDict.erase(className);
    return;
  }
  showContentController(vc);
}

void SliderViewController::resetView() {
  // Uses "course" whatever m_sFlag holds, and leaves m_sFlag unchanged.
  auto learn = MakeLearningTab("course");
  MainVC = learn;
  showContentController(learn);
}

// Any direction other than 1 counts as the right side. With the default settings the left side
// gives a visible shift of 160 * 0.85 = 136, and the right side -136.
AffineTransform SliderViewController::transformWithDirection(int direction) const {
  const double t = direction == 1 ? LeftSContentOffset : -RightSContentOffset;
  const double s = direction == 1 ? LeftSContentScale : RightSContentScale;
  return AffineTransform::translation(t, 0).concat(AffineTransform::scale(s, s));
}

// Dropping the comma joins the two numbers, so "iPhone4,1" becomes "iPhone41" and can be compared
// as one value. The result is empty if no default is stored and uname fails.
std::string SliderViewController::deviceWithNumString() {
  std::string machine = qx::UserDefaults::Standard().GetString(kMachineKey);
  if (machine.empty()) {
    struct utsname u {};
    if (uname(&u) == 0) machine = u.machine;
  }
  std::string out;
  for (char c : machine)
    if (c != ',') out += c;
  return out;
}

void SliderViewController::configureViewShadowWithDirection(int direction) {
  const std::string id = deviceWithNumString();
  // Reads the digits after the prefix as one number: "iPhone3,1" gives 31, below 40, and gets no
  // shadow, while "iPhone4,1" gives 41 and does. A name with none of the three prefixes gets the
  // shadow as well.
  auto below = [&id](const char* prefix, int limit) {
    const size_t n = std::strlen(prefix);
    return id.compare(0, n, prefix) == 0 && std::atoi(id.c_str() + n) < limit;
  };
  if (below("iPhone", 40) || below("iPod", 40) || below("iPad", 25)) return;
  // The shadow falls on the side being uncovered: to the left when the content moves right, and
  // the reverse.
  shadowOffset_ = direction == 1 ? Point(-2, 0.5) : Point(2, 0.5);
  shadowOpacity_ = 0.3;
}

void SliderViewController::setMainInteraction(bool on) {
  // Only the content screen stops taking touches. The pan recogniser is on the surrounding
  // _mainContentView, so a shown side bar can still be dragged closed.
  if (MainVC) MainVC->view()->setUserInteractionEnabled(on);
}

void SliderViewController::showLeftViewController() {
  if (showingLeft) {
    closeSideBar();
    return;
  }
  if (!canShowLeft || !LeftVC) return;
  const AffineTransform t = transformWithDirection(1);
  // Both side views fill the container beneath the content, so the other one goes to the back or
  // it could cover the side being opened.
  view()->sendSubviewToBack(_rightSideView.get());
  configureViewShadowWithDirection(1);
  std::weak_ptr<bool> alive = alive_;
  // The flag, the tap recogniser and the touch block change only when the slide has ended. Until
  // then showingLeft is false, and another call starts the opening again instead of closing.
  View::animate(LeftSOpenDuration, [this, t] { _mainContentView->setTransform(t); },
                [this, alive](bool) {
                  if (alive.expired()) return;
                  _tapGestureRec->setEnabled(true);
                  showingLeft = true;
                  setMainInteraction(false);
                });
}

void SliderViewController::showRightViewController() {
  if (showingRight) {
    closeSideBar();
    return;
  }
  if (!canShowRight || !RightVC) return;
  const AffineTransform t = transformWithDirection(0);
  // Mirrors the left side: the left view goes to the back so that the right one is uncovered.
  view()->sendSubviewToBack(_leftSideView.get());
  configureViewShadowWithDirection(0);
  std::weak_ptr<bool> alive = alive_;
  View::animate(RightSOpenDuration, [this, t] { _mainContentView->setTransform(t); },
                [this, alive](bool) {
                  if (alive.expired()) return;
                  _tapGestureRec->setEnabled(true);
                  showingRight = true;
                  setMainInteraction(false);
                });
}

void SliderViewController::closeSideBar() {
  // Calls before the view has loaded do nothing.
  if (!_mainContentView) return;
  std::weak_ptr<bool> alive = alive_;
  View::animate(kCloseDuration, [this] { _mainContentView->setTransform(AffineTransform::identity()); },
                [this, alive](bool) {
                  if (alive.expired()) return;
                  // viewDidLoad shows its first content, and so comes through here, before the tap
                  // recogniser exists.
                  if (_tapGestureRec) _tapGestureRec->setEnabled(false);
                  showingLeft = showingRight = false;
                  setMainInteraction(true);
                });
}

void SliderViewController::moveViewWithGesture(PanGestureRecognizer& pan) {
  moveView(pan.state(), pan.translationIn(_mainContentView.get()).x);
}

void SliderViewController::moveView(GestureRecognizer::State state, double translationX) {
  using State = GestureRecognizer::State;
  if (state == State::Began) {
    // Starting from the current shift lets a drag continue from an open side bar: with the left
    // side shown at the defaults it begins at 136, not 0.
    g_startX = _mainContentView->transform().tx;
    return;
  }
  if (state == State::Changed) {
    const double x = translationX + g_startX;
    // The scale follows the shift set by the previous step, while the translation uses the new x.
    const double frameX = _mainContentView->transform().tx;  // the content's left edge shift
    double s;
    if (x <= 0) {
      if (!canShowRight || !RightVC) return;
      view()->sendSubviewToBack(_leftSideView.get());
      configureViewShadowWithDirection(0);
      // The content shrinks in proportion to its shift and stops at the side's scale: at -80 of
      // 160 with scale 0.85 it is 1 - 0.5 * 0.15 = 0.925, and from -160 on it stays 0.85.
      s = frameX <= -RightSContentOffset ? RightSContentScale
                                         : 1 - (-frameX / RightSContentOffset) * (1 - RightSContentScale);
    } else {
      if (!canShowLeft || !LeftVC) return;
      view()->sendSubviewToBack(_rightSideView.get());
      configureViewShadowWithDirection(1);
      s = frameX < LeftSContentOffset ? 1 - (frameX / LeftSContentOffset) * (1 - LeftSContentScale)
                                      : LeftSContentScale;
    }
    _mainContentView->setTransform(AffineTransform::translation(x, 0).concat(AffineTransform::scale(s, s)));
    return;
  }
  if (state != State::Ended) return;
  // The release is judged by the total shift, start included. From an open left side at 136,
  // dragging back 30 leaves 106, above 100, and it stays open; dragging back 40 leaves 96 and
  // closes it. Exactly 100 closes too.
  const double x = g_startX + translationX;
  if (x > LeftSJudgeOffset) {
    if (!canShowLeft || !LeftVC) return;
    const AffineTransform t = transformWithDirection(1);
    View::animate(kDefaultAnimation, [this, t] { _mainContentView->setTransform(t); });
    // Unlike showLeftViewController, a drag marks the side as shown at once, without waiting for
    // the animation to end.
    showingLeft = true;
    setMainInteraction(false);
    _tapGestureRec->setEnabled(true);
  } else if (x < -RightSJudgeOffset) {
    if (!canShowRight || !RightVC) return;
    const AffineTransform t = transformWithDirection(0);
    View::animate(kDefaultAnimation, [this, t] { _mainContentView->setTransform(t); });
    showingRight = true;
    setMainInteraction(false);
    _tapGestureRec->setEnabled(true);
  } else {
    View::animate(kDefaultAnimation, [this] { _mainContentView->setTransform(AffineTransform::identity()); });
    showingLeft = showingRight = false;
    setMainInteraction(true);
    _tapGestureRec->setEnabled(false);
  }
}

bool SliderViewController::gestureRecognizerShouldReceiveTouch(const View* touched) const {
  // Climbs from the touched view to the root, so a label deep inside a cell counts as the cell. A
  // null view passes the loop and allows the tap.
  for (const View* v = touched; v; v = v->superview())
    if (std::strcmp(v->className(), "TableViewCell") == 0 || std::strcmp(v->className(), "UITableViewCellContentView") == 0)
      return false;
  return true;
}

// ---- Shake-to-learn

void SliderViewController::motionBegan(EventSubtype motion) {
  if (motion != EventSubtype::MotionShake || !m_pImgUp) return;
  // The panels close only on the "course" tab, online, with the shake setting on and no earlier
  // request still waiting for its answer.
  if (std::strcmp(m_sFlag, "course") != 0 || QXGlobal::TheOne()->IsOffline() || !animationDone ||
      !QXSettings::GetInstance()->GetShake())
    return;
  const double h = panelHeight();
  std::weak_ptr<bool> alive = alive_;
  // Shared by both panels, which may finish in either order; the one that arrives second schedules
  // the reset.
  auto arrived = [this, alive](bool upper) {
    if (alive.expired()) return;
    (upper ? upImgHidden : downImgHidden) = false;
    if (!upImgHidden && !downImgHidden) scheduleReset();
  };
  // With h = 480 the upper panel moves from -240 to 0 and the lower one from 480 to 240, so they
  // meet in the middle.
  View::animate(kPanelDuration, [this] { Rect f = m_pImgUp->frame(); f.origin.y = 0; m_pImgUp->setFrame(f); },
                [arrived](bool) { arrived(true); });
  View::animate(kPanelDuration, [this, h] { Rect f = m_pImgDown->frame(); f.origin.y = h / 2; m_pImgDown->setFrame(f); },
                [arrived](bool) { arrived(false); });
}

void SliderViewController::motionEnded(EventSubtype motion) {
  // The end of the motion and the panels' arrival both schedule a reset, and reset ignores the one
  // that does not fit. If the motion ends at 0.1 s, its timer fires at 0.4 s while the panels
  // still need until 0.5 s, and does nothing; their arrival schedules another for 0.8 s.
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

void SliderViewController::motionCancelled(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

void SliderViewController::scheduleReset() {
  std::weak_ptr<bool> alive = alive_;
  // Timers are not cancelled or merged, so several can be pending together; the check at the top
  // of reset sorts them out.
  qx::RunLoop::Main().AddTimer(kResetDelay, [this, alive] {
    if (!alive.expired()) reset();
  });
}

void SliderViewController::reset() {
  if (upImgHidden || downImgHidden) return;  // both panels must be in place
  QXSystemSound::Play(sysSoundID);
  QXSystemSound::Play(QXSystemSound::kVibrate);
  loadShakeDate();
  animationDone = false;
  const double h = panelHeight();
  // Marked as away before the opening animation starts, so a second pending timer returns at once
  // and does not play the sound or ask for courses again.
  upImgHidden = downImgHidden = true;
  View::animate(kPanelDuration, [this, h] { Rect f = m_pImgUp->frame(); f.origin.y = -h / 2; m_pImgUp->setFrame(f); });
  View::animate(kPanelDuration, [this, h] { Rect f = m_pImgDown->frame(); f.origin.y = h; m_pImgDown->setFrame(f); });
}

void SliderViewController::loadShakeDate() {
  // The request object and its listener are made on the first shake and used again for later ones.
  if (!m_pShake) {
    m_pShakeListener = std::make_unique<QXSliderContainerShakeListener>();
    m_pShake = std::make_unique<QXShake>(m_pShakeListener.get());
    m_pShake->SetUserData(this);
  }
  // Set before each request because shakeToDetail gives the same object to the list screen; the
  // next reply then comes here whatever was set in between.
  m_pShake->SetListener(m_pShakeListener.get());
  m_pShake->SetUserData(this);
  if (!m_pShake->Request()) shakeDown();  // nothing sent: ready again
}

void SliderViewController::shakeToDetail() {
  shakeDown();
  auto list = ViewController::make<QXShakeListController>();
  // The list borrows the request object, which this container owns and reuses for the next shake,
  // so the container must outlive the list's use of it.
  list->m_pShake = m_pShake.get();
  list->setTitle(qx::LocalizedString("shakecourse"));
  list->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(list, true);
}

// After loading, this is the only place that makes motionBegan accept a shake again. It moves no
// panel; reset does that.
void SliderViewController::shakeDown() { animationDone = true; }
