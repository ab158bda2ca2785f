// UTF-8 encoding of one code point, shared by the parsers and text code of the platform layer.
#pragma once
#include <cstdint>
#include <string>

namespace qx {

/// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF becomes U+FFFD, so
/// the output is always valid UTF-8.
void AppendUtf8(std::string* out, uint32_t cp);

/// Whether `cp` draws nothing a reader sees: controls other than tab and line breaks (C0, DEL,
/// C1), format characters (soft hyphen, zero-width space and joiners, direction marks and
/// embeddings, word joiner and invisible operators, the byte-order mark, tags), variation
/// selectors and non-characters.
bool IsInvisibleCodePoint(uint32_t cp);

}  // namespace qx
