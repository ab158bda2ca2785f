// BookDisplayAreaViewController: marks the display area of a fixed-layout page. The page image
// is fitted into a page box; a resizable rectangle with eight handles (UIAnchor) and four masks
// around it marks what is kept. The result goes to the delegate as a BookCropsInfo in the page's
// own units (odd and even rectangles, a PDF's turned upside down). Main thread.
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Database/BookRecords.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class SettingDisplayAreaDeleagte {
 public:
  virtual ~SettingDisplayAreaDeleagte() = default;
  virtual void saveBookCrops(const BookCropsInfo& crops) = 0;
};

/// One drag handle: the image centred in a clear touch area twice its size.
class UIAnchor : public qx::ui::View {
 public:
  /// 0 top left, 1 top middle, 2 top right, 3 left middle, 4 right middle, 5 bottom left,
  /// 6 bottom middle, 7 bottom right.
  explicit UIAnchor(int type);
  const char* className() const override { return "UIAnchor"; }
  int type() const { return type_; }

 private:
  int type_;
  qx::ui::ImagePtr anchorImage_;
};

class BookDisplayAreaViewController : public qx::ui::ViewController {
 public:
  static constexpr double kMargin = 20;   // the page keeps this much room on every side
  static constexpr double kMinSide = 100; // the area never gets smaller than this

  BookDisplayAreaViewController() = default;
  const char* className() const override { return "BookDisplayAreaViewController"; }

  void setDelegate(SettingDisplayAreaDeleagte* d) { delegate_ = d; }
  void setRectPageOriginal(const qx::ui::Rect& r) { rectPageOriginal_ = r; }
  void setRectPageCrops(const qx::ui::Rect& r) { rectPageCrops_ = r; }
  void setIsPDFFile(bool pdf) { isPDFFile_ = pdf; }
  int nPage() const { return nPage_; }

  void loadView() override;
  void viewDidLoad() override;
  /// Fits the image into the page box and places the area from the crop rectangle.
  void setCurrentPage(int page, qx::ui::ImagePtr image);
  /// Lays out again for a new page-box size, keeping the area on the same part of the page.
  void reCalculateViewPosition();
  void willAnimateRotationToInterfaceOrientation(int to, double duration) override;
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationAll; }

  void touchesBegan(const qx::ui::Touch& t);
  void touchesMoved(const qx::ui::Touch& t);
  void calculateAnchorPosition();
  void calculateDisplayArea();

  void actionConfirm();
  void actionOriginal();
  void actionAuto();

  // ---- What tests look at.
  qx::ui::Rect rectBackground() const { return rectBackground_; }
  qx::ui::Rect rectDisplayArea() const { return rectDisplayArea_; }
  UIAnchor* anchor(int type) const { return anchors_.at(type).get(); }
  qx::ui::View* pageBox() const { return viewPageBox_.get(); }
  qx::ui::View* mask(int i) const;  // 0 top, 1 left, 2 right, 3 bottom
  qx::ui::Switch* paritySwitch() const { return switchParityEnable_.get(); }
  qx::ui::Button* confirmButton() const { return btnConfirm_.get(); }
  /// Moves the area to a frame in page-box points, as a drag would end.
  void setDisplayArea(const qx::ui::Rect& area);

 private:
  class PageBox;
  /// Reports `crops` (none: nothing) and closes.
  void finish(const BookCropsInfo* crops);

  SettingDisplayAreaDeleagte* delegate_ = nullptr;  // borrowed
  std::vector<std::shared_ptr<UIAnchor>> anchors_;
  qx::ui::Point pointOldTouched_;
  qx::ui::Rect rectPageOriginal_, rectPageCrops_;
  int nPage_ = 0;
  bool isPDFFile_ = false;
  qx::ui::ImagePtr imageOriginal_;
  qx::ui::Rect rectBackground_, rectDisplayArea_;
  std::shared_ptr<qx::ui::Button> btnConfirm_, btnOriginal_, btnAuto_;
  std::shared_ptr<qx::ui::Label> labelEvenOdd_;
  std::shared_ptr<qx::ui::ImageView> viewBackground_;
  std::shared_ptr<qx::ui::View> viewDisplayArea_, viewPageBox_, viewTopMask_, viewBottomMask_,
      viewLeftMask_, viewRightMask_;
  std::shared_ptr<qx::ui::Switch> switchParityEnable_;
};
