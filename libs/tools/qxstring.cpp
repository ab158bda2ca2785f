// QXString and the UTF-8 helpers. The codec is our own and strict (RFC 3629): overlong forms,
// surrogates and values above U+10FFFF are refused in both directions, so a string that
// converted once always converts back to the same bytes.
#include "libs/tools/qxstring.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

static_assert(sizeof(wchar_t) == 4, "QXString stores UTF-32 in wchar_t");

bool IsScalar(unsigned long c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Decodes len bytes in one pass; answers the number of code points, or -1 for invalid UTF-8
// (RFC 3629: no overlong forms, surrogates or values above U+10FFFF). An ASCII byte tries a
// whole word of ASCII at once (most of a path, URL or header); a multi-byte character is
// checked with one branch, since mispredicted branches, not arithmetic, cost the time in mixed
// text. With kWrite false it only validates and counts; with it, out has room for len
// characters. An embedded 0 byte is decoded as U+0000 (callers cut before it).
template <bool kWrite>
long DecodeUtf8(const unsigned char* s, size_t len, wchar_t* out) {
  const unsigned char* p = s;
  const unsigned char* const end = s + len;
  const unsigned char* const safe = len >= 3 ? end - 3 : s;  // four bytes readable before it
  long n = 0;
  while (p < safe) {
    const uint32_t c = p[0];
    if (c < 0x80) {
      if (end - p >= 8) {
        uint64_t word;
        memcpy(&word, p, 8);
        if (!(word & kHighBits)) {
          if (kWrite) {
            for (int k = 0; k < 8; ++k) out[n + k] = p[k];
          }
          p += 8;
          n += 8;
          continue;
        }
      }
      if (kWrite) out[n] = static_cast<wchar_t>(c);
      ++n;
      ++p;
      continue;
    }
    const uint32_t b1 = p[1], b2 = p[2], b3 = p[3];
    uint32_t v;
    if (c < 0xE0) {
      v = ((c & 0x1F) << 6) | (b1 & 0x3F);
      if (((b1 & 0xC0) != 0x80) | (c < 0xC2)) return -1;
      p += 2;
    } else if (c < 0xF0) {
      v = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      if ((((b1 & 0xC0) ^ 0x80) | ((b2 & 0xC0) ^ 0x80)) | (v < 0x800) | ((v - 0xD800) < 0x800)) return -1;
      p += 3;
    } else {
      v = ((c & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
      if ((((b1 & 0xC0) ^ 0x80) | ((b2 & 0xC0) ^ 0x80) | ((b3 & 0xC0) ^ 0x80)) | (v < 0x10000) |
          (v > 0x10FFFF) | (c > 0xF4))
        return -1;
      p += 4;
    }
    if (kWrite) out[n] = static_cast<wchar_t>(v);
    ++n;
  }
  // The last bytes, where a sequence may run past the end.
  while (p < end) {
    unsigned long c = *p;
    unsigned l = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (l == 0 || static_cast<size_t>(end - p) < l) return -1;
    if (l > 1) c &= 0x7Fu >> l;
    for (unsigned k = 1; k < l; ++k) {
      if ((p[k] & 0xC0) != 0x80) return -1;
      c = (c << 6) | (p[k] & 0x3F);
    }
    static const unsigned long kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[l] || !IsScalar(c)) return -1;
    if (kWrite) out[n] = static_cast<wchar_t>(c);
    p += l;
    ++n;
  }
  return n;
}

// Bytes of the UTF-8 form of NUL-terminated wide text, or -1 when a code point is not a scalar.
long Utf8Size(const wchar_t* text) {
  long size = 0;
  for (const wchar_t* p = text; *p; ++p) {
    unsigned long c = static_cast<unsigned long>(*p);
    if (c < 0x80) {
      ++size;
      continue;
    }
    if (!IsScalar(c)) return -1;
    size += c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return size;
}

// Encodes len characters into out, which has room for their whole UTF-8 form; answers the
// bytes written, or -1 when a code point is not a scalar value.
long EncodeUtf8(const wchar_t* text, size_t len, char* out) {
  char* o = out;
  for (const wchar_t* p = text, *end = text + len; p < end; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      o[0] = static_cast<char>(0xC0 | (c >> 6));
      o[1] = static_cast<char>(0x80 | (c & 0x3F));
      o += 2;
    } else if (c < 0x10000) {
      if ((c - 0xD800) < 0x800) return -1;
      o[0] = static_cast<char>(0xE0 | (c >> 12));
      o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      o[2] = static_cast<char>(0x80 | (c & 0x3F));
      o += 3;
    } else {
      if (c > 0x10FFFF) return -1;
      o[0] = static_cast<char>(0xF0 | (c >> 18));
      o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      o[3] = static_cast<char>(0x80 | (c & 0x3F));
      o += 4;
    }
  }
  return o - out;
}

int WideLen(const wchar_t* text) { return text ? static_cast<int>(wcslen(text)) : 0; }

// Room for len characters and the terminator, which is set; the rest is the caller's to fill.
wchar_t* AllocChars(int len) {
  wchar_t* p = static_cast<wchar_t*>(malloc((static_cast<size_t>(len) + 1) * sizeof(wchar_t)));
  if (!p) abort();  // strings are small; running out here is not recoverable
  p[len] = 0;
  return p;
}

// Lead-byte sequence lengths, including the obsolete 5- and 6-byte forms, so that a field copy
// never splits whatever the bytes are.
const unsigned char utf8_skip_data[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1),
    R16(1), R16(1), R16(1), R16(1), R16(2), R16(2), R16(3),
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1,
#undef R16
};

}  // namespace

