// XLCycleScrollView: the strip is three pages wide and always rests on the middle one; when a
// swipe reaches either outer page the current index moves and the three pages are laid out
// again around it, so the user can swipe without end in both directions.
#include "iphone/Classes/XLCycleScrollView.h"

#include <cmath>

#include "iphone/Classes/Common/FaceView/GrayPageControl.h"
#include "platform/ui/gesture.h"

using namespace qx::ui;

XLCycleScrollView::XLCycleScrollView(const Rect& frame) : View(frame) {
  setFrame(frame);
  double w = bounds().width(), h = bounds().height();
  scrollView_ = View::make<ScrollView>(bounds());
  scrollView_->setDelegate(this);
  scrollView_->setContentSize(Size(3 * w, h));
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setContentOffset(Point(w, 0));
  scrollView_->setPagingEnabled(true);
  addSubview(scrollView_);

  pageControl_ = View::make<GrayPageControl>(Rect(0, h - 30, w, 30));
  pageControl_->setUserInteractionEnabled(false);
  pageControl_->setBackgroundColor(Color::clear());
  addSubview(pageControl_);
}

XLCycleScrollView::~XLCycleScrollView() {
  scrollView_->setDelegate(nullptr);
  // A data source may keep its page views; their taps must not call back into a dead banner.
  dropPages();
}

void XLCycleScrollView::reloadData() {
  totalPages_ = datasource_ ? datasource_->numberOfPages() : 0;
  if (totalPages_ <= 0) {
    // Nothing to show: pages of an earlier load must not stay on screen as if still current.
    totalPages_ = 0;
    curPage_ = 0;
    dropPages();
    pageControl_->setNumberOfPages(0);
    pageControl_->setCurrentPage(0);
    scrollView_->setContentOffset(Point(0, 0));
    setNeedsLayout();
    return;
  }
  curPage_ = 0;
  pageControl_->setNumberOfPages(totalPages_);
  loadData();
}

void XLCycleScrollView::loadData() {
  pageControl_->setCurrentPage(curPage_);
  dropPages();
  if (pageControl_->numberOfPages() == 1) {
    addpage(curPage_, 0);
  } else {
    int prev = validPageValue(curPage_ - 1);
    int next = validPageValue(curPage_ + 1);
    addpage(curPage_, 1);
    addpage(prev, 0);
    addpage(next, 2);
  }
  double w = scrollView_->frame().width();
  scrollView_->setContentOffset(Point(pageControl_->numberOfPages() > 1 ? w : 0, 0));
}

void XLCycleScrollView::addpage(int page, int posindex) {
  if (!datasource_) return;
  ViewPtr v = datasource_->pageAtIndex(page);
  if (!v) return;
  auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { handleTap(); });
  curViews_.push_back(v);
  taps_.push_back(tap.get());
  v->setUserInteractionEnabled(true);
  v->addGestureRecognizer(tap);
  Rect f = v->frame();
  v->setFrame(f.offsetBy(f.width() * posindex, 0));
  scrollView_->addSubview(v);
}

void XLCycleScrollView::dropPages() {
  // A data source that hands out the same views again must not collect a tap per reload.
  for (size_t i = 0; i < curViews_.size(); ++i) curViews_[i]->removeGestureRecognizer(taps_[i]);
  for (const ViewPtr& v : std::vector<ViewPtr>(scrollView_->subviews())) v->removeFromSuperview();
  curViews_.clear();
  taps_.clear();
}

int XLCycleScrollView::validPageValue(int value) const {
  if (value == -1) return totalPages_ - 1;
  if (value == totalPages_) return 0;
  return value;
}

void XLCycleScrollView::layoutSubviews() {
  double w = bounds().width(), h = bounds().height();
  int n = (datasource_ && datasource_->numberOfPages() <= 1) ? 1 : 3;
  scrollView_->setFrame(bounds());
  scrollView_->setContentSize(Size(n * w, h));
  double dotsWidth = kDotWidth * pageControl_->numberOfPages();
  double x = pagecontrolcenter_ ? (w - dotsWidth) / 2 : w - dotsWidth - kDotsRightMargin;
  pageControl_->setFrame(Rect(x, h - kDotsHeight, dotsWidth, kDotsHeight));
}

void XLCycleScrollView::gotoNext() {
  scrollView_->setContentOffset(Point(2 * bounds().width(), 0), true);
  scrollViewDidScroll(*scrollView_);
}

void XLCycleScrollView::handleTap() {
  if (delegate_) delegate_->didClickPage(*this, curPage_);
}

void XLCycleScrollView::scrollViewDidScroll(ScrollView& sv) {
  if (totalPages_ <= 0) return;
  int x = static_cast<int>(sv.contentOffset().x);
  if (x >= 2 * bounds().width()) {
    curPage_ = validPageValue(curPage_ + 1);
    loadData();
  }
  if (x <= 0) {
    curPage_ = validPageValue(curPage_ - 1);
    loadData();
  }
}

void XLCycleScrollView::scrollViewDidEndDecelerating(ScrollView& sv) {
  sv.setContentOffset(Point(pageControl_->numberOfPages() > 1 ? sv.frame().width() : 0, 0), true);
}
