// CUnicodeString: the engine's wide string (UTF-32 wchar_t, C-heap buffer, shared empty
// buffer), plus the plain wide-text helpers and constant strings every engine part uses. A
// string assigned holds exactly its text; one appended to grows its buffer by half again, so
// text built by appending costs time in proportion to its length.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <cwchar>

class CUnicodeString {
 public:
  CUnicodeString();
  CUnicodeString(const wchar_t* text);  // NOLINT: implicit by design, like a text value
  CUnicodeString(const char* text, DK_MULTIBYTE_TYPE type);
  CUnicodeString(const CUnicodeString& other);
  ~CUnicodeString();

  CUnicodeString& operator=(const wchar_t* text);
  /// From the system code set.
  CUnicodeString& operator=(const char* text);
  CUnicodeString& operator=(wchar_t ch);
  CUnicodeString& operator=(const CUnicodeString& other);

  void AssignUTF8(const char* text);
  /// byteLength / 2 native-order 16-bit units, each widened as it is (no surrogate joining).
  void AssignUTF16(const unsigned char* bytes, long byteLength);

  void Empty();
  /// n + 1 zeroed characters; the caller fills them through GetBuffer.
  void SetSize(unsigned n);
  bool IsEmpty() const { return m_nLength == 0; }
  unsigned Length() const { return m_nLength; }
  wchar_t* GetBuffer() const { return m_pBuffer; }
  wchar_t* GetBufferOrNull() const { return m_nLength ? m_pBuffer : nullptr; }
  static wchar_t* GetBufferOrNull(const CUnicodeString* s) {
    return s ? s->GetBufferOrNull() : nullptr;
  }
  wchar_t operator[](unsigned i) const { return GetAt(i); }
  wchar_t GetAt(unsigned i) const { return i < m_nLength ? m_pBuffer[i] : 0; }
  /// The caller keeps the index below the length.
  void SetAt(unsigned long i, wchar_t ch);

  /// A 0-terminated copy in that code page, owned by the string and valid until the next
  /// ToMultiByte, assignment, Empty or destruction; an empty text (never null) on failure.
  const char* ToMultiByte(DK_MULTIBYTE_TYPE type);

  CUnicodeString& operator+=(const CUnicodeString& other);
  CUnicodeString& operator+=(const wchar_t* text);
  CUnicodeString& operator+=(const char* text);  // system code set
  CUnicodeString& operator+=(wchar_t ch);

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;

  CUnicodeString Left(unsigned n) const;
  CUnicodeString Mid(unsigned start, unsigned count) const;
  CUnicodeString Right(unsigned n) const;
  /// Field n (from 1) of the text split at separator into out; 0, or -1 leaving out alone.
  int GetSubStringBy(const wchar_t* separator, int n, CUnicodeString& out) const;
  unsigned Insert(unsigned index, const wchar_t* text);
  unsigned Insert(unsigned index, wchar_t ch);
  unsigned Delete(unsigned index, unsigned count);
  void TrimRight(wchar_t ch);
  int Find(const wchar_t* text, unsigned start = 0) const;
  int Find(wchar_t ch, unsigned start = 0) const;
  int Find(char ch, unsigned start = 0) const;
  int ReverseFind(wchar_t ch) const;
  /// printf-style, the whole result however long (up to kMaxFormatChars characters). The
  /// format is always a literal of the engine: document text goes in as an argument ("%ls").
  void Format(const wchar_t* format, ...);
  static constexpr size_t kMaxFormatChars = size_t{1} << 26;  // a runaway argument, not a text

  static wchar_t m_chNil;

 private:
  void AssignChars(const wchar_t* text, size_t n);
  void AssignConverted(const char* text, DK_MULTIBYTE_TYPE type);  // text not null or empty
  void AppendChars(const wchar_t* text, size_t n);
  void FreeBuffer();
  void DropMultiByte();

  unsigned m_nLength = 0;
  unsigned m_nCapacity = 0;  // characters the buffer holds besides its final 0
  wchar_t* m_pBuffer = &m_chNil;
  char* m_pMultiByte = nullptr;
};

bool operator==(const CUnicodeString& a, const CUnicodeString& b);
bool operator==(const CUnicodeString& a, const wchar_t* b);
inline bool operator!=(const CUnicodeString& a, const CUnicodeString& b) { return !(a == b); }
inline bool operator!=(const CUnicodeString& a, const wchar_t* b) { return !(a == b); }
CUnicodeString operator+(const CUnicodeString& a, const CUnicodeString& b);
CUnicodeString operator+(const CUnicodeString& a, const wchar_t* b);
CUnicodeString operator+(const wchar_t* a, const CUnicodeString& b);
CUnicodeString operator+(const CUnicodeString& a, wchar_t b);

/// Ordering predicate of maps keyed by CUnicodeString (ordinal by code point).
struct CompareWString {
  bool operator()(const CUnicodeString& a, const CUnicodeString& b) const;
  bool operator()(const wchar_t* a, const wchar_t* b) const;
};
bool UnicodeStringComp(const CUnicodeString& a, const CUnicodeString& b);

// Plain helpers.
int SafeCopySubWString(wchar_t* dst, unsigned long capacity, const wchar_t* src, unsigned long n);
int SafeCopySubString(char* dst, unsigned long capacity, const char* src, unsigned long n);
void DuplicateStr(wchar_t*& out, const wchar_t* src);
wchar_t* DKCreateStringCopy(const wchar_t* src, int count);
bool IsChineseChar(wchar_t ch);
// The engine's own case-insensitive comparisons (the C library already owns the names
// wcscasecmp/wcsncasecmp). Each character is lowered by the C.UTF-8 rules whatever the process
// locale, so every process folds alike. Result: left minus right of the last pair.
int DKWcsCaseCmp(const wchar_t* a, const wchar_t* b);
int DKWcsNCaseCmp(const wchar_t* a, const wchar_t* b, int n);

extern const wchar_t* const DKC_STRING_EMPTY;
extern const wchar_t* const DKC_STRING_TRUE;
extern const wchar_t* const DKC_STRING_FALSE;
extern const wchar_t* const DKC_STRING_INDEFINITE;
extern const wchar_t* const DKC_STRING_SECOND;
extern const wchar_t* const DKC_STRING_MILLISECOND;
extern const wchar_t* const DKC_STRING_SPACE;
extern const wchar_t* const DKC_STRING_TEMP_PATH;
