// The engine's value texts as they arrive in attributes of outside documents: numbers, ids,
// points, boxes, matrices, bracketed arrays, dash patterns, clock times, colours, escapes and
// hex data, each parsed and, where the engine writes it back, written again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/base/DKValueText.h"

namespace {

// Attribute text reaches these parsers as wide characters: a byte below 0x80 is itself, a
// higher one joins the next byte into one character, so non-ASCII digits and spaces occur.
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
  const std::wstring wide = WideOf(data, size);
  const wchar_t* text = wide.c_str();
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  CUnicodeString out;

  Int2Str(Str2Int(text), out);
  Id2Str(Str2Id(text), out);
  UInt2Str(Str2UInt(text), out);
  const wchar_t* end = nullptr;
  double d = Str2Double(text, &end);
  if (end && (end < text || end > text + wide.size())) __builtin_trap();
  Double2Str(d, out, size ? data[0] % 10 : 2);
  wchar_t buffer[64];
  FastDouble2String(d, buffer, sizeof buffer / sizeof buffer[0], 6);
  const char* nend = nullptr;
  Str2Double(narrow.c_str(), &nend);
  Bool2Str(Str2Bool(text), out);
  Str2HexValue(text);

  __DK_POS pos;
  if (Str2Pos(text, pos)) Pos2Str(pos, out);
  __DK_BOX box;
  if (Str2Box(text, box)) Box2Str(box, out);
  __DK_MATRIX matrix;
  if (Str2Matrix(text, matrix)) Matrix2Str(matrix, out);

  DK_ARRAY array;
  if (Str2Array(text, array)) {
    Array2Str(array, out);
    __XPL_DASH fromArray;
    Array2Dash(array, fromArray);
    for (int i = 0; i < array.Size(); ++i) (void)array[i].Size();
  }
  std::vector<long> ids;
  ArrayToIDList(text, ids);
  __XPL_DASH dash;
  Str2Dash(text, dash);
  DK_CLOCKTIME time;
  Str2ClockTime(text, time);
  DK_REPEATCOUNT count;
  Str2RepeatCount(text, count);
  FindSeparateChar(text, 0);
  SkipChar(narrow.c_str(), 0, ' ');

  CUnicodeString escaped(text);
  UnescapeXmlString(escaped);
  unsigned char bytes[32];
  HexStringToByteArray(CUnicodeString(text), bytes, sizeof bytes);

  __DK_COLOR color;
  if (ParseColor(text, color) == 0) {
    Color2Str(color, out);
    __DK_ARGBCOLOR argb;
    DKColor2ARGB(color, argb);
    ColorValuesToRGB(color, 8);
  }
  return 0;
}
