// BookDisplayAreaViewController: the area lives in page-box points while it is edited and is
// turned into page units only when confirmed, so a relayout (rotation) needs only the ratio
// between the old and the new page image frames.
#include "iphone/Nuvra/Classes/BookViewer/BookDisplayAreaViewController.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Lets the user frame the part of a page image to keep and hands the result to a delegate in page
// units. setCurrentPage fits the image into the page box and places the area from the stored
// crops; touchesMoved then reshapes it through setDisplayArea, which brings the eight handles and
// four masks along. Confirming maps the area back into one crop for odd and one for even pages,
// and all three buttons leave through finish. rectBackground_ and rectDisplayArea_ remember the
// last layout, which a rotation scales to the new one.
constexpr double kFallbackAnchor = 10;  // the handle's image size when the image is missing

BookRect ToBook(const Rect& r) {
  BookRect b;
  b.x = static_cast<float>(r.x());
  b.y = static_cast<float>(r.y());
  b.width = static_cast<float>(r.width());
  b.height = static_cast<float>(r.height());
  return b;
}

}  // namespace

UIAnchor::UIAnchor(int type) : type_(type), anchorImage_(Image::named("BookView_Anchor.png")) {
  // With the fallback size of 10 the handle is 20 by 20 and its face starts at 5, 5, so both share
  // one centre and setCenter puts the visible dot exactly on the area's edge.
  Size s = anchorImage_ ? anchorImage_->size() : Size(kFallbackAnchor, kFallbackAnchor);
  setFrame(Rect(0, 0, s.width * 2, s.height * 2));
  setOpaque(false);
  setBackgroundColor(Color::clear());
  // The image sits centred in a clear touch area twice its size.
  auto face = View::make<ImageView>(Rect(s.width / 2, s.height / 2, s.width, s.height));
  if (anchorImage_) {
    face->setImage(anchorImage_);
  } else {
    face->setBackgroundColor(Color::rgb255(216, 111, 28));
    face->setCornerRadius(s.width / 2);
  }
  // Touches must report the handle itself as their view, because touchesMoved casts that view to
  // UIAnchor to learn which edges to move.
  face->setUserInteractionEnabled(false);
  addSubview(face);
}

