// Whole-file reads, saves that are written beside and renamed into place, and the escaped
// tab-separated record lines our own small files (user defaults, keychain) are made of.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// Reads a whole file. False when it cannot be opened or read, or holds more than `limit`
/// bytes (then `out` is left empty).
bool ReadWholeFile(const std::string& path, std::string* out, size_t limit = 64u << 20);
/// The same from an open descriptor (read to its end; the descriptor stays open).
bool ReadWholeFd(int fd, std::string* out, size_t limit = 64u << 20);

/// Writes all n bytes to fd, going on after short writes and interrupted calls; false on an error.
bool WriteAllFd(int fd, const char* p, size_t n);
/// Reads exactly n bytes from fd, going on after short reads and interrupted calls; false on an
/// error or at the end of the file before n bytes.
bool ReadAllFd(int fd, char* p, size_t n);

/// Writes `bytes` to a new file beside `path`, flushes it to disk and renames it over `path`,
/// so a reader sees the old file or the new one, never a mix. The file gets `mode` (never
/// wider, whatever the umask). On failure the temporary file is removed and `path` is
/// untouched; answers false.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0600);

/// Record lines: fields separated by one tab, the line ended by '\n'. A field may hold any
/// bytes: backslash, tab, newline, carriage return and other control bytes are escaped
/// ("\\", "\t", "\n", "\r", "\xHH").
std::string EscapeField(std::string_view raw);
/// False on a broken escape (a lone backslash, bad hex); `out` is then unspecified.
bool UnescapeField(std::string_view field, std::string* out);
/// One record line (without its '\n') from escaped fields.
std::string JoinRecord(const std::vector<std::string>& rawFields);
/// Splits a line (without its '\n') into unescaped fields; false when any field is broken.
bool SplitRecord(std::string_view line, std::vector<std::string>* rawFields);

}  // namespace qx
