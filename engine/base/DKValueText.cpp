// Value texts. Numbers go through std::from_chars / std::to_chars, which are exact and never
// look at the locale; the grammar around them (blanks, sign, a bare "2e", where a number
// stops) is scanned here over narrow and wide text alike. The fixed-decimal writer keeps its
// historical range (6 decimals, values below 2^64) and falls back to formatting past it.
#include "engine/base/DKValueText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace {

// Indexed by the number of decimals, which FastF2A clamps to 0 through 6 first; a higher limit
// there needs more entries here.
const double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Two kinds of blank are in use: arrays, booleans, clock times and repeat counts skip spaces only,
// while numbers, positions, boxes and matrices also accept tabs.
inline bool IsBlank(wchar_t c) { return c == L' '; }
inline bool IsBlankOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }
inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Clamps to the finite range: the engine never carries an infinite or NaN value (NaN reads 0).
inline double Finite(double v) {
  if (std::isnan(v)) return 0;
  if (v > std::numeric_limits<double>::max()) return std::numeric_limits<double>::max();
  if (v < -std::numeric_limits<double>::max()) return -std::numeric_limits<double>::max();
  return v;
}

// Scans the grammar [blanks][sign]digits[.digits][e[sign]digits] and hands the digits to
// std::from_chars, which rounds correctly. Only ASCII is copied, so wide text needs no
// conversion and no locale is involved. Out of range: the largest finite double, or 0.
template <typename Ch>
double FastA2F(const Ch* p, const Ch** end) {
  // Null reads as 0, and end is then set to null too, so a caller must not read through it.
  if (!p) {
    if (end) *end = p;
    return 0;
  }
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::string text;  // short texts stay in the string's own room
  // digits tells whether there was a number at all. nonZero keeps a zero mantissa away from
  // from_chars, so "0e999" is plainly 0 whatever its exponent.
  bool digits = false, nonZero = false;
  for (; *p >= '0' && *p <= '9'; ++p, digits = true) {
    nonZero |= *p != '0';
    text += static_cast<char>(*p);
  }
  if (*p == '.') {
    ++p;
    text += '.';
    for (; *p >= '0' && *p <= '9'; ++p, digits = true) {
      nonZero |= *p != '0';
      text += static_cast<char>(*p);
    }
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negExp = false;
    if (*p == '+' || *p == '-') negExp = *p++ == '-';
    long exp = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      // Once exp has nine digits the rest are read but not added, so a long run of digits cannot
      // overflow it and end still lands behind the whole number.
      if (exp < 100000000) exp = exp * 10 + (*p - '0');  // far past any double already
    }
    text += negExp ? "e-" : "e";
    // A missing exponent is written as 0, so "2e" becomes "2e0" and reads as 2; from_chars alone
    // would stop before the "e".
    text += std::to_string(exp);
  }
  if (end) *end = p;
  double value = 0;
  if (digits && nonZero) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars leaves the value alone; strtod in the C locale tells overflow from
      // underflow (its own rounding does not matter here).
      static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
      double guess = c ? strtod_l(text.c_str(), nullptr, c) : 0;
      // An overflow such as "1e400" comes back from strtod as infinity and becomes the largest
      // double; an underflow such as "1e-400" comes back near 0 and becomes 0. The sign is applied
      // afterwards.
      value = std::fabs(guess) > 1 ? std::numeric_limits<double>::max() : 0;
    } else if (r.ec != std::errc()) {
      value = 0;
    }
  }
  return negative ? -value : value;
}

