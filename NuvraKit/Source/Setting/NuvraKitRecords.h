// The small public records that travel through the kit's settings: a colour, an annotation
// style, a reading background and a crop record.
#pragma once
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

struct NuvraKitColor {
  float red = 0, green = 0, blue = 0, alpha = 0;

  static NuvraKitColor initStyleWithRed(float red, float green, float blue, float aphla) {
    return NuvraKitColor{red, green, blue, aphla};
  }
  qx::ui::Color toColor() const { return qx::ui::Color::rgba(red, green, blue, alpha); }
  bool operator==(const NuvraKitColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
};

/// The style new annotations of one kind take: highlight the colour; underline and
/// strike-through colour and line style; freehand colour and width.
struct NuvraKitAnnObjectStyle {
  NuvraKitColor color;
  int lineStyle = 1;  // 1 solid, 2 dash, 3 dot, 4 dot-dash
  float lineWidth = 0;

  static NuvraKitAnnObjectStyle initStyleWithRed(float r, float g, float b, float a) {
    return NuvraKitAnnObjectStyle{NuvraKitColor{r, g, b, a}, 1, 0.0f};
  }
  static NuvraKitAnnObjectStyle initStyleWithRed(float r, float g, float b, float a, int style) {
    return NuvraKitAnnObjectStyle{NuvraKitColor{r, g, b, a}, style, 2.0f};
  }
  static NuvraKitAnnObjectStyle initStyleWithRed(float r, float g, float b, float a, int style,
                                                 float width) {
    return NuvraKitAnnObjectStyle{NuvraKitColor{r, g, b, a}, style, width};
  }
};

struct NuvraKitViewBackground {
  bool isNightMode = false;
  bool isStretch = false;
  qx::ui::ImagePtr bacgroundImage;
  std::optional<qx::ui::Color> bacgroundColor;
  std::optional<qx::ui::Color> textColor;  // none: the default
  int imageMapType = 0;
};

/// Crops of fixed pages in page units: type 2 crops to rcCropsOdd, or to rcCropsEven on even
/// pages when isParityEnabled.
struct NuvraKitCropsInfo {
  bool isParityEnabled = false;
  int eCropsType = 0;  // 0 none, 1 automatic, 2 the rectangles
  qx::ui::Rect rcCropsOdd;
  qx::ui::Rect rcCropsEven;
};
