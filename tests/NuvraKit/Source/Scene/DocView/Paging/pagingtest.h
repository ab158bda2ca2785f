// Shared by the paging view tests: a document of solid pages and a small controller that fills
// the views as the kit's controller does: page n is a 300 x 400 page in its own colour with n
// dark marks in its corner, fitted to the page area; neighbours render on the loading queue.
#pragma once
#include <cairo.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/runloop.h"
#include "tests/platform/ui/uitest.h"

namespace paging_test {

using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::Size;

// Colours repeat every five pages while the marks do not: page 1 and page 6 both take hue[0], as
// (1 - 1 + 5) % 5 and (6 - 1 + 5) % 5 are 0, but page 6 carries six marks. Adding 5 also keeps the
// index in range for page 0, which gives 4.
inline qx::ui::ImagePtr PageImage(int page, Size size) {
  // An empty or fractional size still gives a usable surface: sides are cut to whole pixels and
  // held at 1 or more, so 0 x 0 becomes 1 x 1.
  int w = std::max(1, static_cast<int>(size.width)), h = std::max(1, static_cast<int>(size.height));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  const double hue[5][3] = {{0.9, 0.6, 0.6}, {0.6, 0.9, 0.6}, {0.6, 0.6, 0.9}, {0.9, 0.9, 0.5}, {0.5, 0.9, 0.9}};
  const double* c = hue[(page - 1 + 5) % 5];
  cairo_set_source_rgb(cr, c[0], c[1], c[2]);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  // Marks are 12 wide with a gap of 6, so page 3 has them at x = 10, 28 and 46. They form one path
  // that the single fill below paints.
  for (int i = 0; i < page; ++i) cairo_rectangle(cr, 10 + i * 18, 10, 12, 12);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The drawing context is destroyed above but the surface is not, because it goes on to the
  // image.
  return qx::ui::Image::adoptSurface(s, 1);
}

/// The controller stand-in: reading delegate and scroll-view delegate of one view.
class TestController : public QXKReadingDocDelegate, public qx::ui::ScrollViewDelegate {
 public:
  explicit TestController(int pages) : pages_(pages) {}
  // Not owned. It is null until attach() is called, and the calls below use it unchecked, so
  // attach() must come before setViewlayout() and show().
  QXKReadingFixedDocView* view = nullptr;
  Size pageSize{300, 400};

  void attach(QXKReadingFixedDocView* v) {
    view = v;
    v->setReadingDocDelegate(this);
    v->setDelegate(this);
  }

  /// The layout call: clear, set the page area and the layout.
  void setViewlayout(const Rect& r, int layout) {
    view->clearCachePages();
    view->setNDocFormat(QXKDocPDF);
    // The page area keeps r's size but starts at the origin; the position of r goes into the frame
    // alone.
    view->rcInitFrame = Rect(0, 0, r.width(), r.height());
    view->setBDrawPart(false);
    view->setFrame(r);
    view->setBounds(Rect(0, 0, r.width(), r.height()));
    view->setZoomScale(1.0);
    view->setContentOffset(Point());
    view->ptOffsetOfCurrent = Point();
    view->setContentSize(r.size);
    // Set last, so that the layout meets a view whose area, zoom, offset and content size have
    // already been reset.
    view->setLayout(layout);
  }

  /// Draws page `page` (and its partner) into the current cell and prepares the neighbours.
  void show(int page) {
    QXKDocPageGroupView* cell = view->getCurrentReadingPageView();
    // A half that exists needs a data object before the page number is set below. Data already
    // there is kept.
    for (QXKDocPageView* p : {cell->imageViewLeft(), cell->imageViewRight()}) {
      if (p && !p->docPageData()) p->setDocPageData(std::make_unique<QXKDocPageData>());
    }
    view->setPageCustomLayoutPageNumber(page, Rect());
    setPageCellFrame(cell);
    cell->zoomToFitScale(view->dScale);
    // Drawn after the number and the frame are set, since render() reads both the page number and
    // the size of rcPage.
    auto [l, r] = render(cell);
    view->setImageViewImage(l, r);
    view->setEdgeViewImage();
  }