QXString::QXString() : m_pData(AllocChars(0)), m_nLength(0), m_pUtf8(nullptr) {}

QXString::QXString(const char* text) : QXString() {
  if (text) AssignUtf8(text, strlen(text));
}

QXString::QXString(const char* text, unsigned int n) : QXString() {
  if (!text || n == 0 || strnlen(text, n) < n) return;
  AssignUtf8(text, n);
}

void QXString::AssignUtf8(const char* text, size_t n) {
  if (n == 0 || n >= static_cast<size_t>(INT_MAX)) return;
  // UTF-8 never has fewer bytes than characters: decode once into room for n, then give the
  // unused tail back (a shrink in place).
  wchar_t* data = AllocChars(static_cast<int>(n));
  long count = DecodeUtf8<true>(reinterpret_cast<const unsigned char*>(text), n, data);
  if (count <= 0) {
    free(data);
    return;
  }
  if (static_cast<size_t>(count) < n) {
    void* fit = realloc(data, (static_cast<size_t>(count) + 1) * sizeof(wchar_t));
    if (fit) data = static_cast<wchar_t*>(fit);
  }
  data[count] = 0;
  free(m_pData);
  m_pData = data;
  m_nLength = static_cast<int>(count);
}

QXString::QXString(const wchar_t* text) : QXString() { Assign(text, WideLen(text)); }

QXString::QXString(const QXString& other) : QXString() { Assign(other.m_pData, other.m_nLength); }

QXString::~QXString() {
  free(m_pData);
  free(m_pUtf8);
}

void QXString::Assign(const wchar_t* text, int len) {
  wchar_t* data = AllocChars(len);
  if (len > 0) memcpy(data, text, sizeof(wchar_t) * static_cast<size_t>(len));
  free(m_pData);
  m_pData = data;
  m_nLength = len;
}

QXString::operator const char*() {
  free(m_pUtf8);
  // Four bytes a character at most: text beyond U+FFFF (emoji in chat) must convert in full.
  // Encoded once into that room, then the tail is given back.
  const size_t room = static_cast<size_t>(m_nLength) * 4 + 1;
  m_pUtf8 = static_cast<char*>(malloc(room));
  if (!m_pUtf8) abort();
  long size = EncodeUtf8(m_pData, static_cast<size_t>(m_nLength), m_pUtf8);
  if (size < 0) size = 0;
  if (static_cast<size_t>(size) + 1 < room) {
    void* fit = realloc(m_pUtf8, static_cast<size_t>(size) + 1);
    if (fit) m_pUtf8 = static_cast<char*>(fit);
  }
  m_pUtf8[size] = 0;
  return m_pUtf8;
}

std::string QXString::Utf8() const {
  long size = Utf8Size(m_pData);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  EncodeUtf8(m_pData, static_cast<size_t>(m_nLength), &out[0]);
  return out;
}

QXString& QXString::operator=(const QXString& other) {
  if (this != &other) Assign(other.m_pData, other.m_nLength);
  return *this;
}

QXString& QXString::operator=(const wchar_t* text) {
  Assign(text, WideLen(text));
  return *this;
}

QXString QXString::operator+(const QXString& other) const {
  QXString r(*this);
  r += other;
  return r;
}

QXString QXString::operator+(const wchar_t* text) const {
  QXString r(*this);
  r += text;
  return r;
}

QXString& QXString::operator+=(const QXString& other) {
  if (other.m_nLength == 0) return *this;
  int len = m_nLength + other.m_nLength;
  wchar_t* data = AllocChars(len);
  memcpy(data, m_pData, sizeof(wchar_t) * static_cast<size_t>(m_nLength));
  memcpy(data + m_nLength, other.m_pData, sizeof(wchar_t) * static_cast<size_t>(other.m_nLength));
  free(m_pData);
  m_pData = data;
  m_nLength = len;
  return *this;
}

QXString& QXString::operator+=(const wchar_t* text) {
  if (!text || !*text) return *this;
  return *this += QXString(text);  // the copy also makes text == m_pData safe
}

void QXString::Empty() { Assign(nullptr, 0); }

