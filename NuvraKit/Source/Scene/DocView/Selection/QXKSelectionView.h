// QXKSelectionView: a text selection over a page cell, drawn as translucent rectangles with a
// start grip above its first rectangle and an end grip below its last; drags of the grips and
// taps reach the selection delegate. Main thread.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/imageview.h"
#include "platform/ui/view.h"

class QXKSelectionView;

/// Told while a grip is dragged and when a tap keeps or drops the selection. Points are in
/// the selection view's coordinates; the other end comes as it stands.
class ReadingSelectViewDelegate {
 public:
  virtual ~ReadingSelectViewDelegate() = default;
  virtual void beginChangeSelectStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void beginChangeSelectEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void changingSelectStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void changingSelectEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void didChangedSelectStartPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void didChangedSelectEndPoint(qx::ui::Point start, qx::ui::Point end) = 0;
  virtual void removeSelectionView(QXKSelectionView* view) = 0;
  virtual void selectCancelled(qx::ui::Point p) = 0;
  virtual void showSelectionMenu() = 0;
};

class QXKSelectionView : public qx::ui::View {
 public:
  static constexpr double kGripSize = 16;
  static constexpr double kGripOffset = 8;    // grip centre above the start, below the end
  static constexpr double kGripReach = 20;    // touch slop around a grip's square
  static constexpr double kTapMarginPad = 20; // a tap this near a rectangle keeps the selection
  static constexpr double kTapMarginPhone = 10;

  explicit QXKSelectionView(const qx::ui::Rect& frame = qx::ui::Rect());
  ~QXKSelectionView() override;
  const char* className() const override { return "QXKSelectionView"; }

  const std::vector<qx::ui::Rect>& rectArray() const { return rectArray_; }
  /// Also places the grips and their touch squares, so hits work before the first paint.
  void setRectArray(std::vector<qx::ui::Rect> rects);
  ReadingSelectViewDelegate* selectDelegate() const { return selectDelegate_; }
  void setSelectDelegate(ReadingSelectViewDelegate* d) { selectDelegate_ = d; }
  bool isInCurrentRect() const { return isInCurrentRect_; }
  void setIsInCurrentRect(bool b) { isInCurrentRect_ = b; }

  qx::ui::Point ptStart() const { return ptStart_; }
  qx::ui::Point ptEnd() const { return ptEnd_; }
  qx::ui::Rect rcStartRect() const { return rcStartRect_; }
  qx::ui::Rect rcEndRect() const { return rcEndRect_; }
  qx::ui::ImageView* startPointView() const { return startPointView_.get(); }
  qx::ui::ImageView* endPointView() const { return endPointView_.get(); }

  void setStartPointViewPos(qx::ui::Point p);
  void setEndPointViewPos(qx::ui::Point p);
  /// Strictly inside: a point on the edge is outside.
  static bool isInRect(qx::ui::Point p, const qx::ui::Rect& r);

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesMoved(const qx::ui::Touch& t) override;
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override;

 private:
  std::shared_ptr<qx::ui::ImageView> makeGrip(qx::ui::Point centre);
  bool endGripDrag(qx::ui::Point p);

  std::vector<qx::ui::Rect> rectArray_;
  ReadingSelectViewDelegate* selectDelegate_ = nullptr;  // borrowed
  qx::ui::Rect rcStartRect_, rcEndRect_;
  qx::ui::Point ptStart_, ptEnd_;
  std::shared_ptr<qx::ui::ImageView> startPointView_, endPointView_;
  bool bChangedStartPoint_ = false;
  bool bChangedEndPoint_ = false;
  qx::ui::Point ptClick_;
  bool isInCurrentRect_ = false;
};
