// The converter table: fourteen lazily opened iconv handles behind one process-wide mutex.
// glibc has no "UCS-4-INTERNAL"/"UCS-2-INTERNAL"; "WCHAR_T" is its native 4-byte form and
// "UTF-16LE" the 16-bit one. Code page 949 is CP949 (Unified Hangul), not JOHAB.
#include "engine/base/DKCodeConvert.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

const char kWide[] = "WCHAR_T";

struct ConvertNames {
  const char* from;  // null: the system code set
  const char* to;
};

const ConvertNames kNames[DK_CONVERT_COUNT] = {
    {nullptr, kWide}, {"GBK", kWide},     {"BIG5", kWide},  {"SHIFT-JIS", kWide},
    {"CP949", kWide}, {"UTF-8", kWide},   {kWide, nullptr}, {kWide, "GBK"},
    {kWide, "BIG5"},  {kWide, "SHIFT-JIS"}, {kWide, "CP949"}, {kWide, "UTF-8"},
    {nullptr, "UTF-8"}, {nullptr, "UTF-16LE"},
};

class IconvCodeConvert {
 public:
  ~IconvCodeConvert() {
    for (iconv_t& h : handles_) {
      if (h != Closed()) iconv_close(h);
    }
  }
  static IconvCodeConvert& Instance() {
    static IconvCodeConvert table;
    return table;
  }
  std::mutex& mutex() { return mutex_; }
  // Caller holds the mutex.
  iconv_t Lookup(DK_CODECONVERT_TYPE type) {
    if (type < 0 || type >= DK_CONVERT_COUNT) return Closed();
    if (handles_[type] != Closed() || failed_[type]) return handles_[type];
    const char* from = kNames[type].from ? kNames[type].from : GetSysLocaleCode();
    const char* to = kNames[type].to ? kNames[type].to : GetSysLocaleCode();
    handles_[type] = iconv_open(to, from);
    if (handles_[type] == Closed()) failed_[type] = true;
    return handles_[type];
  }
  static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }

 private:
  IconvCodeConvert() {
    for (iconv_t& h : handles_) h = Closed();
  }
  std::mutex mutex_;
  iconv_t handles_[DK_CONVERT_COUNT];
  bool failed_[DK_CONVERT_COUNT] = {};
};

// One conversion of a whole input from a clean shift state; the caller holds the mutex.
long ConvertLocked(IconvCodeConvert& table, DK_CODECONVERT_TYPE type, char** in, size_t* inLeft,
                   char** out, size_t* outLeft) {
  iconv_t h = table.Lookup(type);
  if (h == IconvCodeConvert::Closed()) return -1;
  iconv(h, nullptr, nullptr, nullptr, nullptr);
  size_t rc = iconv(h, in, inLeft, out, outLeft);
  if (rc == static_cast<size_t>(-1)) {
    int err = errno;
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    errno = err;
    return -1;
  }
  // Close any shift sequence of the output.
  if (iconv(h, nullptr, nullptr, out, outLeft) == static_cast<size_t>(-1)) return -1;
  return static_cast<long>(rc);
}

}  // namespace

long dk::CodeConvert(DK_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                     unsigned long* outLeft) {
  if (type < 0 || type >= DK_CONVERT_COUNT) return -1;
  IconvCodeConvert& table = IconvCodeConvert::Instance();
  std::lock_guard<std::mutex> lock(table.mutex());
  iconv_t h = table.Lookup(type);
  if (h == IconvCodeConvert::Closed()) return -1;
  size_t il = inLeft ? *inLeft : 0, ol = outLeft ? *outLeft : 0;
  size_t rc = iconv(h, in, inLeft ? &il : nullptr, out, outLeft ? &ol : nullptr);
  if (inLeft) *inLeft = il;
  if (outLeft) *outLeft = ol;
  return rc == static_cast<size_t>(-1) ? -1 : static_cast<long>(rc);
}

DK_CODECONVERT_TYPE MulToWCharTConvertType(DK_MULTIBYTE_TYPE type, bool toWide) {
  switch (type) {
    case DK_MULTIBYTE_UTF8: return toWide ? DK_CONVERT_UTF8_TO_WIDE : DK_CONVERT_WIDE_TO_UTF8;
    case DK_MULTIBYTE_SHIFTJIS: return toWide ? DK_CONVERT_SJIS_TO_WIDE : DK_CONVERT_WIDE_TO_SJIS;
    case DK_MULTIBYTE_GBK: return toWide ? DK_CONVERT_GBK_TO_WIDE : DK_CONVERT_WIDE_TO_GBK;
    case DK_MULTIBYTE_KOREAN:
      return toWide ? DK_CONVERT_KOREAN_TO_WIDE : DK_CONVERT_WIDE_TO_KOREAN;
    case DK_MULTIBYTE_BIG5: return toWide ? DK_CONVERT_BIG5_TO_WIDE : DK_CONVERT_WIDE_TO_BIG5;
    default: return toWide ? DK_CONVERT_SYS_TO_WIDE : DK_CONVERT_WIDE_TO_SYS;
  }
}

void DKCodeSetFromLocaleName(const char* localeName, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  const char* dot = localeName ? std::strchr(localeName, '.') : nullptr;
  std::string set = "UTF-8";
  if (dot) {
    const char* end = std::strchr(dot + 1, '@');
    std::string s(dot + 1, end ? static_cast<size_t>(end - dot - 1) : std::strlen(dot + 1));
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s == "UTF8") s = "UTF-8";
    if (!s.empty()) set = s;
  }
  std::strncpy(out, set.c_str(), capacity - 1);
  out[capacity - 1] = 0;
}

