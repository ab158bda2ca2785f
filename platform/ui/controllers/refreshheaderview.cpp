// Pull-to-refresh header.
//   Normal  --drag past 65-->        Pulling   (refreshScrollViewDidScroll)
//   Pulling --drag back-->           Normal    (refreshScrollViewDidScroll)
//   any     --release at >= 65-->    Loading   (refreshScrollViewDidEndDragging; inset 60)
//   Loading --finished loading-->    Normal    (refreshScrollViewDataSourceDidFinishedLoading)
// Nothing here runs off the main thread: the owner's reload is queued on the run loop by the
// delegate, and the state is only touched by these calls.
#include "platform/ui/controllers/refreshheaderview.h"

#include <cairo.h>

#include <ctime>

#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

namespace qx::ui {

namespace {
std::string& StringsTable() {
  // One table name serves all headers. Changing it does not touch labels already filled; they pick
  // up the new table when their text is next set.
  static std::string t;
  return t;
}
std::string Text(const std::string& key) { return Bundle::Main().LocalizedString(key, "", StringsTable()); }

/// The arrow that points down while pulling and up once a release would refresh.
class RefreshArrow : public View {
 public:
  RefreshArrow() : View(Rect(0, 0, 20, 40)) { setBackgroundColor(Color::clear()); }
  const char* className() const override { return "RefreshArrow"; }
  bool up = false;
  void draw(cairo_t* cr, const Rect&) override {
    Rect b = bounds();
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    cairo_set_line_width(cr, 2);
    // Here top is the tip and bottom the tail, whichever way the arrow points. At a height of 40
    // the up arrow has its tip at y 4 and tail at 36; the down arrow has them exchanged.
    double top = up ? 4 : b.height() - 4, bottom = up ? b.height() - 4 : 4;
    cairo_move_to(cr, b.midX(), bottom);
    cairo_line_to(cr, b.midX(), top);
    // The barbs start 6 points back from the tip towards the tail: y 10 for the up arrow, 30 for
    // the down arrow.
    cairo_move_to(cr, b.midX() - 6, top + (up ? 6 : -6));
    cairo_line_to(cr, b.midX(), top);
    cairo_line_to(cr, b.midX() + 6, top + (up ? 6 : -6));
    cairo_stroke(cr);
  }
};
}  // namespace

int64_t RefreshHeaderDelegate::refreshHeaderDataSourceLastUpdated(RefreshHeaderView& header) {
  (void)header;
  return Clock::WallSeconds();
}

void RefreshHeaderView::setStringsTable(const std::string& table) { StringsTable() = table; }

RefreshHeaderView::RefreshHeaderView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.89, 0.91, 0.93));
  setAutoresizingMask(FlexibleWidth);
  statusLabel_ = std::make_shared<Label>();
  statusLabel_->setFont(Font::boldSystemFont(13));
  statusLabel_->setTextColor(Color::rgba(0.34, 0.42, 0.53));
  statusLabel_->setTextAlignment(TextAlignment::Center);
  statusLabel_->setBackgroundColor(Color::clear());
  addSubview(statusLabel_);
  dateLabel_ = std::make_shared<Label>();
  dateLabel_->setFont(Font::systemFont(12));
  dateLabel_->setTextColor(Color::rgba(0.34, 0.42, 0.53));
  dateLabel_->setTextAlignment(TextAlignment::Center);
  dateLabel_->setBackgroundColor(Color::clear());
  addSubview(dateLabel_);
  arrow_ = std::make_shared<RefreshArrow>();
  addSubview(arrow_);
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  addSubview(spinner_);
  // No delegate is set yet, so this fills the status text but leaves the date line empty until a
  // later return to Normal or a call to refreshLastUpdatedDate().
  setState(State::Normal);
}

RefreshHeaderView::~RefreshHeaderView() = default;

std::string RefreshHeaderView::displayText() const { return statusLabel_->text(); }

// Places everything from the bottom edge, the part next to the content that a pull uncovers first.
// In a strip 400 high the status line sits at 352, the date at 370, the arrow at 345 and the
// spinner at 362.
void RefreshHeaderView::layoutSubviews() {
  Rect b = bounds();
  statusLabel_->setFrame(Rect(0, b.height() - 48, b.width(), 20));
  dateLabel_->setFrame(Rect(0, b.height() - 30, b.width(), 20));
  arrow_->setFrame(Rect(25, b.height() - 55, 20, 40));
  spinner_->setFrame(Rect(25, b.height() - 38, 20, 20));
}

