// The registry's value parsers: one CSS value (a slice of the sheet's text) into one field of a
// style record. Values come from downloaded books: every slice is read within its bounds, and a
// number that does not fit a double is refused like a malformed one.
#include "engine/epub/CE2XPageParserKey.h"

#include "engine/base/DKValueText.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
// A range with a null end or with its ends reversed counts as empty, so callers can go on to read
// characters once this returns false.
bool IsEmptyRange(const EKCSSREF& r) { return !r.first || !r.second || r.second <= r.first; }

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// One rgb() component: digits, optionally followed by "%". -1 when rejected.
int RgbComponent(EKCSSREF r) {
  // The range is passed by value, so trimming it and dropping the percent sign leave the caller's
  // slice unchanged.
  CE2XPageParserKey::TrimSpaceForWord(r);
  if (IsEmptyRange(r)) return -1;
  bool percent = false;
  if (r.second[-1] == L'%') {
    percent = true;
    --r.second;
  }
  // A lone "%" has no digits left after the sign is dropped and is refused here, not read as 0.
  if (r.second <= r.first) return -1;
  long v = 0;
  for (const wchar_t* p = r.first; p < r.second; ++p) {
    if (!IsDigit(*p)) return -1;
    v = v * 10 + (*p - L'0');
    // The cap is tested after each digit, so a long run of digits is refused before v can
    // overflow.
    if (v > 1000) return -1;
  }
  if (percent) {
    if (v > 100) return -1;
    // Maps 1 to 100 percent onto 1 to 255 in integer steps: 50% gives 128 - 1 = 127 and 100% gives
    // 256 - 1 = 255. Zero is handled apart because the formula would give -1, which means
    // rejected.
    return v == 0 ? 0 : static_cast<int>(v * 256 / 100) - 1;
  }
  return v > 255 ? -1 : static_cast<int>(v);
}

// Words separated by white space, where a quoted run (either quote) keeps its spaces.
void SplitWordsQuoted(std::vector<EKCSSREF>& out, const EKCSSREF& range) {
  out.clear();
  const wchar_t* p = range.first;
  while (p < range.second) {
    while (p < range.second && CE2XPageParserKey::IsCSSSpace(*p)) ++p;
    if (p >= range.second) break;
    const wchar_t* start = p;
    wchar_t quote = 0;
    // White space ends a word only outside quotes, and only the quote character that opened a run
    // closes it, so an apostrophe inside double quotes is plain text. A quote left open runs to
    // the end of the range.
    while (p < range.second && (quote || !CE2XPageParserKey::IsCSSSpace(*p))) {
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == L'"' || *p == L'\'') {
        quote = *p;
      }
      ++p;
    }
    out.emplace_back(start, p);
  }
}

}  // namespace

// Shrinks the slice in place; second stays one past the last character. True means at least one
// character is left, which is what lets callers read *r.first and r.second[-1] without another
// check. Null, reversed and all-space slices give false.
bool CE2XPageParserKey::TrimSpaceForWord(EKCSSREF& r) {
  if (!r.first || !r.second) return false;
  while (r.first < r.second && IsCSSSpace(*r.first)) ++r.first;
  while (r.second > r.first && IsCSSSpace(r.second[-1])) --r.second;
  return r.second > r.first;
}

