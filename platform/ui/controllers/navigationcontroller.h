// NavigationController: a stack of controllers under a navigation bar; push slides the new
// screen in from the right, pop slides it out, both on the run loop's clock. NavigationBar
// draws the top controller's navigation item (title or title view, left/right items, back).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/font.h"

namespace qx::ui {

class Button;
class Label;
class NavigationController;

/// What every navigation bar takes when it is made and again when it enters a window (the
/// phone's appearance proxy); fields left unset keep the bar's own value.
struct NavigationBarLook {
  std::optional<Color> barTintColor, titleColor, itemColor;
  std::optional<ImagePtr> backgroundImage;  // a null image clears the background image
  std::optional<Font> titleFont;
};

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const Rect& frame = Rect());
  const char* className() const override { return "NavigationBar"; }

  /// Main thread. The look new bars take; tests reset it with `= NavigationBarLook()`.
  static NavigationBarLook& defaultLook();
  void applyLook(const NavigationBarLook& look);
  void willMoveToWindow(Window* newWindow) override;

  /// Background: the image when set (stretched), else the bar tint (white by default).
  Color barTintColor() const { return barTint_; }
  void setBarTintColor(const Color& c) { barTint_ = c; }
  const ImagePtr& backgroundImage() const { return background_; }
  void setBackgroundImage(ImagePtr image) { background_ = std::move(image); }
  /// Title text look.
  Color titleColor() const { return titleColor_; }
  void setTitleColor(const Color& c);
  Font titleFont() const { return titleFont_; }
  void setTitleFont(const Font& f);
  /// Colour of the bar items' titles.
  Color itemColor() const { return itemColor_; }
  void setItemColor(const Color& c);
  /// Translucent bars lie over their controllers' views (system 7 on), opaque ones above.
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t);
  bool showsShadowLine() const { return shadowLine_; }
  void setShowsShadowLine(bool s) { shadowLine_ = s; }

  /// The views shown now (null when absent): the title label or title view, the back button,
  /// the left and right item views.
  View* titleView() const { return titleView_.get(); }
  Button* backButton() const { return backButton_.get(); }
  View* leftItemView() const { return leftView_.get(); }
  View* rightItemView() const { return rightView_.get(); }

  void layoutSubviews() override;
  void draw(cairo_t* cr, const Rect& rect) override;

 protected:
  /// A title label's new text or font: the title is sized to its text only in layout.
  void subviewContentSizeChanged(View& subview) override;

 private:
  friend class NavigationController;
  /// Rebuilds the bar for `top`; the back button (titled `backTitle`) when `showBack`.
  void show(NavigationItem* top, bool showBack, const std::string& backTitle,
            std::function<void()> onBack);
  ViewPtr viewForItem(const BarButtonItemPtr& item);
  /// One of the shown bar button items changed its look: its view is made again.
  void itemChanged(const BarButtonItem* item);
  void clear();

  NavigationController* owner_ = nullptr;
  BarButtonItemPtr leftItem_, rightItem_;
  ViewPtr titleView_, leftView_, rightView_;
  std::shared_ptr<Button> backButton_;
  ImagePtr background_;
  Color barTint_ = Color::rgba(0.97, 0.97, 0.97);
  Color titleColor_ = Color::black();
  Color itemColor_ = Color::rgba(0, 0.48, 1);
  Font titleFont_ = Font::boldSystemFont(17);
  bool translucent_ = true;
  bool shadowLine_ = true;
};

/// Every call is optional; the delegate is borrowed.
class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
    (void)nav; (void)vc; (void)animated;
  }
  virtual void didShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
    (void)nav; (void)vc; (void)animated;
  }
};

class NavigationController : public ViewController {
 public:
  explicit NavigationController(ViewControllerPtr root = nullptr);
  ~NavigationController() override;
  const char* className() const override { return "NavigationController"; }

  /// Pushing a controller already in a container, or while an interactive pop is under way,
  /// is refused. A transition still animating is finished first.
  virtual void pushViewController(const ViewControllerPtr& vc, bool animated);
  /// Answers the popped controller (null at the root); it is released when its slide ends.
  virtual ViewControllerPtr popViewController(bool animated);
  std::vector<ViewControllerPtr> popToRootViewController(bool animated);
  /// Empty when `vc` is not in the stack.
  std::vector<ViewControllerPtr> popToViewController(const ViewController* vc, bool animated);

  const std::vector<ViewControllerPtr>& viewControllers() const { return childViewControllers(); }
  /// Replaces the stack; the new top appears (animated as a push when it is new).
  void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated = false);
  ViewController* topViewController() const;
  /// What the user sees: the top controller's presented controller, else the top.
  ViewController* visibleViewController() const;

  NavigationBar* navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);

  void setDelegate(NavigationControllerDelegate* d) { delegate_ = d; }
  NavigationControllerDelegate* delegate() const { return delegate_; }
  bool isTransitioning() const { return animation_ != 0 || interactive_; }

  // ---- Interactive pop, for a controller that drags the top screen away with a finger.
  /// Starts popping the top (will-disappear / will-appear sent; the screen below is put
  /// behind it). False with one controller or a transition under way.
  bool beginInteractivePop();
  /// 0: top screen in place, 1: moved fully to the right.
  void updateInteractivePop(double fraction);
  /// Completes the pop, or puts everything back (the top hears will/did appear again).
  void finishInteractivePop(bool complete);

  /// Where the controllers' views live (below the bar).
  View* contentView();

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  std::vector<ViewController*> childrenForAppearance() override;

 private:
  struct Transition;
  void startTransition(const ViewControllerPtr& from, const ViewControllerPtr& to, bool push,
                       bool animated, std::vector<ViewControllerPtr> released);
  void finishTransition();
  Rect childFrame() const;
  double statusInset() const;
  void updateBar();
  void stackChanged();
  bool isShowing() const;

  std::shared_ptr<NavigationBar> bar_;
  ViewPtr content_;
  NavigationControllerDelegate* delegate_ = nullptr;
  std::unique_ptr<Transition> transition_;
  uint64_t animation_ = 0;
  bool barHidden_ = false;
  bool interactive_ = false;
};

}  // namespace qx::ui
