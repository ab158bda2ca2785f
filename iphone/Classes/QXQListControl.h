// QXQListControl: the my-questions screen: three tabs (the user's questions, answers and
// follows) over one question list, switched by tap or swipe; a follow changed in a detail
// screen above refreshes it, and the screen below hears of it when the user goes back.
// Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"

class QXQListView;
namespace qx::ui {
class Button;
class GestureRecognizer;
class ImageView;
}

class QXQListControl : public QXViewController {
 public:
  /// Posted with the screen below as object when a list changed; heard when addressed to us.
  static constexpr const char* kRefreshNotice = "qarefresh";
  static constexpr double kMarkerSeconds = 0.3;

  ~QXQListControl() override;
  const char* className() const override { return "QXQListControl"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  /// Selects tab 0, 1 or 2 (other values do nothing); the list loads when the marker stops.
  void onselect(int n);
  /// A tab button: selects its tag unless it is the selected tab.
  void gotoselect(qx::ui::Button& button);
  void reportHoriziontalSwipe(qx::ui::GestureRecognizer& g);
  void AnimationDidStop();
  void refreshfunc();
  void gotoBack() override;
  void gotosearch();
  /// Browses the question categories.
  void gotocategory();

  QXQListView* qlistview() const { return qlistview_.get(); }
  /// The tab shown (the marker's tag).
  int selectedTab() const;

  std::shared_ptr<qx::ui::ImageView> selview;
  std::shared_ptr<qx::ui::Button> firbtn;
  std::shared_ptr<qx::ui::Button> secbtn;
  std::shared_ptr<qx::ui::Button> thrbtn;

 private:
  qx::ui::Button* Tab(int n) const;
  std::shared_ptr<QXQListView> qlistview_;
};
