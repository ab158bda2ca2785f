// Break opportunities of a paragraph by the Unicode line-breaking rules (UAX #14, with the
// numeric tailoring of its Example 7), shared by every layout processor.
#pragma once
#include <cstddef>

/// One entry per character, for the gap after it; the last entry is always MUST (end of text).
enum MPLineBreakOpportunity : char {
  MP_LINEBREAK_MUST = 0,    // a hard line end (BK, CR, LF, NL) precedes the gap
  MP_LINEBREAK_ALLOW = 1,
  MP_LINEBREAK_NONE = 2,
  MP_LINEBREAK_INSIDE = 3,  // never produced for wide text; callers treat it as NONE
};

/// Fills `breaks[0, length)`. A CJK `language` code (zh, ja, ko and their variants) reads
/// ambiguous characters (AI) as ideographs and “ ” as opening and closing punctuation, as
/// Chinese and Japanese set them; any other code, or none, follows the rules untailored.
void MPSetLineBreaks(const wchar_t* text, size_t length, const char* language, char* breaks);
