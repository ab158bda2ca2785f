// QXIndicators: the platform's activity indicator and notice view.
#include "iphone/Classes/Common/QXIndicators.h"

#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/noticeview.h"
#include "platform/ui/window.h"

using namespace qx::ui;

// Styles are matched in turn, so whatever is neither Gray nor White becomes WhiteLarge; a value
// added to the enum would land there too.
std::shared_ptr<View> QXMakeSpinner(QXSpinnerStyle style, const Rect& frame) {
  ActivityIndicatorStyle s = style == QXSpinnerStyle::Gray    ? ActivityIndicatorStyle::Gray
                             : style == QXSpinnerStyle::White ? ActivityIndicatorStyle::White
                                                              : ActivityIndicatorStyle::WhiteLarge;
  auto spinner = std::make_shared<ActivityIndicatorView>(s);
  spinner->setFrame(frame);
  spinner->setHidesWhenStopped(true);
  return spinner;
}

void QXStartSpinner(View* spinner) {
  // The cast gives null for a null pointer or a view of another class, so the call then does
  // nothing; stopping works the same way.
  if (auto* s = dynamic_cast<ActivityIndicatorView*>(spinner)) s->startAnimating();
}

void QXStopSpinner(View* spinner) {
  if (auto* s = dynamic_cast<ActivityIndicatorView*>(spinner)) s->stopAnimating();
}

bool QXSpinnerIsAnimating(const View* spinner) {
  auto* s = dynamic_cast<const ActivityIndicatorView*>(spinner);
  // Null or a view that is no spinner counts as not animating.
  return s && s->isAnimating();
}

std::shared_ptr<View> QXShowNotice(Window* window, const std::string& text, double seconds) {
  if (!window) return nullptr;
  return NoticeView::show(text, seconds, window);
}

void QXHideNotice(View* notice) {
  if (!notice) return;
  // Only the notice now current goes through hideCurrent; an older one is just taken out of its
  // superview, so hiding it late cannot close its successor.
  if (NoticeView::current() == notice) NoticeView::hideCurrent();
  else notice->removeFromSuperview();
}

std::string QXNoticeText(const View* notice) { return notice ? notice->displayText() : std::string(); }
