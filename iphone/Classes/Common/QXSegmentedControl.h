// QXSegmentedControl: the chat tab's two-segment switch drawn with pictures; reports the
// tapped segment (0 left, 1 right) through a block.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace qx::ui { class Button; }

class QXSegmentedControl : public qx::ui::View {
 public:
  using SegmentedListener = std::function<void(int index)>;

  /// The left segment starts selected; the selected segment takes no touches, so a tap
  /// normally comes from the other one and switches.
  QXSegmentedControl(const qx::ui::Rect& frame, const std::string& leftTitle,
                     const std::string& rightTitle, SegmentedListener listener);
  const char* className() const override { return "QXSegmentedControl"; }

  qx::ui::Button* leftButton() const { return leftButton_.get(); }
  qx::ui::Button* rightButton() const { return rightButton_.get(); }
  void setSegmentedListener(SegmentedListener l) { segmentedListener_ = std::move(l); }
  const SegmentedListener& segmentedListener() const { return segmentedListener_; }

  void leftButtonPressed() { press(0); }
  void rightButtonPressed() { press(1); }

 private:
  void press(int index);
  std::shared_ptr<qx::ui::Button> leftButton_;
  std::shared_ptr<qx::ui::Button> rightButton_;
  SegmentedListener segmentedListener_;
};
