// The converter table: fourteen lazily opened iconv handles behind one process-wide mutex.
// glibc has no "UCS-4-INTERNAL"/"UCS-2-INTERNAL"; "WCHAR_T" is its native 4-byte form and
// "UTF-16LE" the 16-bit one. Code page 949 is CP949 (Unified Hangul), not JOHAB.
//
// Whole-text conversions mostly avoid iconv: wide text is UTF-32 already, so UTF-8 (and a
// UTF-8 system code set) is coded here, and the double-byte code pages (GBK, BIG5, SHIFT-JIS,
// CP949) decode through a table that iconv itself fills once per process, byte by byte and
// pair by pair, so the answers (and the place where an invalid sequence stops a conversion)
// are iconv's own. Everything else, and CodeConvert, goes through the shared converters.
#include "engine/base/DKCodeConvert.h"

#include <iconv.h>
#include <sys/mman.h>

#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// ---- direct coding, no iconv ----

// Where a whole-text conversion stands: bytes (or characters) left on each side.
struct Cursor {
  const unsigned char* in;
  size_t inLeft;
  wchar_t* out;
  size_t outLeft;  // characters
};

// Strict UTF-8 (no overlongs, surrogates or values past U+10FFFF), as glibc's decoder. Stops
// at the first sequence it cannot take; true when the input is used up.
bool DecodeUtf8(Cursor& c) {
  const unsigned char* p = c.in;
  const unsigned char* end = p + c.inLeft;
  wchar_t* o = c.out;
  wchar_t* oEnd = o + c.outLeft;
  bool ok = true;
  while (p < end) {
    if (o == oEnd) {
      ok = false;
      break;
    }
    unsigned b = *p;
    if (b < 0x80) {
      *o++ = static_cast<wchar_t>(b);
      ++p;
      continue;
    }
    int n;
    uint32_t cp, min;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3, cp = b & 0x07, min = 0x10000;
    } else {
      ok = false;
      break;
    }
    if (end - p <= n) {
      // Too short: a truncated sequence or a bad continuation stops here either way.
      ok = false;
      break;
    }
    bool good = true;
    for (int k = 1; k <= n; ++k) {
      unsigned t = p[k];
      if ((t & 0xC0) != 0x80) {
        good = false;
        break;
      }
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!good || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ok = false;
      break;
    }
    *o++ = static_cast<wchar_t>(cp);
    p += n + 1;
  }
  c.inLeft -= static_cast<size_t>(p - c.in);
  c.in = p;
  c.outLeft -= static_cast<size_t>(o - c.out);
  c.out = o;
  return ok;
}

// Bytes of UTF-8 for a wide text, or false for a value UTF-8 cannot carry.
bool Utf8Length(const wchar_t* text, size_t chars, size_t& bytes) {
  bytes = 0;
  for (size_t i = 0; i < chars; ++i) {
    uint32_t cp = static_cast<uint32_t>(text[i]);
    if (cp < 0x80) bytes += 1;
    else if (cp < 0x800) bytes += 2;
    else if (cp < 0x10000) {
      if (cp >= 0xD800 && cp <= 0xDFFF) return false;
      bytes += 3;
    } else if (cp <= 0x10FFFF) {
      bytes += 4;
    } else {
      return false;
    }
  }
  return true;
}

