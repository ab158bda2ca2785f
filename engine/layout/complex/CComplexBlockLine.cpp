// Filling one line: each character, object and group is measured and placed (kerning, the
// ideograph-Latin gap, letter and word spacing, compression of adjacent CJK marks), and on
// overflow the line either breaks at the last UAX #14 opportunity (with our corrections:
// objects may follow words, "/" binds to a following Latin letter) or is squeezed, or its
// last mark hangs, so that one more character stays.
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// Fills a line from m_nCurIndex on, one record per character, object or group. When an item would
// pass the line's length, BreakLine picks a break, JudgeCompressOrStretchLine decides whether
// squeezing keeps the item after all, and if not DoLineBreak ends the line and has it finished. In
// a record, dMinWidth above 0 is the width a mark may shrink to, and -1 says it has been squeezed
// already. An entry of 2 or more in m_breaks forbids the break between two characters; BreakLine
// corrects entries in place, and justification reads them later.
bool CComplexBlockProcessor::IsIdeograph(uint32_t c) {
  if (c < 0x3400) return false;  // asked twice of every character laid out
  return (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FBB) ||
         (c >= 0xF900 && c <= 0xFA2D) || (c >= 0xFA30 && c <= 0xFA6A) ||
         (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x20000 && c <= 0x2A6D6) ||
         (c >= 0x2F800 && c <= 0x2FA1D);
}

// Besides ASCII letters and digits this takes the German umlauts and sharp s; other accented
// letters get no gap beside ideographs.
bool CComplexBlockProcessor::IsLatin(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == 0xC4 || c == 0xE4 || c == 0xD6 || c == 0xF6 || c == 0xDC || c == 0xFC || c == 0xDF;
}

bool CComplexBlockProcessor::IsOpeningMark(wchar_t c) const {
  return c == 0x201C || c == 0x2018 || c == 0xFF08 || c == 0x300A || c == 0x3010;
}

bool CComplexBlockProcessor::IsCompressible(wchar_t c) const {
  return m_env.IsChsAllowCompressPunc(c);
}

// Gives the advance before gaps and compression, in the loaded font, so GetCurComplexBlock must
// come first. An object gets one space on top of box and margins, which FillObjectRecord splits
// into halves around it. A negative m_dTabWidth leaves tabs to the font.
double CComplexBlockProcessor::MeasureText(const Element& e, int index, wchar_t c) {
  (void)index;
  if (c == L'\t' && m_dTabWidth >= 0) return m_dTabWidth * e.info.font.dFontSize;
  if (e.info.nType >= 2 && e.info.nType <= 5) {
    return std::fabs(e.info.rcBox.dX1 - e.info.rcBox.dX0) + e.info.dMargin[0] +
           e.info.dMargin[1] + GetAdjustedCharWidth(L' ');
  }
  double w = GetAdjustedCharWidth(c);
  const __MP_FONT& f = e.info.font;
  // Scales subscripts and superscripts: size 12 with a flag size of 6 halves the width.
  if ((f.bFlag1 || f.bFlag2) && f.dFontSize > 0) w *= f.dFlagSize / f.dFontSize;
  return w;
}

