// QXMainControl: the main tab bar: one tab per top category of the server's tree, in the
// server's order, by the category's type (compared without case); "app" and unknown types
// make no tab. Each tab's screen sits at the root of a QXNavigationController of its own.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tabbarcontroller.h"

namespace qx::ui { class GestureRecognizer; class NavigationController; }

class QXMainControl : public qx::ui::TabBarController {
 public:
  /// Builds the tabs from the category handler's top categories, once.
  QXMainControl();
  const char* className() const override { return "QXMainControl"; }

  /// Selects a tab when the index is in range; harmless otherwise.
  void selectTab(int index);
  /// The platform's selection, then the drawer's gestures switched back on.
  void setSelectedIndex(int index);
  void setNoHighlightTabBar();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  /// Selects the tab under x, the tabs taken as equally wide over the whole width.
  void handleSingleTap(double x);
  /// Sends scrollToTop to the selected tab's top screen when it has one.
  void handleDoubleTap();
  /// Posts RestartScrollLabel for the category strips.
  void setScrollLabelRestart();

  /// The tab kind a category type opens ("course", "news", "kb", "interaction", "qa",
  /// "mycenter", "Recommend"), or "" when it makes no tab.
  static std::string TabKindForType(const std::string& type);

  bool bIsPush = false;
  bool bIsOfflineLogin = false;

  // The tab of the last top category of each kind; null when the server sent none.
  std::shared_ptr<qx::ui::NavigationController> learnNavigationController;
  std::shared_ptr<qx::ui::NavigationController> newsNavigationController;
  std::shared_ptr<qx::ui::NavigationController> interactNavigationController;
  std::shared_ptr<qx::ui::NavigationController> knowledgeNavigationController;
  std::shared_ptr<qx::ui::NavigationController> examNavController;
  std::shared_ptr<qx::ui::NavigationController> mycenterController;
  std::shared_ptr<qx::ui::NavigationController> recommendController;

  /// The drawer's masks for every open and every close gesture.
  static constexpr unsigned kOpenGestures = 30;
  static constexpr unsigned kCloseGestures = 254;

 private:
  void bulidUI();
};
