// Code-page conversion between the engine's wide text (UTF-32 wchar_t) and multibyte text:
// UTF-8, GBK, BIG5, SHIFT-JIS, CP949 and the system code set, over iconv, one converter per
// direction opened once and shared by every thread under one mutex.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One conversion direction; each has its own converter.
typedef int DK_CODECONVERT_TYPE;
enum : int {
  DK_CONVERT_SYS_TO_WIDE = 0,
  DK_CONVERT_GBK_TO_WIDE = 1,
  DK_CONVERT_BIG5_TO_WIDE = 2,
  DK_CONVERT_SJIS_TO_WIDE = 3,
  DK_CONVERT_KOREAN_TO_WIDE = 4,
  DK_CONVERT_UTF8_TO_WIDE = 5,
  DK_CONVERT_WIDE_TO_SYS = 6,
  DK_CONVERT_WIDE_TO_GBK = 7,
  DK_CONVERT_WIDE_TO_BIG5 = 8,
  DK_CONVERT_WIDE_TO_SJIS = 9,
  DK_CONVERT_WIDE_TO_KOREAN = 10,
  DK_CONVERT_WIDE_TO_UTF8 = 11,
  DK_CONVERT_SYS_TO_UTF8 = 12,
  DK_CONVERT_SYS_TO_UTF16 = 13,
  DK_CONVERT_COUNT = 14,
};


/// The direction for a code page; unknown code pages mean the system code set.
DK_CODECONVERT_TYPE MulToWCharTConvertType(DK_MULTIBYTE_TYPE type, bool toWide);

// The layout library has its own CodeConvert, CharToWChar and WCharToChar over its own code
// page enumerations (MP_MULTIBYTE_TYPE, in which 2 means GBK, not the system code set); the
// engine base's forms live in namespace dk so that both link into one program and no call
// can reach the wrong one.
namespace dk {

/// One iconv call on the shared converter of that direction, with iconv's meaning of the
/// four arguments. Returns iconv's result; -1 when the direction is unknown or its converter
/// cannot be opened. The converter keeps its shift state between calls, so a caller may
/// feed one text in pieces.
long CodeConvert(DK_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                 unsigned long* outLeft);
/// new[] multibyte copy, 0-terminated; null for null input or a failed conversion.
char* WCharToChar(const wchar_t* text, DK_MULTIBYTE_TYPE type);
/// new[] wide copy; when the code page fails, GBK, UTF-8, BIG5, SHIFT-JIS and CP949 are
/// tried in turn from where the previous attempt stopped. Null when all fail.
wchar_t* CharToWChar(const char* text, DK_MULTIBYTE_TYPE type);

}  // namespace dk
/// Failure answers of WCharToUTF8 and UTF8ToWChar: both negative, so callers that only test
/// for a negative answer treat them alike.
enum : long {
  DK_UTF8_BADTEXT = -1,   // a null text, a bad count, or text the other form cannot carry
  DK_UTF8_NOMEMORY = -2,  // the copy could not be allocated
};
/// out = new[] UTF-8 of count characters (-1: to the 0); returns the byte count, or
/// DK_UTF8_BADTEXT / DK_UTF8_NOMEMORY with out null.
long WCharToUTF8(char*& out, const wchar_t* text, long count);
/// out = new[] wide copy of count bytes of UTF-8 (-1: to the 0); returns the character count,
/// or DK_UTF8_BADTEXT (invalid UTF-8 included) / DK_UTF8_NOMEMORY with out null.
long UTF8ToWChar(wchar_t*& out, const char* text, long count);
/// Appends the UTF-8 form of one code point; the caller decides what a surrogate or a value
/// past U+10FFFF becomes before calling.
void DKAppendUTF8(std::string& out, uint32_t c);
/// Converts into a caller's buffer of dstChars characters; no terminator is added.
long DKAnsiToUnicode(const char* src, unsigned long srcBytes, wchar_t* dst,
                     unsigned long dstChars, DK_MULTIBYTE_TYPE type);
long DKUnicodeToAnsi(const wchar_t* src, unsigned long srcChars, char* dst,
                     unsigned long dstBytes, DK_MULTIBYTE_TYPE type);

/// The system code set ("UTF-8" when the locale names none), read once from the environment
/// (LC_ALL, LC_CTYPE, LANG) without changing the process locale.
const char* GetSysLocaleCode();
/// The code set part of a locale name: after the first '.', before an '@', upper case, with
/// "UTF8" written "UTF-8"; "UTF-8" for a name without '.'.
void DKCodeSetFromLocaleName(const char* localeName, char* out, size_t capacity);

/// Conversion of a whole text into a new[] buffer, sized as the engine sizes it; the building
/// block of the wide and multibyte helpers. UTF-8 is strict both ways (RFC 3629): overlong
/// forms, surrogates and values past U+10FFFF are refused, although glibc's iconv would still
/// take the old five- and six-byte forms. Null on failure; *outBytes gets the bytes
/// written (without the terminator).
char* DKConvertWideToMulti(const wchar_t* text, size_t chars, DK_MULTIBYTE_TYPE type,
                           size_t* outBytes);
/// The same into the caller's buffer of capacity bytes, allocating nothing: the bytes written
/// (a terminator added after them), or -1 when the text does not convert or does not fit.
long DKConvertWideToMultiInto(const wchar_t* text, size_t chars, DK_MULTIBYTE_TYPE type,
                              char* out, size_t capacity);
wchar_t* DKConvertMultiToWide(const char* text, size_t bytes, DK_MULTIBYTE_TYPE type,
                              bool fallback, size_t* outChars);
/// Asks for huge pages over a large fresh buffer before it is first written: touching tens of
/// megabytes page by page costs more than converting them. No effect on small buffers.
void DKAdviseLargeBuffer(void* buffer, size_t bytes);
/// The same into the caller's buffer of at least bytes + 1 characters; the characters written
/// (terminator added after them), or -1 on failure.
long DKConvertMultiToWideInto(const char* text, size_t bytes, DK_MULTIBYTE_TYPE type,
                              bool fallback, wchar_t* out);
