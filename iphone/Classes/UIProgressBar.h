// UIProgressBar: the rounded credit progress bar of the personal centre, drawn by hand: a
// light track with a white outline and a darker fill whose length follows the value.
#pragma once
#include "platform/ui/view.h"

class UIProgressBar : public qx::ui::View {
 public:
  explicit UIProgressBar(const qx::ui::Rect& frame);
  const char* className() const override { return "UIProgressBar"; }

  float minValue() const { return minValue_; }
  void setMinValue(float v) { minValue_ = v; setNeedsDisplay(); }
  float maxValue() const { return maxValue_; }
  void setMaxValue(float v) { maxValue_ = v; setNeedsDisplay(); }
  float currentValue() const { return currentValue_; }
  void setCurrentValue(float v) { currentValue_ = v; setNeedsDisplay(); }
  qx::ui::Color lineColor() const { return lineColor_; }
  void setLineColor(const qx::ui::Color& c) { lineColor_ = c; setNeedsDisplay(); }
  qx::ui::Color progressRemainingColor() const { return remainingColor_; }
  void setProgressRemainingColor(const qx::ui::Color& c) { remainingColor_ = c; setNeedsDisplay(); }
  qx::ui::Color progressColor() const { return progressColor_; }
  void setProgressColor(const qx::ui::Color& c) { progressColor_ = c; setNeedsDisplay(); }
  void setNewRect(const qx::ui::Rect& frame) { setFrame(frame); setNeedsDisplay(); }

  /// (current - min) / (max - min) clamped to 0..1; 0 for an empty or inverted range and for
  /// values that are not numbers.
  double fraction() const;
  /// Right end of the fill in bounds coordinates: the fraction of the room inside the outline
  /// (kFillInset .. width - kFillInset); the rounded cap lies inside it. At 0 it equals the
  /// left edge and nothing is drawn.
  double fillEnd() const;

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

  static constexpr double kLineWidth = 2;
  static constexpr double kTrackInset = 2;  // the outline's centre line
  static constexpr double kFillInset = 4;   // the fill sits inside the outline

 private:
  float minValue_ = 0;
  float maxValue_ = 1.0f;
  float currentValue_ = 0;
  qx::ui::Color lineColor_ = qx::ui::Color::whiteColor();
  qx::ui::Color remainingColor_ = qx::ui::Color::lightGray();
  qx::ui::Color progressColor_ = qx::ui::Color::darkGray();
};
