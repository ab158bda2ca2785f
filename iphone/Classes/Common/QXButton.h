// QXButton: a button that runs a block when tapped and can take a thin rounded border; the
// group and chat screens use it instead of target-action pairs.
#pragma once
#include <functional>

#include "platform/ui/button.h"

class QXButton : public qx::ui::Button {
 public:
  using ClickListener = std::function<void(QXButton& sender)>;

  explicit QXButton(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXButton"; }

  /// Held as a copy; runs on every touch up inside. May release the button.
  void setOnClickListener(ClickListener l) { onClickListener_ = std::move(l); }
  const ClickListener& onClickListener() const { return onClickListener_; }

  bool isRound() const { return isRound_; }
  /// true clips to the bounds with a 2-point corner and a 0.3-point light grey border;
  /// false changes nothing, so a round button stays round.
  void setIsRound(bool round);

  void setImage(qx::ui::ImagePtr image) { Button::setImage(std::move(image), qx::ui::StateNormal); }
  void setHightlightImage(qx::ui::ImagePtr image) {
    Button::setImage(std::move(image), qx::ui::StateHighlighted);
  }
  void setBackgroundImage(qx::ui::ImagePtr image) {
    Button::setBackgroundImage(std::move(image), qx::ui::StateNormal);
  }

  /// Answers yes and stays out of the responder chain: tapping never takes the keyboard away.
  bool becomeFirstResponder() override { return true; }

  /// Draws a button's background, image and title at the given rectangles (the buttons that
  /// lay out their parts by their own rule share this).
  static void DrawParts(cairo_t* cr, const qx::ui::Button& b, const qx::ui::Rect& imageRect,
                        const qx::ui::Rect& titleRect);

  static constexpr double kCornerRadius = 2.0;
  static constexpr double kBorderWidth = 0.3;

 private:
  void buttonPressed();
  ClickListener onClickListener_;
  bool isRound_ = false;
};
