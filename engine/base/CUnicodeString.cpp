// CUnicodeString and the wide-text helpers. Buffers are C-heap blocks, of exactly the text
// when assigned and with room to spare once appended to; the shared m_chNil stands for every
// empty string and is never freed or written.
#include "engine/base/CUnicodeString.h"

#include "engine/base/DKCodeConvert.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <memory>
#include <new>
#include <wctype.h>

// Implements an owning wide string with a counted length, and the free helpers that compare, fold
// and copy plain text. Ordinary assignments go through AssignChars, which builds the new block
// before freeing the old one; appends go through AppendChars, which grows the block the string
// has. Multibyte text enters through the converters of DKCodeConvert and leaves through
// ToMultiByte, whose last result the string keeps. The length may count 0 characters, but
// comparisons and forward searches stop at the first one.
wchar_t CUnicodeString::m_chNil = 0;

const wchar_t* const DKC_STRING_EMPTY = L"";
const wchar_t* const DKC_STRING_TRUE = L"true";
const wchar_t* const DKC_STRING_FALSE = L"false";
const wchar_t* const DKC_STRING_INDEFINITE = L"indefinite";
const wchar_t* const DKC_STRING_SECOND = L"s";
const wchar_t* const DKC_STRING_MILLISECOND = L"ms";
const wchar_t* const DKC_STRING_SPACE = L" ";
const wchar_t* const DKC_STRING_TEMP_PATH = L"/tmp";

CUnicodeString::CUnicodeString() = default;

CUnicodeString::CUnicodeString(const wchar_t* text) {
  if (text) AssignChars(text, std::wcslen(text));
}

CUnicodeString::CUnicodeString(const char* text, DK_MULTIBYTE_TYPE type) {
  if (text && *text) AssignConverted(text, type);
}

CUnicodeString::CUnicodeString(const CUnicodeString& other) {
  if (other.m_nLength) AssignChars(other.m_pBuffer, other.m_nLength);
}

CUnicodeString::~CUnicodeString() {
  FreeBuffer();
  DropMultiByte();
}

// Goes back to the shared empty buffer, so m_pBuffer is never null and the wcs functions can be
// called on it without a check.
void CUnicodeString::FreeBuffer() {
  if (m_pBuffer != &m_chNil) std::free(m_pBuffer);
  m_pBuffer = &m_chNil;
  m_nLength = 0;
  m_nCapacity = 0;
}

// The converter makes this copy with new[], hence delete[]; the text block itself comes from
// malloc so that it can be resized with realloc.
void CUnicodeString::DropMultiByte() {
  delete[] m_pMultiByte;
  m_pMultiByte = nullptr;
}

void CUnicodeString::AssignChars(const wchar_t* text, size_t n) {
  if (n == 0) {
    FreeBuffer();
    return;
  }
  wchar_t* buf = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (!buf) return;  // out of memory: the string keeps its old contents
  std::wmemcpy(buf, text, n);
  buf[n] = 0;
  // Freed only after the copy, since text may point into this string's own buffer.
  FreeBuffer();
  m_pBuffer = buf;
  m_nLength = m_nCapacity = static_cast<unsigned>(n);
}

void CUnicodeString::AssignConverted(const char* text, DK_MULTIBYTE_TYPE type) {
  // Converted straight into a buffer of the largest size, then cut to the exact size: a large
  // text is neither converted into a temporary nor copied.
  size_t bytes = std::strlen(text);
  // A character takes at least one byte, so one wide character per byte plus the final 0 is enough
  // for the whole conversion.
  auto* buf = static_cast<wchar_t*>(std::malloc((bytes + 1) * sizeof(wchar_t)));
  if (!buf) return;
  DKAdviseLargeBuffer(buf, (bytes + 1) * sizeof(wchar_t));
  long n = DKConvertMultiToWideInto(text, bytes, type, false, buf);
  // A failed conversion keeps the string's old contents; callers that want an empty string instead
  // must clear it first, as AssignUTF8 does.
  if (n <= 0) {
    std::free(buf);
    return;
  }
  // Six bytes of GBK holding three characters leave a block for 7 characters, cut here to 4. If
  // realloc fails, the larger block is still valid and is kept.
  if (static_cast<size_t>(n) < bytes) {
    size_t size = (static_cast<size_t>(n) + 1) * sizeof(wchar_t);
    auto* exact = static_cast<wchar_t*>(std::realloc(buf, size));
    if (exact) buf = exact;
  }
  FreeBuffer();
  m_pBuffer = buf;
  m_nLength = m_nCapacity = static_cast<unsigned>(n);
}

