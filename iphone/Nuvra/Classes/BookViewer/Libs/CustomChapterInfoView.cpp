// CustomChapterInfoView: the strings' formats take their numbers as ready texts ("%@"), so a
// translation can never make a number be read as anything else.
#include "iphone/Nuvra/Classes/BookViewer/Libs/CustomChapterInfoView.h"

#include <cstdio>

#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"

using namespace qx::ui;

namespace {

std::shared_ptr<Label> MakeLabel(View& parent, const Rect& frame, TextAlignment align) {
  auto label = View::make<Label>(frame);
  label->setTextAlignment(align);
  label->setFont(Font::boldSystemFont(13));
  label->setBackgroundColor(Color::clear());
  parent.addSubview(label);
  return label;
}

}  // namespace

CustomChapterInfoView::CustomChapterInfoView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  const double w = frame.width(), h = frame.height();
  // Added before the labels so that it lies beneath them.
  customBackgroundView_ = View::make<View>(Rect(0, 0, w, h));
  customBackgroundView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  customBackgroundView_->setBackgroundColor(Color::clear());
  addSubview(customBackgroundView_);
  // Two layouts share the panel. In a 320 by 40 frame the chapter gets (10, 2, 300, 18), with
  // progress at (10, 20, 150, 18) and page at (160, 20, 150, 18) below it. The pair without a
  // chapter uses the same columns over the full height of 40. The layouts overlap, so each setter
  // empties the labels it does not fill.
  const double half = h / 2;
  chapterInfo_ = MakeLabel(*this, Rect(10, 2, w - 20, half - 2), TextAlignment::Left);
  percentageInfo_ = MakeLabel(*this, Rect(10, half, (w - 20) / 2, half - 2), TextAlignment::Left);
  pageNoInfo_ = MakeLabel(*this, Rect(w / 2, half, (w - 20) / 2, half - 2), TextAlignment::Right);
  noChapPercentageInfo_ = MakeLabel(*this, Rect(10, 0, (w - 20) / 2, h), TextAlignment::Left);
  noChapPageNoInfo_ = MakeLabel(*this, Rect(w / 2, 0, (w - 20) / 2, h), TextAlignment::Right);
  for (Label* l : {chapterInfo_.get(), percentageInfo_.get(), pageNoInfo_.get(),
                   noChapPercentageInfo_.get(), noChapPageNoInfo_.get()})
    l->setAutoresizingMask(FlexibleWidth);
}

std::string CustomChapterInfoView::ProcessText(float percent) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", static_cast<double>(percent));
  return qx::FormatText(qx::LocalizedStringOrEmpty("STRING_GOTOPAGE_PROMPT_PROCESS"), {number});
}

std::string CustomChapterInfoView::PageText(int page, int count) {
  return qx::FormatText(qx::LocalizedStringOrEmpty("STRING_GOTOPAGE_PROMPT_PAGE"),
                        {std::to_string(page), std::to_string(count)});
}

// An empty chapter selects the one-row layout; otherwise the two-row layout is used. Each branch
// writes all five labels, so no text is left from an earlier call.
void CustomChapterInfoView::setChapterPageDocText(const std::string& chapter, float percent,
                                                  int pageNumber, int totalNumber) {
  if (!chapter.empty()) {
    noChapPageNoInfo_->setText("");
    noChapPercentageInfo_->setText("");
    chapterInfo_->setText(chapter);
    percentageInfo_->setText(ProcessText(percent));
    pageNoInfo_->setText(PageText(pageNumber, totalNumber));
    return;
  }
  chapterInfo_->setText("");
  percentageInfo_->setText("");
  pageNoInfo_->setText("");
  noChapPercentageInfo_->setText(ProcessText(percent));
  noChapPageNoInfo_->setText(PageText(pageNumber, totalNumber));
}

// Here the title takes the left label of the one-row layout and progress the right one, as there
// is no page to show. With an empty chapter, progress goes alone to the lower left label.
void CustomChapterInfoView::setChapterNoPageDocText(const std::string& chapter, float percent) {
  if (!chapter.empty()) {
    chapterInfo_->setText("");
    percentageInfo_->setText("");
    pageNoInfo_->setText("");
    noChapPercentageInfo_->setText(chapter);
    noChapPageNoInfo_->setText(ProcessText(percent));
    return;
  }
  noChapPageNoInfo_->setText("");
  noChapPercentageInfo_->setText("");
  chapterInfo_->setText("");
  pageNoInfo_->setText("");
  percentageInfo_->setText(ProcessText(percent));
}

// The message borrows the lower left label and replaces the reading position, which returns only
// when one of the chapter setters is called again. A key with no string leaves the whole panel
// blank.
void CustomChapterInfoView::showOnly(const std::string& key) {
  noChapPageNoInfo_->setText("");
  noChapPercentageInfo_->setText("");
  chapterInfo_->setText("");
  pageNoInfo_->setText("");
  percentageInfo_->setText(qx::LocalizedStringOrEmpty(key));
}

void CustomChapterInfoView::setLockText() { showOnly("STRING_READING_LOCK_SCREEN"); }
void CustomChapterInfoView::setUnLockText() { showOnly("STRING_READING_UNLOCK_SCREEN"); }
void CustomChapterInfoView::setLockPageDirectionText() { showOnly("STRING_READING_LOCK_DIRECTION"); }
void CustomChapterInfoView::setUnLockDirectionText() {
  showOnly("STRING_READING_UNLOCK_DIRECTION");
}

void CustomChapterInfoView::touchesEnded(const Touch&) {
  // The touch itself is not examined, so the delegate learns that the panel was touched but not
  // where.
  if (delegate_) delegate_->clickCustomChapterInfoView();
}