// Cuts the range at sep into trimmed slices that still point into the caller's text, so they are
// valid only as long as that text is. Slices that are empty after trimming are dropped. With
// skipParentheses, separators between "(" and the next ")" do not cut, so "rgb(1, 2, 3) 2px" split
// at spaces gives two words.
void CE2XPageParserKey::GetGroupStrVec(std::vector<EKCSSREF>& out, const EKCSSREF& range,
                                       wchar_t sep, bool skipParentheses) {
  out.clear();
  if (IsEmptyRange(range)) return;
  auto flush = [&out](const wchar_t* a, const wchar_t* b) {
    EKCSSREF piece(a, b);
    if (TrimSpaceForWord(piece)) out.push_back(piece);
  };
  const wchar_t* start = range.first;
  for (const wchar_t* p = range.first; p < range.second; ++p) {
    if (skipParentheses && *p == L'(') {
      while (p + 1 < range.second && *p != L')') ++p;
      // p rests on the closing parenthesis, or on the last character if none follows, and the
      // loop's own increment steps past it.
      continue;
    }
    // A separator at the very start of a piece does not cut and stays in the piece. For spaces the
    // trim removes it; for commas "a,,b" gives "a" and ",b", and SetStringGroupVal strips the
    // leftover comma.
    if (*p == sep && p != start) {
      flush(start, p);
      start = p + 1;
    }
  }
  flush(start, range.second);
}

// Accepts an optional minus, an optional point and then a digit, so "-.5em" passes while "+5" and
// "auto" fail. out is written only after every check, so a refused value leaves the old one in
// place.
bool CE2XPageParserKey::SetNumberValue(__EKCSSDVALUE& out, const EKCSSREF& range) const {
  EKCSSREF r = range;
  if (!TrimSpaceForWord(r)) return false;
  const wchar_t* p = r.first;
  if (*p == L'-') ++p;
  if (p < r.second && *p == L'.') ++p;
  if (p >= r.second || !IsDigit(*p)) return false;

  const wchar_t* unitStart = r.second;
  // Walks back over the letters or percent sign at the end: "1.5em" splits into "1.5" and "em".
  // The digit found above stops the walk, so the number part is not empty.
  while (unitStart > r.first && (IsAsciiLetter(unitStart[-1]) || unitStart[-1] == L'%')) {
    --unitStart;
  }
  long unit = EK_UNIT_NUMBER;
  if (unitStart < r.second) {
    long found = 0;
    // A suffix that the unit table does not hold leaves the unit at EK_UNIT_NUMBER, and the number
    // is still accepted.
    if (FindCSS(EK_CSSTAB_UNIT, EKCSSREF(unitStart, r.second), found)) unit = found;
  }
  // Copied so the conversion cannot read past the slice.
  const std::wstring number(r.first, unitStart);
  const double v = Str2Double(number.c_str());
  if (!std::isfinite(v) || std::fabs(v) >= DBL_MAX) return false;
  out.unit = static_cast<int>(unit);
  out.value = v;
  return true;
}

// Tries the keyword table first, then a plain number with a unit. f is the ratio between
// neighbouring keyword sizes and must not be zero, since it is also used as a divisor.
bool CE2XPageParserKey::SetFontSizeValue(__EKCSSDVALUE& out, const EKCSSREF& range,
                                         double f) const {
  EKCSSREF r = range;
  if (!TrimSpaceForWord(r)) return false;
  long kw = 0;
  if (FindCSS(EK_CSSTAB_FONTSIZE, r, kw)) {
    // These two keywords are relative to the surrounding size and so become em values: with f =
    // 1.2, 9 gives 1.2em and 10 gives about 0.83em. The others are powers of f: 7 gives 1.2
    // squared, 1.44, and 3 gives about 0.69.
    if (kw == 9 || kw == 10) {
      out.unit = EK_UNIT_EM;
      out.value = kw == 9 ? f : 1.0 / f;
    } else {
      out.unit = EK_UNIT_FONTFACTOR;
      out.value = std::pow(f, static_cast<double>(kw - 5));  // medium (5) is 1
    }
    return true;
  }
  return SetNumberValue(out, r);
}

