// Text ranges in UTF-16 code units, as the phone's text delegates count them, over the UTF-8
// strings we store: lengths, conversions and replacement.
#pragma once
#include <cstddef>
#include <string>

namespace qx::ui {

struct TextRange {
  size_t location = 0;
  size_t length = 0;
  TextRange() = default;
  TextRange(size_t loc, size_t len) : location(loc), length(len) {}
  size_t end() const { return location + length; }
  bool operator==(const TextRange& o) const { return location == o.location && length == o.length; }
};

/// UTF-16 units of `utf8` (a character beyond U+FFFF counts 2; a malformed byte counts 1).
size_t Utf16Length(const std::string& utf8);
/// The byte offset where UTF-16 offset `u16` falls; past the end gives the size. An offset
/// inside a surrogate pair rounds down to the start of its character.
size_t Utf8OffsetOfUtf16(const std::string& utf8, size_t u16);
/// `utf8` with the UTF-16 range replaced (clamped to the text).
std::string ReplaceUtf16Range(const std::string& utf8, TextRange range, const std::string& replacement);
/// The UTF-16 range of the last character (length 2 for one beyond U+FFFF); empty at 0.
TextRange LastCharacterRange(const std::string& utf8);
/// The range clamped to a text of `length` UTF-16 units.
TextRange ClampRange(TextRange r, size_t length);

}  // namespace qx::ui
