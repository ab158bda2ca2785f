// Code-page conversion of the layout library between wide text (UTF-32 wchar_t) and
// multibyte text, on the engine base's shared converters; the Chinese-ideograph test and
// the conversion of device pixels into a measure unit.
#pragma once
#include "engine/layout/core/MPLayoutDefine.h"

/// The code set of the character-type locale named by the environment (LC_ALL, LC_CTYPE,
/// LANG), upper case, without modifier; "UTF-8" when none is named. Computed once; the
/// process locale is left alone, so the library never depends on who called setlocale.
const char* MPGetSysLocaleCode();

/// One iconv call of that direction, iconv's meaning of the arguments; iconv's result, or -1
/// for an unknown type or a converter that cannot be opened (never retried).
long CodeConvert(MP_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                 unsigned long* outLeft);
/// new[] wide copy; null for null input or a conversion error; "" for "".
wchar_t* CharToWChar(const char* text, MP_MULTIBYTE_TYPE type);
/// new[] multibyte copy; null for null input or a conversion error; "" for "".
char* WCharToChar(const wchar_t* text, MP_MULTIBYTE_TYPE type);

/// U+3400-U+4DB5 and U+4E00-U+9FA5: the ideographs of GB 18030's two-byte and CJK-A planes.
bool MPIsChineseChar(wchar_t ch);

class CMercMeasure {
 public:
  /// Device pixels at dpi in the measure unit; 0 for an unknown unit.
  static double PixelToTargetUnit(double pixels, MP_MEASURE_TYPE unit, int dpi);
  /// The inverse: a length in the measure unit as device pixels; 0 for an unknown unit.
  static double TargetUnitToPixel(double value, MP_MEASURE_TYPE unit, int dpi);
};