// state says how the mark was measured: 0 is untouched, a positive value is the minimum
// JudgeCompressOrStretchLine chose, and a negative one means halved already. chCode, nWide and
// dAdvance must be set before the call, and m_nCurIndex must still point at the character.
void CComplexBlockProcessor::FillTextRecord(Record& r, const Element& e, double state,
                                            double full) {
  wchar_t c = static_cast<wchar_t>(r.chCode);
  const bool vertical = m_direction == MP_DIRECTION_VERTICAL;
  if (vertical) {
    r.bSideways = m_font->PlaceInColumn(c, r.nWide != 0, r.nVertGlyph, r.metrics);
  }
  bool compressible = m_bCompress && IsCompressible(c) &&
                      !(vertical && (c == 0xFF01 || c == 0xFF1F));
  if (state == 0 || state > r.dAdvance) {
    if (compressible) {
      // A mark gives up half its advance at most, and never part of its glyph: advance 12 shrinks
      // to 6 with a glyph 5 wide, but to 8 with one 8 wide.
      r.dMinWidth = std::max(r.dAdvance * 0.5, GetCharGlyphWidth(m_nCurIndex));
      r.dFullWidth = r.dAdvance;
      if (!vertical) m_font->GetCharMetrics(c, r.metrics);
    }
  } else if (state > 0) {
    r.dMinWidth = state;
    r.dFullWidth = full;
    if (!vertical) m_font->GetCharMetrics(c, r.metrics);
  } else {
    r.dMinWidth = -1.0;
    r.dFullWidth = full;
    if (!vertical) m_font->GetCharMetrics(c, r.metrics);
  }
  r.dFontHeight = m_dFontMaxHeight;
  r.dFontAscent = m_dFontMaxAscent;
  r.dFontDescent = m_dFontMaxDescent;
  r.dFontSize = e.info.font.dFontSize;
  if (e.info.font.dFontSize > 0) r.dScriptScale = e.info.font.dFlagSize / e.info.font.dFontSize;
  r.bSubscript = e.info.font.bFlag1;
  r.bSuperscript = e.info.font.bFlag2;
}

// The vertical coordinates remain the element's own until CalCurBaseLineY places the box by
// dBaselineOffset or centres it.
void CComplexBlockProcessor::FillObjectRecord(Record& r, const Element& e, double s) {
  const __MP_BOX& b = e.info.rcBox;
  double w = std::fabs(b.dX1 - b.dX0), h = std::fabs(b.dY1 - b.dY0);
  r.rcBox.dX0 = s + e.info.dMargin[0] + GetAdjustedCharWidth(L' ') * 0.5;
  r.rcBox.dX1 = r.rcBox.dX0 + w;
  r.rcBox.dY0 = b.dY0;
  r.rcBox.dY1 = b.dY1;
  r.bTurnsWithText = e.info.bTurnsWithText;
  r.dTopMargin = e.info.dMargin[2];
  r.dBottomMargin = e.info.dMargin[3];
  r.nVertAlign = e.info.nVertAlign;
  r.dBaselineOffset = h * e.info.nBaselinePos / 1000.0;
}

double CComplexBlockProcessor::LastVisibleEnd(size_t n) const {
  for (size_t i = std::min(n, m_line.size()); i-- > 0;)
    if (m_line[i].bVisible) return m_line[i].dX + m_line[i].dAdvance;
  return 0;
}

