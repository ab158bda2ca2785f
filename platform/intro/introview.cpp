// The scroll view holds one page more than the intro has: an empty, see-through page. Settling
// on it finishes the intro, so the last swipe uncovers the screen beneath as the intro leaves.
#include "platform/intro/introview.h"

#include <cmath>

#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

namespace qx::ui {

namespace {
constexpr double kIndicatorHeight = 20, kIndicatorBottom = 37;
const Color kTitleRed = Color::rgb255(200, 20, 46);
}

IntroView::IntroView(const Rect& frame, std::vector<IntroPage> pages)
    : View(frame), pages_(std::move(pages)) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
  const double w = frame.size.width, h = frame.size.height;
  scroll_ = View::make<ScrollView>(Rect(0, 0, w, h));
  scroll_->setPagingEnabled(true);
  scroll_->setBounces(false);
  scroll_->setShowsHorizontalScrollIndicator(false);
  scroll_->setShowsVerticalScrollIndicator(false);
  scroll_->setBackgroundColor(Color::clear());
  scroll_->setContentSize(Size(w * (pages_.size() + 1), h));
  scroll_->setDelegate(this);
  for (size_t i = 0; i < pages_.size(); ++i) {
    auto page = View::make<ImageView>(Rect(w * i, 0, w, h));
    ImagePtr picture = Image::named(pages_[i].titleImageName);
    page->setImage(picture);
    if (!picture && !pages_[i].title.empty()) {
      auto label = View::make<Label>(Rect(20, h / 2 - 40, w - 40, 80));
      label->setText(pages_[i].title);
      label->setNumberOfLines(0);
      label->setTextAlignment(TextAlignment::Center);
      label->setFont(Font::boldSystemFont(24));
      label->setTextColor(kTitleRed);
      page->addSubview(label);
    }
    page->setContentMode(ContentMode::ScaleAspectFill);
    page->setClipsToBounds(true);
    page->setBackgroundColor(Color::whiteColor());
    page->setTag(static_cast<int>(i) + 1);
    page->setUserInteractionEnabled(true);
    if (i + 1 == pages_.size()) {
      auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { finish(); });
      page->addGestureRecognizer(tap);
    }
    scroll_->addSubview(page);
  }
  addSubview(scroll_);
  // The page indicator: dots grey and the current one in the titles' red, seen on white
  // pages and on pictures alike; a tap beside the current dot steps a page.
  // As wide as its dots and a margin, so the rest of the last page's bottom still finishes.
  const double dotsWidth = 16.0 * pages_.size();
  pageControl_ = View::make<PageControl>(
      Rect((w - dotsWidth) / 2 - kIndicatorHeight, h - kIndicatorBottom, dotsWidth + 2 * kIndicatorHeight,
           kIndicatorHeight));
  pageControl_->setNumberOfPages(static_cast<int>(pages_.size()));
  pageControl_->setPageIndicatorTintColor(Color::rgba(0.72, 0.72, 0.72));
  pageControl_->setCurrentPageIndicatorTintColor(kTitleRed);
  pageControl_->addTarget(this, ValueChanged, [this](Control& c) {
    const double pw = bounds().size.width;
    scroll_->setContentOffset(Point(pw * static_cast<PageControl&>(c).currentPage(), 0), true);
  });
  addSubview(pageControl_);
  scrollViewDidScroll(*scroll_);
}

IntroView::~IntroView() {
  if (scroll_) scroll_->setDelegate(nullptr);
}

int IntroView::currentPage() const {
  double w = bounds().size.width;
  if (w <= 0) return 0;
  return static_cast<int>(std::lround(scroll_->contentOffset().x / w));
}

void IntroView::showInView(View* parent, double duration) {
  if (!parent) return;
  parent->addSubview(self());
  if (duration > 0) {
    setAlpha(0);
    View::animate(duration, [this] { setAlpha(1); });
  }
}

void IntroView::finish() {
  if (finished_) return;
  finished_ = true;
  ViewPtr keep = self();  // the superview may hold the last reference
  View::animate(kFadeOutSeconds, [this] { setAlpha(0); }, [this, keep](bool) {
    removeFromSuperview();
    if (delegate_) delegate_->introDidFinish(*this);
  });
}

void IntroView::setLastPageHint(const std::string& text) {
  if (hint_) hint_->removeFromSuperview();
  hint_.reset();
  if (!text.empty()) {
    const double w = bounds().size.width;
    auto label = View::make<Label>(Rect(20, pageControl_->frame().y(), w - 40, kIndicatorHeight));
    label->setText(text);
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(14));
    label->setTextColor(kTitleRed);
    label->setBackgroundColor(Color::clear());
    label->setUserInteractionEnabled(false);  // a tap there finishes, as on the rest of the page
    hint_ = label;
    addSubview(hint_);
  }
  scrollViewDidScroll(*scroll_);
}

void IntroView::scrollViewDidScroll(ScrollView& sv) {
  const double w = bounds().size.width;
  if (w <= 0) return;
  const double x = sv.contentOffset().x;
  const int n = pageCount();
  // Over the last swipe the intro fades out with the page that leaves.
  const double beyond = x - (n - 1) * w;
  if (n > 0 && beyond > 0) setAlpha(std::max(0.0, 1 - beyond / w));
  if (pageControl_) pageControl_->setCurrentPage(currentPage());
  // On the last page the hint says how to go on, in the dots' place.
  const bool onLast = n > 0 && currentPage() >= n - 1;
  if (hint_) hint_->setHidden(!onLast);
  if (pageControl_) pageControl_->setHidden(hint_ && onLast);
}

void IntroView::scrollViewDidEndDecelerating(ScrollView& sv) {
  (void)sv;
  if (currentPage() >= pageCount()) finish();
}

}  // namespace qx::ui
