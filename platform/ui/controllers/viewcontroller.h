// ViewController: owns one view (loaded on first use) and receives the appearance calls as
// containers show and hide it; holds the navigation item and tab bar item its containers
// draw, its child controllers and the controller it presents modally. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qx::ui {

class Button;
class NavigationController;
class TabBarController;
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

/// A button of a navigation bar: a title, an image, or a custom view the item keeps.
class BarButtonItem {
 public:
  enum class Style { Plain, Bordered, Done };
  using Action = std::function<void(BarButtonItem&)>;

  BarButtonItem() = default;
  BarButtonItem(const std::string& title, Style style, Action action);
  BarButtonItem(ImagePtr image, Style style, Action action);
  explicit BarButtonItem(ViewPtr customView);
  static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, Action action = nullptr);
  static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, Action action = nullptr);
  static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; changed(); }
  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr i) { image_ = std::move(i); changed(); }
  const ViewPtr& customView() const { return customView_; }
  void setCustomView(ViewPtr v) { customView_ = std::move(v); changed(); }
  Style style() const { return style_; }
  void setStyle(Style s) { style_ = s; changed(); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; changed(); }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  void setAction(Action a) { action_ = std::move(a); }
  /// Runs the action (what a tap on the item's button does).
  void trigger();

  /// Called by the bar that shows this item when its look changes (one bar at a time).
  void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

 private:
  void changed() {
    if (!changed_) return;
    auto h = changed_;  // the bar may install a new handler while rebuilding
    h();
  }
  std::function<void()> changed_;
  std::string title_;
  ImagePtr image_;
  ViewPtr customView_;
  Action action_;
  Style style_ = Style::Plain;
  int tag_ = 0;
  bool enabled_ = true;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

/// What a navigation bar shows while its controller is on top.
class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t);
  /// Replaces the title text when set.
  const ViewPtr& titleView() const { return titleView_; }
  void setTitleView(ViewPtr v);
  const BarButtonItemPtr& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
  const BarButtonItemPtr& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
  /// The item the next controller's back button shows (its title replaces ours there).
  const BarButtonItemPtr& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(BarButtonItemPtr item);
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool h, bool animated = false);

  /// Called by the bar that shows this item when something changes.
  void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

 private:
  void changed() { if (changed_) changed_(); }
  std::string title_;
  ViewPtr titleView_;
  BarButtonItemPtr left_, right_, back_;
  std::function<void()> changed_;
  bool hidesBack_ = false;
};

/// What a tab bar shows for its controller.
class TabBarItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; changed(); }
  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr i) { image_ = std::move(i); changed(); }
  const ImagePtr& selectedImage() const { return selectedImage_; }
  void setSelectedImage(ImagePtr i) { selectedImage_ = std::move(i); changed(); }
  /// Empty: no badge.
  const std::string& badgeValue() const { return badge_; }
  void setBadgeValue(const std::string& b) { badge_ = b; changed(); }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; changed(); }
  void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

 private:
  void changed() { if (changed_) changed_(); }
  std::string title_, badge_;
  ImagePtr image_, selectedImage_;
  std::function<void()> changed_;
  int tag_ = 0;
  bool enabled_ = true;
};

enum InterfaceOrientationMask : unsigned {
  OrientationPortrait = 1 << 1,
  OrientationPortraitUpsideDown = 1 << 2,
  OrientationLandscapeRight = 1 << 3,
  OrientationLandscapeLeft = 1 << 4,
  OrientationAll = 0x1E,
};

