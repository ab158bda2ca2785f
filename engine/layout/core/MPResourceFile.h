// Reading the library's line-oriented resource files (hyphenation patterns and exceptions,
// the block table, trigram models): UTF-8 text, optionally behind a byte order mark.
#pragma once
#include <string>
#include <vector>

/// The resource folder followed by `relative`, or "" while the library is stopped.
std::wstring MPResourcePath(const wchar_t* relative);

/// The non-empty lines of a file (split at CR and LF). A UTF-8 byte order mark is skipped;
/// any other first bytes are text. Malformed UTF-8 becomes U+FFFD rather than ending the
/// file. False for a missing, unreadable or shorter than 4 bytes file.
bool MPReadResourceLines(const std::wstring& path, std::vector<std::wstring>* lines);

/// UTF-8 to UTF-32, each malformed sequence one U+FFFD.
std::wstring MPDecodeUTF8Lenient(const char* data, size_t size);