// True when v (finite, > 0) lies exactly halfway between two neighbours with n decimals:
// v = m * 2^e with m odd is such a tie exactly when e == -(n + 1).
bool IsDecimalTie(double v, int n) {
  // Zero has no set bit, so the shifting loop below would never end on it.
  if (v == 0) return false;
  int e2;
  double f = std::frexp(v, &e2);
  // A double has 53 significant bits, so scaling the fraction by 2^53 gives an exact integer. For
  // 0.125, m comes down to 1 and e to -3: a tie at two decimals, and at no other count.
  auto m = static_cast<uint64_t>(std::ldexp(f, 53));
  int e = e2 - 53;
  while ((m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  return e == -(n + 1);
}

// The digits of v (finite, >= 0) with exactly n decimals, correctly rounded, halves away from
// zero (std::to_chars alone would round halves to even).
bool FixedDigits(double v, int n, char* buf, size_t size, size_t& len) {
  if (!IsDecimalTie(v, n)) {
    auto r = std::to_chars(buf, buf + size, v, std::chars_format::fixed, n);
    if (r.ec != std::errc()) return false;
    len = static_cast<size_t>(r.ptr - buf);
    return true;
  }
  // A tie has an exact text with n + 1 decimals ending in 5: drop the 5 and carry one. One
  // leading '0' makes room for a carry out of the first digit.
  buf[0] = '0';
  // With n = 2, 0.125 is written behind the spare zero as "00.125"; the 5 is dropped and the 2
  // becomes 3, which leaves "0.13".
  auto r = std::to_chars(buf + 1, buf + size, v, std::chars_format::fixed, n + 1);
  if (r.ec != std::errc()) return false;
  char* last = r.ptr - 1;  // the 5
  if (n == 0) --last;      // the point before it goes too
  // Nines turn to 0 and pass the carry left, stepping over the point. For 9.5 with no decimals,
  // "09.5" becomes "10". The spare zero at the front always stops the loop.
  for (char* q = last - 1;; --q) {
    if (*q == '.') continue;
    if (*q == '9') {
      *q = '0';
      continue;
    }
    ++*q;
    break;
  }
  // If the carry never reached the spare zero, it is left out and the digits move down to the
  // start of buf.
  char* start = buf[0] == '0' ? buf + 1 : buf;
  len = static_cast<size_t>(last - start);
  if (start != buf) std::memmove(buf, start, len);
  return true;
}

// Writes value with at most 6 decimals, trailing zeros dropped; false (empty text) on failure.
// The value must stay below 2^64 once scaled (the writer's historical range); the digits
// come from std::to_chars, exact and locale-free.
template <typename Ch>
bool FastF2A(double value, Ch* buffer, size_t capacity, int decimals) {
  if (!buffer) return false;
  if (capacity == 0) return false;
  buffer[0] = 0;
  Ch* out = buffer;
  if (value < 0) {
    // The shortest negative text needs a sign, one digit and the terminator. The buffer already
    // holds an empty text at this point.
    if (capacity < 3) return false;
    *out++ = '-';
    value = -value;
    --capacity;
  }
  int n = decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals);
  // The limit applies to the scaled value, so it falls as decimals grow: with 3 decimals, 1e17
  // scales to 1e20 and is refused, though 1e17 itself is below 2^64.
  if (!(value * kPow10[n] + 0.5 < 18446744073709551616.0)) {  // also NaN
    // Emptying the buffer also removes a minus sign already written.
    buffer[0] = 0;
    return false;
  }
  char digits[64];
  size_t len = 0;
  if (!FixedDigits(value, n, digits, sizeof digits, len)) {
    buffer[0] = 0;
    return false;
  }
  // FixedDigits writes exactly n decimals and a point, so the rest of the length is the integer
  // part: "12.500" with n = 3 gives 6 - 3 - 1 = 2.
  size_t intDigits = n > 0 ? len - static_cast<size_t>(n) - 1 : len;
  // Room is demanded for the text before trimming, plus point and terminator. Thus 1.5 with 6
  // decimals needs a capacity of 9, although only "1.5" is written.
  if (capacity < intDigits + static_cast<size_t>(n) + 2) {
    buffer[0] = 0;
    return false;
  }
  // Zeros are dropped only behind a point; without this check 100 with no decimals would shrink to
  // 1.
  if (n > 0) {
    while (digits[len - 1] == '0') --len;
    if (digits[len - 1] == '.') --len;
  }
  for (size_t i = 0; i < len; ++i) *out++ = static_cast<Ch>(digits[i]);
  *out = 0;
  return true;
}

// Reads one number at p (after blanks); false when no digit is there.
bool ReadNumber(const wchar_t*& p, double& value) {
  while (IsBlankOrTab(*p)) ++p;
  const wchar_t* q = p;
  if (*q == L'+' || *q == L'-') ++q;
  // FastA2F answers 0 for text that holds no number, so the start is checked here to tell a real 0
  // from a missing value. A point counts only with a digit behind it.
  if (!IsDigit(*q) && !(*q == L'.' && IsDigit(q[1]))) return false;
  value = FastA2F(p, &p);
  return true;
}

// Digits gather in an unsigned 64-bit value, where overflow wraps instead of being undefined, and
// the cast keeps the low bits. As an int, "4294967297" therefore reads as 1. Reading stops at the
// first character that is no digit.
template <typename Int>
Int ReadInt(const wchar_t* text) {
  if (!text) return 0;
  while (IsBlankOrTab(*text)) ++text;
  bool neg = false;
  if (*text == L'+' || *text == L'-') neg = *text++ == L'-';
  uint64_t v = 0;
  while (IsDigit(*text)) v = v * 10 + static_cast<uint64_t>(*text++ - L'0');
  if (neg) v = 0 - v;
  return static_cast<Int>(v);
}

// Each char is widened by itself, so the text must be plain ASCII, as the number texts built here
// are.
void Assign(CUnicodeString& out, const std::string& s) {
  std::wstring w(s.begin(), s.end());
  out = w.c_str();
}

// The search for a point protects whole numbers: "1.500" becomes "1.5" and "2.000" becomes "2",
// but "100" stays.
void TrimFraction(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

// Trailing zeros are kept, and halves follow std::to_chars, so 0.125 with 2 decimals gives "0.12"
// where FastF2A writes "0.13". The largest double has 309 integer digits, so buf leaves room for
// some 90 decimals; a longer text comes back empty.
std::string DKFixedText(double value, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

int Str2Int(const wchar_t* text) { return ReadInt<int32_t>(text); }
long Str2Id(const wchar_t* text) { return ReadInt<long>(text); }

unsigned Str2UInt(const wchar_t* text) {
  if (!text) return 0;
  // Base 0 lets the prefix choose the radix, unlike in Str2Int: "0x10" reads as 16 and "010" as 8.
  long v = std::wcstol(text, nullptr, 0);
  return v < 0 ? 0 : static_cast<unsigned>(v);
}

double Str2Double(const wchar_t* text, const wchar_t** end) { return FastA2F(text, end); }
double Str2Double(const char* text, const char** end) { return FastA2F(text, end); }

// Only the first character after the spaces counts, in either case; "1" is false.
bool Str2Bool(const wchar_t* text) {
  if (!text) return false;
  while (IsBlank(*text)) ++text;
  return *text == L't' || *text == L'T';
}

__DK_POS* Str2Pos(const wchar_t* text, __DK_POS& pos) {
  if (!text) return nullptr;
  const wchar_t* p = text;
  double x, y;
  if (!ReadNumber(p, x)) return nullptr;
  // x is stored before y is read, so a text with one number returns null with pos.x already
  // changed. Str2Box and Str2Matrix store nothing until every number has been read.
  pos.x = x;
  if (!IsBlankOrTab(*p) || !ReadNumber(p, y)) return nullptr;
  pos.y = y;
  return &pos;
}

__DK_BOX* Str2Box(const wchar_t* text, __DK_BOX& box) {
  if (!text) return nullptr;
  const wchar_t* p = text;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if ((i && !IsBlankOrTab(*p)) || !ReadNumber(p, v[i])) return nullptr;
  }
  box.x0 = v[0];
  box.y0 = v[1];
  // The text holds a corner, a width and a height, the box two corners: "10 20 30 40" gives x1 =
  // 40 and y1 = 60. The sum of two finite doubles can be infinite, hence the clamp.
  box.x1 = Finite(v[0] + v[2]);
  box.y1 = Finite(v[1] + v[3]);
  return &box;
}

__DK_MATRIX* Str2Matrix(const wchar_t* text, __DK_MATRIX& m) {
  if (!text) return nullptr;
  const wchar_t* p = text;
  while (*p == L'[' || IsBlankOrTab(*p)) ++p;
  double v[6];
  // Later numbers must be set apart by a blank, so "1-2" is not taken as two. Whatever follows the
  // sixth number, such as the closing bracket, is not looked at.
  for (int i = 0; i < 6; ++i) {
    if ((i && !IsBlankOrTab(*p)) || !ReadNumber(p, v[i])) return nullptr;
  }
  // A double beyond the float range would become infinite (or undefined) as a float.
  const double kMax = std::numeric_limits<float>::max();
  float* out[6] = {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f};
  for (int i = 0; i < 6; ++i)
    *out[i] = static_cast<float>(v[i] > kMax ? kMax : (v[i] < -kMax ? -kMax : v[i]));
  return &m;
}

// A character that is no hex digit gives 0, the same as '0', so a caller that must tell them apart
// has to check first.
int ParseHexValue(wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') return ch - L'0';
  if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
  if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
  return 0;
}

int Str2HexValue(const wchar_t* text) {
  if (!text) return 0;
  int v = 0;
  // At most two digits are read: "1F" gives 31 and "7" gives 7. The terminator is no hex digit, so
  // nothing behind it is read.
  for (int i = 0; i < 2 && std::iswxdigit(static_cast<wint_t>(text[i])); ++i)
    v = v * 16 + ParseHexValue(text[i]);
  return v;
}

// When no separator follows, the result is the text's length, so a caller can cut the token from
// start to the result without a special case. -1 means that start itself lies outside the text.
int FindSeparateChar(const wchar_t* text, int start) {
  if (!text || start < 0) return -1;
  int len = static_cast<int>(std::wcslen(text));
  if (start >= len) return -1;
  for (int i = start; i < len; ++i) {
    if (text[i] == L' ' || text[i] == L'[' || text[i] == L']') return i;
  }
  return len;
}

// -1 also means that nothing but ch is left from start to the end.
int SkipChar(const char* text, int start, char ch) {
  if (!text || start < 0) return -1;
  int len = static_cast<int>(std::strlen(text));
  int i = start;
  while (i < len && text[i] == ch) ++i;
  return i >= len ? -1 : i;
}

// ---- DK_ARRAY ----

const DK_ARRAY& DK_ARRAY::operator[](int index) const {
  // An index out of range yields one shared empty array, so chained lookups such as a[1][3] need
  // no bounds checks.
  static const DK_ARRAY kEmpty;
  if (index < 0 || index >= Size()) return kEmpty;
  return m_vItems[static_cast<size_t>(index)];
}

void DK_ARRAY::Release() {
  m_vItems.clear();
  m_strText.clear();
  // Kinds as ParseAt sets them: 0 is plain text, 1 an array with items, 2 an array without any.
  m_nKind = 2;
}

int DK_ARRAY::Parse(int start, const wchar_t* text) {
  Release();
  if (!text) {
    m_nKind = 0;
    return -1;
  }
  m_strText = text;
  return Parse(start);
}

namespace {

// ParseAt goes one level down per '['. Values nest a few levels; a text from a document that
// nests deeper is refused before parsing, or it would overflow the stack.
constexpr int kMaxArrayDepth = 64;

// Every bracket is structural (tokens end at either), so counting them is exact.
bool NestsTooDeep(const std::wstring& text, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    // 64 levels pass and the 65th is refused. The scan ends where the first array closes, so
    // brackets behind it do not count.
    if (text[i] == L'[' && ++depth > kMaxArrayDepth) return true;
    if (text[i] == L']' && --depth == 0) return false;
  }
  return false;
}

}  // namespace

int DK_ARRAY::Parse(int start) {
  std::wstring text = m_strText;
  m_vItems.clear();
  if (start < 0) return -1;
  if (NestsTooDeep(text, static_cast<size_t>(start))) {
    m_nKind = 2;
    return -1;
  }
  // The result is the index of the closing bracket, or -1 if the array does not open or does not
  // close.
  return ParseAt(text, static_cast<size_t>(start));
}

// Items are appended without clearing, so the array must come in empty, as it does from Parse and
// from the nested call below. If the text ends before the closing bracket, items read so far
// remain although the result is -1.
int DK_ARRAY::ParseAt(const std::wstring& text, size_t i) {
  m_nKind = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size() || text[i] != L'[') return -1;
  m_nKind = 2;
  for (++i; i < text.size();) {
    wchar_t c = text[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == L']') {
      return static_cast<int>(i);
    } else if (c == L'[') {
      DK_ARRAY nested;
      int close = nested.ParseAt(text, i);
      if (close < 0) return -1;
      m_vItems.push_back(std::move(nested));
      m_nKind = 1;
      // The nested call returns its own closing bracket, so reading resumes one behind it. In "[1
      // [2 3]]" the inner array closes at 7, the outer one goes on at 8 and returns 8.
      i = static_cast<size_t>(close) + 1;
    } else {
      // The character at i is neither a space nor a bracket, so end is greater than i and the loop
      // always moves on.
      int end = FindSeparateChar(text.c_str(), static_cast<int>(i));
      DK_ARRAY token(text.substr(i, static_cast<size_t>(end) - i).c_str());
      m_vItems.push_back(std::move(token));
      m_nKind = 1;
      i = static_cast<size_t>(end);
    }
  }
  return -1;
}

