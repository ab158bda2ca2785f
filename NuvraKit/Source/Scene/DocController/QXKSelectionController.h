// QXKSelectionController: text selection on the pages shown. A long press selects the word
// under the finger, the grips adjust the selection, and three edit menus (on text, on space,
// annotation) act on it; it also marks search hits after a jump. The live selection's views
// belong to a QXKSelectionTextController. Main thread.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "NuvraKit/Source/Scene/DocController/QXKSelectionTextController.h"
#include "NuvraKit/Source/Model/QXKDictionary.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingDocView.h"
#include "platform/ui/editmenu.h"

class QXKDocEngine;
class QXKSceneHost;

/// The scene as the selection sees it.
class QXKSelectionSceneDelegate {
 public:
  virtual ~QXKSelectionSceneDelegate() = default;
  virtual QXKReadingDocView* getActiveDocView() = 0;
  virtual qx::ui::View* getSceneView() = 0;
  virtual QXKDocEngine* getDocEngine() = 0;
  virtual QXKStrategyCode getDocStrategy() = 0;
};

class QXKSelectionController : public QXKSelectViewControllerDelegate,
                               public qx::ui::EditMenuResponder {
 public:
  static constexpr double kMenuGap = 30;        // between the text and the menu's arrow
  static constexpr double kMenuMargin = 100;    // room the menu needs above or below
  static constexpr double kPointMenuMargin = 80;
  static constexpr int kWordSearchReach = 4;    // points tried below, then above, a press

  QXKSelectionController();
  ~QXKSelectionController() override;
  QXKSelectionController(const QXKSelectionController&) = delete;
  QXKSelectionController& operator=(const QXKSelectionController&) = delete;

  /// The scene, borrowed; the controller reads the views and the engine through it.
  void setDelegate(QXKSceneHost* scene);
  void setDelegate(QXKSelectionSceneDelegate* delegate);
  QXKSelectionSceneDelegate* delegate() const { return delegate_; }
  /// Who is first responder while a menu shows (the application's reading screen); borrowed.
  /// Without one this controller answers the menu itself.
  void setResponder(qx::ui::EditMenuResponder* r) { responder_ = r; }
  qx::ui::EditMenuResponder* responder() { return responder_ ? responder_ : this; }
  /// Where the actions this controller does not carry out itself go when it is the responder
  /// (highlight, note, draw, share, search ...).
  void setActionHandler(std::function<void(const std::string&)> h) { actionHandler_ = std::move(h); }

  /// Long press at `p` (scene view): the word there, or null.
  QXKPageTextObject* selectObject(qx::ui::Point p);
  bool selectTextByPoint(qx::ui::Point p, bool all);
  bool selectTextInView(qx::ui::Point start, qx::ui::Point end);
  QXKSelectionTextController* getSelectTextController() const { return selectTextController_.get(); }
  qx::ui::Point getStartPoint() const { return ptStart_; }
  /// The selected text; empty when there is none.
  std::string getSelectText() const { return pageObject_ ? pageObject_->strContent : std::string(); }
  QXKPageTextObject* pageObject() const { return pageObject_.get(); }
  void clearSelectText() { pageObject_.reset(); }
  void removeAllObject();
  void addObject(void*) {}

  void showMainMenuOnText(qx::ui::Point p);
  void showMainMenuOnSpace(qx::ui::Point p);
  void showAnnotaionMenu();
  void showSelectionMenu() override;
  qx::ui::Rect getMenuShowRect(bool* down, bool onText);
  qx::ui::Rect getMenuRectfromArray(const std::vector<qx::ui::Rect>& rects, bool* down);
  static qx::ui::Rect getBoundaryBoxfromArray(const std::vector<qx::ui::Rect>& rects);
  /// The items of each menu with the switches as they stand.
  std::vector<qx::ui::MenuItem> textMenuItems() const;
  std::vector<qx::ui::MenuItem> spaceMenuItems() const;
  std::vector<qx::ui::MenuItem> annotationMenuItems() const;

  void selectAllTextItem();
  void copyTextMenuItem();
  void backMainMenuItem() { showMainMenuOnText(ptStart_); }
  void annMenuItem() { showAnnotaionMenu(); }
  /// Marks a search hit ("PageDatas", "rects" or a position) on the pages shown.
  void highlightPosition(QXKDictionary d);

  // QXKSelectViewControllerDelegate
  void beginchangeStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void beginchangeEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void changeStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void changeEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void didChangedStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void didChangedEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void selectCancelled(qx::ui::Point p) override;
  void cancelSelectText(qx::ui::View* view) override;

  // EditMenuResponder: the selection menus' actions.
  bool canPerformAction(const std::string& action) override;
  void performAction(const std::string& action) override;

  bool bEnableAnnotation = true;
  bool bEnableSearching = true;
  bool bEnableCopy = true;
  bool bEnableShared = true;
  bool bEnableSelection = true;
  bool bAnnotationVisible = true;
  bool bEnableDeleting = false;

 private:
  enum class Menu { Text, Space, Annotation };
  void showMenu(Menu which);
  void placeAndShow(std::vector<qx::ui::MenuItem> items);
  qx::ui::View* animationView();
  QXKDocPageView* pageUnder(qx::ui::Point a);
  bool engineAllowsAnnotation() const;
  void setSelectionPoint(qx::ui::Point start, qx::ui::Point end);
  void dragging(qx::ui::Point start, qx::ui::Point end, bool startGrip);
  void setViewScrolling(bool on);
  QXKSelectionTextController& textController();

  std::unique_ptr<QXKSelectionTextController> selectTextController_;
  std::unique_ptr<QXKPageTextObject> pageObject_;
  qx::ui::Point ptStart_;
  QXKSelectionSceneDelegate* delegate_ = nullptr;  // borrowed
  std::unique_ptr<QXKSelectionSceneDelegate> sceneAdapter_;
  qx::ui::EditMenuResponder* responder_ = nullptr;  // borrowed
  std::function<void(const std::string&)> actionHandler_;
};
