// Which characters a CJK layout treats as wide (set with the wide font, one em) and which
// stand upright in vertical text. Stateless; the answers come from constant tables.
#pragma once
#include <cstddef>

class CMercScript {
 public:
  /// Han, kana, Hangul, Bopomofo, Yi, fullwidth forms and the East Asian ambiguous symbols
  /// from Cyrillic up; Latin letters with accents are not wide. Nothing above U+FFFF is.
  static bool IsWideCharCJK(wchar_t ch);
  /// The glyph stays upright in vertical text: every wide character but the corner brackets
  /// U+300C-U+300F, which turn with the line.
  static bool IsSouthGravityChar(wchar_t ch);
  static size_t WideRangeCount();
};
