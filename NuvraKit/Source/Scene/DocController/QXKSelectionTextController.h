// QXKSelectionTextController: the views and end points of one live text selection: the
// selection view with its grips, the magnifier and its glass, the selection's rectangles and
// text, and the page image views under its two ends. Grip drags from the selection view go on
// to the selection controller with the other end filled in. Main thread.
#pragma once
#include <memory>
#include <vector>

#include "NuvraKit/Source/Model/QXKPageObject.h"
#include "NuvraKit/Source/Scene/DocView/Selection/MagnifyView.h"
#include "NuvraKit/Source/Scene/DocView/Selection/QXKSelectionView.h"

class QXKDocPageView;

/// What the selection controller hears from a live selection. Points are in the animation
/// view (the current page cell).
class QXKSelectViewControllerDelegate {
 public:
  virtual ~QXKSelectViewControllerDelegate() = default;
  virtual void beginchangeStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void beginchangeEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void changeStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void changeEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void didChangedStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void didChangedEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void selectCancelled(qx::ui::Point p) = 0;
  virtual void cancelSelectText(qx::ui::View* view) = 0;
  virtual void showSelectionMenu() = 0;
};

class QXKSelectionTextController : public ReadingSelectViewDelegate {
 public:
  static constexpr int kSelectionTag = 30000;
  static constexpr int kMagnifyTag = 30001;
  static constexpr int kGlassTag = 30002;
  static constexpr double kMagnifySize = 115;
  static constexpr double kGlassSize = 120;

  QXKSelectionTextController() = default;
  ~QXKSelectionTextController() override;
  QXKSelectionTextController(const QXKSelectionTextController&) = delete;
  QXKSelectionTextController& operator=(const QXKSelectionTextController&) = delete;

  /// Shows `rects` (animation view coordinates) in `view` over a frame of `frame`'s size,
  /// with the magnifier at ptMagnify.
  void addSelectionText(const qx::ui::Rect& frame, const std::vector<qx::ui::Rect>& rects,
                        qx::ui::View* view);
  void setMagnifyVisible(bool visible, qx::ui::View* view);
  /// Hides the edit menu and takes the selection view, magnifier and glass away.
  void removeAllSelection();
  bool hasSelection() const { return selectionView_ != nullptr; }
  bool crossLeftAndRightPage() const {
    return secondDocPageView && secondDocPageView != firstDocPageView;
  }

  QXKSelectionView* selectionView() const { return selectionView_.get(); }
  MagnifyView* magnifyView() const { return magnifyView_.get(); }
  MagnifyGlass* magnifyGlass() const { return magnifyGlass_.get(); }
  QXKPageTextObject* textInfo() const { return textInfo_.get(); }
  void setTextInfo(std::unique_ptr<QXKPageTextObject> info) { textInfo_ = std::move(info); }
  QXKSelectViewControllerDelegate* selectControllerDelegate() const { return delegate_; }
  void setSelectControllerDelegate(QXKSelectViewControllerDelegate* d) { delegate_ = d; }

  // ReadingSelectViewDelegate
  void beginChangeSelectStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void beginChangeSelectEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void changingSelectStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void changingSelectEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void didChangedSelectStartPoint(qx::ui::Point start, qx::ui::Point end) override;
  void didChangedSelectEndPoint(qx::ui::Point start, qx::ui::Point end) override;
  void removeSelectionView(QXKSelectionView* view) override;
  void selectCancelled(qx::ui::Point p) override;
  void showSelectionMenu() override;

  qx::ui::Point ptMagnify;
  qx::ui::Point ptStart, ptEnd;
  std::vector<qx::ui::Rect> dataArray;  // animation view coordinates
  int nPageNumber = 0;
  QXKDocPageView* firstDocPageView = nullptr;   // borrowed
  QXKDocPageView* secondDocPageView = nullptr;  // borrowed

 private:
  void makeMagnifier(qx::ui::View* view);
  void dropMagnifier();

  std::shared_ptr<QXKSelectionView> selectionView_;
  std::shared_ptr<MagnifyView> magnifyView_;
  std::shared_ptr<MagnifyGlass> magnifyGlass_;
  std::unique_ptr<QXKPageTextObject> textInfo_;
  QXKSelectViewControllerDelegate* delegate_ = nullptr;  // borrowed
};