void RefreshHeaderView::setState(State s) {
  state_ = s;
  // The cast holds because the constructor is the one place that sets arrow_, and it stores a
  // RefreshArrow.
  auto* arrow = static_cast<RefreshArrow*>(arrow_.get());
  switch (s) {
    // Entered from Normal alone, so the arrow is already visible and the spinner stopped.
    case State::Pulling:
      statusLabel_->setText(Text("releaserefresh"));
      arrow->up = true;
      break;
    case State::Normal:
      statusLabel_->setText(Text("downrefresh"));
      arrow->up = false;
      arrow_->setHidden(false);
      spinner_->stopAnimating();
      // Each return to Normal asks for the date again, which is how the line changes after a load.
      refreshLastUpdatedDate();
      break;
    case State::Loading:
      statusLabel_->setText(Text("loading"));
      arrow_->setHidden(true);
      spinner_->startAnimating();
      break;
  }
}

void RefreshHeaderView::refreshLastUpdatedDate() {
  if (!delegate_) return;
  time_t t = static_cast<time_t>(delegate_->refreshHeaderDataSourceLastUpdated(*this));
  struct tm tmv;
  localtime_r(&t, &tmv);
  // The formatted date takes 11 characters and a terminator, well within the buffer.
  char buf[32];
  strftime(buf, sizeof buf, "%m-%d %H:%M", &tmv);
  std::string line = Text("lastupdate") + ": " + buf;
  dateLabel_->setText(line);
  // Stores the finished line as displayed, label and local time included, not the number of
  // seconds.
  UserDefaults::Standard().SetString("PullToRefreshView_LastRefresh", line);
}

void RefreshHeaderView::setTopInset(ScrollView& sv, double top, double duration) {
  // The model value is final at once (settling after a release already uses it).
  View::animate(duration, [&sv, top]() {
    // Starts from the present inset so that the other three sides keep their values.
    EdgeInsets e = sv.contentInset();
    e.top = top;
    sv.setContentInset(e);
  });
}

void RefreshHeaderView::refreshScrollViewDidScroll(ScrollView& sv) {
  // Offsets that change without a finger, such as settling or an animated scroll, do not move the
  // state.
  if (state_ == State::Loading || !sv.isDragging()) return;
  bool loading = delegate_ && delegate_->refreshHeaderDataSourceIsLoading(*this);
  if (loading) return;
  double y = sv.contentOffset().y;
  // Pulling down makes the offset negative: -70 switches to Pulling, and going back to -50
  // switches to Normal. At exactly -65 neither branch applies, so the state holds still on the
  // threshold.
  if (state_ == State::Pulling && y > -kTriggerDistance && y < 0) setState(State::Normal);
  else if (state_ == State::Normal && y < -kTriggerDistance) setState(State::Pulling);
}

bool RefreshHeaderView::refreshScrollViewDidEndDragging(ScrollView& sv) {
  bool loading = delegate_ && delegate_->refreshHeaderDataSourceIsLoading(*this);
  // Tests the offset, not the state: a release at exactly -65 triggers even if the state is still
  // Normal, while one at -64 does not.
  if (sv.contentOffset().y > -kTriggerDistance || loading) {
    if (state_ == State::Pulling) setState(State::Normal);
    return false;
  }
  // The delegate may drop the last reference to this header; the local one lets the lines after
  // the call run. For a header not owned by a shared pointer, lock() gives null instead of
  // throwing.
  auto keep = weak_from_this().lock();
  // The delegate runs before the state becomes Loading. The finished-loading call must come after
  // this method has returned, or the state and inset set below would override it.
  if (delegate_) delegate_->refreshHeaderDidTriggerRefresh(*this);
  setState(State::Loading);
  setTopInset(sv, kLoadingInset, kOpenDuration);
  return true;
}

void RefreshHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& sv) {
  setTopInset(sv, 0, kCloseDuration);
  // If the content still rests above its top limit, it scrolls back with animation and keeps its
  // x. While the user is dragging, the offset is left to the finger.
  if (!sv.isDragging() && sv.contentOffset().y < sv.minContentOffset().y) {
    sv.setContentOffset(Point(sv.contentOffset().x, sv.minContentOffset().y), true);
  }
  setState(State::Normal);
}

}  // namespace qx::ui