bool CE2XPageParserKey::SetDefaultColor(__EKCOLORINFO& out, const EKCSSREF& range) const {
  EKCSSREF r = range;
  if (!TrimSpaceForWord(r)) return false;
  // The kind is cleared before parsing, so a refused value leaves the record marked as having no
  // colour. Callers that must keep an earlier colour have to parse into a temporary or stop
  // calling once they have one.
  out.kind = EK_COLOR_NONE;
  __DK_ARGBCOLOR named;
  if (FindColor(r, named)) {
    out.kind = EK_COLOR_RGB;
    out.alpha = named.alpha;
    out.red = named.red;
    out.green = named.green;
    out.blue = named.blue;
    return true;
  }
  const long n = r.second - r.first;
  if (*r.first == L'#') {
    int d[6];
    // Only "#rgb" and "#rrggbb" lengths pass, which also keeps the index into d within its six
    // entries.
    if (n != 4 && n != 7) return false;
    for (long i = 1; i < n; ++i) {
      d[i - 1] = HexDigit(r.first[i]);
      if (d[i - 1] < 0) return false;
    }
    if (n == 7) {
      out.red = d[0] * 16 + d[1];
      out.green = d[2] * 16 + d[3];
      out.blue = d[4] * 16 + d[5];
    } else {
      // Multiplying by 17 doubles the hex digit: "a" is 10 and gives 170, the same as "aa".
      out.red = d[0] * 17;
      out.green = d[1] * 17;
      out.blue = d[2] * 17;
    }
    out.alpha = 255;
    out.kind = EK_COLOR_RGB;
    return true;
  }
  // The shortest valid form, "rgb(0,0,0)", has ten characters. The length test comes first so that
  // reading four characters stays inside the slice.
  if (n > 9 && std::wstring(r.first, r.first + 4) == L"rgb(") {
    std::vector<EKCSSREF> parts;
    // Parentheses must not be skipped here, or the commas inside them would not cut. "rgb(10, 20,
    // 30)" gives "rgb(10", "20" and "30)"; the prefix and the closing parenthesis are cut off
    // below.
    GetGroupStrVec(parts, r, L',', false);
    if (parts.size() != 3) return false;
    if (parts[0].second - parts[0].first < 4 || parts[0].first[3] != L'(') return false;
    if (parts[2].second - parts[2].first < 2 || parts[2].second[-1] != L')') return false;
    const int red = RgbComponent(EKCSSREF(parts[0].first + 4, parts[0].second));
    const int green = RgbComponent(parts[1]);
    const int blue = RgbComponent(EKCSSREF(parts[2].first, parts[2].second - 1));
    if (red < 0 || green < 0 || blue < 0) return false;
    out.alpha = 255;
    out.red = red;
    out.green = green;
    out.blue = blue;
    out.kind = EK_COLOR_RGB;
    return true;
  }
  return false;
}

bool CE2XPageParserKey::SetUnicodeStringVal(CUnicodeString& out, const EKCSSREF& range) {
  if (IsEmptyRange(range)) return false;
  out = std::wstring(range.first, range.second).c_str();
  return true;
}

bool CE2XPageParserKey::SetStringGroupVal(std::vector<CUnicodeString>& out,
                                          const EKCSSREF& range) {
  // An empty but non-null range is accepted and empties the list. A null or reversed one is
  // refused before the list is touched.
  if (!range.first || !range.second || range.second < range.first) return false;
  out.clear();
  std::vector<EKCSSREF> pieces;
  GetGroupStrVec(pieces, range, L',', true);
  for (EKCSSREF p : pieces) {
    // Both quote kinds delimit a family name; a name never keeps its quotes.
    while (p.first < p.second && (*p.first == L'"' || *p.first == L'\'')) ++p.first;
    while (p.second > p.first && (p.second[-1] == L'"' || p.second[-1] == L'\'')) --p.second;
    while (p.first < p.second && *p.first == L',') ++p.first;
    while (p.second > p.first && p.second[-1] == L',') --p.second;
    if (TrimSpaceForWord(p)) out.emplace_back(std::wstring(p.first, p.second).c_str());
  }
  return true;
}

