// Nine of the ten directions are the engine base's converters; "system to UTF-16" wants
// iconv's "UTF-16" (with a byte order mark), which the base does not keep, so it has its own.
#include "engine/layout/core/MPCodeConvert.h"

#include "engine/base/DKCodeConvert.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Indexed by the MP_CODECONVERT_TYPE value itself, so the entries must stay in that enum's order.
// CodeConvert branches off MP_CONVERT_SYS_TO_UTF16 before it indexes here.
const DK_CODECONVERT_TYPE kBaseDirection[MP_CONVERT_SYS_TO_UTF16] = {
    DK_CONVERT_SYS_TO_WIDE,  DK_CONVERT_GBK_TO_WIDE,  DK_CONVERT_BIG5_TO_WIDE,
    DK_CONVERT_UTF8_TO_WIDE, DK_CONVERT_WIDE_TO_SYS,  DK_CONVERT_WIDE_TO_GBK,
    DK_CONVERT_WIDE_TO_BIG5, DK_CONVERT_WIDE_TO_UTF8, DK_CONVERT_SYS_TO_UTF8,
};

// One descriptor for the whole process, opened on first use. An iconv descriptor carries
// conversion state from call to call, so the lock is held across each conversion, not just the
// opening.
class Utf16Converter {
 public:
  ~Utf16Converter() {
    if (m_bOpen) iconv_close(m_hConvert);
  }
  static Utf16Converter& Instance() {
    static Utf16Converter s;
    return s;
  }
  long Convert(char** in, unsigned long* inLeft, char** out, unsigned long* outLeft) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed open is remembered: later calls return -1 without trying again.
    if (!m_bOpen && !m_bFailed) {
      m_hConvert = iconv_open("UTF-16", MPGetSysLocaleCode());
      m_bOpen = m_hConvert != reinterpret_cast<iconv_t>(-1);
      m_bFailed = !m_bOpen;
    }
    if (!m_bOpen) return -1;
    // iconv counts in size_t, so the counts go through locals. They are written back on failure
    // too, which shows the caller how far the conversion got.
    size_t il = inLeft ? *inLeft : 0, ol = outLeft ? *outLeft : 0;
    size_t rc = iconv(m_hConvert, in, inLeft ? &il : nullptr, out, outLeft ? &ol : nullptr);
    if (inLeft) *inLeft = il;
    if (outLeft) *outLeft = ol;
    return rc == static_cast<size_t>(-1) ? -1 : static_cast<long>(rc);
  }

 private:
  std::mutex m_mutex;
  iconv_t m_hConvert = reinterpret_cast<iconv_t>(-1);
  bool m_bOpen = false;
  bool m_bFailed = false;
};

// False for a value outside the four cases, with *out left unset.
bool Direction(MP_MULTIBYTE_TYPE type, bool toWide, MP_CODECONVERT_TYPE* out) {
  switch (type) {
    case MP_MULTIBYTE_SYSTEM: *out = toWide ? MP_CONVERT_SYS_TO_WIDE : MP_CONVERT_WIDE_TO_SYS; return true;
    case MP_MULTIBYTE_UTF8: *out = toWide ? MP_CONVERT_UTF8_TO_WIDE : MP_CONVERT_WIDE_TO_UTF8; return true;
    case MP_MULTIBYTE_GBK: *out = toWide ? MP_CONVERT_GBK_TO_WIDE : MP_CONVERT_WIDE_TO_GBK; return true;
    case MP_MULTIBYTE_BIG5: *out = toWide ? MP_CONVERT_BIG5_TO_WIDE : MP_CONVERT_WIDE_TO_BIG5; return true;
  }
  return false;
}

}  // namespace

const char* MPGetSysLocaleCode() { return GetSysLocaleCode(); }

long CodeConvert(MP_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                 unsigned long* outLeft) {
  if (type < 0 || type >= MP_CONVERT_COUNT) return -1;
  if (type == MP_CONVERT_SYS_TO_UTF16)
    return Utf16Converter::Instance().Convert(in, inLeft, out, outLeft);
  return dk::CodeConvert(kBaseDirection[type], in, inLeft, out, outLeft);
}

