// Colour values. CMYK goes to RGB by multilinear interpolation over the sixteen corners of the
// ink cube (a measured press table), not by the naive 1 - ink formula.
#include "engine/base/DKColor.h"

#include "engine/base/DKValueText.h"

#include <cstring>
#include <string>

namespace {

// Rows are indexed by a four-bit ink mask with C as 8, M as 4, Y as 2 and K as 1, and hold red,
// green and blue from 0 to 1. Row 0 is bare paper and row 8 is cyan alone, so the rows must stay
// in step with the bit test in CMYK2RGB.
const double kCorners[16][3] = {
    {1, 1, 1},                {0.1373, 0.1216, 0.1255}, {1, 0.9490, 0},
    {0.1098, 0.1020, 0},      {0.9255, 0, 0.5490},      {0.1412, 0, 0},
    {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},           {0, 0.6784, 0.9373},
    {0, 0.0588, 0.1412},      {0, 0.6510, 0.3137},      {0, 0.0745, 0},
    {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},           {0.2118, 0.2119, 0.2235},
    {0, 0, 0},
};

// Truncates rather than rounds, so 127.5 becomes 127.
uint8_t Clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
uint8_t Clamp255i(long long v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Drops both old arrays, then allocates one zeroed array of the kind the type calls for. Because
// the elements start at 0, a component that is never filled in reads as 0. With a count of 0 or
// less, both pointers stay null.
void SetComponents(__DK_COLOR& c, int type, int count) {
  c.FreeComponents();
  c.type = type;
  c.count = count;
  if (count <= 0) return;
  if (type >= 4) c.reals.reset(new double[count]());
  else c.ints.reset(new int32_t[count]());
}

}  // namespace

__DK_COLOR::__DK_COLOR(const __DK_COLOR& other) { *this = other; }

__DK_COLOR& __DK_COLOR::operator=(const __DK_COLOR& other) {
  // SetComponents frees this object's arrays before the copy, so self-assignment would destroy its
  // own source.
  if (this == &other) return *this;
  const bool held = other.ints || other.reals;
  SetComponents(*this, other.type, held ? other.count : 0);
  // SetComponents stored 0 when the source held no array; the source's count is restored so that
  // both objects still compare equal.
  count = other.count;
  quad = other.quad;
  if (held && other.count > 0) {
    // The source's own arrays decide what is copied, whatever its type says now.
    if (other.reals && reals) std::memcpy(reals.get(), other.reals.get(), other.count * sizeof(double));
    else if (other.ints && ints) std::memcpy(ints.get(), other.ints.get(), other.count * sizeof(int32_t));
  }
  return *this;
}

__DK_COLOR::~__DK_COLOR() { FreeComponents(); }

// Leaves type and count as they were, so count may be positive with no array behind it; IntAt and
// RealAt test the pointer for that reason.
void __DK_COLOR::FreeComponents() {
  ints.reset();
  reals.reset();
}

int32_t __DK_COLOR::IntAt(int i) const {
  if (!ints || IsRealType() || i < 0 || i >= count) return 0;
  return ints[i];
}

double __DK_COLOR::RealAt(int i) const {
  if (!reals || !IsRealType() || i < 0 || i >= count) return 0;
  return reals[i];
}

bool operator==(const __DK_COLOR& a, const __DK_COLOR& b) {
  if (a.type != b.type || a.count != b.count) return false;
  for (int i = 0; i < a.count; ++i) {
    if (a.IsRealType() ? a.RealAt(i) != b.RealAt(i) : a.IntAt(i) != b.IntAt(i)) return false;
  }
  // For types 2 to 4 the derived quad must match as well as the components; for the other types it
  // is ignored.
  if (a.type >= 2 && a.type <= 4)
    return std::memcmp(&a.quad, &b.quad, sizeof a.quad) == 0;
  return true;
}

double ClipTo01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// Each corner's weight is the product of ink or 1 - ink over the four inks, so the weights add up
// to 1. With c = 0.5 and no other ink, corners 0 and 8 weigh 0.5 each: green is (1 + 0.6784) / 2 *
// 255 = 213.996, stored as 213. Alpha is always set to 255, so a caller with its own alpha must
// write it afterwards.
void CMYK2RGB(double c, double m, double y, double k, __DK_RGBQUAD& quad) {
  quad.alpha = 255;
  auto tiny = [](double v) { return v > -0.0001 && v < 0.0001; };
  // Gives pure white for inks that are zero but for rounding noise; truncation would otherwise
  // turn a channel just under 255 into 254.
  if (tiny(c) && tiny(m) && tiny(y) && tiny(k)) {
    quad.red = quad.green = quad.blue = 255;
    return;
  }
  const double ink[4] = {ClipTo01(c), ClipTo01(m), ClipTo01(y), ClipTo01(k)};
  double rgb[3] = {0, 0, 0};
  for (int corner = 0; corner < 16; ++corner) {
    double w = 1;
    for (int i = 0; i < 4; ++i) {
      bool present = corner & (8 >> i);  // bit order C M Y K
      w *= present ? ink[i] : 1 - ink[i];
    }
    for (int ch = 0; ch < 3; ++ch) rgb[ch] += w * kCorners[corner][ch];
  }
  quad.red = Clamp255(rgb[0] * 255);
  quad.green = Clamp255(rgb[1] * 255);
  quad.blue = Clamp255(rgb[2] * 255);
}

// Rebuilds quad from the components. Integers are scaled from the given bit depth, so at 4 bits a
// value of 8 gives 8 * 255 / 15 = 136; a depth outside 1 to 16 is treated as 8 bits. Reals are
// taken as 0 to 1 and ignore the depth.
void ColorValuesToRGB(__DK_COLOR& color, unsigned bits) {
  long long max = (bits >= 1 && bits <= 16) ? (1LL << bits) - 1 : 255;
  // Cleared first, so an unknown type or too few components leaves every channel at 0, alpha
  // included.
  color.quad = __DK_RGBQUAD();
  auto I = [&](int i) { return Clamp255i(static_cast<long long>(color.IntAt(i)) * 255 / max); };
  // Limited before truncation: a real read from text may be far beyond any integer's range.
  auto R = [&](int i) { return Clamp255(color.RealAt(i) * 255); };
  __DK_RGBQUAD& q = color.quad;
  switch (color.type) {
    case 1:
      if (color.count < 1) return;
      q.red = q.green = q.blue = I(0);
      q.alpha = 255;
      break;
    case 2:
      if (color.count < 3) return;
      q.red = I(0), q.green = I(1), q.blue = I(2), q.alpha = 255;
      break;
    case 3:
      if (color.count < 4) return;
      q.alpha = I(0), q.red = I(1), q.green = I(2), q.blue = I(3);
      break;
    case 4:
      if (color.count < 3) return;
      q.red = R(0), q.green = R(1), q.blue = R(2), q.alpha = 255;
      break;
    case 5:
      if (color.count < 4) return;
      CMYK2RGB(color.RealAt(0), color.RealAt(1), color.RealAt(2), color.RealAt(3), q);
      break;
    case 6:
      if (color.count < 5) return;
      CMYK2RGB(color.RealAt(1), color.RealAt(2), color.RealAt(3), color.RealAt(4), q);
      // Must follow CMYK2RGB, which has just set alpha to 255.
      q.alpha = R(0);
      break;
    default: break;
  }
}

// Strips optional brackets, picks the type from the first one or two capital letters, fills the
// components and then derives quad. "[R 255 0 0]" becomes "R 255 0 0", giving type 2 with
// components 255, 0, 0.
long ParseColor(const wchar_t* text, __DK_COLOR& color) {
  CUnicodeString s(text);
  if (s.Length() < 3) return DKR_COLOR_TOOSHORT;
  if (s[0] == L'[' && s[s.Length() - 1] == L']') s = s.Mid(1, s.Length() - 2);
  int type;
  wchar_t c0 = s[0], c1 = s[1];
  if (c0 == L'A') type = c1 == L'C' ? 6 : (c1 == L'R' ? 3 : 2);
  else if (c0 == L'S') type = 4;
  else if (c0 == L'G') type = 1;
  else if (c0 == L'R') type = 2;
  else if (c0 == L'C') type = 5;
  else return 0;
  // Indexed by type. Type 4 stores four reals, though only the first three reach quad.
  static const int kCounts[7] = {0, 1, 3, 4, 4, 4, 5};
  SetComponents(color, type, kCounts[type]);
  for (int i = 0; i < color.count; ++i) {
    CUnicodeString field;
    // The prefix is field 1, so component i is field i + 2.
    if (s.GetSubStringBy(L" ", i + 2, field) != 0) continue;  // missing: 0
    const wchar_t* f = field.GetBuffer();
    if (f[0] == L'#') {
      int v = Str2HexValue(f + 1);
      if (color.IsRealType()) color.reals[i] = v;
      else color.ints[i] = v;
    } else if (color.IsRealType()) {
      color.reals[i] = Str2Double(f);
    } else {
      color.ints[i] = Str2Int(f);
    }
  }
  ColorValuesToRGB(color, 8);
  return 0;
}

// The result points to the caller's own colour, so there is nothing to free. An unknown prefix
// also returns non-null, since ParseColor reports 0 for it.
__DK_COLOR* Str2Color(const wchar_t* text, __DK_COLOR& color) {
  return ParseColor(text, color) == 0 ? &color : nullptr;
}

// RGB and ARGB are written from quad, so components outside 0 to 255 come out clamped; CMYK is
// written from the stored reals. Other types, or CMYK with too few components, give an empty text.
void Color2Str(const __DK_COLOR& c, CUnicodeString& out) {
  std::string s;
  const __DK_RGBQUAD& q = c.quad;
  switch (c.type) {
    case 2:
      s = "[R " + std::to_string(q.red) + " " + std::to_string(q.green) + " " + std::to_string(q.blue) + "]";
      break;
    case 3:
      s = "[AR " + std::to_string(q.alpha) + " " + std::to_string(q.red) + " " +
          std::to_string(q.green) + " " + std::to_string(q.blue) + "]";
      break;
    case 5:
    case 6:
      if (!c.reals || c.count < (c.type == 5 ? 4 : 5)) break;
      s = c.type == 5 ? "[C" : "[AC";
      for (int i = 0; i < (c.type == 5 ? 4 : 5); ++i) s += " " + DKFixedText(c.RealAt(i), 6);
      s += "]";
      break;
    default: break;
  }
  out = std::wstring(s.begin(), s.end()).c_str();
}

// The components keep the values as given while quad is clamped: a red of 300 is stored as 300 but
// shows as 255. Two such colours can therefore look the same and still compare unequal.
void RGB2DKColor(const __DK_RGBCOLOR& rgb, __DK_COLOR& color) {
  SetComponents(color, 2, 3);
  int32_t* v = color.ints.get();
  v[0] = rgb.red, v[1] = rgb.green, v[2] = rgb.blue;
  color.quad.red = Clamp255i(rgb.red);
  color.quad.green = Clamp255i(rgb.green);
  color.quad.blue = Clamp255i(rgb.blue);
  color.quad.alpha = 255;
}

void ARGB2DKColor(const __DK_ARGBCOLOR& argb, __DK_COLOR& color) {
  SetComponents(color, 3, 4);
  int32_t* v = color.ints.get();
  v[0] = argb.alpha, v[1] = argb.red, v[2] = argb.green, v[3] = argb.blue;
  color.quad.alpha = Clamp255i(argb.alpha);
  color.quad.red = Clamp255i(argb.red);
  color.quad.green = Clamp255i(argb.green);
  color.quad.blue = Clamp255i(argb.blue);
}

// Reads only quad, so changed components show up here only after ColorValuesToRGB has run. The
// answer is always 0.
long DKColor2ARGB(const __DK_COLOR& color, __DK_ARGBCOLOR& out) {
  out.alpha = color.quad.alpha;
  out.red = color.quad.red;
  out.green = color.quad.green;
  out.blue = color.quad.blue;
  return 0;
}

// Adds the delta to quad and clamps each channel. The result has no components and a count of 0,
// so passing it to ColorValuesToRGB would reset its quad to zeros.
__DK_COLOR ColorAdd(const __DK_COLOR& color, const __DK_ARGBCOLOR& d) {
  __DK_COLOR r;
  r.type = 2;
  r.quad.alpha = Clamp255i(static_cast<long long>(color.quad.alpha) + d.alpha);
  r.quad.red = Clamp255i(static_cast<long long>(color.quad.red) + d.red);
  r.quad.green = Clamp255i(static_cast<long long>(color.quad.green) + d.green);
  r.quad.blue = Clamp255i(static_cast<long long>(color.quad.blue) + d.blue);
  return r;
}

// Differences are signed, from -255 to 255, and are not clamped, so adding them to b with ColorAdd
// gives back a's quad.
__DK_ARGBCOLOR ColorSubtract(const __DK_COLOR& a, const __DK_COLOR& b) {
  __DK_ARGBCOLOR r;
  r.alpha = a.quad.alpha - b.quad.alpha;
  r.red = a.quad.red - b.quad.red;
  r.green = a.quad.green - b.quad.green;
  r.blue = a.quad.blue - b.quad.blue;
  return r;
}

// Scales a difference for blending between two colours: from red 10 to red 50 the difference is
// 40, a factor of 0.5 makes it 20, and ColorAdd then gives 30. Fractions are cut toward zero, so
// -3 * 0.5 becomes -1.
__DK_ARGBCOLOR ColorDiffScale(const __DK_ARGBCOLOR& d, double f) {
  __DK_ARGBCOLOR r;
  r.alpha = static_cast<int32_t>(d.alpha * f);
  r.red = static_cast<int32_t>(d.red * f);
  r.green = static_cast<int32_t>(d.green * f);
  r.blue = static_cast<int32_t>(d.blue * f);
  return r;
}
