// Colour values: the engine's colour record, its bracketed text ('[R 255 0 0]', '[AC 1 0 0 0 0.5]'),
// the conversion of every colour space to one 8-bit ARGB quad, and small colour arithmetic.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <cstdint>
#include <memory>

struct __DK_RGBQUAD {
  uint8_t blue = 0, green = 0, red = 0, alpha = 0;
};

// 0 none, 1 gray, 2 RGB, 3 ARGB, 4 three reals (+1 stored), 5 CMYK, 6 alpha + CMYK.
struct __DK_COLOR {
  __DK_COLOR() = default;
  __DK_COLOR(const __DK_COLOR& other);
  __DK_COLOR& operator=(const __DK_COLOR& other);
  ~__DK_COLOR();
  bool IsRealType() const { return type >= 4 && type <= 6; }
  int32_t IntAt(int i) const;   // 0 when out of range or not an integer colour
  double RealAt(int i) const;   // 0 when out of range or not a real colour
  void FreeComponents();

  int32_t type = 0;
  __DK_RGBQUAD quad;
  // One of the two holds the components, as the type says: integers for 1-3, reals for 4-6.
  std::unique_ptr<int32_t[]> ints;
  std::unique_ptr<double[]> reals;
  int32_t count = 0;
};
bool operator==(const __DK_COLOR& a, const __DK_COLOR& b);

struct __DK_RGBCOLOR {
  int32_t red = 0, green = 0, blue = 0;
};
struct __DK_ARGBCOLOR {
  int32_t alpha = 0, red = 0, green = 0, blue = 0;
};

/// 0, or DKR_COLOR_TOOSHORT when the text is shorter than 3 characters (colour unchanged).
/// An unknown prefix leaves the colour unchanged and succeeds; missing components read 0.
long ParseColor(const wchar_t* text, __DK_COLOR& color);
__DK_COLOR* Str2Color(const wchar_t* text, __DK_COLOR& color);
void Color2Str(const __DK_COLOR& color, CUnicodeString& out);
void ColorValuesToRGB(__DK_COLOR& color, unsigned bits);
void CMYK2RGB(double c, double m, double y, double k, __DK_RGBQUAD& quad);
double ClipTo01(double x);
void RGB2DKColor(const __DK_RGBCOLOR& rgb, __DK_COLOR& color);
void ARGB2DKColor(const __DK_ARGBCOLOR& argb, __DK_COLOR& color);
long DKColor2ARGB(const __DK_COLOR& color, __DK_ARGBCOLOR& out);
__DK_COLOR ColorAdd(const __DK_COLOR& color, const __DK_ARGBCOLOR& delta);
__DK_ARGBCOLOR ColorSubtract(const __DK_COLOR& a, const __DK_COLOR& b);
__DK_ARGBCOLOR ColorDiffScale(const __DK_ARGBCOLOR& diff, double factor);
