/*
 * Arranges one page view, or two side by side, inside a group view and scales them together. The
 * work goes in steps: rcInitFrame gives the available area, setLayout creates or drops the page
 * views, setBaseRectfromSize records their unscaled rectangles, and zoomToFitScale multiplies
 * those by a factor. Frames, bounds and page images are set through QXKOnMainThread, with the
 * views captured by shared pointer, while geometry the pages need is stored through
 * changeDocPageData. A separate helper at the end works out the next step when scrolling through
 * an area larger than the window.
 */
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageGroupView.h"

#include <algorithm>
#include <cmath>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/image.h"

using qx::ui::Rect;
using qx::ui::Size;

// Rounds outward, so the result always covers the input: x from 10.4 to 30.6 becomes 10 to 31, a
// width of 21.
Rect QXKIntegralRect(const Rect& r) {
  double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
  double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

QXKDocPageGroupView::QXKDocPageGroupView(const Rect& frame) : View(frame) {
  rcCellOriginal_.set(frame);
  setUserInteractionEnabled(true);
}

// The page views are shared, and a queued placeView call may still hold one, so they are taken out
// of the view tree here explicitly.
QXKDocPageGroupView::~QXKDocPageGroupView() {
  removeSeperatedImageView();
  for (auto* page : {&imageViewLeft_, &imageViewRight_}) {
    if (!*page) continue;
    (*page)->setBackgroundColor(qx::ui::Color::clear());
    (*page)->removeFromSuperview();
  }
}

std::shared_ptr<QXKDocPageView> QXKDocPageGroupView::makePageView(const Rect& frame) {
  auto page = qx::ui::View::make<QXKDocPageView>(frame);
  page->setClipsToBounds(true);
  addSubview(page);
  return page;
}

void QXKDocPageGroupView::placeView(const std::shared_ptr<qx::ui::View>& v, const Rect& frame) {
  if (!v) return;
  // The view and the frame are captured by value, so both are still valid if the call runs later.
  QXKOnMainThread(v, [v, frame] { v->setFrame(frame); });
}

void QXKDocPageGroupView::placeBounds(const Rect& bounds) {
  // The group must already be owned by a shared pointer, so this cannot be used from the
  // constructor or destructor. The same holds for setLayerZeroImage.
  std::shared_ptr<qx::ui::View> self = shared_from_this();
  QXKOnMainThread(self, [self, bounds] { self->setBounds(bounds); });
}

// Reads rcInitFrame, which must be set beforehand. Page views that already exist are kept and
// moved. A layout outside 0 to 3 is stored but leaves the views as they are.
void QXKDocPageGroupView::setLayout(int layout) {
  nViewLayout = layout;
  const double W = rcInitFrame.width(), H = rcInitFrame.height();
  if (layout == 2 || layout == 3) {
    Rect left(0, 0, W / 2, H), right(W / 2, 0, W / 2, H);
    if (!imageViewLeft_) imageViewLeft_ = makePageView(left);
    imageViewLeft_->setFrame(left);
    const Rect leftPart = imageViewLeft_->frame();
    imageViewLeft_->changeDocPageData([&](QXKDocPageData& d) { d.rcPart = leftPart; });
    if (!imageViewRight_) imageViewRight_ = makePageView(right);
    imageViewRight_->setFrame(right);
    // The part is in the page view's own coordinates, so it starts at 0 although the view itself
    // starts at W / 2.
    const Rect rightPart(0, 0, imageViewRight_->frame().width(), imageViewRight_->frame().height());
    imageViewRight_->changeDocPageData([&](QXKDocPageData& d) { d.rcPart = rightPart; });
  } else if (layout == 0 || layout == 1) {
    Rect whole(0, 0, W, H);
    if (imageViewLeft_) {
      imageViewLeft_->setFrame(whole);
      imageViewLeft_->changeDocPageData([this](QXKDocPageData& d) { d.rcPart = rcInitFrame; });
    } else {
      imageViewLeft_ = makePageView(whole);
    }
    if (imageViewRight_) {
      imageViewRight_->removeFromSuperview();
      imageViewRight_.reset();
    }
  }
  // Applied last, so that page views made above get it too. Only layout 1 uses fit type 1.
  const int fit = layout == 1 ? 1 : 0;
  for (QXKDocPageView* page : {imageViewLeft(), imageViewRight()}) {
    if (page) page->changeDocPageData([fit](QXKDocPageData& d) { d.nFitType = fit; });
  }
}

// Takes over the area, bounds and separator colour, but neither the layout nor the page views. As
// setLayout reads rcInitFrame, this belongs before it.
void QXKDocPageGroupView::setOtherDatafrom(const QXKDocPageGroupView& cell) {
  rcInitFrame = cell.rcInitFrame;
  setBounds(cell.bounds());
  bSeperateWhite = cell.bSeperateWhite;
}

void QXKDocPageGroupView::setBaseRectfromSize(Size left, Size right) {
  const double W = rcInitFrame.width(), H = rcInitFrame.height();
  auto place = [this](const std::shared_ptr<QXKDocPageView>& page, const Rect& r) {
    if (!page) return;
    placeView(page, r);
    // This unscaled rectangle is what zoomToFitScale multiplies later.
    page->changeDocPageData([&r](QXKDocPageData& d) { d.rcViewMinimumPage = r; });
  };
  if (nViewLayout == 2 || nViewLayout == 3) {
    // When one side has no page, both halves take the size of the other, so the page keeps its
    // side. With no left page and a right one of 300 by 400, the bounds are 600 by 400 and the
    // right view starts at 300. In an area of 1000 by 800 the group's origin is (200, 200).
    const bool onePage = left.width == 0 || left.height == 0 || right.width == 0 || right.height == 0;
    if (onePage) {
      Size s = (right.width != 0 && right.height != 0) ? right : left;
      placeBounds(Rect(0, 0, 2 * s.width, s.height));
      place(imageViewLeft_, Rect(0, 0, s.width, s.height));
      place(imageViewRight_, Rect(s.width, 0, s.width, s.height));
      setRcCellOriginal(Rect((std::max(2 * s.width, W) - 2 * s.width) / 2,
                             (std::max(s.height, H) - s.height) / 2, 2 * s.width, s.height));
    } else {
      const double w = left.width + right.width;
      // The lower page is centred against the taller one: with heights 400 and 300 it starts at
      // 50. The max calls below make the margin 0 when the pages exceed the area.
      const double h = std::max(left.height, right.height);
      placeBounds(Rect(0, 0, w, h));
      place(imageViewLeft_, Rect(0, (h - left.height) / 2, left.width, left.height));
      place(imageViewRight_, Rect(left.width, (h - right.height) / 2, right.width, right.height));
      setRcCellOriginal(Rect((std::max(w, W) - w) / 2, (std::max(h, H) - h) / 2, w, h));
    }
  } else if (nViewLayout == 0 || nViewLayout == 1) {
    setRcCellOriginal(Rect(left.width < W ? (W - left.width) / 2 : 0,
                           left.height < H ? (H - left.height) / 2 : 0, left.width, left.height));
    place(imageViewLeft_, Rect(0, 0, left.width, left.height));
  }
}

void QXKDocPageGroupView::zoomToFitScale(double s) {
  // Scales from the stored unscaled rectangles and not from the current frames, so repeated
  // zooming piles up no rounding, and a factor of 1 leads back to the start.
  const Rect original = rcCellOriginal();
  placeBounds(Rect(0, 0, original.width() * s, original.height() * s));
  for (const auto& page : {imageViewLeft_, imageViewRight_}) {
    if (!page) continue;
    Rect r;
    bool placed = false;
    page->changeDocPageData([&](QXKDocPageData& d) {
      const Rect& m = d.rcViewMinimumPage;
      r = QXKIntegralRect(Rect(m.x() * s, m.y() * s, m.width() * s, m.height() * s));
      d.rcPage = r;
      placed = true;
    });
    if (placed) placeView(page, r);
  }
}

void QXKDocPageGroupView::setLayerZeroImage(qx::ui::ImagePtr left, qx::ui::ImagePtr right) {
  std::shared_ptr<qx::ui::View> self = shared_from_this();
  const bool two = nViewLayout == 2 || nViewLayout == 3;
  // Outside the two-page layouts the right image is ignored.
  std::shared_ptr<QXKDocPageView> l = imageViewLeft_, r = two ? imageViewRight_ : nullptr;
  QXKOnMainThread(self, [self, l, r, left = std::move(left), right = std::move(right)] {
    for (const auto& page : {l, r}) {
      if (page) page->setBackgroundColor(qx::ui::Color::clear());
    }
    if (l) l->drawBackgroundImage(left);
    if (r) r->drawBackgroundImage(right);
    self->setBackgroundColor(qx::ui::Color::clear());
  });
}

void QXKDocPageGroupView::setIsDrawPart(bool part) {
  for (QXKDocPageView* page : {imageViewLeft(), imageViewRight()}) {
    if (page) page->changeDocPageData([part](QXKDocPageData& d) { d.bDrawPart = part; });
  }
}

void QXKDocPageGroupView::setSperatedImage(bool white) {
  // Only layout 2 gets a separator; layout 3 also has two pages but none between them.
  if (nViewLayout != 2) {
    removeSeperatedImageView();
    return;
  }
  if (white != bSeperateWhite) {
    bSeperateWhite = white;
    removeSeperatedImageView();
  }
  if (!seperatedImageView_) {
    // The centre is taken from the bounds at the time of creation, so they should be set before
    // this call.
    Size size = bounds().size;
    seperatedImageView_ = qx::ui::View::make<qx::ui::ImageView>(
        Rect((size.width - kSeparatorWidth) / 2, (size.height - kSeparatorHeight) / 2,
             kSeparatorWidth, kSeparatorHeight));
    seperatedImageView_->setBackgroundColor(qx::ui::Color::clear());
    std::string name = white ? "reflowseperated_white.png" : "reflowseperated.png";
    seperatedImageView_->setImage(qx::ui::Image::fromFile(QXKSettingData::resourceFolder() + "/" + name));
    addSubview(seperatedImageView_);
  }
  // Page views added after the separator would otherwise cover it.
  bringSubviewToFront(seperatedImageView_.get());
}

void QXKDocPageGroupView::removeSeperatedImageView() {
  if (!seperatedImageView_) return;
  seperatedImageView_->removeFromSuperview();
  seperatedImageView_.reset();
}

void QXKDocPageGroupView::setRcCellOriginal(const Rect& r) {
  rcCellOriginal_.set(QXKIntegralRect(r));
}

void QXKDocPageGroupView::loadNextPage(bool getData) {
  if (cellViewDelegate) cellViewDelegate->loadNextPage(this, getData);
}

void QXKDocPageGroupView::loadPreviousPage(bool getData) {
  if (cellViewDelegate) cellViewDelegate->loadPreviousPage(this, getData);
}

// ---- ScrollToNextRectObject

Rect ScrollToNextRectObject::getNextRect(const Rect& c, int area, qx::ui::Point p,
                                         const Rect& window) {
  // Finds the next step from p towards one edge of c: area 0 is left, 1 right, 2 up, 3 down. d is
  // the distance still hidden on that side, and only the window's size matters, not its origin.
  const double fw = window.width(), fh = window.height();
  double d = 0, extent = 0;
  switch (area) {
    case 0: d = p.x - c.x(), extent = fw; break;
    case 1: d = c.x() + c.width() - p.x - fw, extent = fw; break;
    case 2: d = p.y - c.y(), extent = fh; break;
    case 3: d = c.y() + c.height() - p.y - fh, extent = fh; break;
    default: return Rect();
  }
  // Less than one unit left counts as having reached the edge and gives an empty rectangle.
  if (d < 1) return Rect();
  // Equal steps, none longer than a window: 2.5 windows go in three steps of 5/6.
  const double t = d < extent ? d : d / (std::trunc(d / extent) + 1);
  // Steps stay equal over repeated calls. With 2500 left and a window of 1000 the step is 833.3;
  // then 1666.7 is left, which splits in two and gives 833.3 again. Exactly one window left makes
  // two steps of 500.
  switch (area) {
    case 0: return Rect(p.x - t, p.y, t, fh);
    case 1: return Rect(p.x + t, p.y, t, fh);
    case 2: return Rect(p.x, p.y - t, fw, t);
    default: return Rect(p.x, p.y + t, fw, t);
  }
}