// The text must not lie in this string's own buffer, because realloc may move the block and leave
// text dangling; the += operators copy first where that could happen.
void CUnicodeString::AppendChars(const wchar_t* text, size_t n) {
  if (n == 0) return;
  const size_t total = static_cast<size_t>(m_nLength) + n;
  if (total > 0xFFFFFFFEu) return;  // the length is 32 bits wide
  if (m_pBuffer == &m_chNil || total > m_nCapacity) {
    // Half again, so n appends copy each character a bounded number of times.
    size_t room = static_cast<size_t>(m_nLength) + m_nLength / 2;
    // Ten characters in a full buffer plus one give room for 15, so the next four single appends
    // need no realloc. An append longer than half the text gets exactly the room it needs, but
    // never less than 7.
    if (room < total) room = total;
    if (room < 7) room = 7;
    // The cap keeps the capacity, and the capacity plus its final 0, within 32 bits.
    if (room > 0xFFFFFFFEu) room = 0xFFFFFFFEu;
    void* old = m_pBuffer == &m_chNil ? nullptr : m_pBuffer;
    wchar_t* buf = static_cast<wchar_t*>(std::realloc(old, (room + 1) * sizeof(wchar_t)));
    if (!buf) return;  // out of memory: the string keeps its old contents
    m_pBuffer = buf;
    m_nCapacity = static_cast<unsigned>(room);
  }
  std::wmemcpy(m_pBuffer + m_nLength, text, n);
  m_pBuffer[total] = 0;
  m_nLength = static_cast<unsigned>(total);
}

CUnicodeString& CUnicodeString::operator=(const wchar_t* text) {
  // Assigning the string's own buffer would only copy it onto itself. A pointer further into the
  // buffer goes on to AssignChars, which copies before it frees.
  if (text == m_pBuffer) return *this;
  if (!text) {
    FreeBuffer();
    DropMultiByte();
    return *this;
  }
  AssignChars(text, std::wcslen(text));
  return *this;
}

CUnicodeString& CUnicodeString::operator=(const char* text) {
  CUnicodeString tmp(text, DK_MULTIBYTE_SYSTEM);
  AssignChars(tmp.m_pBuffer, tmp.m_nLength);
  return *this;
}

CUnicodeString& CUnicodeString::operator=(wchar_t ch) {
  // A 0 character gives the empty string, not a text of length 1.
  AssignChars(&ch, ch ? 1 : 0);
  return *this;
}

CUnicodeString& CUnicodeString::operator=(const CUnicodeString& other) {
  // Catches self-assignment, and also empty to empty when both stand on the shared buffer.
  if (other.m_pBuffer == m_pBuffer) return *this;
  DropMultiByte();
  AssignChars(other.m_pBuffer, other.m_nLength);
  return *this;
}

void CUnicodeString::AssignUTF8(const char* text) {
  // Emptied first, so a null text or a failed conversion leaves an empty string, not the old text.
  Empty();
  if (text && *text) AssignConverted(text, DK_MULTIBYTE_UTF8);
}

void CUnicodeString::AssignUTF16(const unsigned char* bytes, long byteLength) {
  Empty();
  if (!bytes || byteLength < 2) return;
  // An odd last byte is dropped: 5 bytes give 2 units.
  size_t n = static_cast<size_t>(byteLength) / 2;
  wchar_t* buf = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
  if (!buf) return;
  for (size_t i = 0; i < n; ++i) {
    uint16_t unit;
    // Copied by memcpy because the bytes need not be aligned for 16-bit reads.
    std::memcpy(&unit, bytes + 2 * i, 2);
    buf[i] = static_cast<wchar_t>(unit);
  }
  buf[n] = 0;
  m_pBuffer = buf;
  m_nLength = m_nCapacity = static_cast<unsigned>(n);
}

void CUnicodeString::Empty() {
  FreeBuffer();
  DropMultiByte();
}

// The old text goes even when the allocation fails, and the string is then empty, so check Length
// before filling the buffer. The length is n at once, whatever the caller writes.
void CUnicodeString::SetSize(unsigned n) {
  FreeBuffer();
  wchar_t* buf = static_cast<wchar_t*>(std::calloc(n + 1, sizeof(wchar_t)));
  if (!buf) return;
  m_pBuffer = buf;
  m_nLength = m_nCapacity = n;
}

