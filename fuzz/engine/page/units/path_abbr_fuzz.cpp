// A path unit's "AbbreviatedData" as an outside document gives it: converted into commands,
// then measured, enumerated, hit-tested and drawn on a small page the way a page render does.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/xml/parse/CXPLParserContext.h"

namespace {

// Attribute text reaches the parser as wide characters: a byte below 0x80 is itself, a higher
// one joins the next byte into one character, so characters above U+007F occur.
std::wstring WideOf(const uint8_t* data, size_t size) {
  std::wstring out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80 || i + 1 == size) {
      out += static_cast<wchar_t>(data[i]);
    } else {
      out += static_cast<wchar_t>(((data[i] & 0x7F) << 8) | data[i + 1]);
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a long text only repeats what a short one reaches
  const std::wstring text = WideOf(data, size);
  CXPLParserContext context(L"/nonexistent");
  context.Logger().SetEnabled(true);
  CXPLPath path;
  path.SetParserContext(&context);
  const long rc = path.InitFromAbbrData(text.c_str());
  if (rc != 0 && rc != 8 && rc != 1060 && rc != 1061 && rc != 1062) __builtin_trap();

  // The operands are exactly those the commands own, every one finite.
  size_t operands = 0;
  for (uint8_t code : path.Commands()) {
    if (code < 1 || code > 9) __builtin_trap();
    operands += kXPLPathOperands[code];
  }
  if (operands != path.Coordinates().size()) __builtin_trap();
  for (double v : path.Coordinates())
    if (!std::isfinite(v)) __builtin_trap();

  std::vector<__XEK_PATHOP> ops(path.GetPathOpCount());
  if (!ops.empty()) {
    path.GetAllPathOp(ops.data());
    CXPLPath::Enumerator e(&path);
    do {
      const double* at = nullptr;
      e.Current(at);
    } while (e.MoveNext());
  }

  CXPLDrawParam param;
  param.SetLineWidth(1.5);
  __DK_BOX box;
  if (path.CalcBoundary(&param, box) != (path.GetPathOpCount() ? 1 : 0)) __builtin_trap();

  std::vector<uint32_t> pixels(32 * 32);
  __DK_OUTPUTBITMAP bmp;
  bmp.width = bmp.height = 32;
  bmp.format = DK_BITMAP_OPAQUE;
  bmp.rowBytes = 4 * 32;
  bmp.resolution = 96;
  bmp.pixels = pixels.data();
  CCPKSkiaOutputSystem device;
  if (device.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr) == 1) {
    path.m_bFill = size % 2 == 0;
    __DK_MATRIX m;
    m.a = m.d = 0.25f;
    path.Draw(&device, m, &param);
    path.HitTest({1, 1}, &device, size % 3 == 0 ? &param : nullptr);
    device.EndPage();
  }
  return 0;
}