// Runs until the paragraph ends or the line breaks. x is the pen, s the start of the current item
// and end its right edge, which becomes the next x.
int CComplexBlockProcessor::ProcessLineLayout(double start) {
  double x = start;
  const int paraEnd = m_nParaStart + static_cast<int>(m_paraText.size());
  const double L = m_dLineLen;
  int result = MP_COMPLEX_DONE;
  bool broke = false;
  while (m_nCurIndex < paraEnd) {
    const Element* pe = GetCurComplexBlock(m_nCurIndex);
    if (!pe) return MP_COMPLEX_NO_FONT;
    const Element& e = *pe;
    const int elem = m_nCacheElem;
    const wchar_t c = m_text[static_cast<size_t>(m_nCurIndex)];
    const bool first = m_line.empty();
    const double* M = e.info.dMargin;
    const int wide = m_nWide;
    // A character's record is made in its place in the line, once it is sure to stay there:
    // a record is large, and nearly every character laid out gets one.
    auto begin = [&](Record& r) {
      r.chCode = static_cast<uint32_t>(c);
      r.nWide = wide;
      r.nElement = elem;
      r.nType = e.info.nType;
    };
    double s = x, end;
    if (e.info.nType >= 6) {
      Record r;
      begin(r);
      if (e.info.nType == 8 && !first && m_line.back().nType == 8 &&
          m_line.back().nElement == elem) {
        // The passage continues on the next line: this one ends after its first part.
        if (m_nParaAlign == MP_ALIGN_CENTER || m_nParaAlign == MP_ALIGN_RIGHT)
          ShiftLine(m_nParaAlign == MP_ALIGN_CENTER);
        result = MP_COMPLEX_FULL;
        broke = true;
        break;
      }
      int sub = PlaceGroup(e, elem, x, &r);
      if (sub < 0) return MP_COMPLEX_NO_FONT;
      end = x + std::fabs(r.rcBox.dX1 - r.rcBox.dX0) + M[0] + M[1];
      if (end > L) {
        // Take the group's members back out: the group moves to the next line whole.
        DropGroupMembers(e.info.nType, sub);
        int b = BreakLine(m_nLineStart);
        double st = 0, fw = 0;
        if (JudgeCompressOrStretchLine(b, &s, &end, &st, &fw)) {
          result = DoLineBreak(b, s);
          broke = true;
          break;
        }
        // The trial's members were dropped above, so a group that stays has to be placed again.
        sub = PlaceGroup(e, elem, x, &r);
        if (sub < 0) return MP_COMPLEX_NO_FONT;
      }
      GroupMetrics(e, r);
      r.bVisible = r.bStretchable = true;
      r.dX = s;
      r.dAdvance = end - x;
      r.nSubCount = sub;
      r.dTopMargin = M[2];
      r.dBottomMargin = M[3];
      r.bFitToLine = e.info.bFitToLine;
      m_line.push_back(r);
      __MP_COMPLEXINFO& info = m_elements[static_cast<size_t>(elem)].info;
      if (info.nType == 8 && info.nStartOffset + sub < info.nCharTotal) {
        // The rest of the passage goes to the next line; the next pass ends this one.
        info.nStartOffset += sub;
        // Cancels the increment at the loop's end, so the same element comes up again.
        --m_nCurIndex;
      }
    } else if (c == L'\n' || c == L'\r') {
      Record r;
      begin(r);
      // A newline takes no width and cannot overflow. Its record is kept because CalCurBaseLineY
      // looks for it at the line's end.
      r.bVisible = r.bStretchable = false;
      r.dX = x;
      r.dAdvance = 0;
      r.dFontHeight = m_dFontMaxHeight;
      r.dFontAscent = m_dFontMaxAscent;
      r.dFontDescent = m_dFontMaxDescent;
      r.dFontSize = e.info.font.dFontSize;
      end = x;
      m_line.push_back(r);
    } else {
      const wchar_t prev = m_nCurIndex > 0 ? m_text[static_cast<size_t>(m_nCurIndex - 1)] : 0;
      double kernY = 0;
      // A kerning pair needs both characters in one font, so a font change or a line start skips
      // it. The vertical part waits in dY.
      if (m_bHasKerning && !m_bHasVertical && !first && !m_bFontChanged) {
        double kx = 0, ky = 0;
        if (FontKerning(prev, c, &kx, &ky) && std::isfinite(kx) && std::isfinite(ky)) {
          x += kx;
          s = x;
          kernY = ky;
        }
      }
      // The gap is a quarter of the ideograph's font size on whichever side it stands, 3 at size
      // 12. The preceding record's advance grows with it, so that its end still meets the pen.
      if (m_bGap && !first) {
        double gap = 0;
        if (IsIdeograph(static_cast<uint32_t>(c)) && IsLatin(static_cast<uint32_t>(prev)))
          gap = 0.25 * m_dCurFontSize;
        else if (IsIdeograph(static_cast<uint32_t>(prev)) && IsLatin(static_cast<uint32_t>(c)))
          gap = 0.25 * m_line.back().dFontSize;
        x += gap;
        s = x;
        m_line.back().dAdvance += gap;
      }
      if (!first && std::fabs(e.info.dLetterSpacing) >= 1e-4) {
        x += e.info.dLetterSpacing;
        s = x;
      }
      // Added once, before the first character after a run of blanks, however long the run.
      if (!first && std::fabs(e.info.dWordSpacing) >= 1e-4 && IsBlank(prev) && !IsBlank(c)) {
        x += e.info.dWordSpacing;
        s = x;
      }
      double w = 0, state = 0, full = 0;
      const bool vertical = m_direction == MP_DIRECTION_VERTICAL;
      // Of two adjacent marks one gives way. A second opening mark is halved itself; after a mark
      // that is not an opening one, that earlier mark shrinks and the pen moves back: from 12 to
      // its minimum of 6 pulls the next mark 6 to the left. An opening mark before another kind
      // leaves both full.
      if (m_bCompress && !first && m_nCurIndex >= 1 && IsCompressible(prev) &&
          IsCompressible(c)) {
        if (IsOpeningMark(prev) && IsOpeningMark(c)) {
          double width = MeasureText(e, m_nCurIndex, c);
          w = std::max(width / 2, GetCharGlyphWidth(m_nCurIndex));
          full = width;
          state = -1.0;
        } else if (!IsOpeningMark(prev) &&
                   (!vertical || (prev != 0xFF01 && prev != 0xFF1F))) {
          Record& p = m_line.back();
          double amount = 0;
          // An earlier mark with a minimum of -1 matches neither branch, so it is not squeezed
          // twice.
          if (p.dMinWidth > 0) {
            amount = p.dAdvance - p.dMinWidth;
            p.dMinWidth = -1.0;
          } else if (std::fabs(p.dMinWidth) < 1e-4) {
            double g = GetCharGlyphWidth(m_nCurIndex - 1);
            amount = p.dAdvance / 2 > g ? p.dAdvance / 2 : p.dAdvance - g;
            p.dFullWidth = p.dAdvance;
            p.dMinWidth = -1.0;
          }
          if (amount < 0) amount = 0;
          p.dAdvance -= amount;
          s -= amount;
          x -= amount;
          w = MeasureText(e, m_nCurIndex, c);
        } else {
          w = MeasureText(e, m_nCurIndex, c);
        }
      } else if (m_bCompress && m_bHalfStart && first && IsOpeningMark(c)) {
        double width = MeasureText(e, m_nCurIndex, c);
        w = std::max(width / 2, GetCharGlyphWidth(m_nCurIndex));
        full = width;
        state = -1.0;
      } else {
        w = MeasureText(e, m_nCurIndex, c);
      }
      end = x + w;
      if (end > L) {
        int b = BreakLine(m_nLineStart);
        // On false the item stays, and s, end, state and full have been changed to make it fit, so
        // the record below must be built from them.
        if (JudgeCompressOrStretchLine(b, &s, &end, &state, &full)) {
          result = DoLineBreak(b, s);
          broke = true;
          break;
        }
      }
      Record& r = m_line.emplace_back();
      begin(r);
      r.bVisible = r.bStretchable = !IsBlank(c);
      r.dX = s;
      r.dAdvance = end - s;
      r.dY = kernY;
      if (e.info.nType >= 2 && e.info.nType <= 5) {
        FillObjectRecord(r, e, s);
      } else {
        FillTextRecord(r, e, state, full);
      }
    }
    if (m_font->IsTallFont()) RefreshUncommanMetrics(c);
    else if (m_bFontChanged && e.info.nType < 6) RefreshLineData(e);
    ++m_nCurIndex;
    x = end;
  }
  if (!broke) {
    if (m_nParaAlign == MP_ALIGN_CENTER || m_nParaAlign == MP_ALIGN_RIGHT)
      ShiftLine(m_nParaAlign == MP_ALIGN_CENTER);
    result = MP_COMPLEX_DONE;
  }
  // A line refused for lack of room or a font gets no baseline, so the values for the next line
  // stay as they were.
  if (!m_line.empty() && (result == MP_COMPLEX_DONE || result == MP_COMPLEX_FULL))
    CalCurBaseLineY(m_nLineStart);
  return result;
}

