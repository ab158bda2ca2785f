// Value texts of the engine's XML attributes: numbers, booleans, points, boxes, matrices,
// bracketed arrays, id lists, dash patterns, clock times and repeat counts, read leniently and
// written back; numbers never depend on the process locale.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <cstddef>
#include <string>
#include <vector>

/// One parsed bracketed value: a plain token (kind 0) or an array of items (1 with items,
/// 2 without; also the state of a new DK_ARRAY).
class DK_ARRAY {
 public:
  DK_ARRAY() = default;
  explicit DK_ARRAY(const wchar_t* text) : m_strText(text ? text : L""), m_nKind(0) {}
  DK_ARRAY(const wchar_t* text, bool copy) : DK_ARRAY(text) { (void)copy; }

  /// Takes its own copy of text and parses from start; the index of the closing ']' or -1.
  int Parse(int start, const wchar_t* text);
  /// Parses the held text from start.
  int Parse(int start);
  int Size() const { return static_cast<int>(m_vItems.size()); }
  int Kind() const { return m_nKind; }
  /// The item, or an empty array for an index out of range.
  const DK_ARRAY& operator[](int index) const;
  /// The token of a plain value; null for an array.
  operator const wchar_t*() const { return m_nKind == 0 ? m_strText.c_str() : nullptr; }
  void Release();

 private:
  int ParseAt(const std::wstring& text, size_t start);
  std::wstring m_strText;
  std::vector<DK_ARRAY> m_vItems;
  int m_nKind = 2;
};

struct __XPL_DASH {
  double offset = 0;
  std::vector<double> lengths;
};
struct DK_CLOCKTIME {
  double time = 0;  // milliseconds
  bool indefinite = false;
};
struct DK_REPEATCOUNT {
  double count = 0;
  bool indefinite = false;
};

// Parsers: plain numbers never fail (no digits read 0); structured ones return null when the
// text lacks the required parts, and the caller's record otherwise.
//
// Numbers are read exactly (correctly rounded to the nearest double) and are always finite:
// a value beyond the double range reads as the largest finite double of its sign ("1e400",
// "9e308"), one too small for the smallest subnormal reads as 0 of its sign; "nan" and "inf"
// have no digits and read 0. A matrix stores 32-bit reals: each clamps to the float range.
// Box corners and clock times computed from the numbers clamp the same way.
int Str2Int(const wchar_t* text);
long Str2Id(const wchar_t* text);
unsigned Str2UInt(const wchar_t* text);
double Str2Double(const wchar_t* text, const wchar_t** end = nullptr);
double Str2Double(const char* text, const char** end = nullptr);
bool Str2Bool(const wchar_t* text);
__DK_POS* Str2Pos(const wchar_t* text, __DK_POS& pos);
/// "x y width height" into (x, y, x + width, y + height).
__DK_BOX* Str2Box(const wchar_t* text, __DK_BOX& box);
__DK_MATRIX* Str2Matrix(const wchar_t* text, __DK_MATRIX& matrix);
int Str2HexValue(const wchar_t* text);
DK_ARRAY* Str2Array(const wchar_t* text, DK_ARRAY& array);
void ArrayToIDList(const wchar_t* text, std::vector<long>& ids);
__XPL_DASH* Str2Dash(const wchar_t* text, __XPL_DASH& dash);
bool Array2Dash(const DK_ARRAY& array, __XPL_DASH& dash);
DK_CLOCKTIME* Str2ClockTime(const wchar_t* text, DK_CLOCKTIME& time);
DK_REPEATCOUNT* Str2RepeatCount(const wchar_t* text, DK_REPEATCOUNT& count);
int ParseHexValue(wchar_t ch);
void UnescapeXmlString(CUnicodeString& text);
void HexStringToByteArray(const CUnicodeString& text, unsigned char* bytes, size_t size);
int FindSeparateChar(const wchar_t* text, int start);
int SkipChar(const char* text, int start, char ch);

// Formatters (replace the output's contents).
void Int2Str(int value, CUnicodeString& out);
void Id2Str(long value, CUnicodeString& out);
void UInt2Str(unsigned value, CUnicodeString& out);
/// Rounded to at most min(decimals, 6) decimals (exactly, from the stored value; a value
/// exactly halfway rounds away from zero), trailing zeros and a bare point dropped.
void Double2Str(double value, CUnicodeString& out, int decimals);
/// The shortest text that reads back (Str2Double) as the same double: "0.1", "1e+300",
/// "5e-324", "-0". Non-finite values are written as their clamp (NaN as "0").
void Double2ExactStr(double value, CUnicodeString& out);
/// The fast writer into a caller's buffer; an empty text when value or buffer is too large.
void FastDouble2String(double value, wchar_t* buffer, size_t capacity, int decimals);
void FastDouble2String(double value, char* buffer, size_t capacity, int decimals);
void Bool2Str(bool value, CUnicodeString& out);
void Pos2Str(const __DK_POS& pos, CUnicodeString& out);
void Box2Str(const __DK_BOX& box, CUnicodeString& out);
void Matrix2Str(const __DK_MATRIX& matrix, CUnicodeString& out);
void Array2Str(const DK_ARRAY& array, CUnicodeString& out);
void IDListToArray(const std::vector<long>& ids, CUnicodeString& out);
void Dash2Str(double offset, const double* lengths, int count, CUnicodeString& out);
void ClockTime2Str(const DK_CLOCKTIME& time, CUnicodeString& out);
void RepeatCount2Str(const DK_REPEATCOUNT& count, CUnicodeString& out);
void ByteArrayToHexString(const unsigned char* bytes, long n, CUnicodeString& out);
/// 0, or EINVAL (as the C runtime's _itoa_s) for a bad argument or a buffer too small.
int dk_itoa_s(long long value, char* buffer, size_t size, int radix);
wchar_t* dk_itow_s(long long value, wchar_t* buffer, size_t size, int radix);

/// Fixed-point text with exactly `decimals` digits ("%.Nf" without the locale's point).
std::string DKFixedText(double value, int decimals);