DK_ARRAY* Str2Array(const wchar_t* text, DK_ARRAY& array) {
  return array.Parse(0, text) >= 0 ? &array : nullptr;
}

void ArrayToIDList(const wchar_t* text, std::vector<long>& ids) {
  ids.clear();
  if (!text) return;
  while (*text == L'[') ++text;
  const wchar_t* p = text;
  while (*p) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    const wchar_t* tok = p;
    bool digit = false;
    while (*p && !IsBlank(*p)) digit |= IsDigit(*p++);
    // A token without digits (the ']' of "[]" or "[1 2 ]") is no identifier.
    if (digit) ids.push_back(Str2Id(tok));
  }
}

bool Array2Dash(const DK_ARRAY& array, __XPL_DASH& dash) {
  dash = __XPL_DASH();
  // An empty array is a valid dash without lengths; plain text is not.
  if (array.Size() == 0) return array.Kind() != 0;
  if (array.Size() == 1) return false;
  if (array[0].Kind() != 0) return false;
  const DK_ARRAY* lengths = &array;
  // Two forms are accepted: "[3 2]" holds only lengths, and "[5 [3 2]]" holds an offset of 5
  // followed by the lengths.
  if (array[1].Kind() != 0) {
    if (array[1].Size() == 0) return false;
    dash.offset = Str2Double(static_cast<const wchar_t*>(array[0]));
    lengths = &array[1];
  }
  // A nested list with a single length succeeds with no lengths stored, but its offset stays set.
  if (lengths->Size() < 2) return true;
  for (int i = 0; i < lengths->Size(); ++i) {
    const wchar_t* t = (*lengths)[i];
    double v = t ? Str2Double(t) : 0;
    if (v < 0) {
      dash = __XPL_DASH();
      return false;
    }
    dash.lengths.push_back(v);
  }
  return true;
}