// Cuts the newest members, so it must run before another group of the same type is placed.
void CComplexBlockProcessor::DropGroupMembers(int type, int count) {
  std::vector<Record>& list = type == 6 ? m_ruby : type == 7 ? m_horInVer : m_combine;
  list.resize(list.size() - std::min(list.size(), static_cast<size_t>(count)));
}

// Returns where the next line should begin: the last allowed break up to m_nCurIndex, or
// m_nCurIndex when there is none. The walk goes on to the line's start even after a break is
// found, because AdjustCharsStretchAttribute needs the corrected entries.
int CComplexBlockProcessor::BreakLine(int a) {
  int found = -1;
  // The line is walked back a character at a time: its element is looked up again only when
  // the walk leaves the last one's range (text ranges neither overlap nor are empty).
  int rangeElem = -1, rangeStart = 0, rangeEnd = 0;
  for (int i = m_nCurIndex; i >= a + 1; --i) {
    int k = i - m_nParaStart - 1;
    if (k < 0 || k >= static_cast<int>(m_breaks.size())) continue;
    char& entry = m_breaks[static_cast<size_t>(k)];
    wchar_t before = m_text[static_cast<size_t>(i - 1)];
    bool candidate = false;
    if (entry >= 2) {
      if (rangeElem < 0 || i < rangeStart || i >= rangeEnd) {
        rangeElem = ElementAt(i);
        if (rangeElem < 0) return m_nCurIndex;
        rangeStart = m_ranges[static_cast<size_t>(rangeElem)].start;
        rangeEnd = m_ranges[static_cast<size_t>(rangeElem)].end;
      }
      const int elem = rangeElem;
      int t = m_elements[static_cast<size_t>(elem)].info.nType;
      // An object or group may open a line even where the table forbids a break, unless the
      // character before it is barred from ending one.
      if ((t == 4 || t >= 6) && !m_env.IsTailForbiddenChar(before)) {
        entry = 1;
        candidate = true;
      }
    } else if (before == L'/' && i < static_cast<int>(m_text.size()) &&
               static_cast<uint32_t>(m_text[static_cast<size_t>(i)]) < 0x100) {
      entry = 2;
    } else {
      candidate = true;
    }
    if (candidate && found < 0) found = i;
  }
  // A break that leaves a single character counts as none: with the line starting at 10, finding
  // only 11 yields m_nCurIndex.
  int b = (found < 0 || found == a + 1) ? m_nCurIndex : found;
  const int paraEnd = m_nParaStart + static_cast<int>(m_paraText.size());
  // Blanks at the break stay with the ending line, so b can pass m_nCurIndex; DoLineBreak then
  // appends them.
  while (b < paraEnd && (m_text[static_cast<size_t>(b)] == 0x20 ||
                         m_text[static_cast<size_t>(b)] == 0x3000))
    ++b;
  return b;
}

