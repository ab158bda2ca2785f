// FLXFluidTextView: heights are computed once, when the numbers of lines are set, so an
// owner that changes the font later keeps the heights it sized its bar with.
#include "iphone/Classes/Common/FLXFluidTextView.h"

#include <cmath>

#include "platform/foundation/notificationcenter.h"

using namespace qx::ui;

// Notices a new content size by comparing it with seen_, the last one handled. Each edit runs the
// base view's version first and then contentSizeMayHaveChanged, which calls contentSizeChanged
// only on a real difference; that posts the notification and adjusts the scroll offset. seen_
// starts at the current size so that the first comparison has a true starting point.
FLXFluidTextView::FLXFluidTextView(const Rect& frame) : TextView(frame) { seen_ = contentSize(); }

double FLXFluidTextView::padding(const TextView& tv) {
  EdgeInsets e = tv.textContainerInset();
  return e.top + e.bottom;
}

unsigned FLXFluidTextView::heightForNumberOfLines(unsigned n) const {
  // A line height of 16.7 with insets of 8 + 8 gives 66.1 for three lines, so 67; rounding down
  // would leave too little room.
  return static_cast<unsigned>(std::ceil(font().lineHeight() * n + padding(*this)));
}

void FLXFluidTextView::setMaximumNumberOfLines(unsigned n) {
  maxLines_ = n;
  maxHeight_ = heightForNumberOfLines(n);
}

void FLXFluidTextView::setMinimumNumberOfLines(unsigned n) {
  minLines_ = n;
  minHeight_ = heightForNumberOfLines(n);
}

void FLXFluidTextView::setContentSize(Size size) {
  TextView::setContentSize(size);
  // Recorded here too, or the next edit would announce the same size again. This path announces
  // without comparing.
  seen_ = contentSize();
  contentSizeChanged();
}

void FLXFluidTextView::contentSizeChanged() {
  // Text that has become empty posts nothing, although seen_ already holds the new size.
  if (text().empty()) return;
  qx::NotificationCenter::Default().Post(kHeightConstraintDidChangeNotification, this);
  Size cs = contentSize();
  double frameH = frame().height();
  bool caretAtEnd = selectedRange().end() >= Utf16Length(text());
  if (cs.height > frameH && caretAtEnd) {
    // Content 80 high in a 60-high view gets an offset of 20, which shows its last line.
    setContentOffset(Point(contentOffset().x, cs.height - frameH));
  }
}

void FLXFluidTextView::contentSizeMayHaveChanged() {
  if (contentSize() == seen_) return;
  seen_ = contentSize();
  contentSizeChanged();
}

void FLXFluidTextView::setText(const std::string& utf8) {
  TextView::setText(utf8);
  contentSizeMayHaveChanged();
}

void FLXFluidTextView::insertText(const std::string& utf8) {
  TextView::insertText(utf8);
  contentSizeMayHaveChanged();
}

void FLXFluidTextView::deleteBackward() {
  TextView::deleteBackward();
  contentSizeMayHaveChanged();
}

void FLXFluidTextView::returnKey() {
  TextView::returnKey();
  contentSizeMayHaveChanged();
}