__XPL_DASH* Str2Dash(const wchar_t* text, __XPL_DASH& dash) {
  DK_ARRAY a;
  // If the text does not parse, dash is left as it was; once Array2Dash runs, it is reset first.
  if (!Str2Array(text, a) || !Array2Dash(a, dash)) return nullptr;
  return &dash;
}

DK_CLOCKTIME* Str2ClockTime(const wchar_t* text, DK_CLOCKTIME& time) {
  if (!text) return nullptr;
  while (IsBlank(*text)) ++text;
  bool anyDigit = false;
  for (const wchar_t* q = text; *q; ++q) anyDigit |= IsDigit(*q);
  // A digit anywhere makes the text a number; only a text without digits is compared with the word
  // for indefinite, and it must match to the end.
  if (!anyDigit) {
    if (std::wcscmp(text, DKC_STRING_INDEFINITE) != 0) return nullptr;
    time.indefinite = true;
    time.time = 0;
    return &time;
  }
  double v = Str2Double(text);
  // The unit follows the number's digits and fraction, whatever sign comes before them.
  const wchar_t* unit = text;
  if (*unit == L'+' || *unit == L'-') ++unit;
  if (IsDigit(*unit)) {
    while (IsDigit(*unit)) ++unit;
    while (*unit == L'.') ++unit;
    while (IsDigit(*unit)) ++unit;
  }
  time.indefinite = false;
  // The result is in milliseconds. Only a rest that equals the millisecond unit exactly keeps the
  // number as it is; any other rest, even an empty one, counts as seconds, so "2.5" gives 2500.
  time.time = std::wcscmp(unit, DKC_STRING_MILLISECOND) == 0 ? v : Finite(v * 1000);
  return &time;
}

