// QXString: the business layer's text, UTF-32 code points with a UTF-8 view for the platform,
// libcurl and file names; plus the plain UTF-8 conversion helpers and utf8ncpy.
#pragma once
#include <cstddef>
#include <string>

/// A wide string of Unicode code points (wchar_t is 32 bits on Linux). Copies are deep and every
/// change reallocates to the exact size; strings are short (paths, URLs, header fields).
/// Threads: one thread at a time per object; even the UTF-8 conversion changes the object.
/// Failure: null or invalid UTF-8 input gives the empty string; nothing is thrown.
class QXString {
 public:
  QXString();
  /// NUL-terminated UTF-8; null or invalid UTF-8 gives the empty string.
  QXString(const char* text);
  /// The first n bytes of UTF-8 text; null text, text shorter than n bytes or bytes that are
  /// not whole valid UTF-8 give the empty string.
  QXString(const char* text, unsigned int n);
  /// Wide text (code points); null gives the empty string.
  QXString(const wchar_t* text);
  QXString(const QXString& other);
  /// Takes other's characters; other is left the empty string.
  QXString(QXString&& other) noexcept;
  ~QXString();

  int GetLength() const { return m_nLength; }
  bool IsEmpty() const { return m_nLength == 0; }

  /// The UTF-8 view, owned by the string. Valid until the next conversion, change or
  /// destruction of this string; a caller that needs two views at once copies the first.
  /// Every valid string converts in full; a string holding a code point that is not a
  /// Unicode scalar value (a surrogate, above U+10FFFF) gives the empty text.
  operator const char*();
  /// The UTF-8 form as a value, for const strings and for keeping two at once; empty under the
  /// same condition as the view.
  std::string Utf8() const;
  /// The string's own characters, NUL-terminated; valid until the next change.
  operator const wchar_t*() const { return m_pData; }

  QXString& operator=(const QXString& other);
  QXString& operator=(QXString&& other) noexcept;
  QXString& operator=(const wchar_t* text);
  QXString operator+(const QXString& other) const;
  QXString operator+(const wchar_t* text) const;
  QXString& operator+=(const QXString& other);
  QXString& operator+=(const wchar_t* text);
  void Empty();

  /// Index of the first occurrence of text at or after start (0..length), else -1; -1 also for
  /// null or empty text.
  int Find(const wchar_t* text, int start = 0) const;
  /// Index of the last occurrence, else -1 (also for null or empty text).
  int ReverseFind(const wchar_t* text) const;
  /// Slices are new strings; counts out of range are clamped (n <= 0 gives the empty string).
  QXString Left(int n) const;
  QXString Right(int n) const;
  QXString Mid(int i) const;
  QXString Mid(int i, int n) const;

  /// Adds 32 to codes 'A' (65) through '[' (91) inclusive; all else, non-ASCII too, stays.
  QXString& MakeLower();
  QXString& TrimLeft(wchar_t c);
  QXString& TrimRight(wchar_t c);
  QXString& Trim(wchar_t c);

  /// Code-point equality, case-sensitive; a null wide text equals the empty string.
  bool operator==(const QXString& other) const;
  bool operator==(const wchar_t* text) const;
  bool operator!=(const QXString& other) const { return !(*this == other); }
  /// Lexicographic code-point order, a proper prefix first (the key order of QXMap).
  bool operator<(const QXString& other) const;

 private:
  void Assign(const wchar_t* text, int len);  // replaces the characters (text may alias)
  void AssignUtf8(const char* text, size_t n);  // valid UTF-8 replaces the characters

  wchar_t* m_pData;   // never null; length + 1 characters, the last one 0
  int m_nLength;
  char* m_pUtf8;      // the UTF-8 view, null until the first conversion
};

/// Zero-fills count characters of out, then writes the UTF-32 form of the whole NUL-terminated
/// text with its terminator when it fits. Invalid UTF-8 leaves out all zero. Nonzero on success.
int ConvertUtf8ToUnicode(const char* text, wchar_t* out, int count);
/// The same for the first len bytes of text.
int ConvertUtf8ToUnicode(const char* text, int len, wchar_t* out, int count);
/// Writes the UTF-8 form of NUL-terminated wide text, without a terminator, when it is shorter
/// than size bytes (callers pass a zero-filled array) and answers 1; otherwise writes nothing
/// and answers 0, also for code points that are not Unicode scalar values.
int ConvertUnicodeToUtf8(const wchar_t* text, char* out, int size);
/// The byte form of paths is UTF-8: the same as ConvertUnicodeToUtf8.
int ConvertUnicodeToAnsi(const wchar_t* text, char* out, int size);
/// The decimal integer at the start of the text: white space, one sign, digits; else 0.
/// Values beyond int saturate.
int _mwtoi(const wchar_t* text);
/// Copies whole UTF-8 characters from src to dst: at most len bytes of text, then a 0 byte.
/// Never cuts a character, never reads past src's terminator (a sequence cut short by the
/// terminator is not copied). Null src or len 0 writes nothing.
void utf8ncpy(char* dst, const char* src, unsigned long len);
/// True when the len bytes are well-formed UTF-8 (no overlongs, surrogates or values above
/// U+10FFFF).
bool IsValidUtf8(const char* text, size_t len);
/// Lets the UTF-8 codec use the processor's wide vector instructions (AVX-512 on x86-64) when
/// it has them, as it does by default; turned off, the portable code does all the work. For
/// tests and benchmarks that hold one against the other: set it while no other thread
/// converts. Answers whether the wide instructions are in use from now on.
bool UseWideUtf8Codec(bool on);
