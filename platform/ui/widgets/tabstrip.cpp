// The bar rests a little longer than a slot and slides to exactly the tapped button; the
// selection itself changes only when the slide has ended, so a list behind the strip is asked
// once, for the tab the user ends up on.
#include "platform/ui/widgets/tabstrip.h"

namespace qx::ui {

// Lays out one button per title in equal slots and moves a single bar view among them. setTitles
// rebuilds the row, while setSelectedIndex and tapTab change the selection; each path ends in
// Recolour once selected_ is settled. sliding_ is up from a tap until its animation completes, and
// further taps are dropped meanwhile.
TabStrip::TabStrip(const Rect& frame, Style style) : ScrollView(frame), style_(style) {
  setBackgroundColor(Color::clear());
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setAlwaysBounceVertical(false);
  bar_ = View::make<View>();
  bar_->setBackgroundColor(style_.selectedColor);
  // The bar is added after the buttons, so where it overlaps one the touch must pass through to
  // it.
  bar_->setUserInteractionEnabled(false);
}

void TabStrip::setTitles(const std::vector<std::string>& titles) {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  const double h = frame().height();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto b = std::make_shared<Button>(
        Rect(style_.tabWidth * static_cast<double>(i) + style_.buttonInset, (h - style_.buttonHeight) / 2,
             style_.tabWidth - 2 * style_.buttonInset, style_.buttonHeight),
        ButtonType::Custom);
    b->setBackgroundColor(Color::clear());
    b->titleLabel()->setFont(Font::systemFont(style_.fontSize));
    b->setTitle(titles[i]);
    const int index = static_cast<int>(i);
    b->addTarget(this, TouchUpInside, [this, index](Control&) { tapTab(index); });
    addSubview(b);
    buttons_.push_back(b);
  }
  setContentSize(Size(style_.tabWidth * static_cast<double>(titles.size()), h));
  // An empty list also lands here, since 0 >= 0, and leaves the selection at 0.
  if (selected_ >= count()) selected_ = 0;
  // A slide's completion returns when it finds this flag down, so an index from the old row is not
  // applied.
  sliding_ = false;
  bar_->removeFromSuperview();
  if (!buttons_.empty()) {
    addSubview(bar_);
    bar_->setFrame(RestingBar(selected_));
  }
  Recolour();
}

void TabStrip::setSelectedIndex(int index) {
  if (index < 0 || index >= count()) return;
  selected_ = index;
  bar_->setFrame(RestingBar(index));
  Recolour();
}

void TabStrip::tapTab(int index) {
  if (index < 0 || index >= count() || index == selected_ || sliding_) return;
  sliding_ = true;
  const Rect target = buttons_[index]->frame();
  Rect to = bar_->frame();
  to.origin.x = target.x();
  to.size.width = target.width();
  // The completion may run after the strip is gone, so it tests this before touching any member.
  std::weak_ptr<View> weak = self();
  View::animate(style_.slideSeconds, [this, to] { bar_->setFrame(to); },
                [this, weak, index](bool) {
                  if (weak.expired() || !sliding_) return;
                  sliding_ = false;
                  selected_ = index;
                  Recolour();
                  scrollRectToVisible(Rect(style_.tabWidth * index, 0, style_.tabWidth, frame().height()), true);
                  // Told last, so the delegate already reads the new selectedIndex() and
                  // isSliding() is false.
                  if (delegate_) delegate_->tabStripDidSelect(*this, index);
                });
}

Button* TabStrip::button(int index) const {
  return index >= 0 && index < count() ? buttons_[index].get() : nullptr;
}

// With the default style, tab 1 in a strip 40 high gets x = 106 + 5 = 111, y = 40 - 1 - 2 = 37 and
// width 106 + 8 = 114.
Rect TabStrip::RestingBar(int index) const {
  return Rect(style_.tabWidth * index + style_.buttonInset,
              frame().height() - style_.barBottomGap - style_.barThickness,
              style_.tabWidth + style_.barExtra, style_.barThickness);
}

void TabStrip::Recolour() {
  for (int i = 0; i < count(); ++i)
    buttons_[i]->setTitleColor(i == selected_ ? style_.selectedColor : style_.titleColor);
}

}  // namespace qx::ui