// The caller owns the result and frees it with delete[]. Null text, an unknown type, a failed
// allocation or a failed conversion gives nullptr; empty text gives an empty string.
wchar_t* CharToWChar(const char* text, MP_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  MP_CODECONVERT_TYPE dir;
  if (!Direction(type, true, &dir)) return nullptr;
  size_t len = strlen(text);
  // Each character takes at least one byte, so len wide characters are enough. For "abc" 5 are
  // allocated and 4 offered to the converter, which keeps the last for the terminator.
  std::unique_ptr<wchar_t[]> buf(new (std::nothrow) wchar_t[len + 2]);
  if (!buf) return nullptr;
  buf[0] = 0;
  if (len == 0) return buf.release();
  char* in = const_cast<char*>(text);
  char* out = reinterpret_cast<char*>(buf.get());
  unsigned long inLeft = len, outLeft = (len + 1) * sizeof(wchar_t);
  if (CodeConvert(dir, &in, &inLeft, &out, &outLeft) < 0) return nullptr;
  *reinterpret_cast<wchar_t*>(out) = 0;
  return buf.release();
}

// Ownership and nullptr results are as in CharToWChar.
char* WCharToChar(const wchar_t* text, MP_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  MP_CODECONVERT_TYPE dir;
  if (!Direction(type, false, &dir)) return nullptr;
  size_t len = wcslen(text);
  if (len == 0) {
    char* empty = new (std::nothrow) char[1];
    if (empty) empty[0] = 0;
    return empty;
  }
  // Three bytes a character can fall short, as UTF-8 needs four above U+FFFF. With 32-bit wchar_t,
  // four such characters need 16 bytes but get 15; the retry offers 30.
  size_t room = 3 * len + 3;
  for (int attempt = 0; attempt < 2; ++attempt, room *= 2) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[room + 1]);
    if (!buf) return nullptr;
    // Conversion moves these pointers and counts, so each attempt sets them afresh and starts
    // again from the beginning of the text.
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    char* out = buf.get();
    unsigned long inLeft = len * sizeof(wchar_t), outLeft = room;
    // Cleared so that an E2BIG left by an earlier call can't pass for a full buffer.
    errno = 0;
    long rc = CodeConvert(dir, &in, &inLeft, &out, &outLeft);
    bool full = rc < 0 && errno == E2BIG;
    if (rc < 0 && !full) return nullptr;
    if (!full || attempt == 1) {
      *out = 0;
      return buf.release();
    }
  }
  return nullptr;
}

// Both ranges include their ends; ideographs outside them, such as the compatibility block at
// U+F900, give false.
bool MPIsChineseChar(wchar_t ch) {
  return (ch >= 0x3400 && ch <= 0x4DB5) || (ch >= 0x4E00 && ch <= 0x9FA5);
}

// Pixels pass through whatever the dpi; the other units divide by it, so a dpi of 0 or less gives
// 0. At 96 dpi, 96 pixels are 72 points or 2.54 cm.
double CMercMeasure::PixelToTargetUnit(double pixels, MP_MEASURE_TYPE unit, int dpi) {
  if (dpi <= 0 && unit != MP_MEASURE_PIXEL) return 0;
  switch (unit) {
    case MP_MEASURE_PIXEL: return pixels;
    case MP_MEASURE_POINT: return pixels * 72.0 / dpi;
    case MP_MEASURE_CM: return pixels * 2.54 / dpi;
    case MP_MEASURE_MM: return pixels * 25.4 / dpi;
    case MP_MEASURE_INCH: return pixels / dpi;
  }
  return 0;
}

// Dpi only multiplies here, so it needs no check: a dpi of 0 gives 0 for every unit but pixels.
double CMercMeasure::TargetUnitToPixel(double value, MP_MEASURE_TYPE unit, int dpi) {
  switch (unit) {
    case MP_MEASURE_PIXEL: return value;
    case MP_MEASURE_POINT: return value * dpi / 72.0;
    case MP_MEASURE_CM: return value * dpi / 2.54;
    case MP_MEASURE_MM: return value * dpi / 25.4;
    case MP_MEASURE_INCH: return value * dpi;
  }
  return 0;
}
