// QXKDocPageGroupView: a page cell of a document view, one page image view or, in the two-page
// layouts, a left and a right one side by side with a thin separator in layout 2. It knows its
// unzoomed frame and each page's rectangle at zoom 1, and re-lays its pages for any zoom.
// ScrollToNextRectObject steps the visible window through a zoomed page by areas.
//
// Cells are built on the main thread; the loading queue may then size and fill one that is
// in no window. Frame, bounds and image changes made off the main thread take effect there,
// in the order the calls arrive; the page data (each page view's record, replaced whole) and
// rcCellOriginal change at once, under locks of their own.
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "platform/ui/imageview.h"

class QXKDocPageGroupView;
class QXKReadingDocDelegate;

/// The document view as its cells' loading operations reach it (on the loading queue).
class QXKDocPageCellDelegate {
 public:
  virtual ~QXKDocPageCellDelegate() = default;
  virtual void loadNextPage(QXKDocPageGroupView* cell, bool getData) = 0;
  virtual void loadPreviousPage(QXKDocPageGroupView* cell, bool getData) = 0;
};

class QXKDocPageGroupView : public qx::ui::View {
 public:
  explicit QXKDocPageGroupView(const qx::ui::Rect& frame = qx::ui::Rect());
  ~QXKDocPageGroupView() override;
  const char* className() const override { return "QXKDocPageGroupView"; }

  /// Creates the page views the layout needs (0 and 1 one, 2 and 3 two) and places them in
  /// rcInitFrame; layouts 0 and 1 drop the right page view. Other values move nothing.
  void setLayout(int layout);
  int getLayout() const { return nViewLayout; }
  /// Takes rcInitFrame, the bounds and the separator variant of `cell`.
  void setOtherDatafrom(const QXKDocPageGroupView& cell);
  /// Page rectangles and rcCellOriginal at zoom 1 from the page sizes; a zero size is an
  /// empty half of a spread.
  void setBaseRectfromSize(qx::ui::Size left, qx::ui::Size right);
  /// Bounds and page frames at zoom `scale`; each page's rcPage follows its frame.
  void zoomToFitScale(double scale);
  /// Any thread: the rendered page images (the right one only in layouts 2 and 3).
  void setLayerZeroImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right);
  void setIsDrawPart(bool part);
  /// The separator between the pages, in layout 2 only; white or the normal variant.
  void setSperatedImage(bool white);
  void removeSeperatedImageView();
  qx::ui::ImageView* seperatedImageView() const { return seperatedImageView_.get(); }

  /// Stores the smallest integral rectangle enclosing `r`. Any thread.
  void setRcCellOriginal(const qx::ui::Rect& r);
  qx::ui::Rect rcCellOriginal() const { return rcCellOriginal_.get(); }
  void setRcInitFrame(const qx::ui::Rect& r) { rcInitFrame = r; }

  /// Entry points of the loading operations (loading queue).
  void loadNextPage(bool getData);
  void loadPreviousPage(bool getData);

  QXKDocPageView* imageViewLeft() const { return imageViewLeft_.get(); }
  QXKDocPageView* imageViewRight() const { return imageViewRight_.get(); }
  void setCellViewDelegate(QXKDocPageCellDelegate* d) { cellViewDelegate = d; }
  void setReadingViewDelegate(QXKReadingDocDelegate* d) { readingViewDelegate = d; }

  bool bSeperateWhite = false;
  int nViewLayout = 0;
  QXKDocPageCellDelegate* cellViewDelegate = nullptr;    // borrowed: the document view
  QXKReadingDocDelegate* readingViewDelegate = nullptr;  // borrowed: the controller
  QXKDocFormat nDocFormat = QXKDocKTVF;
  qx::ui::Rect rcInitFrame;

 private:
  std::shared_ptr<QXKDocPageView> makePageView(const qx::ui::Rect& frame);
  /// Frame and bounds changes: now on the main thread, else posted there.
  void placeView(const std::shared_ptr<qx::ui::View>& v, const qx::ui::Rect& frame);
  void placeBounds(const qx::ui::Rect& bounds);

  static constexpr double kSeparatorWidth = 3;
  static constexpr double kSeparatorHeight = 768;  // the separator image's height

  std::shared_ptr<qx::ui::ImageView> seperatedImageView_;
  std::shared_ptr<QXKDocPageView> imageViewLeft_;
  std::shared_ptr<QXKDocPageView> imageViewRight_;
  QXKLocked<qx::ui::Rect> rcCellOriginal_;
};

class ScrollToNextRectObject {
 public:
  /// Where the window at `point` moves when stepping through `content` towards `area`
  /// (0 left, 1 right, 2 up, 3 down): the remaining distance in equal steps of at most one
  /// window. The zero rectangle when less than a point is left or for another area.
  static qx::ui::Rect getNextRect(const qx::ui::Rect& content, int area, qx::ui::Point point,
                                  const qx::ui::Rect& frameWindow);
};

/// The smallest rectangle with whole-number edges enclosing `r`.
qx::ui::Rect QXKIntegralRect(const qx::ui::Rect& r);
