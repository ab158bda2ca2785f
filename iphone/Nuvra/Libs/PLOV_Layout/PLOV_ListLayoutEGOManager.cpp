// PLOV_ListLayoutEGOManager: a trigger asks the delegate at once and ends the refresh after
// a delay (none after a load-more), on a timer the manager cancels when it goes. Only a
// load-more of more than one item scrolls back to where the pull started.
#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_ListLayoutEGOManager.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {
constexpr double kHeaderHeight = 65;
}

PLOV_ListLayoutEGOManager::PLOV_ListLayoutEGOManager(const Rect& frame)
    : PLOV_ListLayoutManager(frame) {
  // Placed one full view height above the content, so it is out of sight until the list is pulled
  // down.
  pullDown_ = View::make<RefreshHeaderView>(
      Rect(0, -bounds().height(), bounds().width(), bounds().height()));
  pullDown_->setDelegate(this);
  pullUp_ = View::make<PLOV_LoadMoreFooterView>(
      Rect(0, contentSize().height, bounds().width(), kHeaderHeight));
  addHeaders();
  setDelegate(this);
  isGetMoreFinish = false;
  lastFreshNum = 0;
}

PLOV_ListLayoutEGOManager::~PLOV_ListLayoutEGOManager() {
  // The timer's callback captures this, so it must not fire after destruction.
  if (doneTimer_) qx::RunLoop::Main().CancelTimer(doneTimer_);
  pullDown_->setDelegate(nullptr);
}

void PLOV_ListLayoutEGOManager::addHeaders() {
  addSubview(pullDown_);
  addSubview(pullUp_);
}

// Both strips are added again after the base reload, so they are in place whatever it did with the
// subviews.
void PLOV_ListLayoutEGOManager::freshAndReload() {
  PLOV_ListLayoutManager::freshAndReload();
  addHeaders();
}

void PLOV_ListLayoutEGOManager::scrollViewDidScroll(ScrollView& sv) {
  pullDown_->refreshScrollViewDidScroll(sv);
  pullUp_->scrollViewDidScroll(sv, reloading);
}

void PLOV_ListLayoutEGOManager::scrollViewDidEndDragging(ScrollView& sv, bool decelerate) {
  (void)decelerate;
  pullDown_->refreshScrollViewDidEndDragging(sv);  // triggers through its delegate call
  // reloading is read after the header's call, so if the header has just started a refresh the
  // footer refuses and one drag cannot start both.
  if (pullUp_->scrollViewDidEndDragging(sv, reloading)) triggered(true);
}

void PLOV_ListLayoutEGOManager::refreshHeaderDidTriggerRefresh(RefreshHeaderView& header) {
  (void)header;
  triggered(false);
}

bool PLOV_ListLayoutEGOManager::refreshHeaderDataSourceIsLoading(RefreshHeaderView& header) {
  (void)header;
  return reloading;
}

// Common end of both pulls. Even when no delegate answers, the timer is set, so that refreshDone
// brings the strips back to rest.
void PLOV_ListLayoutEGOManager::triggered(bool fromBottom) {
  // Taken before the delegate runs, since new items may change the content; layoutSubviews scrolls
  // back to it after a load-more.
  currentOffsetY = static_cast<float>(contentOffset().y);
  double delay = kRefreshDelay;
  if (fromBottom) {
    if (layoutDelegate && layoutDelegate->answersTrigerFreshMore()) {
      reloading = true;
      const int n = layoutDelegate->trigerFreshMore();
      // Zero or a negative count means nothing new: no scroll back is requested, but the refresh
      // still ends normally.
      if (n > 0) {
        lastFreshNum = n;
        isGetMoreFinish = true;
      }
      delay = 0;
    }
  } else if (layoutDelegate && layoutDelegate->answersTrigerFreshNews()) {
    reloading = true;
    const int n = layoutDelegate->trigerFreshNews();
    if (n > 0) lastFreshNum = n;
  }
  // A second trigger replaces the pending end, so refreshDone runs once for both.
  if (doneTimer_) qx::RunLoop::Main().CancelTimer(doneTimer_);
  doneTimer_ = qx::RunLoop::Main().AddTimer(delay, [this] {
    // Cleared first, so that neither a new trigger nor the destructor cancels a timer that has
    // already fired.
    doneTimer_ = {};
    refreshDone();
  });
}

