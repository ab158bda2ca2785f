// The layout library's plain records, enumerations and the two interfaces every block
// processor and every enumerator share. Lengths are in the processor's measure unit; y grows
// downwards; characters are UTF-32 code points.
#pragma once
#include <cstdint>

typedef int MP_MEASURE_TYPE;
enum : int {
  MP_MEASURE_PIXEL = 0,
  MP_MEASURE_POINT = 1,
  MP_MEASURE_CM = 2,
  MP_MEASURE_MM = 3,
  MP_MEASURE_INCH = 4,
};

typedef int MP_DIRECTION_TYPE;
enum : int { MP_DIRECTION_HORIZONTAL = 0, MP_DIRECTION_VERTICAL = 1 };

typedef int MP_ALIGN_TYPE;
enum : int { MP_ALIGN_LEFT = 0, MP_ALIGN_RIGHT = 1, MP_ALIGN_CENTER = 2, MP_ALIGN_JUSTIFY = 3 };

typedef int MP_BLANKLINE_STRATEGY;
enum : int { MP_BLANKLINE_KEEP = 0, MP_BLANKLINE_MERGE = 1, MP_BLANKLINE_DROP = 2 };

// Bit set.
typedef int MP_CJK_LAYOUT_ENV;
enum : int {
  MP_CJK_LATIN_GAP = 1,         // a quarter em between an ideograph and a Latin letter or digit
  MP_CJK_HANGING_PUNC = 2,      // punctuation that does not fit may hang past the line end
  MP_CJK_COMPRESS_PUNC = 4,     // compressible punctuation may be set narrower
  MP_CJK_HALF_OPENING_MARK = 8  // an opening mark starting a line is set at half width
};

typedef int MP_PUNCTUATION_VERTICAL_STYLE;

typedef int MP_HYPHENATION_LANGUAGE;
enum : int {
  MP_HYPHENATION_NONE = 0,
  MP_HYPHENATION_AUTO = 1,
  MP_HYPHENATION_ENGLISH = 2,
  MP_HYPHENATION_GERMAN = 3,
  MP_HYPHENATION_GERMAN_TRADITIONAL = 4,
};

typedef int MP_FONTSTYLE_TYPE;
enum : int { MP_FONTSTYLE_NORMAL = 1, MP_FONTSTYLE_ITALIC = 2 };
typedef int MP_FONTWEIGHT_TYPE;
enum : int { MP_FONTWEIGHT_NORMAL = 1, MP_FONTWEIGHT_BOLD = 2 };

// Which of a processor's two fonts a call addresses.
typedef int MP_CHARSET_TYPE;
enum : int { MP_CHARSET_NARROW = 0, MP_CHARSET_WIDE = 1 };

// What a text needs of a font.
typedef int MP_FONTCHARSET_TYPE;
enum : int { MP_FONTCHARSET_ASCII = 1, MP_FONTCHARSET_NONASCII = 2, MP_FONTCHARSET_BOTH = 3 };

// Code pages and conversion directions are enum types of their own: the engine base has
// functions of the same names over plain ints, in which the numbers mean other code pages.
enum MP_MULTIBYTE_TYPE : int {
  MP_MULTIBYTE_SYSTEM = 0,
  MP_MULTIBYTE_UTF8 = 1,
  MP_MULTIBYTE_GBK = 2,
  MP_MULTIBYTE_BIG5 = 3,
};

enum MP_CODECONVERT_TYPE : int {
  MP_CONVERT_SYS_TO_WIDE = 0,
  MP_CONVERT_GBK_TO_WIDE = 1,
  MP_CONVERT_BIG5_TO_WIDE = 2,
  MP_CONVERT_UTF8_TO_WIDE = 3,
  MP_CONVERT_WIDE_TO_SYS = 4,
  MP_CONVERT_WIDE_TO_GBK = 5,
  MP_CONVERT_WIDE_TO_BIG5 = 6,
  MP_CONVERT_WIDE_TO_UTF8 = 7,
  MP_CONVERT_SYS_TO_UTF8 = 8,
  MP_CONVERT_SYS_TO_UTF16 = 9,
  MP_CONVERT_COUNT = 10,
};

struct __MP_BOX {
  double dX0 = 0, dY0 = 0, dX1 = 0, dY1 = 0;
};

// x' = dA x + dC y + dE, y' = dB x + dD y + dF.
struct __MP_MATRIX {
  double dA = 1, dB = 0, dC = 0, dD = 1, dE = 0, dF = 0;
};

struct __MP_FONT {
  int nFontType = 0;             // 0 face name, 1 file path, 2 handle of the caller's engine
  const void* pszFontName = nullptr;  // wide string (types 0, 1) or opaque handle; borrowed
  double dFontSize = 0;
  int nFontStyle = MP_FONTSTYLE_NORMAL;
  int nFontWeight = MP_FONTWEIGHT_NORMAL;
  bool bFlag1 = false;           // subscript
  bool bFlag2 = false;           // superscript
  double dFlagSize = 0;          // reduced size in script position; counts only below dFontSize
};