void EncodeUtf8(const wchar_t* text, size_t chars, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (size_t i = 0; i < chars; ++i) {
    uint32_t cp = static_cast<uint32_t>(text[i]);
    if (cp < 0x80) {
      *o++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
      *o++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
  }
}

bool SystemIsUtf8() { return std::strcmp(GetSysLocaleCode(), "UTF-8") == 0; }

// A double-byte code page decoded by table. Entries are the character, kLead for a byte that
// needs a second one, kBad for what iconv refuses.
class DbcsTable {
 public:
  static constexpr uint32_t kBad = 0xFFFFFFFFu;
  static constexpr uint32_t kLead = 0xFFFFFFFEu;

  /// The table of a direction toward wide text, or null when that direction is not a plain
  /// one- and two-byte code page (then iconv does the work).
  static const DbcsTable* For(DK_CODECONVERT_TYPE type) {
    int slot;
    switch (type) {
      case DK_CONVERT_GBK_TO_WIDE: slot = 0; break;
      case DK_CONVERT_BIG5_TO_WIDE: slot = 1; break;
      case DK_CONVERT_SJIS_TO_WIDE: slot = 2; break;
      case DK_CONVERT_KOREAN_TO_WIDE: slot = 3; break;
      default: return nullptr;
    }
    static std::once_flag once[4];
    static std::unique_ptr<DbcsTable> tables[4];
    std::call_once(once[slot], [&] {
      auto t = std::make_unique<DbcsTable>();
      if (t->Fill(kNames[type].from)) tables[slot] = std::move(t);
    });
    return tables[slot].get();
  }

  bool Decode(Cursor& c) const {
    const unsigned char* p = c.in;
    const unsigned char* end = p + c.inLeft;
    wchar_t* o = c.out;
    wchar_t* oEnd = o + c.outLeft;
    bool ok = true;
    while (p < end) {
      if (o == oEnd) {
        ok = false;
        break;
      }
      uint32_t v = single_[*p];
      if (v < kLead) {
        *o++ = static_cast<wchar_t>(v);
        ++p;
        continue;
      }
      if (v == kBad || end - p < 2) {
        ok = false;
        break;
      }
      v = pairs_[(static_cast<size_t>(*p) << 8) | p[1]];
      if (v == kBad) {
        ok = false;
        break;
      }
      *o++ = static_cast<wchar_t>(v);
      p += 2;
    }
    c.inLeft -= static_cast<size_t>(p - c.in);
    c.in = p;
    c.outLeft -= static_cast<size_t>(o - c.out);
    c.out = o;
    return ok;
  }

 private:
  // Asks iconv about every byte and every pair after a lead byte. False (no table) when the
  // code page turns out to be anything but one or two bytes to one character.
  bool Fill(const char* codeSet) {
    iconv_t h = iconv_open(kWide, codeSet);
    if (h == reinterpret_cast<iconv_t>(-1)) return false;
    pairs_.assign(size_t{1} << 16, kBad);
    bool usable = true;
    // How iconv takes a byte sequence (a classification of the table walk, not a result code).
    enum Answer { kOne, kIncomplete, kRefused, kOther };
    auto ask = [&](const unsigned char* bytes, size_t n, uint32_t& ch) {
      iconv(h, nullptr, nullptr, nullptr, nullptr);
      char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
      size_t inLeft = n;
      wchar_t out[4];
      char* o = reinterpret_cast<char*>(out);
      size_t outLeft = sizeof out;
      size_t rc = iconv(h, &in, &inLeft, &o, &outLeft);
      size_t made = (sizeof out - outLeft) / sizeof(wchar_t);
      if (rc == static_cast<size_t>(-1)) {
        if (errno == EINVAL && made == 0) return kIncomplete;
        if (errno == EILSEQ && made == 0) return kRefused;
        return kOther;
      }
      if (made != 1 || inLeft != 0) return kOther;
      ch = static_cast<uint32_t>(out[0]);
      return ch >= kLead ? kOther : kOne;
    };
    for (unsigned b = 0; b < 256 && usable; ++b) {
      unsigned char one[1] = {static_cast<unsigned char>(b)};
      uint32_t ch = 0;
      switch (ask(one, 1, ch)) {
        case kOne: single_[b] = ch; break;
        case kIncomplete: single_[b] = kLead; break;
        case kRefused: single_[b] = kBad; break;
        default: usable = false;
      }
      if (single_[b] != kLead || !usable) continue;
      for (unsigned t = 0; t < 256 && usable; ++t) {
        unsigned char two[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(t)};
        switch (ask(two, 2, ch)) {
          case kOne: pairs_[(b << 8) | t] = ch; break;
          case kRefused: break;
          default: usable = false;  // a longer sequence or a pair giving two characters
        }
      }
    }
    iconv_close(h);
    return usable;
  }

  uint32_t single_[256] = {};
  std::vector<uint32_t> pairs_;
};

// One conversion toward wide text by the fastest faithful means; false where it stopped.
bool DecodeOne(IconvCodeConvert& table, DK_CODECONVERT_TYPE type, Cursor& c) {
  if (type == DK_CONVERT_UTF8_TO_WIDE || (type == DK_CONVERT_SYS_TO_WIDE && SystemIsUtf8()))
    return DecodeUtf8(c);
  if (const DbcsTable* t = DbcsTable::For(type)) return t->Decode(c);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(c.in));
  char* out = reinterpret_cast<char*>(c.out);
  size_t outBytes = c.outLeft * sizeof(wchar_t);
  long rc;
  {
    std::lock_guard<std::mutex> lock(table.mutex());
    rc = ConvertLocked(table, type, &in, &c.inLeft, &out, &outBytes);
  }
  c.in = reinterpret_cast<const unsigned char*>(in);
  c.out = reinterpret_cast<wchar_t*>(out);
  c.outLeft = outBytes / sizeof(wchar_t);
  return rc >= 0;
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
  if (ct == DK_CONVERT_WIDE_TO_UTF8 || (ct == DK_CONVERT_WIDE_TO_SYS && SystemIsUtf8())) {
    size_t n;
    if (!Utf8Length(text, chars, n)) return nullptr;
    char* buf = new (std::nothrow) char[n + 1];
    if (!buf) return nullptr;
    EncodeUtf8(text, chars, buf);
    buf[n] = 0;
    if (outBytes) *outBytes = n;
    return buf;
  }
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

long DKConvertWideToMultiInto(const wchar_t* text, size_t chars, DK_MULTIBYTE_TYPE type,
                              char* out, size_t capacity) {
  if (!text || !out || capacity < 1) return -1;
  DK_CODECONVERT_TYPE ct = MulToWCharTConvertType(type, false);
  if (ct == DK_CONVERT_WIDE_TO_UTF8 || (ct == DK_CONVERT_WIDE_TO_SYS && SystemIsUtf8())) {
    size_t n;
    if (!Utf8Length(text, chars, n) || n + 1 > capacity) return -1;
    EncodeUtf8(text, chars, out);
    out[n] = 0;
    return static_cast<long>(n);
  }
  IconvCodeConvert& table = IconvCodeConvert::Instance();
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
  size_t inLeft = chars * sizeof(wchar_t);
  char* o = out;
  size_t outLeft = capacity - 1;
  long rc;
  {
    std::lock_guard<std::mutex> lock(table.mutex());
    rc = ConvertLocked(table, ct, &in, &inLeft, &o, &outLeft);
  }
  if (rc < 0) return -1;
  size_t n = capacity - 1 - outLeft;
  out[n] = 0;
  return static_cast<long>(n);
}

void DKAdviseLargeBuffer(void* buffer, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (!buffer || bytes < 4 * kHuge) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

long DKConvertMultiToWideInto(const char* text, size_t bytes, DK_MULTIBYTE_TYPE type,
                              bool fallback, wchar_t* out) {
  if (!text || !out) return -1;
  IconvCodeConvert& table = IconvCodeConvert::Instance();
  // One character per byte at most, plus the terminator: one attempt always has room.
  Cursor c{reinterpret_cast<const unsigned char*>(text), bytes, out, bytes + 1};
  const DK_CODECONVERT_TYPE chain[] = {MulToWCharTConvertType(type, true), DK_CONVERT_GBK_TO_WIDE,
                                       DK_CONVERT_UTF8_TO_WIDE, DK_CONVERT_BIG5_TO_WIDE,
                                       DK_CONVERT_SJIS_TO_WIDE, DK_CONVERT_KOREAN_TO_WIDE};
  bool ok = false;
  for (DK_CODECONVERT_TYPE ct : chain) {
    // Each attempt goes on from where the previous one stopped.
    if (DecodeOne(table, ct, c)) {
      ok = true;
      break;
    }
    if (!fallback) break;
  }
  if (!ok) return -1;
  size_t n = (bytes + 1) - c.outLeft;
  out[n] = 0;
  return static_cast<long>(n);
}

wchar_t* DKConvertMultiToWide(const char* text, size_t bytes, DK_MULTIBYTE_TYPE type,
                              bool fallback, size_t* outChars) {
  if (outChars) *outChars = 0;
  if (!text) return nullptr;
  wchar_t* buf = new (std::nothrow) wchar_t[bytes + 1];
  if (!buf) return nullptr;
  DKAdviseLargeBuffer(buf, (bytes + 1) * sizeof(wchar_t));
  long n = DKConvertMultiToWideInto(text, bytes, type, fallback, buf);
  if (n < 0) {
    delete[] buf;
    return nullptr;
  }
  if (outChars) *outChars = static_cast<size_t>(n);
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
  if (!text || count < -1) return DK_UTF8_BADTEXT;
  size_t n = count == -1 ? std::wcslen(text) : static_cast<size_t>(count);
  size_t bytes = 0;
  if (!Utf8Length(text, n, bytes)) return DK_UTF8_BADTEXT;
  char* buf = new (std::nothrow) char[bytes + 1];
  if (!buf) return DK_UTF8_NOMEMORY;
  EncodeUtf8(text, n, buf);
  buf[bytes] = 0;
  out = buf;
  return static_cast<long>(bytes);
}

long UTF8ToWChar(wchar_t*& out, const char* text, long count) {
  out = nullptr;
  if (!text || count < -1) return DK_UTF8_BADTEXT;
  size_t n = count == -1 ? std::strlen(text) : static_cast<size_t>(count);
  std::unique_ptr<wchar_t[]> buf(new (std::nothrow) wchar_t[n + 1]);
  if (!buf) return DK_UTF8_NOMEMORY;
  DKAdviseLargeBuffer(buf.get(), (n + 1) * sizeof(wchar_t));
  long chars = DKConvertMultiToWideInto(text, n, DK_MULTIBYTE_UTF8, false, buf.get());
  if (chars < 0) return DK_UTF8_BADTEXT;
  out = buf.release();
  return chars;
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

void DKAppendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
