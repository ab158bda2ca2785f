// KVNuvraMainViewController: the root screen of the e-book library, the "qa" tab: a row of
// five segments switching between four embedded lists and the local bookshelf, the search
// button and the drawer button; loading its view signs the user on to the platform.
#pragma once
#include <functional>
#include <memory>

#include "iphone/Nuvra/Classes/Base/KVNuvraBaseViewController.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace qx::ui {
class SegmentedControl;
}
class KVZezizeRemondViewController;
class KVNuvraNewListViewController;
class ZezizeDigitresGroupViewController;
class ZezizeAnnoKVViewController;

/// Main thread. The children are plain controllers whose views the root puts in and takes
/// out; it tells the selected one when the root appears or disappears, so whichever list is
/// shown follows the download queue again after a pushed screen comes back.
class KVNuvraMainViewController : public KVNuvraBaseViewController {
 public:
  static constexpr int kIndicatorTag = 4321;
  static constexpr double kIndicatorSeconds = 0.3;
  enum Segment { kShelf = 0, kRemond = 1, kNewList = 2, kGroups = 3, kAnno = 4 };
  static constexpr const char* kNavigationTitle = "澜川书苑";

  /// The online search screen lives above this library; the application registers how to
  /// make it. Without one the search button pushes nothing.
  using ScreenMaker = std::function<qx::ui::ViewControllerPtr()>;
  static void setSearchScreenMaker(ScreenMaker maker);

  KVNuvraMainViewController();
  ~KVNuvraMainViewController() override;
  const char* className() const override { return "KVNuvraMainViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void segmentClick(qx::ui::SegmentedControl& sender);
  void lineMoveWithIndex(int index);
  static qx::ui::Rect caculateLineFrameWithSegIndex(int index);
  void leftClickAction();
  void baseSearchButton() override;
  /// Reads the user name here, on the main thread, and signs on with a copy off it.
  void login();
  void setupUI();
  static void fixUI();
  static qx::ui::ImagePtr imageWithColor(const qx::ui::Color& color, qx::ui::Size size);
  static qx::ui::EdgeInsets itemFitDifferentVersion(bool left);

  KVZezizeRemondViewController* remondVC() const { return remondVC_.get(); }
  KVNuvraNewListViewController* nlistVC() const { return nlistVC_.get(); }
  ZezizeDigitresGroupViewController* digitresGroupVC() const { return digitresGroupVC_.get(); }
  ZezizeAnnoKVViewController* annoVC() const { return annoVC_.get(); }
  qx::ui::SegmentedControl* segment() const { return segment_; }

 private:
  struct Child;
  Child child(int index) const;
  void takeAway(int index);
  void signOnEnded();

  std::shared_ptr<KVZezizeRemondViewController> remondVC_;
  std::shared_ptr<KVNuvraNewListViewController> nlistVC_;
  std::shared_ptr<ZezizeDigitresGroupViewController> digitresGroupVC_;
  std::shared_ptr<ZezizeAnnoKVViewController> annoVC_;
  qx::ui::SegmentedControl* segment_ = nullptr;  // held by its container view
};