void CUnicodeString::SetAt(unsigned long i, wchar_t ch) {
  // Writing 0 does not shorten the string: Length stays the same while the wcs functions stop
  // there.
  if (i < m_nLength) m_pBuffer[i] = ch;
}

const char* CUnicodeString::ToMultiByte(DK_MULTIBYTE_TYPE type) {
  DropMultiByte();
  m_pMultiByte = DKConvertWideToMulti(m_pBuffer, m_nLength, type, nullptr);
  if (!m_pMultiByte) m_pMultiByte = new char[1]{0};
  return m_pMultiByte;
}

CUnicodeString& CUnicodeString::operator+=(const CUnicodeString& other) {
  // Appending a string to itself needs a copy, since growing the buffer could free the very text
  // being read.
  if (&other == this) {
    CUnicodeString copy(other);
    AppendChars(copy.m_pBuffer, copy.m_nLength);
  } else {
    AppendChars(other.m_pBuffer, other.m_nLength);
  }
  return *this;
}

CUnicodeString& CUnicodeString::operator+=(const wchar_t* text) {
  if (text) {
    CUnicodeString copy(text);  // the text may live in this string's own buffer
    AppendChars(copy.m_pBuffer, copy.m_nLength);
  }
  return *this;
}

CUnicodeString& CUnicodeString::operator+=(const char* text) {
  CUnicodeString tmp(text, DK_MULTIBYTE_SYSTEM);
  AppendChars(tmp.m_pBuffer, tmp.m_nLength);
  return *this;
}

CUnicodeString& CUnicodeString::operator+=(wchar_t ch) {
  AppendChars(&ch, 1);
  return *this;
}

int CUnicodeString::Compare(const wchar_t* text) const {
  // A null text counts as empty: equal to an empty string and before any other.
  if (!text) return m_nLength ? 1 : 0;
  return std::wcscmp(m_pBuffer, text);
}

int CUnicodeString::CompareNoCase(const wchar_t* text) const {
  if (!text) return m_nLength ? 1 : 0;
  return DKWcsCaseCmp(m_pBuffer, text);
}

CUnicodeString CUnicodeString::Left(unsigned n) const { return Mid(0, n); }

CUnicodeString CUnicodeString::Mid(unsigned start, unsigned count) const {
  CUnicodeString out;
  if (count == 0 || start >= m_nLength) return out;
  // Compared with what is left rather than by adding start and count, which could wrap: Mid(2,
  // 0xFFFFFFFF) of "hello" takes 3 characters.
  size_t n = count < m_nLength - start ? count : m_nLength - start;
  out.AssignChars(m_pBuffer + start, n);
  return out;
}

CUnicodeString CUnicodeString::Right(unsigned n) const {
  if (n >= m_nLength) return *this;
  return Mid(m_nLength - n, n);
}

// For "a,b,c" and n = 2, the first pass moves p past the first comma and the second copies the one
// character up to the next, "b". Field 4 gives -1, as no separator follows "c". Two separators in
// a row enclose an empty field, which is found and returns 0.
int CUnicodeString::GetSubStringBy(const wchar_t* separator, int n, CUnicodeString& out) const {
  if (!separator || !*separator || n < 1) return -1;
  size_t sepLen = std::wcslen(separator);
  const wchar_t* p = m_pBuffer;
  for (int field = 1;; ++field) {
    const wchar_t* next = std::wcsstr(p, separator);
    if (field == n) {
      out.AssignChars(p, next ? static_cast<size_t>(next - p) : std::wcslen(p));
      return 0;
    }
    if (!next) return -1;
    p = next + sepLen;
  }
}

// The result is built in a separate string, so text may point into this one. Insert(1, L"XY") on
// "abc" joins "a", "XY" and "bc" and returns 5; an index equal to the length appends, and a larger
// one changes nothing.
unsigned CUnicodeString::Insert(unsigned index, const wchar_t* text) {
  if (!text || index > m_nLength) return m_nLength;
  CUnicodeString result = Left(index);
  result += text;
  result += Mid(index, m_nLength - index);
  DropMultiByte();
  AssignChars(result.m_pBuffer, result.m_nLength);
  return m_nLength;
}

unsigned CUnicodeString::Insert(unsigned index, wchar_t ch) {
  wchar_t text[2] = {ch, 0};
  return Insert(index, text);
}

