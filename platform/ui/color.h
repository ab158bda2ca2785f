// Color: an RGBA colour (components 0..1 inside, factories for the 0..255 form the screens
// use) or a pattern made of a tiled image.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qx::ui {

class Image;

class Color {
 public:
  /// Transparent black (the "no colour" of a view's background).
  Color() = default;
  /// Components 0..1, clamped.
  static Color rgba(double r, double g, double b, double a = 1.0);
  /// Components 0..255 (as the screens write them) and alpha 0..1.
  static Color rgb255(double r, double g, double b, double a = 1.0);
  /// 0xRRGGBB.
  static Color hex(uint32_t rrggbb, double a = 1.0);
  static Color white(double white, double a = 1.0) { return rgba(white, white, white, a); }
  /// Tiles the image (in points, from the view's origin); drawn as its average colour when
  /// the image is missing.
  static Color pattern(std::shared_ptr<const Image> image);

  static Color clear() { return Color(); }
  static Color black() { return rgba(0, 0, 0); }
  static Color whiteColor() { return rgba(1, 1, 1); }
  static Color gray() { return rgba(0.5, 0.5, 0.5); }
  static Color lightGray() { return rgba(2.0 / 3, 2.0 / 3, 2.0 / 3); }
  static Color darkGray() { return rgba(1.0 / 3, 1.0 / 3, 1.0 / 3); }
  static Color red() { return rgba(1, 0, 0); }
  static Color green() { return rgba(0, 1, 0); }
  static Color blue() { return rgba(0, 0, 1); }
  static Color yellow() { return rgba(1, 1, 0); }
  static Color orange() { return rgba(1, 0.5, 0); }

  double r() const { return r_; }
  double g() const { return g_; }
  double b() const { return b_; }
  double a() const { return a_; }
  Color withAlpha(double a) const;
  bool isClear() const { return a_ <= 0 && !pattern_; }
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  bool operator==(const Color& o) const {
    return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_ && pattern_ == o.pattern_;
  }
  bool operator!=(const Color& o) const { return !(*this == o); }
  /// "#RRGGBBAA" (components rounded to 0..255); "pattern" for a pattern colour.
  std::string toString() const;

 private:
  double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  std::shared_ptr<const Image> pattern_;
};

}  // namespace qx::ui