// Fills the record from the font shorthand; fields that no word sets keep their values. Each word
// tries the slots style, variant, weight, size and family in turn, from counter upwards. In "bold
// 12px/1.5 Times New Roman", "bold" falls through to weight, "12px/1.5" to size and line height,
// and "Times" to family, which then takes the rest of the value.
bool CE2XPageParserKey::SetFontVal(__EKCSSFONTINFO& out, const EKCSSREF& range) const {
  EKCSSREF r = range;
  if (!TrimSpaceForWord(r)) return false;
  std::vector<EKCSSREF> words;
  SplitWordsQuoted(words, r);
  int counter = 0;
  bool sizeStored = false;
  for (const EKCSSREF& w : words) {
    const int start = counter;
    int step = start;
    bool accepted = false;
    bool rest = false;  // the family list ran to the end of the value
    for (; step <= 4 && !accepted; ++step) {
      long v = 0;
      switch (step) {
        case 0:
          if (FindCSS(EK_CSSTAB_FONTSTYLE, w, v)) {
            out.style = static_cast<int>(v);
            accepted = true;
          }
          break;
        case 1:
          if (FindCSS(EK_CSSTAB_FONTVARIANT, w, v)) {
            out.variant = static_cast<int>(v);
            accepted = true;
          }
          break;
        case 2:
          if (FindCSS(EK_CSSTAB_FONTWEIGHT, w, v)) {
            out.weight = static_cast<int>(v);
            accepted = true;
          }
          break;
        case 3: {
          if (!IsDigit(*w.first)) break;
          std::vector<EKCSSREF> parts;
          // Splits "12px/1.5" into size and line height; a word without a slash gives one part.
          GetGroupStrVec(parts, w, L'/', true);
          if (parts.empty() || parts.size() > 2) break;
          bool ok = SetNumberValue(out.size, parts[0]);
          if (ok && parts.size() == 2) {
            ok = IsDigit(*parts[1].first) && SetNumberValue(out.lineHeight, parts[1]);
          }
          if (ok) sizeStored = accepted = true;
          break;
        }
        case 4:
          // After the size every further word belongs to the family list, whose names may
          // hold spaces and quotes.
          if (sizeStored) {
            // The words are slices of r, so a range from this word's start to r's end covers the
            // whole family list, commas and spaces included.
            SetStringGroupVal(out.families, EKCSSREF(w.first, r.second));
            rest = true;
          } else {
            SetStringGroupVal(out.families, w);
          }
          accepted = true;
          break;
      }
    }
    if (accepted) counter = start + 1;
    if (rest) break;
  }
  return true;
}

// Gives each side the index of the word that applies to it. For "1px 2px 3px" the top takes word
// 0, left and right word 1, and the bottom word 2. Counts above four use the four-word order, and
// callers ignore the extra words.
void CE2XPageParserKey::DistributeSides(size_t words, int side[4]) {
  switch (words) {
    case 1:
      side[EK_SIDE_LEFT] = side[EK_SIDE_TOP] = side[EK_SIDE_RIGHT] = side[EK_SIDE_BOTTOM] = 0;
      break;
    case 2:
      side[EK_SIDE_TOP] = side[EK_SIDE_BOTTOM] = 0;
      side[EK_SIDE_LEFT] = side[EK_SIDE_RIGHT] = 1;
      break;
    case 3:
      side[EK_SIDE_TOP] = 0;
      side[EK_SIDE_LEFT] = side[EK_SIDE_RIGHT] = 1;
      side[EK_SIDE_BOTTOM] = 2;
      break;
    default:
      side[EK_SIDE_TOP] = 0;
      side[EK_SIDE_RIGHT] = 1;
      side[EK_SIDE_BOTTOM] = 2;
      side[EK_SIDE_LEFT] = 3;
      break;
  }
}

bool CE2XPageParserKey::SetGroupMarginVal(__EKCSSDVALUE* sides, const EKCSSREF& range) const {
  std::vector<EKCSSREF> words;
  GetGroupStrVec(words, range, L' ', true);
  if (!sides || words.empty()) return false;
  int side[4];
  DistributeSides(words.size(), side);
  for (size_t w = 0; w < words.size() && w < 4; ++w) {
    __EKCSSDVALUE v;
    // A word that is not a number is passed over and its sides keep what they had: "0 auto" sets
    // top and bottom and leaves left and right alone.
    if (!SetNumberValue(v, words[w])) continue;
    for (int s = 0; s < 4; ++s) {
      if (side[s] == static_cast<int>(w)) sides[s] = v;
    }
  }
  return true;
}

