// Waiting indicators: the spinning activity indicator, a progress bar, and ProgressHUD — the
// dark rounded box with a spinner, a progress ring or only text, laid over a view.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace qx::ui {

class Label;

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  const char* className() const override { return "ActivityIndicatorView"; }
  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle s);
  Color color() const { return color_; }
  void setColor(const Color& c) { color_ = c; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  /// Hidden while stopped (the default).
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool h);
  /// The spokes turn with Clock time (one turn a second); drawn at the moment of painting.
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  ActivityIndicatorStyle style_;
  Color color_;
  double startTime_ = 0;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
};

class ProgressView : public View {
 public:
  explicit ProgressView(const Rect& frame = Rect());
  const char* className() const override { return "ProgressView"; }
  /// 0..1, clamped.
  double progress() const { return progress_; }
  void setProgress(double p, bool animated = false);
  Color progressTintColor() const { return tint_; }
  void setProgressTintColor(const Color& c) { tint_ = c; }
  Color trackTintColor() const { return track_; }
  void setTrackTintColor(const Color& c) { track_ = c; }
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  double progress_ = 0;
  Color tint_ = Color::rgba(0, 0.48, 1);
  Color track_ = Color::rgba(0.72, 0.72, 0.72);
};

class ProgressHUD : public View {
 public:
  enum class Mode { Indeterminate, Determinate, Text };

  /// Covers `host` (its bounds) and is added to it; a null host shows nothing and answers null.
  static std::shared_ptr<ProgressHUD> showIn(View* host, const std::string& text = "", Mode mode = Mode::Indeterminate);
  explicit ProgressHUD(const Rect& frame);
  ~ProgressHUD() override;
  const char* className() const override { return "ProgressHUD"; }
  std::string displayText() const override { return labelText_; }

  Mode mode() const { return mode_; }
  void setMode(Mode m);
  const std::string& labelText() const { return labelText_; }
  void setLabelText(const std::string& t);
  const std::string& detailsText() const { return detailsText_; }
  void setDetailsText(const std::string& t);
  double progress() const { return progress_; }
  void setProgress(double p);
  /// Dims the whole host behind the box.
  void setDimBackground(bool d) { dim_ = d; setBackgroundColor(d ? Color::black().withAlpha(0.3) : Color::clear()); }
  /// Blocks touches to the views below (default true).
  void setBlocksTouches(bool b) { setUserInteractionEnabled(b); }
  /// Removes it now, or after `delay` seconds of Clock time.
  void hide(double delay = 0);
  /// The box's frame (for tests and layout).
  Rect boxFrame() const;

  void layoutSubviews() override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  Size boxSize() const;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::shared_ptr<Label> label_, details_;
  std::string labelText_, detailsText_;
  uint64_t timer_ = 0;
  double progress_ = 0;
  Mode mode_ = Mode::Indeterminate;
  bool dim_ = false;
};

}  // namespace qx::ui
