// XLCycleScrollView: the endless picture banner of the home screen and content lists; a paged
// strip that wraps around, holding only the previous, current and next page at any time.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/scrollview.h"
#include "platform/ui/view.h"

class GrayPageControl;
namespace qx::ui { class GestureRecognizer; }
class XLCycleScrollView;

/// Gives the banner its pages; borrowed, must outlive its registration.
class XLCycleScrollViewDatasource {
 public:
  virtual ~XLCycleScrollViewDatasource() = default;
  virtual int numberOfPages() = 0;
  /// A new view for the page, framed at the origin; null leaves its slot empty.
  virtual qx::ui::ViewPtr pageAtIndex(int index) = 0;
};

/// Told of taps; borrowed. Optional: the default does nothing.
class XLCycleScrollViewDelegate {
 public:
  virtual ~XLCycleScrollViewDelegate() = default;
  virtual void didClickPage(XLCycleScrollView& csView, int index) { (void)csView; (void)index; }
};

class XLCycleScrollView : public qx::ui::View, private qx::ui::ScrollViewDelegate {
 public:
  explicit XLCycleScrollView(const qx::ui::Rect& frame);
  ~XLCycleScrollView() override;
  const char* className() const override { return "XLCycleScrollView"; }

  /// Spelled as the screens call it.
  void setDataource(XLCycleScrollViewDatasource* ds) { datasource_ = ds; }
  XLCycleScrollViewDatasource* datasource() const { return datasource_; }
  void setDelegate(XLCycleScrollViewDelegate* d) { delegate_ = d; }
  XLCycleScrollViewDelegate* delegate() const { return delegate_; }

  /// Asks the data source again and shows page 0. With no pages the old pages and dots go.
  void reloadData();
  /// Lays out the pages around the current one.
  void loadData();
  /// Wraps -1 to the last page and the page count to 0.
  int validPageValue(int value) const;
  /// Moves one page on, animated; owners call it from their own timer.
  void gotoNext();

  int currentPage() const { return curPage_; }
  /// Stores only; the next reload or move shows it.
  void setCurrentPage(int page) { curPage_ = page; }
  bool pagecontrolcenter() const { return pagecontrolcenter_; }
  void setPagecontrolcenter(bool c) { pagecontrolcenter_ = c; setNeedsLayout(); }
  qx::ui::ScrollView* scrollView() const { return scrollView_.get(); }
  GrayPageControl* pageControl() const { return pageControl_.get(); }
  int totalPages() const { return totalPages_; }
  /// The page views laid out now (one or three, fewer when the data source gave null).
  const std::vector<qx::ui::ViewPtr>& curViews() const { return curViews_; }

  void layoutSubviews() override;

  static constexpr double kDotsHeight = 25;
  static constexpr double kDotWidth = 15;  // per page
  static constexpr double kDotsRightMargin = 10;

 private:
  void addpage(int page, int posindex);
  void dropPages();
  void handleTap();
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDecelerating(qx::ui::ScrollView& sv) override;

  std::shared_ptr<qx::ui::ScrollView> scrollView_;
  std::shared_ptr<GrayPageControl> pageControl_;
  XLCycleScrollViewDatasource* datasource_ = nullptr;
  XLCycleScrollViewDelegate* delegate_ = nullptr;
  std::vector<qx::ui::ViewPtr> curViews_;
  std::vector<qx::ui::GestureRecognizer*> taps_;  // ours on curViews_, same order
  int totalPages_ = 0;
  int curPage_ = 0;
  bool pagecontrolcenter_ = false;
};
