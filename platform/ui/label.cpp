// Label layout and drawing, and the text drawing shared with the controller layer's views.
#include "platform/ui/label.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/fontfaces.h"

namespace qx::ui {

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void Label::setText(const std::string& utf8) {
  text_ = utf8;
  invalidateIntrinsicContentSize();
}

void Label::setFont(const Font& f) {
  font_ = f;
  invalidateIntrinsicContentSize();
}

int Label::maxLinesFor(double height) const {
  // The small addend keeps rounding from losing a line: 60 / 20 computed as 2.9999999 still gives
  // 3. A box lower than one line still gets one. A fixed line count is returned whatever the
  // height.
  int fit = std::max(1, static_cast<int>(std::floor(height / effectiveFont().lineHeight() + 1e-6)));
  if (lines_ == 0) return fit;
  return lines_;
}

// Shrinking applies to non-empty single-line labels; the others get font_ as set. The width is
// handled first, then the height starts from the font that step chose.
Font Label::effectiveFont() const {
  if (lines_ != 1 || text_.empty()) return font_;
  // An unset scale factor of 0 means half size, so a 20 point font gets 10 as its minimum.
  const double minSize = font_.pointSize() * (minScale_ > 0 ? minScale_ : 0.5);
  Font f = font_;
  const double w = f.widthOf(text_);
  if (adjustsFont_ && bounds().width() > 0 && w > bounds().width()) {
    // The first guess assumes that width follows size: 20 points, 250 wide, in a 200 wide label
    // gives 16. As real widths may not scale exactly, the loop then goes down in half points while
    // the text is still too wide and the size is above the minimum.
    double size = std::max(minSize, font_.pointSize() * bounds().width() / w);
    f = font_.withSize(size);
    while (size > minSize && f.widthOf(text_) > bounds().width()) f = font_.withSize(size -= 0.5);
  }
  // The line height grows with the size, so one step finds the size that fits.
  if (fitsHeight_ && bounds().height() > 0 && f.lineHeight() > bounds().height())
    f = font_.withSize(std::max(font_.pointSize() / 2, f.pointSize() * bounds().height() / f.lineHeight()));
  return f;
}

TextLayout Label::layoutForBounds() const {
  Font f = effectiveFont();
  // A label with lines_ == 0 shows as many lines as its height holds; more are truncated.
  return LayoutText(text_, f, bounds().width(), maxLinesFor(bounds().height()), breakMode_);
}

// Measures with font_ and not the shrunken font, so the answer doesn't depend on the current
// bounds. A single line drops the proposed width. Rounding up keeps a fraction from being cut:
// 41.2 becomes 42.
Size Label::sizeThatFits(Size size) const {
  double width = size.width > 0 ? size.width : 0;
  if (lines_ == 1) width = 0;
  TextLayout l = LayoutText(text_, font_, width, lines_, breakMode_);
  return Size(std::ceil(l.width), std::ceil(l.height > 0 ? l.height : 0));
}

void Label::draw(cairo_t* cr, const Rect&) {
  if (text_.empty()) return;
  TextLayout l = layoutForBounds();
  Color c = textColor_;
  if (highlighted_ && highlightedTextColor_.a() > 0) c = highlightedTextColor_;
  // Dimming comes after the highlight choice, so it applies to whichever colour was picked: alpha
  // 1 becomes 0.45.
  if (!enabled_) c = c.withAlpha(c.a() * 0.45);
  // The shadow goes first so that the text covers it. Its box is shifted as a whole, so DrawText's
  // clip moves along with it.
  if (shadowColor_.a() > 0) {
    DrawText(cr, l, effectiveFont(), bounds().offsetBy(shadowOffset_.width, shadowOffset_.height),
             alignment_, shadowColor_);
  }
  DrawText(cr, l, effectiveFont(), bounds(), alignment_, c);
}

void DrawText(cairo_t* cr, const TextLayout& layout, const Font& font, const Rect& box,
              TextAlignment alignment, const Color& color) {
  if (layout.lines.empty()) return;
  cairo_save(cr);
  cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
  cairo_clip(cr);
  cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), color.a());
  cairo_set_font_size(cr, font.pointSize());
  cairo_font_options_t* opts = cairo_font_options_create();
  // Without hinting, glyph shapes and advances aren't snapped to the pixel grid, so text keeps its
  // proportions at fractional sizes.
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, opts);
  cairo_font_options_destroy(opts);
  // Vertically centred in the box, as a label centres its text.
  double top = box.y() + (box.height() - layout.height) / 2;
  // Text taller than the box starts at its top, so the clip cuts the last lines and not the first.
  if (layout.height > box.height()) top = box.y();
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& line = layout.lines[i];
    double x = box.x();
    if (alignment == TextAlignment::Center) x += (box.width() - line.width) / 2;
    else if (alignment == TextAlignment::Right) x += box.width() - line.width;
    // With top 10, line height 20 and ascender 15, the second line (i = 1) has its baseline at 45.
    double baseline = top + i * layout.lineHeight + layout.ascender;
    // One show_glyphs per run of the same face.
    size_t k = 0;
    while (k < line.glyphs.size()) {
      int face = line.glyphs[k].face;
      std::vector<cairo_glyph_t> run;
      for (; k < line.glyphs.size() && line.glyphs[k].face == face; ++k) {
        const PlacedGlyph& g = line.glyphs[k];
        run.push_back(cairo_glyph_t{g.glyph, x + g.x, baseline});
      }
      cairo_font_face_t* ff = detail::CairoFace(face);
      // `k` has already passed this run, so a face that can't be had loses its own glyphs and the
      // loop still ends.
      if (!ff) continue;
      cairo_set_font_face(cr, ff);
      cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    }
  }
  cairo_restore(cr);
}

}  // namespace qx::ui