const char* GetSysLocaleCode() {
  static char code[260];
  static std::once_flag once;
  std::call_once(once, [] {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    DKCodeSetFromLocaleName(name, code, sizeof code);
  });
  return code;
}

char* DKConvertWideToMulti(const wchar_t* text, size_t chars, DK_MULTIBYTE_TYPE type,
                           size_t* outBytes) {
  if (outBytes) *outBytes = 0;
  if (!text) return nullptr;
  if (chars == 0) return new (std::nothrow) char[1]{0};
  DK_CODECONVERT_TYPE ct = MulToWCharTConvertType(type, false);
  IconvCodeConvert& table = IconvCodeConvert::Instance();
  // 3 bytes per character covers every CJK code page and most UTF-8; 6 covers everything.
  for (size_t perChar : {3, 6}) {
    size_t room = perChar * (chars + 1);
    char* buf = new (std::nothrow) char[room + 1];
    if (!buf) return nullptr;
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
    size_t inLeft = chars * sizeof(wchar_t);
    char* out = buf;
    size_t outLeft = room;
    long rc;
    int err;
    {
      std::lock_guard<std::mutex> lock(table.mutex());
      rc = ConvertLocked(table, ct, &in, &inLeft, &out, &outLeft);
      err = errno;
    }
    if (rc >= 0) {
      size_t n = room - outLeft;
      buf[n] = 0;
      if (outBytes) *outBytes = n;
      return buf;
    }
    delete[] buf;
    if (err != E2BIG) return nullptr;
  }
  return nullptr;
}

wchar_t* DKConvertMultiToWide(const char* text, size_t bytes, DK_MULTIBYTE_TYPE type,
                              bool fallback, size_t* outChars) {
  if (outChars) *outChars = 0;
  if (!text) return nullptr;
  // One character per byte at most, plus the terminator: one attempt always has room.
  wchar_t* buf = new (std::nothrow) wchar_t[bytes + 1];
  if (!buf) return nullptr;
  IconvCodeConvert& table = IconvCodeConvert::Instance();
  char* in = const_cast<char*>(text);
  size_t inLeft = bytes;
  char* out = reinterpret_cast<char*>(buf);
  size_t outLeft = (bytes + 1) * sizeof(wchar_t);
  const DK_CODECONVERT_TYPE chain[] = {MulToWCharTConvertType(type, true), DK_CONVERT_GBK_TO_WIDE,
                                       DK_CONVERT_UTF8_TO_WIDE, DK_CONVERT_BIG5_TO_WIDE,
                                       DK_CONVERT_SJIS_TO_WIDE, DK_CONVERT_KOREAN_TO_WIDE};
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(table.mutex());
    for (DK_CODECONVERT_TYPE ct : chain) {
      // Each attempt goes on from where the previous one stopped.
      if (ConvertLocked(table, ct, &in, &inLeft, &out, &outLeft) >= 0) {
        ok = true;
        break;
      }
      if (!fallback) break;
    }
  }
  if (!ok) {
    delete[] buf;
    return nullptr;
  }
  size_t n = (bytes + 1) - outLeft / sizeof(wchar_t);
  buf[n] = 0;
  if (outChars) *outChars = n;
  return buf;
}

char* dk::WCharToChar(const wchar_t* text, DK_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  return DKConvertWideToMulti(text, std::wcslen(text), type, nullptr);
}

wchar_t* dk::CharToWChar(const char* text, DK_MULTIBYTE_TYPE type) {
  if (!text) return nullptr;
  return DKConvertMultiToWide(text, std::strlen(text), type, true, nullptr);
}

long WCharToUTF8(char*& out, const wchar_t* text, long count) {
  out = nullptr;
  if (!text || count < -1) return -1;
  size_t n = count == -1 ? std::wcslen(text) : static_cast<size_t>(count);
  size_t bytes = 0;
  out = DKConvertWideToMulti(text, n, DK_MULTIBYTE_UTF8, &bytes);
  return out ? static_cast<long>(bytes) : -1;
}

long UTF8ToWChar(wchar_t*& out, const char* text, long count) {
  out = nullptr;
  if (!text || count < -1) return -1;
  size_t n = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
  size_t chars = 0;
  out = DKConvertMultiToWide(text, n, DK_MULTIBYTE_UTF8, false, &chars);
  return out ? static_cast<long>(chars) : -1;
}

long DKAnsiToUnicode(const char* src, unsigned long srcBytes, wchar_t* dst,
                     unsigned long dstChars, DK_MULTIBYTE_TYPE type) {
  if (!src || !dst) return -1;
  char* in = const_cast<char*>(src);
  char* out = reinterpret_cast<char*>(dst);
  unsigned long inLeft = srcBytes, outLeft = dstChars * sizeof(wchar_t);
  return dk::CodeConvert(MulToWCharTConvertType(type, true), &in, &inLeft, &out, &outLeft);
}

long DKUnicodeToAnsi(const wchar_t* src, unsigned long srcChars, char* dst,
                     unsigned long dstBytes, DK_MULTIBYTE_TYPE type) {
  if (!src || !dst) return -1;
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(src));
  char* out = dst;
  unsigned long inLeft = srcChars * sizeof(wchar_t), outLeft = dstBytes;
  return dk::CodeConvert(MulToWCharTConvertType(type, false), &in, &inLeft, &out, &outLeft);
}