// True means break at b. False means the character stays, with its position and the line's marks
// adjusted. Records are squeezed only on the way to false, so a break finds them unchanged.
bool CComplexBlockProcessor::JudgeCompressOrStretchLine(int b, double* s, double* e,
                                                        double* state, double* full) {
  const double L = m_dLineLen;
  const wchar_t c = m_text[static_cast<size_t>(m_nCurIndex)];
  const bool compressible = IsCompressible(c) && m_elements[static_cast<size_t>(
                                                     m_nCacheElem)].info.nType == 0;
  if (!m_bCompress) {
    // Without compression the one way to stay is to hang: the mark must start inside the line and
    // may end beyond it.
    return !(m_bHanging && compressible && *s < L);
  }
  // b past m_nCurIndex means the overflowing character is a blank, which the break takes along; b
  // at the line's start means nothing has been set yet.
  if (b <= m_nLineStart || b > m_nCurIndex) return true;
  // A is all the marks could give, T what they gave already. Two marks of 12 with minimum 6, one
  // of them now at 8, leave 12 - 4 = 8.
  double A = 0, T = 0;
  for (const Record& r : m_line) {
    if (!(r.dMinWidth > 0)) continue;
    if (r.dMinWidth < r.dFullWidth) A += r.dFullWidth - r.dMinWidth;
    if (r.dAdvance < r.dFullWidth) T += r.dFullWidth - r.dAdvance;
  }
  // Marks already squeezed on their own (minimum -1) count as taken, not as free room.
  const double freeRoom = A - T;
  if (compressible && *state >= 0) {
    // These two marks are not halved in vertical setting, so the room must come from earlier marks
    // unless the mark may hang.
    if (m_direction == MP_DIRECTION_VERTICAL && (c == 0xFF01 || c == 0xFF1F)) {
      double g = *s - freeRoom;
      if (g >= L) return true;
      if (g > L - (*e - *s) && !m_bHanging) return true;
      double got = CompressCurLine(*e - L);
      *s -= got;
      *e -= got;
      return false;
    }
    // The mark itself gives first, up to half its width. With width 12, ending at 304 on a line of
    // 300, it is 4 over, within its half of 6, so it is cut to 8 and the others stay as they are.
    double f = (*e - *s) * 0.5, d = *e - L;
    if (d <= f) {
      *e = L;
    } else {
      if (L <= *s - freeRoom) return true;
      if (*s - freeRoom > L - f && !m_bHanging) return true;
      // Halving was not enough, so earlier marks give the remainder: 10 over with a half of 6
      // takes 4 from them. If they cannot, all their room is used and the halved mark hangs.
      if (L >= *e - freeRoom - f) {
        CompressCurLine(d - f);
        *e = L;
        *s = L - f;
      } else {
        double got = CompressCurLine(freeRoom);
        *s -= got;
        *e = *s + f;
      }
    }
    *state = f;
    *full = 2 * f;
    return false;
  }
  double h = 0;
  for (int j = std::min(b - m_nLineStart, static_cast<int>(m_line.size())); j-- > 0;) {
    if (m_line[static_cast<size_t>(j)].bVisible) {
      h = m_line[static_cast<size_t>(j)].dX + m_line[static_cast<size_t>(j)].dAdvance;
      break;
    }
  }
  double over = *e - L;
  if (freeRoom < over) return true;
  // Squeezes only if that changes the line less than stretching would. With 6 over and nothing
  // taken yet, a break that leaves 20 of slack means squeeze; one that leaves 4 means break.
  if (over + T >= L - h) return true;
  CompressCurLine(over);
  *s -= over;
  *e = L;
  return false;
}

