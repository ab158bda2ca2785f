// The end of the guide is measured in the view's own page width, so a wide view ends only on
// a drag beyond its last page. `bendpage` is set only when a scroll comes to rest on the last
// page, so the swipe that reaches it never ends the guide; a further drag does.
#include "iphone/Classes/PageView.h"

#include <cmath>

#include "iphone/Classes/QXMainControl.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

// The frame is split here: the scroll view fills it and the indicator lies over its bottom 20
// points. No page is loaded until updateInit runs.
PageView::PageView(const Rect& frame, PageViewDataSource* dataSource) : View(frame), dataSource_(dataSource) {
  scrollView_ = View::make<ScrollView>(Rect(0, 0, frame.size.width, frame.size.height));
  pageControl_ = View::make<PageControl>(Rect(0, frame.size.height - 20, frame.size.width, 20));
  addSubview(scrollView_);
  addSubview(pageControl_);
  pageControl_->addTarget(this, ValueChanged, [this](Control&) { changePage(); });
}

// The scroll view holds this object as its delegate and can be kept alive by another owner, so the
// link is cut before this object goes.
PageView::~PageView() { scrollView_->setDelegate(nullptr); }

void PageView::updateInit() {
  if (!dataSource_) return;
  const double w = scrollView_->bounds().size.width, h = scrollView_->bounds().size.height;
  const int n = dataSource_->numberOfPages();
  // Starts with an empty slot per page, so views are made on demand by loadScrollViewWithPage; a
  // negative page count gives no slots.
  allViews_.assign(n > 0 ? n : 0, nullptr);
  scrollView_->setPagingEnabled(true);
  scrollView_->setContentSize(Size(n * w, h));
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setScrollsToTop(false);
  scrollView_->setDelegate(this);
  const int current = dataSource_->currentPage();
  pageControl_->setNumberOfPages(n);
  pageControl_->setCurrentPage(current);
  pageControl_->setBackgroundColor(Color::clear());
  // kFirstPageTag marks that the view rests on the first page; scrollViewDidScroll calls
  // returnPage only while it is set.
  pageControl_->setTag(current == 0 ? kFirstPageTag : -1);
  scrollView_->setContentOffset(Point(current * w, 0));
  loadScrollViewWithPage(current);
}

void PageView::updateInitNoSliding() {
  updateInit();
  scrollView_->setScrollEnabled(false);
}

void PageView::loadScrollViewWithPage(int page) {
  if (!dataSource_ || page < 0 || page >= dataSource_->numberOfPages() ||
      page >= static_cast<int>(allViews_.size()))
    return;
  ViewPtr& v = allViews_[page];
  if (!v) {
    v = dataSource_->viewAtIndex(page);
    if (!v) return;
  }
  // Runs on each load of the current page, cached or new. scrollViewDidScroll comes through here
  // at every step, so needRefresh has to be cheap.
  if (page == pageControl_->currentPage()) dataSource_->needRefresh(*v);
  // Places a view once; later loads find it already inside. With pages 320 wide, page 2 sits at x
  // = 640.
  if (v->superview() != scrollView_.get()) {
    const double w = scrollView_->bounds().size.width, h = scrollView_->bounds().size.height;
    v->setFrame(Rect(page * w, 0, w, h));
    scrollView_->addSubview(v);
  }
}

void PageView::changePage() {
  const int page = pageControl_->currentPage();
  loadScrollViewWithPage(page);
  const double w = scrollView_->bounds().size.width;
  scrollView_->scrollRectToVisible(Rect(page * w, 0, w, scrollView_->bounds().size.height), true);
  // Keeps scrollViewDidScroll from working out pages while the animated scroll passes over them,
  // which would move the indicator back. The next drag or the end of a deceleration clears it.
  pageControlUsed = true;
}

void PageView::scrollViewDidScroll(ScrollView& sv) {
  if (pageControlUsed || !dataSource_) return;
  const double x = sv.contentOffset().x, w = sv.bounds().size.width;
  const int n = dataSource_->numberOfPages();
  if (x < 0 && pageControl_->tag() == kFirstPageTag) {
    dataSource_->returnPage();
    return;
  }
  // With three pages 320 wide this starts at x = 640. The flag is cleared before the call, so
  // further scroll steps do not end the guide twice.
  if (x >= (n - 1) * w && bendpage) {
    bendpage = false;
    dataSource_->endPage();  // may release this view: touch nothing after it
    return;
  }
  pageControl_->setTag(-1);
  if (w <= 0) return;
  // Rounds to the nearest page, changing at the half-way point: with w = 320, x = 150 gives
  // floor(-0.03) + 1 = 0 and x = 170 gives floor(0.03) + 1 = 1.
  const int page = static_cast<int>(std::floor((x - w / 2) / w)) + 1;
  pageControl_->setCurrentPage(page);
  loadScrollViewWithPage(page);
  // Moving back from the last page withdraws the flag; the view has to come to rest there again
  // before a drag can end the guide.
  bendpage = false;
}

void PageView::scrollViewWillBeginDragging(ScrollView&) { pageControlUsed = false; }

void PageView::scrollViewDidEndDecelerating(ScrollView&) {
  pageControlUsed = false;
  const int n = dataSource_ ? dataSource_->numberOfPages() : 0;
  if (pageControl_->currentPage() == n - 1) bendpage = true;
  if (pageControl_->currentPage() == 0) pageControl_->setTag(kFirstPageTag);
}

// ---- QXNavControl

void QXNavControl::viewDidLoad() {
  ViewController::viewDidLoad();
  pageView_ = std::make_shared<PageView>(view()->bounds(), this);
  pageView_->updateInit();
  view()->addSubview(pageView_);
}

// The index is ignored, so the pages look alike. No frame is set, because loadScrollViewWithPage
// gives the view its place.
ViewPtr QXNavControl::viewAtIndex(int) {
  auto page = View::make<ImageView>();
  page->setImage(Image::named("sysbackground"));
  page->setBackgroundColor(Color::rgb255(200, 20, 46));  // when the bundle has no picture
  return page;
}

void QXNavControl::endPage() {
  if (NavigationController* nav = navigationController())
    nav->pushViewController(std::make_shared<QXMainControl>(), true);
}
