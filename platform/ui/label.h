// Label: read-only text in a font and colour, aligned and wrapped over a number of lines,
// centred vertically in its bounds.
#pragma once
#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace qx::ui {

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect());
  const char* className() const override { return "Label"; }
  std::string displayText() const override { return text_; }

  const std::string& text() const { return text_; }
  void setText(const std::string& utf8);
  Font font() const { return font_; }
  void setFont(const Font& f);
  Color textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  Color highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  /// 0 means as many as the height allows.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; }
  LineBreakMode lineBreakMode() const { return breakMode_; }
  void setLineBreakMode(LineBreakMode m) { breakMode_ = m; }
  /// Single-line labels shrink the font down to minimumScaleFactor × size to fit the width.
  bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
  void setAdjustsFontSizeToFitWidth(bool a) { adjustsFont_ = a; }
  double minimumScaleFactor() const { return minScale_; }
  void setMinimumScaleFactor(double s) { minScale_ = s; }
  /// A single line also shrinks until its line fits the height (never below half its size;
  /// minimumScaleFactor bounds the width's shrinking only): a frame fixed for the phone's
  /// fonts, which ours draw taller, cuts no glyph.
  bool shrinksToFitHeight() const { return fitsHeight_; }
  void setShrinksToFitHeight(bool s) { fitsHeight_ = s; }
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& c) { shadowColor_ = c; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }

  /// The lines as they are drawn in the current bounds (the test driver reads truncation).
  TextLayout layoutForBounds() const;
  /// The font actually used after shrinking to fit.
  Font effectiveFont() const;

  Size sizeThatFits(Size size) const override;
  void draw(cairo_t* cr, const Rect& rect) override;

 private:
  int maxLinesFor(double height) const;
  std::string text_;
  Font font_;
  Color textColor_ = Color::black();
  Color highlightedTextColor_;
  Color shadowColor_;
  Size shadowOffset_{0, -1};
  TextAlignment alignment_ = TextAlignment::Left;
  LineBreakMode breakMode_ = LineBreakMode::TruncateTail;
  double minScale_ = 0;
  int lines_ = 1;
  bool highlighted_ = false;
  bool enabled_ = true;
  bool adjustsFont_ = false;
  bool fitsHeight_ = false;
};

/// Draws a laid-out text into `box` (vertically centred when the box is taller), for views
/// of the controller layer (text fields, cells) that draw text themselves.
void DrawText(cairo_t* cr, const TextLayout& layout, const Font& font, const Rect& box,
              TextAlignment alignment, const Color& color);

}  // namespace qx::ui