// Takes up to amount from the marks in proportion to their room: 4 asked of rooms 6 and 2 takes 3
// and 1. The return value can be less than asked, and the caller has to move its pen by it.
double CComplexBlockProcessor::CompressCurLine(double amount) {
  if (amount <= 0 || m_line.empty()) return 0;
  double S = 0;
  int n = 0;
  for (const Record& r : m_line) {
    if (r.dMinWidth > 0 && r.dMinWidth < r.dAdvance) {
      S += r.dAdvance - r.dMinWidth;
      ++n;
    }
  }
  if (S <= 0 || n == 0) return 0;
  double m = std::min(S, amount), t = 0;
  for (Record& r : m_line) {
    // A mark loses width at its right, so its own cut moves only the records after it.
    r.dX -= t;
    if (r.nType >= 2 && r.nType != 0) {
      r.rcBox.dX0 -= t;
      r.rcBox.dX1 -= t;
    }
    if (r.dMinWidth > 0 && r.dMinWidth < r.dAdvance) {
      double take = m / S * (r.dAdvance - r.dMinWidth);
      r.dAdvance -= take;
      t += take;
    }
  }
  return m;
}

// s is the pen at m_nCurIndex, needed when b lies beyond it and more characters must be appended.
// When b lies before, the loop does nothing and FinalAdjustLine trims instead.
int CComplexBlockProcessor::DoLineBreak(int b, double s) {
  const int a = m_nLineStart;
  const int paraEnd = m_nParaStart + static_cast<int>(m_paraText.size());
  // Nothing fitted: one character is forced onto the line so that layout advances, together with a
  // newline right behind it, which would otherwise open a line of its own.
  if (b == a) {
    if (!m_bMayContinue) return MP_COMPLEX_NO_ROOM;
    b = a + 1;
    if (b < paraEnd && m_text[static_cast<size_t>(b)] == L'\n') b = a + 2;
  }
  if (b < a) return MP_COMPLEX_NO_FONT;
  double x = s;
  while (m_nCurIndex < b && m_nCurIndex < paraEnd) {
    const Element* pe = GetCurComplexBlock(m_nCurIndex);
    if (!pe) return MP_COMPLEX_NO_FONT;
    const wchar_t c = m_text[static_cast<size_t>(m_nCurIndex)];
    Record r;
    r.chCode = static_cast<uint32_t>(c);
    r.nWide = m_nWide;
    r.nElement = m_nCacheElem;
    r.nType = pe->info.nType;
    r.dX = x;
    if (pe->info.nType >= 6) {
      int sub = PlaceGroup(*pe, m_nCacheElem, x, &r);
      if (sub < 0) return MP_COMPLEX_NO_FONT;
      GroupMetrics(*pe, r);
      r.nSubCount = sub;
      r.bStretchable = true;
      r.dAdvance = std::fabs(r.rcBox.dX1 - r.rcBox.dX0) + pe->info.dMargin[0] +
                   pe->info.dMargin[1];
      r.dTopMargin = pe->info.dMargin[2];
      r.dBottomMargin = pe->info.dMargin[3];
      r.bFitToLine = pe->info.bFitToLine;
    } else if (IsBlank(c)) {
      r.bVisible = r.bStretchable = false;
      r.dAdvance = 0;
      r.dFontHeight = m_dFontMaxHeight;
      r.dFontAscent = m_dFontMaxAscent;
      r.dFontDescent = m_dFontMaxDescent;
      r.dFontSize = pe->info.font.dFontSize;
    } else {
      r.bStretchable = true;
      r.dAdvance = MeasureText(*pe, m_nCurIndex, c);
      if (pe->info.nType >= 2 && pe->info.nType <= 5) {
        FillObjectRecord(r, *pe, x);
      } else {
        FillTextRecord(r, *pe, 0, 0);
        if (m_direction == MP_DIRECTION_VERTICAL) r.bSideways = !r.nWide;
      }
    }
    m_line.push_back(r);
    if (m_font->IsTallFont()) RefreshUncommanMetrics(c);
    else if (m_bFontChanged && pe->info.nType < 6) RefreshLineData(*pe);
    x += r.dAdvance;
    ++m_nCurIndex;
  }
  // A break before the current index leaves the characters up to it on the line: the
  // finishing step trims them back to the break.
  if (b < paraEnd) {
    // ShiftLine comes second, because trimming and a hyphen change where the visible text ends.
    switch (m_nParaAlign) {
      case MP_ALIGN_LEFT: FinalAdjustLine(a, b, false); break;
      case MP_ALIGN_RIGHT: FinalAdjustLine(a, b, false); ShiftLine(false); break;
      case MP_ALIGN_CENTER: FinalAdjustLine(a, b, false); ShiftLine(true); break;
      case MP_ALIGN_JUSTIFY: FinalAdjustLine(a, b, true); break;
      default: break;
    }
    return MP_COMPLEX_FULL;
  }
  // The break reached the paragraph's end, so this last line may be shifted but is not justified.
  if (m_nParaAlign == MP_ALIGN_CENTER || m_nParaAlign == MP_ALIGN_RIGHT) {
    FinalAdjustLine(a, b, false);
    ShiftLine(m_nParaAlign == MP_ALIGN_CENTER);
  }
  return MP_COMPLEX_DONE;
}