  // ---- QXKReadingDocDelegate
  void setPageData(QXKDocPageGroupView* cell, const std::string& tag) override {
    tags.push_back(tag);
    (void)cell;
  }
  // Both directions share fill(), which draws whatever page numbers the cell already carries.
  void toNextDocPage(bool, QXKDocPageGroupView* cell) override { fill(cell); }
  void toPreviousDocPage(bool, QXKDocPageGroupView* cell) override { fill(cell); }
  // Judged by the right half when it has data, else by the left. The limit is inclusive: of 5
  // pages, a cell on page 5 still answers true and one on page 6 false, though
  // getNextPageDatafrom() has nothing to give after page 5.
  bool canPageNextfrom(QXKDocPageGroupView* cell) override {
    QXKDocPageView* p = cell->imageViewRight() && cell->imageViewRight()->docPageData()
                            ? cell->imageViewRight()
                            : cell->imageViewLeft();
    return p && p->docPageData() && p->docPageData()->nPageNumber <= pages_;
  }
  bool canPagePreviousfrom(QXKDocPageGroupView* cell) override {
    QXKDocPageView* p = cell->imageViewLeft();
    return p && p->docPageData() && p->docPageData()->nPageNumber > 1;
  }
  // Returns a new object that the caller owns, or null for null input or from the last page on.
  // Numbers below 1 lead to page 1, so -1 gives 1 and not 0.
  std::unique_ptr<QXKDocPageData> getNextPageDatafrom(const QXKDocPageData* d) override {
    if (!d || d->nPageNumber >= pages_) return nullptr;
    auto next = d->initWithPageData();
    next->nPageNumber = d->nPageNumber < 1 ? 1 : d->nPageNumber + 1;
    return next;
  }
  std::unique_ptr<QXKDocPageData> getPreviousPageDatafrom(const QXKDocPageData* d) override {
    if (!d || d->nPageNumber <= 1) return nullptr;
    auto prev = d->initWithPageData();
    prev->nPageNumber = d->nPageNumber - 1;
    return prev;
  }
  void setPageCellFrame(QXKDocPageGroupView* cell) override {
    Rect area = view->getIntialDocPageRect();
    auto fit = [&](QXKDocPageView* p) {
      // A missing half, or one without a real page, takes no room in the cell.
      if (!p || !p->docPageData() || p->docPageData()->nPageNumber < 1) return Size();
      // Layout 1 fits the width alone and may run past the area's height; other layouts fit the
      // whole page. In an area of 320 x 200, layout 1 scales by 320 / 300 = 1.07, the others by
      // 200 / 400 = 0.5.
      double k = view->nViewLayout == 1 ? area.width() / pageSize.width
                                        : std::min(area.width() / pageSize.width,
                                                   area.height() / pageSize.height);
      const int fitType = view->nViewLayout == 1 ? 1 : 0;
      p->changeDocPageData([fitType](QXKDocPageData& d) { d.nFitType = fitType; });
      return Size(pageSize.width * k, pageSize.height * k);
    };
    cell->setBaseRectfromSize(fit(cell->imageViewLeft()), fit(cell->imageViewRight()));
  }
  bool isNeedLoadingPage(QXKDocPageGroupView*) override { return !closing; }
  void setLightDegree(float d) override { lights.push_back(d); }
  void saveLightDegree(float d) override { saved.push_back(d); }

  // ---- ScrollViewDelegate, forwarded to the view in the kit's order
  qx::ui::View* viewForZoomingInScrollView(qx::ui::ScrollView&) override {
    return view->getAnimationView();
  }
  void scrollViewWillBeginZooming(qx::ui::ScrollView&, qx::ui::View*) override {
    view->removePartView();
    view->scrollViewWillBeginZooming();
  }
  void scrollViewDidEndZooming(qx::ui::ScrollView&, qx::ui::View*, double scale) override {
    // Each gesture's scale multiplies the running zoom: 2 followed by 1.5 leaves dScale at 3.
    zoom_ *= scale;
    // Pinching down to the minimum drops the running zoom and goes back to the fitted layout,
    // skipping the rescaling below.
    if (scale <= view->minimumZoomScale()) {
      zoom_ = 1;
      view->dScale = 1.0;
      view->resetZoomScale();
      view->setToFitViewLayout();
      view->scrollViewDidEndZooming();
      view->setLockedPosition();
      return;
    }
    view->dScale = zoom_;
    // Read before the rescaling calls and put back after them, so the reader stays at the same
    // place.
    Point offset = view->contentOffset();
    view->setViewScale(static_cast<float>(scale));
    view->resetZoomScale();
    view->resetImageViewScaleFrame();
    view->setContentOffset(offset);
    view->setEdgeViewImage();
    view->scrollViewDidEndZooming();
    view->setDrawPartStatus();
    view->setLockedPosition();
  }
  void scrollViewDidScroll(qx::ui::ScrollView&) override {
    view->tilePages();
    view->disableHorizontalDragging();
  }
  void scrollViewWillBeginDragging(qx::ui::ScrollView&) override {
    view->setLockedPosition();
    // While a zoom is under way the view is not told of the drag, though its locked position is
    // still updated.
    if (!view->getIsZooming()) view->scrollViewWillBeginDragging();
  }
  void scrollViewDidEndDragging(qx::ui::ScrollView&, bool decelerate) override {
    view->setLockedPosition();
    if (view->getIsZooming()) return;
    view->disableHorizontalDragging();
    view->scrollViewDidEndDragging(decelerate);
  }
  void scrollViewDidEndDecelerating(qx::ui::ScrollView&) override { view->scrollViewDidEndDecelerating(); }