/// Orientations of the device and the interface; each one's mask bit is 1 << orientation.
enum InterfaceOrientation : int {
  InterfaceOrientationPortrait = 1,
  InterfaceOrientationPortraitUpsideDown = 2,
  InterfaceOrientationLandscapeRight = 3,
  InterfaceOrientationLandscapeLeft = 4,
};
inline bool IsLandscape(int orientation) { return orientation == 3 || orientation == 4; }

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
  }
  /// Class name for traces and dumps; subclasses may override.
  virtual const char* className() const { return "ViewController"; }

  // ---- The view. view() loads it on first use: loadView, then viewDidLoad.
  View* view();
  ViewPtr viewPtr();
  bool isViewLoaded() const { return view_ != nullptr; }
  /// Replaces the view (null unloads it; the next view() loads again).
  void setView(ViewPtr v);
  /// Makes the view; the base makes a plain white view of the screen's application frame.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  /// Appearance as the containers see it.
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  Appearance appearance() const { return appearance_; }
  /// Containers call these in pairs; repeated calls for a state already reached are ignored
  /// so a controller never hears will/did appear twice in a row. The children that this
  /// controller shows (childrenForAppearance) are told the same.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // ---- Titles and items.
  const std::string& title() const { return title_; }
  /// Also sets the navigation item's and the tab bar item's titles.
  void setTitle(const std::string& t);
  NavigationItem& navigationItem() { return navigationItem_; }
  TabBarItem& tabBarItem() { return tabBarItem_; }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }

  // ---- Containment.
  ViewController* parentViewController() const { return parent_; }
  /// The nearest navigation / tab bar controller among this controller's ancestors.
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
  /// Keeps the child; its view is the caller's to place.
  void addChildViewController(const ViewControllerPtr& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
  virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }

  // ---- Modal presentation. The presented controller's view covers the window of the
  // presenting chain's root; the root's shown children disappear under it. Animated: it
  // slides up over kTransitionDuration; otherwise everything happens before the call returns.
  /// Completion runs when the presented view has appeared. Presenting while something is
  /// presented presents from that one.
  void presentViewController(const ViewControllerPtr& vc, bool animated,
                             std::function<void()> completion = nullptr);
  /// Dismisses what this controller presents, or, when it presents nothing, itself from its
  /// presenter.
  void dismissViewController(bool animated, std::function<void()> completion = nullptr);
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }

  // ---- Rotation policy: screens are portrait only unless they say otherwise.
  virtual unsigned supportedInterfaceOrientations() const { return OrientationPortrait; }
  virtual bool shouldAutorotate() const { return false; }
  /// Sent down the key window's chain of shown controllers (root first) when the interface
  /// turns; the views already have their new size when willAnimate arrives.
  virtual void willRotateToInterfaceOrientation(int to, double duration) { (void)to; (void)duration; }
  virtual void willAnimateRotationToInterfaceOrientation(int to, double duration) {
    (void)to; (void)duration;
  }
  virtual void didRotateFromInterfaceOrientation(int from) { (void)from; }

  /// The device's orientation (the program or a test sets it; portrait at start). Setting it
  /// attempts a rotation.
  static int deviceOrientation();
  static void setDeviceOrientation(int orientation);
  /// The interface's orientation: the device's last one that the deciding controller (the
  /// deepest shown controller of the key window, presented ones first) accepted.
  static int interfaceOrientation();
  /// Turns the key window to the device's orientation when the deciding controller
  /// autorotates and supports it: the window takes the turned size, then the calls above.
  static void attemptRotationToDeviceOrientation();
  /// Tests: back to portrait, the window size untouched.
  static void resetOrientation();
  /// The controller whose rotation policy counts now: the deepest shown controller of the key
  /// window, presented ones first (a container in mid-transition is the deepest). Null
  /// without a key window or root. A desktop window turns with it (its
  /// supportedInterfaceOrientations).
  static ViewController* decidingController();
  static constexpr double kRotationDuration = 0.3;

  static constexpr double kTransitionDuration = 0.35;

 protected:
  /// The children that appear and disappear with this controller. The base answers the
  /// children whose views are inside this controller's view.
  virtual std::vector<ViewController*> childrenForAppearance();
  /// The controller a window shows hosts presentations; used by presentViewController.
  ViewController* presentationHost();
  /// Containers: makes `children` the child list in that order (parents set and cleared,
  /// will/didMoveToParent sent to those that come and go). With `keepLeaversLinked` the ones
  /// that leave still answer this controller as their parent (a pop still sliding them out)
  /// until finishLeaving.
  void replaceChildren(std::vector<ViewControllerPtr> children, bool keepLeaversLinked = false);
  void finishLeaving(ViewController& child);

 private:
  friend class Window;
  /// The key window's root, its shown children, then what is presented on top; empty without
  /// a key window or root.
  static std::vector<ViewController*> shownChain();
  void sendAppearance(Appearance to, bool animated);
  void finishPresent(bool animated, std::function<void()> completion);

  ViewPtr view_;
  std::string title_;
  NavigationItem navigationItem_;
  TabBarItem tabBarItem_;
  ViewController* parent_ = nullptr;
  std::vector<ViewControllerPtr> children_;
  ViewControllerPtr presented_;
  ViewController* presenting_ = nullptr;
  uint64_t animation_ = 0;
  Appearance appearance_ = Appearance::Disappeared;
  bool pendingAnimated_ = false;
  bool hidesBottomBar_ = false;
  bool loading_ = false;
};

}  // namespace qx::ui
