// Colour factories and the text form the dump and tests use.
#include "platform/ui/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx::ui {

namespace {
// NaN is tested for first and becomes 0, so a stored component lies in 0..1, which toString relies
// on to print two digits for each.
double Clamp01(double v) { return std::isnan(v) ? 0 : std::min(1.0, std::max(0.0, v)); }
}  // namespace

Color Color::rgba(double r, double g, double b, double a) {
  Color c;
  c.r_ = Clamp01(r);
  c.g_ = Clamp01(g);
  c.b_ = Clamp01(b);
  c.a_ = Clamp01(a);
  return c;
}

Color Color::rgb255(double r, double g, double b, double a) {
  return rgba(r / 255.0, g / 255.0, b / 255.0, a);
}

Color Color::hex(uint32_t v, double a) {
  return rgb255((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, a);
}

Color Color::pattern(std::shared_ptr<const Image> image) {
  // The base is opaque black, so isClear() is false even when `image` is null.
  Color c = rgba(0, 0, 0, 1);
  c.pattern_ = std::move(image);
  return c;
}

Color Color::withAlpha(double a) const {
  Color c = *this;
  c.a_ = Clamp01(a);
  return c;
}

std::string Color::toString() const {
  if (pattern_) return "pattern";
  char buf[16];
  // Rounds to the nearest step: 0.5 * 255 = 127.5 gives 128, so orange() prints as "#FF8000FF".
  auto q = [](double v) { return static_cast<unsigned>(std::lround(v * 255)); };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", q(r_), q(g_), q(b_), q(a_));
  return buf;
}

}  // namespace qx::ui