// A count past the end is cut to what is left: Delete(2, 10) on "abcdef" removes 4 characters,
// leaves "ab" and returns 2.
unsigned CUnicodeString::Delete(unsigned index, unsigned count) {
  if (index >= m_nLength || count == 0) return m_nLength;
  unsigned n = count < m_nLength - index ? count : m_nLength - index;
  CUnicodeString result = Left(index);
  result += Mid(index + n, m_nLength - index - n);
  AssignChars(result.m_pBuffer, result.m_nLength);
  return m_nLength;
}

// Shortens in place and keeps the capacity, so a string trimmed to nothing still owns its block
// and can be appended to without a new one.
void CUnicodeString::TrimRight(wchar_t ch) {
  if (m_nLength == 0) return;
  while (m_nLength > 0 && m_pBuffer[m_nLength - 1] == ch) m_pBuffer[--m_nLength] = 0;
}

int CUnicodeString::Find(const wchar_t* text, unsigned start) const {
  // A start equal to the length is allowed, because it points at the final 0 and the search simply
  // finds nothing there unless text is empty.
  if (!text || start > m_nLength) return -1;
  const wchar_t* hit = std::wcsstr(m_pBuffer + start, text);
  return hit ? static_cast<int>(hit - m_pBuffer) : -1;
}

int CUnicodeString::Find(wchar_t ch, unsigned start) const {
  wchar_t text[2] = {ch, 0};
  return ch ? Find(text, start) : -1;
}

int CUnicodeString::Find(char ch, unsigned start) const {
  char text[2] = {ch, 0};
  CUnicodeString pattern(text, DK_MULTIBYTE_SYSTEM);
  return Find(pattern.GetBuffer(), start);
}

int CUnicodeString::ReverseFind(wchar_t ch) const {
  // The counter runs one above the index, since an unsigned index could not go below 0 to end the
  // loop.
  for (unsigned i = m_nLength; i > 0; --i) {
    if (m_pBuffer[i - 1] == ch) return static_cast<int>(i - 1);
  }
  return -1;
}

void CUnicodeString::Format(const wchar_t* format, ...) {
  DropMultiByte();
  if (!format) {
    Empty();
    return;
  }
  // vswprintf says only "did not fit" (-1 with the room filled), never how much is needed, so
  // the room doubles until the text fits; -1 with room to spare is a conversion error, and
  // then what was written stands.
  wchar_t small[1024];
  std::unique_ptr<wchar_t[]> big;
  wchar_t* work = small;
  size_t room = sizeof small / sizeof small[0];
  for (;;) {
    // Each try needs a fresh argument list, because vswprintf uses up the one it is given.
    va_list ap;
    va_start(ap, format);
    work[0] = 0;
    int n = std::vswprintf(work, room, format, ap);
    va_end(ap);
    if (n >= 0) {
      AssignChars(work, static_cast<size_t>(n));
      return;
    }
    work[room - 1] = 0;
    size_t written = std::wcslen(work);
    // In the first room of 1024, 1023 characters mean it was filled and a larger one is tried; 10
    // characters mean the conversion itself failed, and those 10 are kept.
    if (written + 1 < room || room >= kMaxFormatChars) {
      AssignChars(work, written);
      return;
    }
    room *= 2;
    big.reset(new (std::nothrow) wchar_t[room]);
    if (!big) {
      AssignChars(work, written);
      return;
    }
    work = big.get();
  }
}

bool operator==(const CUnicodeString& a, const CUnicodeString& b) {
  // Emptiness is decided by length, so a string trimmed to nothing equals one on the shared
  // buffer.
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return std::wcscmp(a.GetBuffer(), b.GetBuffer()) == 0;
}

bool operator==(const CUnicodeString& a, const wchar_t* b) {
  if (!b || !*b) return a.IsEmpty();
  if (a.IsEmpty()) return false;
  return std::wcscmp(a.GetBuffer(), b) == 0;
}

CUnicodeString operator+(const CUnicodeString& a, const CUnicodeString& b) {
  CUnicodeString r(a);
  r += b;
  return r;
}
CUnicodeString operator+(const CUnicodeString& a, const wchar_t* b) {
  CUnicodeString r(a);
  r += b;
  return r;
}
CUnicodeString operator+(const wchar_t* a, const CUnicodeString& b) {
  CUnicodeString r(a);
  r += b;
  return r;
}
CUnicodeString operator+(const CUnicodeString& a, wchar_t b) {
  CUnicodeString r(a);
  r += b;
  return r;
}