// The page box hands its touches (and those its handles leave unhandled) to the editor.
class BookDisplayAreaViewController::PageBox : public View {
 public:
  explicit PageBox(BookDisplayAreaViewController* owner) : owner_(owner) {}
  const char* className() const override { return "PageBox"; }
  void touchesBegan(const Touch& t) override { owner_->touchesBegan(t); }
  void touchesMoved(const Touch& t) override { owner_->touchesMoved(t); }
  // Each move has already been applied to the area, so the end of a touch has nothing left to
  // commit.
  void touchesEnded(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
  BookDisplayAreaViewController* owner_;
};

void BookDisplayAreaViewController::loadView() {
  ViewController::loadView();
  View& v = *view();
  v.setBackgroundColor(Color::rgb255(64, 64, 64));
  const double w = v.bounds().width(), h = v.bounds().height();
  labelEvenOdd_ = View::make<Label>(Rect(10, 10, w - 90, 30));
  labelEvenOdd_->setTextColor(Color::whiteColor());
  switchParityEnable_ = View::make<Switch>(Rect(w - 90, 10, 51, 31));
  viewPageBox_ = View::make<PageBox>(this);
  viewPageBox_->setFrame(Rect(0, 50, w, h - 110));
  viewPageBox_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  viewBackground_ = View::make<ImageView>(Rect());
  viewDisplayArea_ = View::make<View>(Rect());
  viewDisplayArea_->setBackgroundColor(Color::clear());
  viewDisplayArea_->setBorderColor(Color::rgb255(216, 111, 28));
  viewDisplayArea_->setBorderWidth(1);
  // A touch inside the area then lands on the page box, the view touchesMoved expects for dragging
  // the whole area; the masks let touches through for the same reason.
  viewDisplayArea_->setUserInteractionEnabled(false);
  viewPageBox_->addSubview(viewBackground_);
  viewPageBox_->addSubview(viewDisplayArea_);
  for (auto* m : {&viewTopMask_, &viewBottomMask_, &viewLeftMask_, &viewRightMask_}) {
    *m = View::make<View>(Rect());
    (*m)->setBackgroundColor(Color::rgba(0, 0, 0, 0.5));
    (*m)->setUserInteractionEnabled(false);
    viewPageBox_->addSubview(*m);
  }
  // Three equal buttons with four gaps of 10: a width of 320 gives about 93.3 each, and the last
  // one ends at 310.
  const double bw = (w - 40) / 3;
  btnOriginal_ = View::make<Button>(Rect(10, h - 50, bw, 40));
  btnAuto_ = View::make<Button>(Rect(20 + bw, h - 50, bw, 40));
  btnConfirm_ = View::make<Button>(Rect(30 + 2 * bw, h - 50, bw, 40));
  for (Button* b : {btnOriginal_.get(), btnAuto_.get(), btnConfirm_.get()}) {
    b->setTitleColor(Color::whiteColor());
    b->setAutoresizingMask(FlexibleTopMargin);
  }
  btnOriginal_->addAction(TouchUpInside, [this](Control&) { actionOriginal(); });
  btnAuto_->addAction(TouchUpInside, [this](Control&) { actionAuto(); });
  btnConfirm_->addAction(TouchUpInside, [this](Control&) { actionConfirm(); });
  for (const ViewPtr& sub : std::vector<ViewPtr>{labelEvenOdd_, switchParityEnable_, viewPageBox_, btnOriginal_,
                                                 btnAuto_, btnConfirm_})
    v.addSubview(sub);
}

void BookDisplayAreaViewController::viewDidLoad() {
  anchors_.clear();
  // The handles are added after the masks and so lie above them. Type and index in anchors_ must
  // stay equal, since calculateAnchorPosition places by index and touchesMoved acts by type.
  for (int type = 0; type < 8; ++type) {
    auto a = View::make<UIAnchor>(type);
    viewPageBox_->addSubview(a);
    anchors_.push_back(a);
  }
  switchParityEnable_->setOnTintColor(Color::rgb255(216, 111, 28));
  btnConfirm_->setTitle(contents::Text("STRING_DISPLAYAREA_DONE"));
  btnOriginal_->setTitle(contents::Text("STRING_DISPLAYAREA_NOCROPS"));
  btnAuto_->setTitle(contents::Text("STRING_DISPLAYAREA_AUTO"));
  labelEvenOdd_->setText(contents::Text("STRING_DISPLAYAREA_EVENODD"));
  if (ImagePtr img = Image::named("BookView_CropButton.png")) {
    btnOriginal_->setBackgroundImage(img->resizable(EdgeInsets(20, 6, 20, 6)));
    btnAuto_->setBackgroundImage(img->resizable(EdgeInsets(20, 6, 20, 6)));
  }
  if (contents::IsIOS7() && !contents::IsPad()) {
    // Room for the status bar that lies over the screen.
    labelEvenOdd_->setFrame(labelEvenOdd_->frame().offsetBy(0, 20));
    switchParityEnable_->setFrame(switchParityEnable_->frame().offsetBy(20, 20));
    Rect box = viewPageBox_->frame();
    // The top moves down and the height shrinks by the same 20, so the bottom edge stays clear of
    // the buttons.
    viewPageBox_->setFrame(Rect(box.x(), box.y() + 20, box.width(), box.height() - 20));
    if (contents::IsJapanese()) btnConfirm_->setFrame(btnConfirm_->frame().offsetBy(0, 20));
  }
}

void BookDisplayAreaViewController::setCurrentPage(int page, ImagePtr image) {
  // Loads the view if needed, since the page box and the handles used below exist only after that.
  view();
  nPage_ = page;
  imageOriginal_ = std::move(image);
  const Rect box = viewPageBox_->frame();
  const Size is = imageOriginal_ ? imageOriginal_->size() : Size(1, 1);
  const double iw = std::max(1.0, is.width), ih = std::max(1.0, is.height);
  double x, y, w, h;
  // Compares proportions to find the side that limits the fit. An image of 600 by 800 in a free
  // space of 300 by 370 has 1.33 against 1.23, so the height is limiting: h is 370 and w is 277.
  if (ih / iw > (box.height() - 2 * kMargin) / (box.width() - 2 * kMargin)) {
    h = box.height() - 2 * kMargin;
    w = std::floor(iw / ih * h);
    x = (box.width() - w) / 2;
    y = kMargin;
  } else {
    w = box.width() - 2 * kMargin;
    h = std::floor(ih / iw * w);
    x = kMargin;
    y = (box.height() - h) / 2;
  }
  viewBackground_->setImage(imageOriginal_);
  viewBackground_->setFrame(Rect(x, y, w, h));
  rectBackground_ = Rect(x, y, w, h);
  const Rect& page_ = rectPageOriginal_;
  // Page units per point: a page 600 units wide shown 300 points wide gives 2, so a crop starting
  // 100 units in appears 50 points from the image's left edge. The page rectangle must have a real
  // size by now, as both factors are divisors below.
  const double kx = w > 0 ? page_.width() / w : 1, ky = h > 0 ? page_.height() / h : 1;
  const Rect& crop = rectPageCrops_;
  viewDisplayArea_->setFrame(Rect((crop.x() - page_.x()) / kx + x, (crop.y() - page_.y()) / ky + y,
                                  crop.width() / kx, crop.height() / ky));
  calculateAnchorPosition();
  calculateDisplayArea();
}

void BookDisplayAreaViewController::reCalculateViewPosition() {
  // Copied first, because setCurrentPage overwrites both and puts the area back to the stored
  // crops, which would lose the edit in progress.
  const Rect g = rectBackground_, d = rectDisplayArea_;
  setCurrentPage(nPage_, imageOriginal_);
  const Rect n = rectBackground_;
  if (n.width() <= 0 || n.height() <= 0 || g.width() <= 0 || g.height() <= 0) return;
  // Old size over new: an image going from x 10, width 300 to x 15, width 450 moves an area edge
  // from 70 to 105, the same fifth of the way across.
  const double rx = g.width() / n.width(), ry = g.height() / n.height();
  viewDisplayArea_->setFrame(Rect((d.x() - g.x()) / rx + n.x(), (d.y() - g.y()) / ry + n.y(),
                                  d.width() / rx, d.height() / ry));
  calculateAnchorPosition();
  calculateDisplayArea();
}

void BookDisplayAreaViewController::willAnimateRotationToInterfaceOrientation(int to, double duration) {
  (void)to;
  (void)duration;
  reCalculateViewPosition();
}

void BookDisplayAreaViewController::touchesBegan(const Touch& t) {
  pointOldTouched_ = t.locationIn(viewPageBox_.get());
}

void BookDisplayAreaViewController::touchesMoved(const Touch& t) {
  const Rect a = viewDisplayArea_->frame();
  const Rect p = viewBackground_->frame();
  const Point tp = t.locationIn(viewPageBox_.get());
  double x = a.x(), y = a.y(), w = a.width(), h = a.height();
  auto* handle = dynamic_cast<UIAnchor*>(t.view);
  if (handle && handle->superview() == viewPageBox_.get()) {
    const int type = handle->type();
    const Point c = handle->center();
    if (type == 0 || type == 3 || type == 5) {
      // The right edge stays fixed: an area from 100 to 300 whose left handle is pulled to 120
      // becomes 180 wide at x 120. Limiting the width before deriving x keeps a long pull from
      // pushing that edge along.
      w = std::max(kMinSide, a.width() + c.x - tp.x);
      x = a.maxX() - w;
    } else if (type == 2 || type == 4 || type == 7) {
      w = a.width() - c.x + tp.x;
    }
    if (type == 0 || type == 1 || type == 2) {
      h = std::max(kMinSide, a.height() + c.y - tp.y);
      y = a.maxY() - h;
    } else if (type == 5 || type == 6 || type == 7) {
      h = a.height() - c.y + tp.y;
    }
  } else if (t.view == viewPageBox_.get()) {
    const Point o = pointOldTouched_;
    // Updated before the test below, so a finger that leaves the area and comes back continues
    // from where it is instead of making the area jump.
    pointOldTouched_ = tp;
    if (!a.contains(tp)) return;
    x = std::max(p.x(), a.x() - o.x + tp.x);
    y = std::max(p.y(), a.y() - o.y + tp.y);
  } else {
    return;
  }
  // Keep the area on the page: a move past the right or bottom edge stretches from where the
  // area is now to that edge.
  const double right = std::min(x + w, p.maxX()), bottom = std::min(y + h, p.maxY());
  if (std::floor(x) < std::floor(p.x())) {
    x = p.x();
    // Dragging an area of 100 to 300 right by 20 on a page ending at 310 takes the next branch: x
    // returns to 100 and the width becomes 210. An overshoot within the same whole point is merely
    // trimmed by the last branch.
    w = right - x;
  } else if (std::floor(x + w) > std::floor(p.maxX())) {
    x = a.x();
    w = right - x;
  } else {
    w = right - x;
  }
  if (std::floor(y) < std::floor(p.y())) {
    y = p.y();
    h = bottom - y;
  } else if (std::floor(y + h) > std::floor(p.maxY())) {
    y = a.y();
    h = bottom - y;
  } else {
    h = bottom - y;
  }
  // Right and bottom handles have no lower limit until here; pulled past the opposite edge they
  // give a negative size, which becomes kMinSide.
  w = std::max(w, kMinSide);
  h = std::max(h, kMinSide);
  setDisplayArea(Rect(x, y, w, h));
}

// Does no limiting of its own, so the caller passes an area already kept on the page.
void BookDisplayAreaViewController::setDisplayArea(const Rect& area) {
  viewDisplayArea_->setFrame(area);
  calculateAnchorPosition();
  calculateDisplayArea();
}

void BookDisplayAreaViewController::calculateAnchorPosition() {
  const Rect a = viewDisplayArea_->frame();
  const double xs[3] = {a.x(), a.x() + a.width() / 2, a.maxX()};
  const double ys[3] = {a.y(), a.y() + a.height() / 2, a.maxY()};
  // Column and row for each handle type: type 4 has column 2 and row 1, the middle of the right
  // edge.
  static const int kCol[8] = {0, 1, 2, 0, 2, 0, 1, 2};
  static const int kRow[8] = {0, 0, 0, 1, 1, 2, 2, 2};
  for (size_t i = 0; i < anchors_.size(); ++i) anchors_[i]->setCenter(Point(xs[kCol[i]], ys[kRow[i]]));
}

void BookDisplayAreaViewController::calculateDisplayArea() {
  const Rect a = viewDisplayArea_->frame();
  const Rect p = viewBackground_->frame();
  // The masks tile the page around the area without overlapping, which would darken twice. For a
  // page at 10, 10 of 300 by 400 and an area at 60, 110 of 200 by 150, the top is 100 high, each
  // side 50 wide and the bottom 150 high.
  const double topH = a.y() - p.y(), leftW = a.x() - p.x();
  viewTopMask_->setFrame(Rect(p.x(), p.y(), p.width(), topH));
  viewLeftMask_->setFrame(Rect(p.x(), a.y(), leftW, a.height()));
  viewRightMask_->setFrame(Rect(a.maxX(), a.y(), p.width() - leftW - a.width(), a.height()));
  viewBottomMask_->setFrame(Rect(p.x(), a.maxY(), p.width(), p.height() - topH - a.height()));
  rectDisplayArea_ = a;
}

View* BookDisplayAreaViewController::mask(int i) const {
  const std::shared_ptr<View>* masks[4] = {&viewTopMask_, &viewLeftMask_, &viewRightMask_, &viewBottomMask_};
  return i >= 0 && i < 4 ? masks[i]->get() : nullptr;
}

void BookDisplayAreaViewController::actionConfirm() {
  if (!delegate_) {
    finish(nullptr);
    return;
  }
  BookCropsInfo info;
  info.setECropsType(2);
  const bool parity = switchParityEnable_->isOn();
  info.setIsParityEnabled(parity);
  const Rect page = rectPageOriginal_;
  const Rect p = viewBackground_->frame(), a = viewDisplayArea_->frame();
  const double kx = p.width() > 0 ? page.width() / p.width() : 1;
  const double ky = p.height() > 0 ? page.height() / p.height() : 1;
  const Rect m((a.x() - p.x()) * kx + page.x(), (a.y() - p.y()) * ky + page.y(), a.width() * kx, a.height() * ky);
  // Swaps the side margins for the facing page: on a page 600 wide from 0, a crop at 60 of width
  // 400 leaves 140 on the right, so its mirror starts at 140.
  const Rect mirror(2 * page.x() + page.width() - m.x() - m.width(), m.y(), m.width(), m.height());
  Rect odd = m, even = mirror;
  // The area was drawn on page nPage_; with parity on and an even page it belongs to the even
  // side, and the odd side gets the mirror.
  if (nPage_ % 2 != 1 && parity) std::swap(odd, even);
  // Measures from the other edge: on a page 800 high from 0, a crop at 100 of height 500 moves to
  // 200.
  if (isPDFFile_) {
    // PDF page space grows upwards.
    for (Rect* r : {&odd, &even}) *r = Rect(r->x(), 2 * page.y() + page.height() - r->y() - r->height(), r->width(), r->height());
  }
  info.setRcCropsOdd(ToBook(odd));
  info.setRcCropsEven(ToBook(even));
  finish(&info);
}

void BookDisplayAreaViewController::actionOriginal() {
  BookCropsInfo info;
  finish(&info);
}

void BookDisplayAreaViewController::actionAuto() {
  BookCropsInfo info;
  info.setECropsType(1);
  finish(&info);
}

void BookDisplayAreaViewController::finish(const BookCropsInfo* crops) {
  // The delegate may release us: hold the view, and touch no member after the call.
  ViewPtr keep = isViewLoaded() ? viewPtr() : nullptr;
  // The crops are a local of the calling action, so the delegate must copy what it wants to keep.
  // Null means closing without saving.
  if (crops && delegate_) delegate_->saveBookCrops(*crops);
  if (keep) keep->removeFromSuperview();
}