DK_REPEATCOUNT* Str2RepeatCount(const wchar_t* text, DK_REPEATCOUNT& count) {
  if (!text) return nullptr;
  while (IsBlank(*text)) ++text;
  bool anyDigit = false;
  for (const wchar_t* q = text; *q; ++q) anyDigit |= IsDigit(*q);
  // As with clock times, any digit selects the number, and the word for indefinite must otherwise
  // match exactly.
  if (anyDigit) {
    count.count = Str2Double(text);
    count.indefinite = false;
    return &count;
  }
  if (std::wcscmp(text, DKC_STRING_INDEFINITE) != 0) return nullptr;
  count.count = 0;
  count.indefinite = true;
  return &count;
}

void UnescapeXmlString(CUnicodeString& text) {
  std::wstring in(text.GetBuffer(), text.Length()), out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != L'\\') {
      out += in[i];
    } else if (i + 1 < in.size() && in[i + 1] == L'\\') {
      out += L'\\';
      ++i;
    } else if (i + 4 < in.size()) {
      int code = 0;
      for (size_t k = 1; k <= 4; ++k) code = code * 16 + ParseHexValue(in[i + k]);
      out += static_cast<wchar_t>(code);
      i += 4;
    } else {
      break;
    }
  }
  text = out.c_str();
}

