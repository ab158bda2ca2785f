// QXSegmentedControl: the block hears every press, also one on the already selected segment.
#include "iphone/Classes/Common/QXSegmentedControl.h"

#include "platform/ui/button.h"

using namespace qx::ui;

namespace {

// Builds two picture buttons side by side and moves the selection between them. Taps on either
// button end in press, which changes the selected state and the touch setting as a pair and then
// calls the listener with the index.
std::shared_ptr<Button> MakeSegment(const Rect& frame, const std::string& side,
                                    const std::string& title) {
  auto b = std::make_shared<Button>(frame, ButtonType::Custom);
  b->setBackgroundImage(Image::named("segmentedControl_" + side + "_normal"), StateNormal);
  b->setBackgroundImage(Image::named("segmentedControl_" + side + "_selected"), StateSelected);
  b->setAdjustsImageWhenHighlighted(false);
  b->setTitleColor(Color::rgb255(200, 20, 46), StateNormal);
  b->setTitleColor(Color::whiteColor(), StateSelected);
  b->setTitle(title, StateNormal);
  b->titleLabel()->setFont(Font::systemFont(16));
  return b;
}

}  // namespace

QXSegmentedControl::QXSegmentedControl(const Rect& frame, const std::string& leftTitle,
                                       const std::string& rightTitle, SegmentedListener listener)
    : View(frame), segmentedListener_(std::move(listener)) {
  double w = frame.width(), h = frame.height();
  // Each button takes half the width: a 200-point frame gives the left one 0 to 100 and the right
  // one 100 to 200.
  leftButton_ = MakeSegment(Rect(0, 0, w / 2, h), "left", leftTitle);
  rightButton_ = MakeSegment(Rect(w / 2, 0, w / 2, h), "right", rightTitle);
  leftButton_->setSelected(true);
  leftButton_->setUserInteractionEnabled(false);
  rightButton_->setSelected(false);
  rightButton_->setUserInteractionEnabled(true);
  leftButton_->addTarget(this, TouchUpInside, [this](Control&) { leftButtonPressed(); });
  rightButton_->addTarget(this, TouchUpInside, [this](Control&) { rightButtonPressed(); });
  addSubview(leftButton_);
  addSubview(rightButton_);
}

void QXSegmentedControl::press(int index) {
  // Index 0 means left; any other value is taken as right.
  Button* mine = index == 0 ? leftButton_.get() : rightButton_.get();
  Button* other = index == 0 ? rightButton_.get() : leftButton_.get();
  if (!mine->isSelected()) {
    mine->setSelected(true);
    // The selected button stops taking touches and the other starts, so the next tap can only
    // switch.
    mine->setUserInteractionEnabled(false);
    other->setSelected(false);
    other->setUserInteractionEnabled(true);
  }
  if (!segmentedListener_) return;
  // Calls a copy, so a listener that replaces segmentedListener_ while it runs does not destroy
  // itself mid-call.
  SegmentedListener l = segmentedListener_;
  l(index);
}
