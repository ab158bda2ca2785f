// ScrollLabel: one line of text that, when wider than the label, runs sideways round and
// round on the main run loop (a marquee), with optional faded edges. Text that fits stays
// still and is aligned like a label's. Main thread only.
#pragma once
#include <string>

#include "platform/ui/animation.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace qx::ui {

class ScrollLabel : public View {
 public:
  /// `duration`: seconds of one run of the text past the label; `fadeLength`: points at
  /// each edge over which the text fades out (0: a hard edge).
  ScrollLabel(const Rect& frame, double duration, double fadeLength);
  ~ScrollLabel() override;
  const char* className() const override { return "ScrollLabel"; }
  std::string displayText() const override { return text_; }

  const std::string& text() const { return text_; }
  void setText(const std::string& utf8);
  Font font() const { return font_; }
  void setFont(const Font& f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  Curve animationCurve() const { return curve_; }
  void setAnimationCurve(Curve c) { curve_ = c; }
  double scrollDuration() const { return duration_; }
  double fadeLength() const { return fade_; }

  /// The text is wider than the label, so it runs.
  bool needsScrolling() const;
  /// How far the text has run now (0 at rest, growing to the text's width plus the gap).
  double scrollOffset() const { return offset_; }
  /// Runs started since the label was made (restarts included).
  int runCount() const { return runs_; }
  /// Starts the run again from the beginning (the text back at rest first).
  void restartLabel();

  void draw(cairo_t* cr, const Rect& rect) override;
  void didMoveToWindow() override;

  static constexpr double kGap = 20;         // between the end of the text and its next copy
  static constexpr double kPauseSeconds = 1; // at rest before each run

 private:
  void stop();
  void scheduleRun();
  void run();
  void boundsSizeChanged(Size oldSize) override;

  std::string text_;
  Font font_ = Font::systemFont(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  Curve curve_ = Curve::Linear;
  double duration_;
  double fade_;
  double offset_ = 0;
  int runs_ = 0;
  AnimationId animation_ = 0;
  uint64_t timer_ = 0;
};

}  // namespace qx::ui