void HexStringToByteArray(const CUnicodeString& text, unsigned char* bytes, size_t size) {
  if (!bytes || size < 1) return;
  std::memset(bytes, 0, size);
  // An odd last digit is ignored and extra pairs are cut off: "A1B" into two bytes gives A1 and
  // 00.
  size_t pairs = text.Length() / 2;
  if (pairs > size) pairs = size;
  for (size_t i = 0; i < pairs; ++i)
    bytes[i] = static_cast<unsigned char>(ParseHexValue(text[2 * i]) * 16 +
                                          ParseHexValue(text[2 * i + 1]));
}

// ---- formatters ----

void Int2Str(int value, CUnicodeString& out) { Assign(out, std::to_string(value)); }
void Id2Str(long value, CUnicodeString& out) { Assign(out, std::to_string(value)); }
void UInt2Str(unsigned value, CUnicodeString& out) { Assign(out, std::to_string(value)); }

void FastDouble2String(double value, wchar_t* buffer, size_t capacity, int decimals) {
  FastF2A(value, buffer, capacity, decimals);
}
void FastDouble2String(double value, char* buffer, size_t capacity, int decimals) {
  FastF2A(value, buffer, capacity, decimals);
}

void Double2Str(double value, CUnicodeString& out, int decimals) {
  char buf[64];
  if (FastF2A(value, buf, sizeof buf, decimals)) {
    Assign(out, buf);
    return;
  }
  // Reached for values too large for FastF2A. The decimals are clamped in the same way and the
  // zeros trimmed, so the text keeps the same form.
  std::string s = DKFixedText(value, decimals < 0 ? 0 : (decimals > 6 ? 6 : decimals));
  TrimFraction(s);
  Assign(out, s);
}