  /// Holds every neighbour render until released (for the queue tests).
  void holdRenders() {
    // Call this before queueing the load to be held. Clearing started_ makes
    // waitUntilRenderStarted() count just the fills that begin after this point.
    std::lock_guard<std::mutex> lock(mu_);
    hold_ = true;
    started_ = 0;
  }
  void waitUntilRenderStarted() {
    std::unique_lock<std::mutex> lock(mu_);
    // The count is tested under the lock, so a fill that began before this call is noticed too.
    // With no fill queued this blocks for good.
    cv_.wait(lock, [this] { return started_ > 0; });
  }
  void releaseRenders() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      hold_ = false;
    }
    cv_.notify_all();
  }

  std::vector<std::string> tags;
  std::vector<float> lights, saved;
  std::atomic<bool> closing{false};
  // Guards rendered, which fill() appends to from the loading queue.
  std::mutex renderedMu;
  std::vector<const QXKDocPageGroupView*> rendered;  // cells filled, in order
  std::atomic<int> filledOffMain{0};

 private:
  // Index 0 is the left half and 1 the right; a half with no page yields a null image.
  std::pair<qx::ui::ImagePtr, qx::ui::ImagePtr> render(QXKDocPageGroupView* cell) {
    qx::ui::ImagePtr img[2];
    QXKDocPageView* pv[2] = {cell->imageViewLeft(), cell->imageViewRight()};
    for (int i = 0; i < 2; ++i) {
      if (pv[i] && pv[i]->docPageData() && pv[i]->docPageData()->nPageNumber > 0) {
        img[i] = PageImage(pv[i]->docPageData()->nPageNumber, pv[i]->docPageData()->rcPage.size);
      }
    }
    return {img[0], img[1]};
  }
  // Runs on the loading queue for neighbours.
  void fill(QXKDocPageGroupView* cell) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      // Counted and announced before waiting on the hold; the other way round,
      // waitUntilRenderStarted() would never return while renders are held. The wait gives up mu_,
      // which lets releaseRenders() take it.
      ++started_;
      cv_.notify_all();
      cv_.wait(lock, [this] { return !hold_; });
    }
    if (!qx::RunLoop::Main().IsMainThread()) ++filledOffMain;
    setPageCellFrame(cell);
    cell->zoomToFitScale(view->dScale);
    auto [l, r] = render(cell);
    cell->setLayerZeroImage(l, r);
    std::lock_guard<std::mutex> lock(renderedMu);
    rendered.push_back(cell);
  }

  int pages_;
  double zoom_ = 1;
  std::mutex mu_;
  std::condition_variable cv_;
  bool hold_ = false;
  int started_ = 0;
};

/// A phone (320 x 568) window holding one fixed-page view the size of the screen.
class PagingTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::ui::Screen::usePhone(true, 2);
    QXKSettingData::change([](QXKSettingValues& v) {
      v.bEnableVerticalPage = false;
      v.bEnableHorizontalPage = true;
    });
  }
  void TearDown() override {
    // Loads still running call into the controller and the view, so they finish before the view
    // goes. The controller is kept until the fixture itself is destroyed.
    if (view) view->waitingOperation();
    view.reset();
    window.reset();
    QXKSettingData::destroy();
    UITest::TearDown();
  }
  /// A view over `pages` pages in `layout`, showing `page`.
  void Open(int pages, int layout, int page, Rect area = Rect(0, 0, 320, 568)) {
    if (view) {
      // The old view's loads must end before its controller is replaced below, because fill() runs
      // on that controller.
      view->waitingOperation();
      view->removeFromSuperview();
      view.reset();
    }
    controller = std::make_unique<TestController>(pages);
    view = qx::ui::View::make<QXKReadingFixedDocView>(area);
    controller->attach(view.get());
    if (!window) window = ShowWindow();
    window->addSubview(view);
    controller->setViewlayout(area, layout);
    controller->show(page);
  }
  /// Lets the neighbour loads finish and their images reach the views.
  void FinishLoads() {
    // Order matters: the queue is drained first, then the main loop runs what the loads posted to
    // it.
    view->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
    qx::RunLoop::Main().RunPending();
  }
  static int PageOf(QXKDocPageView* v) {
    // 0 stands for no half or no page data.
    return v && v->docPageData() ? v->docPageData()->nPageNumber : 0;
  }

  std::shared_ptr<qx::ui::Window> window;
  std::unique_ptr<TestController> controller;
  std::shared_ptr<QXKReadingFixedDocView> view;
};

}  // namespace paging_test