int QXString::Find(const wchar_t* text, int start) const {
  if (!text || !*text) return -1;
  if (start < 0) start = 0;
  if (start > m_nLength) return -1;
  const wchar_t* p = wcsstr(m_pData + start, text);
  return p ? static_cast<int>(p - m_pData) : -1;
}

int QXString::ReverseFind(const wchar_t* text) const {
  if (!text || !*text) return -1;
  int n = WideLen(text);
  for (int i = m_nLength - n; i >= 0; --i) {
    if (wmemcmp(m_pData + i, text, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

QXString QXString::Left(int n) const {
  QXString r;
  if (n >= m_nLength) r.Assign(m_pData, m_nLength);
  else if (n > 0) r.Assign(m_pData, n);
  return r;
}

QXString QXString::Right(int n) const {
  QXString r;
  if (n >= m_nLength) r.Assign(m_pData, m_nLength);
  else if (n > 0) r.Assign(m_pData + (m_nLength - n), n);
  return r;
}

QXString QXString::Mid(int i) const {
  if (i <= 0) return *this;
  return Right(m_nLength - i);
}

QXString QXString::Mid(int i, int n) const { return Mid(i).Left(n); }

QXString& QXString::MakeLower() {
  for (int i = 0; i < m_nLength; ++i) {
    if (m_pData[i] >= 65 && m_pData[i] <= 91) m_pData[i] += 32;
  }
  return *this;
}

QXString& QXString::TrimLeft(wchar_t c) {
  int i = 0;
  while (i < m_nLength && m_pData[i] == c) ++i;
  if (i > 0) Assign(m_pData + i, m_nLength - i);
  return *this;
}

QXString& QXString::TrimRight(wchar_t c) {
  int n = m_nLength;
  while (n > 0 && m_pData[n - 1] == c) --n;
  if (n < m_nLength) Assign(m_pData, n);
  return *this;
}

QXString& QXString::Trim(wchar_t c) { return TrimLeft(c).TrimRight(c); }

bool QXString::operator==(const QXString& other) const {
  return m_nLength == other.m_nLength &&
         wmemcmp(m_pData, other.m_pData, static_cast<size_t>(m_nLength)) == 0;
}

bool QXString::operator==(const wchar_t* text) const {
  if (!text) return m_nLength == 0;
  return wcscmp(m_pData, text) == 0 && WideLen(text) == m_nLength;
}

bool QXString::operator<(const QXString& other) const {
  int n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
  for (int i = 0; i < n; ++i) {
    // Compare as unsigned code points, not as signed wchar_t.
    unsigned a = static_cast<unsigned>(m_pData[i]), b = static_cast<unsigned>(other.m_pData[i]);
    if (a != b) return a < b;
  }
  return m_nLength < other.m_nLength;
}

int ConvertUtf8ToUnicode(const char* text, wchar_t* out, int count) {
  return ConvertUtf8ToUnicode(text, text ? static_cast<int>(strlen(text)) : 0, out, count);
}

int ConvertUtf8ToUnicode(const char* text, int len, wchar_t* out, int count) {
  if (!out || count <= 0) return 0;
  memset(out, 0, sizeof(wchar_t) * static_cast<size_t>(count));
  if (!text || len < 0) return 0;
  size_t n = strnlen(text, static_cast<size_t>(len));  // stop at a terminator inside len
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  long chars = DecodeUtf8<false>(s, n, nullptr);
  if (chars < 0 || chars >= count) return 0;
  DecodeUtf8<true>(s, n, out);
  return 1;
}

int ConvertUnicodeToUtf8(const wchar_t* text, char* out, int size) {
  if (!text || !out || size <= 0) return 0;
  long need = Utf8Size(text);
  if (need < 0 || need >= size) return 0;
  EncodeUtf8(text, wcslen(text), out);
  return 1;
}

int ConvertUnicodeToAnsi(const wchar_t* text, char* out, int size) {
  return ConvertUnicodeToUtf8(text, out, size);
}

int _mwtoi(const wchar_t* text) {
  if (!text) return 0;
  while (*text == L' ' || (*text >= L'\t' && *text <= L'\r')) ++text;
  bool neg = false;
  if (*text == L'+' || *text == L'-') neg = *text++ == L'-';
  long long v = 0;
  while (*text >= L'0' && *text <= L'9') {
    v = v * 10 + (*text++ - L'0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
}

void utf8ncpy(char* dst, const char* src, unsigned long len) {
  if (!src || !dst || len == 0) return;
  while (*src) {
    unsigned n = utf8_skip_data[static_cast<unsigned char>(*src)];
    if (n > len) break;
    unsigned k = 1;
    while (k < n && src[k]) ++k;
    if (k < n) break;  // the terminator cuts the sequence short
    memcpy(dst, src, n);
    dst += n;
    src += n;
    len -= n;
  }
  *dst = 0;
}

bool IsValidUtf8(const char* text, size_t len) {
  if (!text) return len == 0;
  return DecodeUtf8<false>(reinterpret_cast<const unsigned char*>(text), len, nullptr) >= 0;
}