void Double2ExactStr(double value, CUnicodeString& out) {
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, so
  // 0.1 stays "0.1". It may use an exponent, which FastA2F reads.
  auto r = std::to_chars(buf, buf + sizeof buf, Finite(value));
  Assign(out, r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0"));
}

void Bool2Str(bool value, CUnicodeString& out) { out = value ? DKC_STRING_TRUE : DKC_STRING_FALSE; }

void Pos2Str(const __DK_POS& pos, CUnicodeString& out) {
  Assign(out, DKFixedText(pos.x, 3) + " " + DKFixedText(pos.y, 3));
}

void Box2Str(const __DK_BOX& box, CUnicodeString& out) {
  // Turns the corners back into the corner, width and height that Str2Box expects.
  const double v[4] = {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
  CUnicodeString r, part;
  for (int i = 0; i < 4; ++i) {
    if (i) r += L' ';
    Double2Str(v[i], part, 3);
    r += part;
  }
  out = r;
}

void Matrix2Str(const __DK_MATRIX& m, CUnicodeString& out) {
  const float v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  CUnicodeString r(L"["), part;
  for (int i = 0; i < 6; ++i) {
    if (i) r += L' ';
    Double2Str(v[i], part, 3);
    r += part;
  }
  r += L']';
  out = r;
}

namespace {
void AppendArray(const DK_ARRAY& a, std::wstring& s) {
  s += L'[';
  for (int i = 0; i < a.Size(); ++i) {
    const DK_ARRAY& item = a[i];
    if (item.Kind() == 0) s += static_cast<const wchar_t*>(item);
    else AppendArray(item, s);
    // A space follows each item, and the loop below removes the last one before the bracket,
    // giving "[1 [2 3]]".
    s += L' ';
  }
  while (!s.empty() && s.back() == L' ') s.pop_back();
  s += L']';
}
}  // namespace

void Array2Str(const DK_ARRAY& array, CUnicodeString& out) {
  std::wstring s;
  AppendArray(array, s);
  out = s.c_str();
}

void IDListToArray(const std::vector<long>& ids, CUnicodeString& out) {
  std::string s = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) s += ' ';
    s += std::to_string(ids[i]);
  }
  Assign(out, s + "]");
}

void Dash2Str(double offset, const double* lengths, int count, CUnicodeString& out) {
  // Fewer than two lengths make no pattern, so the offset is dropped as well.
  if (count < 2 || !lengths) {
    out = L"[]";
    return;
  }
  // A noticeable offset selects the nested form that Array2Dash reads, such as "[5.000 [3.000
  // 2.000]]".
  bool withOffset = std::fabs(offset) >= 0.0001;
  std::string s;
  if (withOffset) s = "[" + DKFixedText(offset, 3) + " ";
  s += "[";
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += DKFixedText(lengths[i], 3);
  }
  s += "]";
  if (withOffset) s += "]";
  Assign(out, s);
}

void ClockTime2Str(const DK_CLOCKTIME& time, CUnicodeString& out) {
  if (time.indefinite) {
    out = DKC_STRING_INDEFINITE;
  } else if (std::fabs(time.time) < 100) {
    Double2Str(time.time, out, 3);
    out += DKC_STRING_MILLISECOND;
  } else {
    Double2Str(time.time / 1000, out, 3);
  }
}

void RepeatCount2Str(const DK_REPEATCOUNT& count, CUnicodeString& out) {
  if (count.indefinite) out = DKC_STRING_INDEFINITE;
  else Double2Str(count.count, out, 3);
}

void ByteArrayToHexString(const unsigned char* bytes, long n, CUnicodeString& out) {
  out.Empty();
  if (!bytes || n < 1) return;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (long i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  Assign(out, s);
}

namespace {
template <typename Ch>
int ItoA(long long value, Ch* buffer, size_t size, int radix) {
  // Negative values are refused, not signed. On each EINVAL the buffer is left untouched.
  if (!buffer || size < 2 || radix < 2 || radix > 16 || value < 0) return EINVAL;
  // A non-negative long long has at most 63 digits in radix 2, so this holds any result.
  Ch tmp[70];
  int k = 0;
  unsigned long long v = static_cast<unsigned long long>(value);
  // Digits come out lowest first and are reversed below: 26 in radix 16 yields "a", then "1", and
  // ends as "1a". The body runs once even for 0, which gives "0".
  do {
    tmp[k++] = static_cast<Ch>("0123456789abcdef"[v % radix]);
    v /= radix;
  } while (v);
  if (static_cast<size_t>(k) + 1 > size) return EINVAL;
  for (int i = 0; i < k; ++i) buffer[i] = tmp[k - 1 - i];
  buffer[k] = 0;
  return 0;
}
}  // namespace

int dk_itoa_s(long long value, char* buffer, size_t size, int radix) {
  return ItoA(value, buffer, size, radix);
}
wchar_t* dk_itow_s(long long value, wchar_t* buffer, size_t size, int radix) {
  // The error code is dropped here, so a caller gets its buffer back unchanged when the conversion
  // is refused.
  ItoA(value, buffer, size, radix);
  return buffer;
}
