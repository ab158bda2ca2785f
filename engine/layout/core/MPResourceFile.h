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

/// The whole file decoded as MPReadResourceLines decodes it, before the split into lines.
bool MPReadResourceText(const std::wstring& path, std::wstring* text);
/// The file's bytes as they stand; false as MPReadResourceText gives false.
bool MPReadResourceBytes(const std::wstring& path, std::string* bytes);
/// The text of a resource file's bytes, as MPReadResourceText reads it.
std::wstring MPDecodeResourceText(const std::string& bytes);
/// Calls f(start, length) for each non-empty line of a text, split at CR and LF.
template <typename F>
void MPForEachResourceLine(const std::wstring& text, F&& f) {
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'\r' || text[i] == L'\n') {
      if (i > begin) f(text.data() + begin, i - begin);
      begin = i + 1;
    }
  }
}
/// UTF-8 to UTF-32, each malformed sequence one U+FFFD.
std::wstring MPDecodeUTF8Lenient(const char* data, size_t size);
