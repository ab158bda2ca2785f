// TabBarController: shows one of its controllers above a 49-point tab bar whose buttons
// (title, image or selected image, badge) switch between them.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/controllers/viewcontroller.h"

namespace qx::ui {

class TabBar;
class TabBarController;

/// One button of the tab bar; a tap on it asks the controller to select its index.
class TabBarButton : public Control {
 public:
  TabBarButton(TabBar* bar, int index);
  const char* className() const override { return "TabBarButton"; }
  std::string displayText() const override;
  int index() const { return index_; }
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  TabBar* bar_;
  int index_;
};

/// The listener of a free-standing bar (one without a controller); borrowed.
class TabBarDelegate {
 public:
  virtual ~TabBarDelegate() = default;
  virtual void didSelectItem(TabBar& bar, TabBarItem& item) { (void)bar; (void)item; }
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;
  explicit TabBar(const Rect& frame = Rect());
  const char* className() const override { return "TabBar"; }

  Color barTintColor() const { return barTint_; }
  void setBarTintColor(const Color& c) { barTint_ = c; }
  const ImagePtr& backgroundImage() const { return background_; }
  void setBackgroundImage(ImagePtr i) { background_ = std::move(i); }
  /// Colours of the selected item's and the other items' titles (and of images drawn as
  /// templates when no selected image is given).
  Color selectedColor() const { return selectedColor_; }
  void setSelectedColor(const Color& c) { selectedColor_ = c; }
  Color normalColor() const { return normalColor_; }
  void setNormalColor(const Color& c) { normalColor_ = c; }

  const std::vector<std::shared_ptr<TabBarButton>>& buttons() const { return buttons_; }
  int selectedIndex() const { return selected_; }

  /// Free-standing use: the bar keeps these items, and a tap selects one and tells the
  /// delegate. A bar inside a controller gets its items from the controllers instead.
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return ownItems_; }
  void setDelegate(TabBarDelegate* d) { delegate_ = d; }
  TabBarDelegate* delegate() const { return delegate_; }

  void layoutSubviews() override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  friend class TabBarController;
  friend class TabBarButton;
  void rebuild(const std::vector<TabBarItem*>& items, int selected);

  void selectOwnItem(int index);

  TabBarController* owner_ = nullptr;
  TabBarDelegate* delegate_ = nullptr;
  std::vector<std::shared_ptr<TabBarItem>> ownItems_;
  std::vector<TabBarItem*> items_;  // borrowed from the controllers, or ownItems_'
  std::vector<std::shared_ptr<TabBarButton>> buttons_;
  ImagePtr background_;
  Color barTint_ = Color::rgba(0.97, 0.97, 0.97);
  Color selectedColor_ = Color::rgba(0, 0.48, 1);
  Color normalColor_ = Color::rgba(0.57, 0.57, 0.57);
  int selected_ = -1;
};

/// Every call is optional; the delegate is borrowed.
class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController& tab, ViewController& vc) {
    (void)tab; (void)vc; return true;
  }
  virtual void didSelectViewController(TabBarController& tab, ViewController& vc) { (void)tab; (void)vc; }
};

class TabBarController : public ViewController {
 public:
  TabBarController();
  ~TabBarController() override;
  const char* className() const override { return "TabBarController"; }

  const std::vector<ViewControllerPtr>& viewControllers() const { return childViewControllers(); }
  /// Selects the first one when the selection is out of range afterwards.
  void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated = false);
  int selectedIndex() const { return selected_; }
  /// Programmatic selection: no delegate calls (as on the phone). Out of range: ignored.
  void setSelectedIndex(int index);
  ViewController* selectedViewController() const;
  void setSelectedViewController(const ViewController* vc);
  /// What a tap on a tab does: asks the delegate, selects, tells the delegate.
  void userSelectIndex(int index);

  TabBar* tabBar();
  /// Hidden tab bars give their room to the selected controller's view.
  void setTabBarHidden(bool hidden);
  bool isTabBarHidden() const;
  /// A navigation controller inside calls this after its stack changed: the bar hides
  /// while any controller of the selected stack above its root asks to hide it when pushed.
  void updateTabBarVisibility();

  void setDelegate(TabBarControllerDelegate* d) { delegate_ = d; }
  TabBarControllerDelegate* delegate() const { return delegate_; }

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  std::vector<ViewController*> childrenForAppearance() override;

 private:
  void showSelected(int old);
  void rebuildBar();
  Rect childFrame();

  std::shared_ptr<TabBar> bar_;
  TabBarControllerDelegate* delegate_ = nullptr;
  int selected_ = -1;
  bool barHidden_ = false;
};

}  // namespace qx::ui
