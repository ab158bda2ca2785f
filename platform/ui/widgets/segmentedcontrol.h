// SegmentedControl: a row of equal segments of which one is selected; a tap on another one
// selects it and sends ValueChanged. The look (per-state background, divider, title) is
// shared by every instance, as the phone's appearance proxy is. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

namespace qx::ui {

class SegmentedControl : public Control {
 public:
  struct TitleLook {
    Color color = Color::black();
    Font font = Font::systemFont(13);
    Size shadowOffset;
  };
  /// Read at each layout: a change shows on every control at its next layout.
  struct Look {
    ImagePtr normalBackground;    // stretched under each unselected segment; none: clear
    ImagePtr selectedBackground;  // under the selected one
    ImagePtr divider;             // one point wide between neighbours; none: no divider
    TitleLook normalTitle;
    TitleLook selectedTitle{Color::rgba(0, 0.48, 1), Font::systemFont(13), Size()};
  };
  static Look& appearance();

  static constexpr int kNoSegment = -1;

  explicit SegmentedControl(const std::vector<std::string>& titles);
  const char* className() const override { return "SegmentedControl"; }

  int numberOfSegments() const { return static_cast<int>(titles_.size()); }
  std::string titleForSegmentAtIndex(int index) const;
  int selectedSegmentIndex() const { return selected_; }
  /// Selects without sending ValueChanged; an index out of range selects nothing.
  void setSelectedSegmentIndex(int index);
  /// The segment under a point of the control's bounds, or kNoSegment.
  int segmentAtPoint(Point p) const;

  void setFrame(const Rect& frame) override;
  void layoutSubviews() override;
  void touchesEnded(const Touch& t) override;

  Label* titleLabel(int index) const;

 private:
  void applyLook();

  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<ImageView>> backgrounds_;
  std::vector<std::shared_ptr<ImageView>> dividers_;
  std::vector<std::shared_ptr<Label>> labels_;
  int selected_ = kNoSegment;
};

}  // namespace qx::ui