bool CompareWString::operator()(const CUnicodeString& a, const CUnicodeString& b) const {
  return std::wcscmp(a.GetBuffer(), b.GetBuffer()) < 0;
}
bool CompareWString::operator()(const wchar_t* a, const wchar_t* b) const {
  // Two nulls give false both ways round and so count as the same key, as an ordered container
  // requires.
  if (!a || !b) return a < b;
  return std::wcscmp(a, b) < 0;
}
bool UnicodeStringComp(const CUnicodeString& a, const CUnicodeString& b) {
  return std::wcscmp(a.GetBuffer(), b.GetBuffer()) < 0;
}

// Cuts silently: 6 characters of "abcdefgh" into a capacity of 5 store "abcd" and a 0, and still
// return 0. A null src stores an empty text. The source must be 0-terminated even when n is small,
// because its whole length is measured first.
int SafeCopySubWString(wchar_t* dst, unsigned long capacity, const wchar_t* src, unsigned long n) {
  if (!dst || capacity == 0) return -1;
  size_t len = src ? std::wcslen(src) : 0;
  size_t k = n < len ? n : len;
  if (k > capacity - 1) k = capacity - 1;
  if (k) std::wmemcpy(dst, src, k);
  dst[k] = 0;
  return 0;
}

int SafeCopySubString(char* dst, unsigned long capacity, const char* src, unsigned long n) {
  if (!dst || capacity == 0) return -1;
  size_t len = src ? std::strlen(src) : 0;
  size_t k = n < len ? n : len;
  if (k > capacity - 1) k = capacity - 1;
  if (k) std::memcpy(dst, src, k);
  dst[k] = 0;
  return 0;
}

// The earlier value of out is overwritten, not freed; the new copy belongs to the caller, who
// releases it with delete[].
void DuplicateStr(wchar_t*& out, const wchar_t* src) { out = DKCreateStringCopy(src, -1); }

wchar_t* DKCreateStringCopy(const wchar_t* src, int count) {
  if (!src) return nullptr;
  size_t len = std::wcslen(src);
  // A negative count takes the whole text, and a count beyond the end is cut to the length.
  size_t n = count < 0 ? len : (static_cast<size_t>(count) < len ? count : len);
  wchar_t* out = new wchar_t[n + 1];
  std::wmemcpy(out, src, n);
  out[n] = 0;
  return out;
}

// Both ranges include their ends. Kana, Hangul syllables and ideographs above U+FFFF give false.
bool IsChineseChar(wchar_t ch) {
  return (ch >= 0x3400 && ch <= 0x4DB5) || (ch >= 0x4E00 && ch <= 0x9FA5);
}

namespace {

// Case folding must not follow the process locale (which only tests set): one UTF-8 locale
// object for every process. Without C.UTF-8 the fold falls back to ASCII.
wint_t FoldCase(wint_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // ASCII is folded by arithmetic without the locale: 'A' (0x41) becomes 'a' (0x61). Without the
  // locale object, characters from 0x80 up stay as they are, so they match only themselves.
  if (c < 0x80 || !utf8) return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c;
  return towlower_l(c, utf8);
}

}  // namespace

int DKWcsCaseCmp(const wchar_t* a, const wchar_t* b) {
  if (a == b) return 0;
  // Null sorts before any text, even an empty one.
  if (!a || !b) return a ? 1 : -1;
  for (;; ++a, ++b) {
    wint_t x = FoldCase(static_cast<wint_t>(*a)), y = FoldCase(static_cast<wint_t>(*b));
    // Testing only a for its end is enough: if b ends first, x and y already differ. "ab" against
    // "AC" gives 'b' - 'c' = -1.
    if (x != y || *a == 0) return static_cast<int>(x) - static_cast<int>(y);
  }
}

int DKWcsNCaseCmp(const wchar_t* a, const wchar_t* b, int n) {
  // With n at 0 or below nothing is compared, so the result is 0 even when one side is null.
  if (a == b || n <= 0) return 0;
  if (!a || !b) return a ? 1 : -1;
  for (int i = 0; i < n; ++i, ++a, ++b) {
    wint_t x = FoldCase(static_cast<wint_t>(*a)), y = FoldCase(static_cast<wint_t>(*b));
    if (x != y || *a == 0) return static_cast<int>(x) - static_cast<int>(y);
  }
  return 0;
}