// reloading must drop before reload, because layoutSubviews skips placing the items while it is
// set.
void PLOV_ListLayoutEGOManager::refreshDone() {
  reloading = false;
  pullDown_->refreshScrollViewDataSourceDidFinishedLoading(*this);
  pullUp_->finishedLoading(*this);
  reload();
}

void PLOV_ListLayoutEGOManager::layoutSubviews() {
  ScrollView::layoutSubviews();
  // Content shorter than the view still puts the strip at the view's bottom edge: 200 points of
  // content in a view of 480 gives y = 480.
  pullUp_->setFrame(Rect(0, std::max(contentSize().height, bounds().height()), bounds().width(),
                         kHeaderHeight));
  // The strip above is moved in every pass, but items and counters wait until the refresh has
  // ended.
  if (reloading) return;
  if (isGetMoreFinish) {
    if (lastFreshNum > 1) setContentOffset(Point(contentOffset().x, currentOffsetY), true);
    // Used up at once, since layout runs again while scrolling and would otherwise keep pulling
    // the list back.
    isGetMoreFinish = false;
  }
  if (lastFreshNum > 0) lastFreshNum = 0;
  layoutItems();
}

// ---- the load-more strip ----

PLOV_LoadMoreFooterView::PLOV_LoadMoreFooterView(const Rect& frame) : View(frame) {
  setAutoresizingMask(FlexibleWidth);
  label_ = View::make<Label>(Rect(0, 20, frame.width(), 20));
  label_->setAutoresizingMask(FlexibleWidth);
  label_->setTextAlignment(TextAlignment::Center);
  label_->setFont(Font::boldSystemFont(13));
  label_->setTextColor(Color::rgb255(87, 108, 137));
  addSubview(label_);
  setState(State::Normal);
}

std::string PLOV_LoadMoreFooterView::displayText() const { return label_->text(); }

// How far the visible bottom lies beyond the end of the content: offset 600 in a view of 480 over
// 1000 points gives 80. Short content counts as one view high, so at rest the result is 0 and not
// positive.
double PLOV_LoadMoreFooterView::pastEnd(ScrollView& sv) {
  const double end = std::max(sv.contentSize().height, sv.bounds().height());
  return sv.contentOffset().y + sv.bounds().height() - end;
}

void PLOV_LoadMoreFooterView::scrollViewDidScroll(ScrollView& sv, bool loading) {
  // Only a finger on the list may switch the prompt; coasting and animated scrolls leave it alone.
  if (loading || state_ == State::Loading || !sv.isDragging()) return;
  const double past = pastEnd(sv);
  // The two tests cannot undo each other in one call: falling back needs a distance at or under
  // the limit, and moving on needs one above it.
  if (state_ == State::Pulling && past <= kTriggerDistance) setState(State::Normal);
  if (state_ == State::Normal && past > kTriggerDistance) setState(State::Pulling);
}

bool PLOV_LoadMoreFooterView::scrollViewDidEndDragging(ScrollView& sv, bool loading) {
  // Measures the distance again instead of trusting the Pulling state, which reflects only the
  // last scroll event.
  if (loading || state_ == State::Loading || pastEnd(sv) <= kTriggerDistance) return false;
  setState(State::Loading);
  // Reads the current insets and changes only the bottom, so a top inset set for the header
  // survives.
  EdgeInsets in = sv.contentInset();
  in.bottom = kLoadingInset;
  sv.setContentInset(in);
  return true;
}

// refreshDone calls this after either kind of refresh, so the bottom inset is 0 and the prompt is
// back to normal each time.
void PLOV_LoadMoreFooterView::finishedLoading(ScrollView& sv) {
  EdgeInsets in = sv.contentInset();
  in.bottom = 0;
  sv.setContentInset(in);
  setState(State::Normal);
}

// State and label change together here, so the text shown matches state_. The English phrases are
// the look-up keys for the translations and must match them exactly.
void PLOV_LoadMoreFooterView::setState(State s) {
  state_ = s;
  const char* key = s == State::Normal    ? "Pull down to load more..."
                    : s == State::Pulling ? "Release to load more..."
                                          : "Loading...";
  label_->setText(qx::LocalizedString(key));
}