bool CE2XPageParserKey::SetBorderWidthValue(__EKCSSBORDERINFO* out, const EKCSSREF& range) const {
  if (!out) return false;
  EKCSSREF r = range;
  if (!TrimSpaceForWord(r)) return false;
  long kw = 0;
  if (FindCSS(EK_CSSTAB_BORDERWIDTH, r, kw)) {
    out->widthKind = static_cast<int>(kw);
    return true;
  }
  if (!SetNumberValue(out->width, r)) return false;
  // An explicit length is stored with kind 1. The kind changes only after the number was accepted,
  // so a refused value alters neither field.
  out->widthKind = 1;
  return true;
}

bool CE2XPageParserKey::SetBorderVal(__EKCSSBORDERINFO& out, const EKCSSREF& range) const {
  std::vector<EKCSSREF> words;
  GetGroupStrVec(words, range, L' ', true);
  if (words.empty()) return false;
  bool colorDone = false, widthDone = false, styleDone = false;
  for (const EKCSSREF& w : words) {
    // The words may come in any order, so each is tried as a colour first. Once one is found the
    // test is skipped, because another call to SetDefaultColor would clear the stored kind.
    if (!colorDone && SetDefaultColor(out.color, w)) {
      colorDone = true;
      continue;
    }
    if (!widthDone) {
      const bool ok = SetBorderWidthValue(&out, w);
      // Until a style is known, a word that is no width falls through to the style lookup, so
      // "solid 1px red" works as well as "1px solid red". With the style already set, such a word
      // is dropped.
      if (ok || styleDone) {
        widthDone = ok;
        continue;
      }
    }
    long style = 0;
    if (FindCSS(EK_CSSTAB_BORDERSTYLE, w, style)) {
      out.lineStyle = static_cast<int>(style);
      styleDone = true;
    }
  }
  return true;
}

bool CE2XPageParserKey::SetGroupBorderVal(__EKCSSBORDERINFO* sides, const EKCSSREF& range,
                                          EK_CSSKEY_TYPE property) const {
  if (!sides) return false;
  if (property != EK_CSS_BORDERCOLOR && property != EK_CSS_BORDERWIDTH &&
      property != EK_CSS_BORDERSTYLE) {
    return false;
  }
  std::vector<EKCSSREF> words;
  GetGroupStrVec(words, range, L' ', true);
  int side[4];
  DistributeSides(words.size(), side);
  for (size_t w = 0; w < words.size() && w < 4; ++w) {
    // Each word is parsed into a fresh record, and only the fields of the given property are
    // copied out. A colour list therefore leaves widths and styles alone, and a word that fails
    // changes nothing on its sides.
    __EKCSSBORDERINFO parsed;
    bool ok = false;
    long style = 0;
    if (property == EK_CSS_BORDERCOLOR) {
      ok = SetDefaultColor(parsed.color, words[w]);
    } else if (property == EK_CSS_BORDERWIDTH) {
      ok = SetBorderWidthValue(&parsed, words[w]);
    } else if (FindCSS(EK_CSSTAB_BORDERSTYLE, words[w], style)) {
      parsed.lineStyle = static_cast<int>(style);
      ok = true;
    }
    for (int s = 0; s < 4; ++s) {
      if (side[s] != static_cast<int>(w) || !ok) continue;
      if (property == EK_CSS_BORDERCOLOR) {
        sides[s].color = parsed.color;
      } else if (property == EK_CSS_BORDERWIDTH) {
        sides[s].widthKind = parsed.widthKind;
        sides[s].width = parsed.width;
      } else {
        sides[s].lineStyle = parsed.lineStyle;
      }
    }
  }
  return true;
}