struct __MP_INITIALSTATEPARA {
  bool bNewParagraph = true;
};

struct __MP_LINEINFO {
  int nTextStart = -1;
  int nFirstChar = -1;
  int nCharCount = 0;
  double dStartPos = 0;
  double dEndPos = 0;
  double dBaseLine = 0;
  double dAscent = 0;
  double dDescent = 0;  // the font engine's sign: below the baseline is negative
};

struct __MP_CHARINFO {
  uint32_t chCode = 0;
  bool bVisible = true;
  bool bGenerated = false;  // inserted by the processor (a hyphen); no source character
  double dX = 0;
  double dY = 0;
  int nFontSlot = 1;
  int nReserved = 0;
  int nRotated = 0;
  __MP_BOX rcBox;
  int nVertGlyph = 0;
};

struct __MP_GLYPHMETRICS {
  double dWidth = 0, dHeight = 0, dHoriBearingX = 0, dHoriBearingY = 0, dHoriAdvance = 0,
         dVertBearingX = 0, dVertBearingY = 0, dVertAdvance = 0;
};

// One piece of styled content pulled by the stream and HTML processors. Kinds: 0 text,
// 1 new line, 3 and 4 objects with an extent, 6 ruby, 7 horizontal-in-vertical and
// 8 combined-lines groups; others are skipped.
struct __MP_CONTENTPIECE {
  int nTextPos = 0;
  int nPieceType = 0;  // 0 a text run
  int nAlign = MP_ALIGN_JUSTIFY;
  const wchar_t* pszText = nullptr;  // borrowed
  int nTextLen = 0;
  __MP_FONT font;
  // Run values; sizes in multiples of the font size.
  double dFirstLineIndent = 0;
  double dTabWidth = -1;  // negative: no tab stops
  int nLineSpacingMode = 0;
  double dLineSpacing = 1.0;
  double dSpaceBefore = 0;
  double dLetterSpacing = 0;
  double dWordSpacing = 0;
  // The paragraph's values, copied from its first piece; the line breaker uses these.
  int nParaAlign = MP_ALIGN_JUSTIFY;
  double dParaFirstLineIndent = 0;
  int nParaLineSpacingMode = 0;
  double dParaLineSpacing = 1.0;
  double dParaSpaceBefore = 0;
  // Objects (kinds 3 and 4): only the extent's size counts.
  __MP_BOX rcObject;
  int nPlacement = 1;  // 0 float, 1 block, 2 inline
  double dMarginLeft = 0, dMarginRight = 0, dMarginTop = 0, dMarginBottom = 0;
  int nObjVAlign = 0;            // 0 on the baseline, 1 centred on the line
  int nBaselinePerMille = 1000;  // from the object's top
  bool bTurnWithText = true;
  void* pGroup = nullptr;  // the group record of kinds 6 to 8; borrowed
};

/// The layout-space to box matrix of an enumerator: the identity for horizontal text; for
/// vertical text lines run downwards and follow each other right to left in a box boxWidth wide.
inline __MP_MATRIX MPLayoutMatrix(MP_DIRECTION_TYPE direction, double boxWidth) {
  __MP_MATRIX m;
  if (direction == MP_DIRECTION_VERTICAL) {
    m.dA = 0; m.dB = 1; m.dC = -1; m.dD = 0; m.dE = boxWidth; m.dF = 0;
  }
  return m;
}

/// The extent a processor lays out in: only the size of the caller's box counts.
inline __MP_BOX MPNormalizeBox(const __MP_BOX& box) {
  __MP_BOX b;
  b.dX1 = box.dX1 > box.dX0 ? box.dX1 - box.dX0 : box.dX0 - box.dX1;
  b.dY1 = box.dY1 > box.dY0 ? box.dY1 - box.dY0 : box.dY0 - box.dY1;
  return b;
}

class ILayoutEnumerator;

/// What every block processor answers to; processors add their processing calls after these.
class IMercPart {
 public:
  virtual void SetBoundingBox(const __MP_BOX& box) = 0;
  /// Owned by the processor.
  virtual ILayoutEnumerator* GetLayoutEnumerator() = 0;
  virtual void SetBlankLineStrategy(MP_BLANKLINE_STRATEGY strategy) = 0;
  virtual void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) = 0;
  virtual void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) = 0;
  virtual void SetLayoutDirection(MP_DIRECTION_TYPE direction) = 0;
  virtual void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) = 0;
  virtual void IgnoreParaFirstBlanksIfIndentExist(bool ignore) = 0;
  virtual ~IMercPart() = default;
};

class ILayoutEnumerator {
 public:
  virtual bool BeginEnum() = 0;
  /// Ends the enumeration and discards the results.
  virtual void EndEnum() = 0;
  virtual __MP_MATRIX GetTransformMatrix() = 0;

 protected:
  // Enumerators belong to their processor and are never deleted through this interface.
  ~ILayoutEnumerator() = default;
};
