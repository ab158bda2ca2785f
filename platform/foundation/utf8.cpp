/*
 * Handles single code points by bit and range tests, without shared state: one function encodes,
 * the other classifies, and neither calls the other.
 */
#include "platform/foundation/utf8.h"

namespace qx {

void AppendUtf8(std::string* out, uint32_t cp) {
  // Replaced before the length is chosen, so the branches below see only values that UTF-8 can
  // encode.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example, U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsInvisibleCodePoint(uint32_t cp) {
  // Must come before the control ranges below, which contain these four.
  if (cp == '\t' || cp == '\n' || cp == '\r' || cp == 0x85) return false;  // blanks and breaks
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  // The mask drops the plane and the lowest bit, so U+FFFE, U+FFFF and U+1FFFE all match.
  if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return true;  // non-characters
  struct Range { uint32_t first, last; };
  static const Range kFormat[] = {
      {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},
      {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : kFormat)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

}  // namespace qx