// Bars slack before leading blanks, the first visible character and trailing blanks, which keeps
// the text at both edges of the line. AdjustCharsStretchAttribute judges the records between.
void CComplexBlockProcessor::AdjustLineStretchAttribute(int n) {
  if (n < 1 || n > static_cast<int>(m_line.size())) return;
  int i = 0;
  for (; i < n; ++i) {
    m_line[static_cast<size_t>(i)].bStretchable = false;
    if (!IsBlank(static_cast<wchar_t>(m_line[static_cast<size_t>(i)].chCode))) break;
  }
  int l = n - 1;
  for (; l >= 0 && IsBlank(static_cast<wchar_t>(m_line[static_cast<size_t>(l)].chCode)); --l)
    m_line[static_cast<size_t>(l)].bStretchable = false;
  AdjustCharsStretchAttribute(i + 1, l);
}

// Wider than IsIdeograph: kana, Hangul and full-width forms count as well, but dashes and curly
// quotes from general punctuation do not.
bool CComplexBlockProcessor::IsEastAsian(uint32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// Only withdraws the stretch mark, never grants it. Slack goes in front of a record, so record j
// is judged by the break between j - 1 and j, and record 0 is left out.
void CComplexBlockProcessor::AdjustCharsStretchAttribute(int first, int last) {
  if (last >= static_cast<int>(m_paraText.size())) return;
  for (int j = std::max(first, 1); j <= last && j < static_cast<int>(m_line.size()); ++j) {
    Record& r = m_line[static_cast<size_t>(j)];
    const Record& prev = m_line[static_cast<size_t>(j - 1)];
    int k = m_nLineStart + j - m_nParaStart - 1;
    if (k >= 0 && k < static_cast<int>(m_breaks.size()) && m_breaks[static_cast<size_t>(k)] >= 2) {
      r.bStretchable = false;
    } else if (!IsBlank(static_cast<wchar_t>(prev.chCode)) && prev.nType < 2 && r.nType < 2 &&
               !IsEastAsian(prev.chCode) && !IsEastAsian(r.chCode)) {
      // Western text is justified in its word spaces alone: the break UAX #14 allows after a
      // hyphen or a slash, or around a dash (class B2), is no space to widen. East Asian text
      // and objects take the slack between any two.
      r.bStretchable = false;
    }
  }
}

// Fills the slack in two steps: squeezed marks regain width up to their full size, then the
// stretchable records share the remainder equally. With 10 of slack, 4 missing from marks and 3
// stretchable records, each gets 2. The stretch marks must be settled beforehand.
void CComplexBlockProcessor::StretchLine(int n) {
  n = std::min(n, static_cast<int>(m_line.size()));
  int k = 0;
  for (int i = 0; i < n; ++i) k += m_line[static_cast<size_t>(i)].bStretchable ? 1 : 0;
  double F = m_dLineLen - LastVisibleEnd(m_line.size());
  if (F <= 0) return;
  double S = 0;
  for (const Record& r : m_line)
    if (std::fabs(r.dMinWidth) >= 1e-4 && r.dAdvance < r.dFullWidth) S += r.dFullWidth - r.dAdvance;
  double t = 0;
  if (S > 0) {
    double q = std::min(1.0, F / S);
    for (Record& r : m_line) {
      // Boxes move with their pens: a ruby group's members are placed from its box.
      r.dX += t;
      if (r.nType >= 2) {
        r.rcBox.dX0 += t;
        r.rcBox.dX1 += t;
      }
      if (std::fabs(r.dMinWidth) >= 1e-4 && r.dAdvance < r.dFullWidth) {
        double back = q * (r.dFullWidth - r.dAdvance);
        r.dAdvance += back;
        t += back;
      }
    }
  }
  if (F - t > 0 && k > 0) {
    double share = (F - t) / k, u = 0;
    for (int i = 0; i < static_cast<int>(m_line.size()); ++i) {
      Record& r = m_line[static_cast<size_t>(i)];
      // u grows before the record moves, so the added space falls in front of it and carries on to
      // all later records.
      if (i < n && r.bStretchable) u += share;
      if (r.nType == 0 || r.nType == 1) {
        r.dX += u;
      } else {
        r.dX += u;
        r.rcBox.dX0 += u;
        r.rcBox.dX1 += u;
      }
    }
  }
}
