// Around the character loop: opening a line and its first-line indent, finishing a broken
// line (trimming, pulling part of the next word onto a loose line with a hyphen, alignment,
// justification), the line metrics and the baseline with its line and paragraph spacing,
// small groups laid out as one run, and the results handed to the enumerator.
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

// Wraps the character loop of one line: the line's state is cleared and seeded from its first
// character, and once a break is known the records are trimmed, aligned and given a baseline.
// While the line fills, ascents and heights grow by max, and descents, kept as negative numbers,
// by min. Each baseline is derived from the m_dPrev values the line before left behind, so lines
// must be finished in order. A group has one record in m_line and its members at the tail of a
// separate list, so dropping the record means cutting the members too.
void CComplexBlockProcessor::OpenLineMetrics(const Element& e, int index) {
  // A tall font's line box comes from the glyph itself, not from the face's extremes.
  const bool tall = m_font->IsTallFont();
  if (tall) RefreshUncommanMetrics(m_text[static_cast<size_t>(index)]);
  RefreshLineData(e, !tall, false);
}

// Widens the metrics by the loaded font and the element's box and never narrows them, so repeated
// calls do no harm. The element's font must be loaded first. For tall fonts faceMetrics is false,
// and RefreshUncommanMetrics supplies ascent and descent.
void CComplexBlockProcessor::RefreshLineData(const Element& e, bool faceMetrics,
                                             bool sizeGroups) {
  if (faceMetrics) {
    m_dCurAscent = std::max(m_dCurAscent, m_font->GetMaxAscent());
    m_dCurDescent = std::min(m_dCurDescent, m_font->GetMaxDescent());
    m_dMaxHeight = std::max(m_dMaxHeight, m_font->GetMaxHeight());
    m_dLineTop = std::max(m_dLineTop, m_font->GetMaxHeight() + m_font->GetMaxDescent());
  }
  // A type 6 group brings its own font height and descent through GroupMetrics, so the loaded font
  // must not count here.
  if (e.info.nType != 6) {
    m_dFontHeight = std::max(m_dFontHeight, m_font->GetMaxHeight());
    m_dFontDescent = std::min(m_dFontDescent, m_font->GetMaxDescent());
    m_dSpacingHeight = std::max(m_dSpacingHeight, m_font->GetMaxHeight() + m_font->GetMaxDescent());
  }
  const double* M = e.info.dMargin;
  double h = std::fabs(e.info.rcBox.dY1 - e.info.rcBox.dY0);
  if (e.info.nType >= 2 && e.info.nType <= 5) {
    m_dMaxHeight = std::max(m_dMaxHeight, h + M[2] + M[3]);
    // nBaselinePos is in thousandths of the box height: height 40 at 800 puts 32 above the
    // baseline and 8 below, with the margins added outside.
    if (e.info.nVertAlign == 0) {
      double p = h * e.info.nBaselinePos / 1000.0;
      m_dCurAscent = std::max(m_dCurAscent, M[2] + p);
      m_dCurDescent = std::min(m_dCurDescent, -(h - p + M[3]));
      m_dLineTop = std::max(m_dLineTop, M[2] + p);
    }
  } else if (sizeGroups && e.info.nType >= 6) {
    m_dMaxHeight = std::max(m_dMaxHeight, h + M[2] + M[3]);
  }
}

// Measures the box that PlaceGroup wrote into the record, not the element's own, so it has to
// follow PlaceGroup. The ruby font values are those of the last type 6 group placed.
void CComplexBlockProcessor::GroupMetrics(const Element& e, const Record& r) {
  const double* M = e.info.dMargin;
  double h = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
  if (e.info.nType == 6) {
    double b = r.dBaselineOffset;
    m_dMaxHeight = std::max(m_dMaxHeight, h + M[2] + M[3]);
    m_dCurAscent = std::max(m_dCurAscent, b + M[2]);
    m_dCurDescent = std::min(m_dCurDescent, -(h - b + M[3]));
    m_dLineTop = std::max(m_dLineTop, b + M[2]);
    m_dFontHeight = std::max(m_dFontHeight, m_dRubyFontHeight);
    m_dFontDescent = std::min(m_dFontDescent, m_dRubyFontDescent);
    m_dSpacingHeight = std::max(m_dSpacingHeight, m_dRubyFontHeight + m_dRubyFontDescent);
  } else if (e.info.nType == 7) {
    // A group fitted to the line counts with its margins alone, so its height cannot push the
    // lines apart.
    m_dMaxHeight = std::max(m_dMaxHeight, (e.info.bFitToLine ? M[2] : h + M[2]) + M[3]);
  } else {
    m_dMaxHeight = std::max(m_dMaxHeight, h + M[2] + M[3]);
  }
}

// The glyph box is scaled by the font size, while the fallback values are used as they come. Top
// 15 and bottom -3 ask for a height of 18.
void CComplexBlockProcessor::RefreshUncommanMetrics(wchar_t c) {
  __MP_BOX box;
  double top, bottom;
  if (m_font->GetGlyphBBox(box, c, false)) {
    top = box.dY1 * m_dCurFontSize;
    bottom = box.dY0 * m_dCurFontSize;
  } else {
    top = m_font->GetCharAscent(c);
    bottom = m_font->GetCharDescent(c);
  }
  m_dCurAscent = std::max(m_dCurAscent, top);
  m_dCurDescent = std::min(m_dCurDescent, bottom);
  m_dMaxHeight = std::max(m_dMaxHeight, top - bottom);
  m_dLineTop = std::max(m_dLineTop, top);
}

// Measures the first character before anything is laid, so that a line too tall for the area is
// refused with m_nCurIndex unchanged. On MP_COMPLEX_DONE *start is the pen position at which
// ProcessLineLayout goes on.
int CComplexBlockProcessor::PrepareProcessSingleLineText(double* start) {
  m_line.clear();
  m_ruby.clear();
  m_horInVer.clear();
  m_combine.clear();
  m_nLineStart = m_nCurIndex;
  m_dLineTop = m_dCurAscent = m_dCurDescent = m_dMaxHeight = 0;
  m_dFontHeight = m_dFontDescent = m_dSpacingHeight = 0;
  m_nGroupCount = 0;
  const Element* e = GetCurComplexBlock(m_nCurIndex);
  if (!e) return MP_COMPLEX_NO_FONT;
  OpenLineMetrics(*e, m_nCurIndex);
  if (e->info.nType >= 6) {
    Record probe;
    // A trial for the height alone: the members come straight back out, because the group is
    // placed again at its real position. nStartOffset is not advanced, so that placing starts from
    // the same character.
    int sub = PlaceGroup(*e, m_nCacheElem, 0, &probe);
    if (sub < 0) return MP_COMPLEX_NO_FONT;
    DropGroupMembers(e->info.nType, sub);
    GroupMetrics(*e, probe);
  }
  // The previous descent is negative, so the first two terms are the bottom of the line above.
  // Baseline 90, descent -5 and height 12 reach 107, too much for an area of 100. The very first
  // line is exempt.
  if (m_nCurIndex != 0 && !m_bStrict &&
      m_dPrevBaseline - m_dPrevDescent + m_dMaxHeight > m_dAreaHeight)
    return MP_COMPLEX_FULL;
  *start = 0;
  if (m_bFirstLine && m_dParaIndent != 0) return DoFirstLineIndent(start);
  return MP_COMPLEX_DONE;
}

// Sets the first character that is not an ignored blank behind the indent and leaves the rest to
// ProcessLineLayout. Clearing m_bFirstLine keeps the following lines from being indented. If only
// ignored blanks remain, *start stays 0.
int CComplexBlockProcessor::DoFirstLineIndent(double* start) {
  *start = 0;
  m_bFirstLine = false;
  const int paraEnd = m_nParaStart + static_cast<int>(m_paraText.size());
  const double L = m_dLineLen;
  while (m_nCurIndex < paraEnd) {
    const Element* pe = GetCurComplexBlock(m_nCurIndex);
    if (!pe) return MP_COMPLEX_NO_FONT;
    const Element& e = *pe;
    const wchar_t c = m_text[static_cast<size_t>(m_nCurIndex)];
    Record r;
    r.chCode = static_cast<uint32_t>(c);
    r.nWide = m_nWide;
    r.nElement = m_nCacheElem;
    r.nType = e.info.nType;
    // Ignored blanks still get a record each, because FinalAdjustLine counts one record per source
    // index.
    if (IsBlank(c) && m_bIgnoreFirstBlanks) {
      r.bVisible = r.bStretchable = false;
      r.dFontSize = e.info.font.dFontSize;
      m_line.push_back(r);
      ++m_nCurIndex;
      continue;
    }
    const double f = e.info.font.dFontSize, k = m_dParaIndent;
    double i = std::min(L - f, k * f);
    if (k > 0 && i < 0) i = 0;
    OpenLineMetrics(e, m_nCurIndex);
    if (m_bFontChanged) RefreshLineData(e);
    double st;
    const double* M = e.info.dMargin;
    if (e.info.nType >= 6) {
      int sub = PlaceGroup(e, m_nCacheElem, i, &r);
      if (sub < 0) return MP_COMPLEX_NO_FONT;
      double bw = std::fabs(r.rcBox.dX1 - r.rcBox.dX0);
      st = i + bw + M[0] + M[1];
      // A group that overflows behind the indent gives the indent up: its box slides back by i.
      if (st > L) {
        double shift = -i;
        i = 0;
        st = bw + M[0] + M[1];
        r.rcBox.dX0 += shift;
        r.rcBox.dX1 += shift;
      }
      r.nSubCount = sub;
      r.dTopMargin = M[2];
      r.dBottomMargin = M[3];
      r.bFitToLine = e.info.bFitToLine;
      GroupMetrics(e, r);
      __MP_COMPLEXINFO& info = m_elements[static_cast<size_t>(r.nElement)].info;
      // Only part of the passage was set. m_nCurIndex stays on the group, so ProcessLineLayout
      // meets the same element and closes the line. With 12 of 20 characters set, the next line
      // resumes at offset 12.
      if (info.nType == 8 && info.nStartOffset + sub < info.nCharTotal) {
        info.nStartOffset += sub;
        r.bVisible = true;
        r.dX = i;
        r.dAdvance = st - i;
        m_line.push_back(r);
        *start = st;
        return MP_COMPLEX_DONE;  // the next character pass ends the line
      }
    } else if (e.info.nType >= 2 && e.info.nType <= 5) {
      double space = GetAdjustedCharWidth(L' ');
      double bw = std::fabs(e.info.rcBox.dX1 - e.info.rcBox.dX0);
      double bh = std::fabs(e.info.rcBox.dY1 - e.info.rcBox.dY0);
      st = i + bw + M[0] + M[1] + space;
      FillObjectRecord(r, e, i);
      if (st > L) {
        st = L;
        double room = L - i - M[0] - M[1] - space;
        // The object shrinks in proportion: 200 by 100 in a room of 150 becomes 150 by 75. With no
        // room or no width the box collapses to a point.
        if (bw > room) {
          if (room <= 0 || bw == 0) {
            r.rcBox.dX1 = r.rcBox.dX0;
            r.rcBox.dY1 = r.rcBox.dY0;
          } else {
            r.rcBox.dX1 = L - M[1] - space * 0.5;
            r.rcBox.dY1 = r.rcBox.dY0 + bh * room / bw;
          }
          bh = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
          r.dBaselineOffset = bh * e.info.nBaselinePos / 1000.0;
        }
      }
      m_dMaxHeight = std::max(m_dMaxHeight, bh + M[2] + M[3]);
    } else {
      double w = MeasureText(e, m_nCurIndex, c);
      // FillTextRecord derives the minimum width from dAdvance, so the advance has to be set
      // first.
      r.dAdvance = w;
      st = i + w;
      FillTextRecord(r, e, 0, 0);
      // An opening mark starts the line at its squeezed width. The minimum of -1 keeps
      // CompressCurLine from squeezing it again, while dFullWidth lets StretchLine give the width
      // back.
      if (r.dMinWidth > 0 && IsOpeningMark(c) && m_bHalfStart) {
        st = i + r.dMinWidth;
        r.dMinWidth = -1.0;
      }
    }
    r.bVisible = true;
    r.bStretchable = false;
    r.dX = i;
    r.dAdvance = st - i;
    if (!m_bMayContinue && st > L) return MP_COMPLEX_NO_ROOM;
    m_line.push_back(r);
    ++m_nCurIndex;
    *start = st;
    return MP_COMPLEX_DONE;
  }
  return MP_COMPLEX_DONE;
}

// Finishes the line from a up to, but not including, b. It may move b into the next word and add a
// hyphen; the final b goes into m_nCurIndex, where the next line starts. Stretch marks are set
// first, while records and break entries still match by index.
void CComplexBlockProcessor::FinalAdjustLine(int a, int b, bool justify) {
  bool hyphen = false;
  int F = -1;
  double hyphenX = 0, hyphenW = 0;
  int hyphenElem = -1;
  if (m_bHyphLoaded && m_nCurIndex >= b + 3) {
    int n = b - a;
    AdjustLineStretchAttribute(n);
    double h = LastVisibleEnd(static_cast<size_t>(n)), T = 0;
    for (int j = 0; j < n && j < static_cast<int>(m_line.size()); ++j)
      if (m_line[static_cast<size_t>(j)].bStretchable) T += m_line[static_cast<size_t>(j)].dAdvance;
    // Looseness is slack over stretchable width: a line of 300 ending at 270 with 200 stretchable
    // gives 0.15. A word is split only from the threshold up.
    if (T > 0 && (m_dLineLen - h) / T >= m_dHyphThreshold) {
      int c = b;
      while (c < m_nCurIndex && IsBlank(m_text[static_cast<size_t>(c)])) ++c;
      int len = 0;
      while (c + len < static_cast<int>(m_text.size()) && len < 50 &&
             !IsBlank(m_text[static_cast<size_t>(c + len)]))
        ++len;
      if (len >= 5) {
        std::vector<uint8_t> points =
            m_hyphenator.GetHyphenationInfo(m_text.substr(static_cast<size_t>(c), len));
        // f is the first character sent to the next line, tried from the right to find the longest
        // head that fits. For a word of 8 at index 40 it runs from 46 at most down to 42, so two
        // characters or more stay on each side. m_nCurIndex also caps it, as the head needs
        // records already laid.
        for (int f = std::min(m_nCurIndex, c + len - 1) - 1; f >= c + 2; --f) {
          size_t j = static_cast<size_t>(f - c);
          if (j >= points.size() || !points[j]) continue;
          int rec = f - 1 - a;
          if (rec < 0 || rec >= static_cast<int>(m_line.size())) continue;
          const Record& last = m_line[static_cast<size_t>(rec)];
          // Loads the font for the width below. The width is measured afresh because the stored
          // advance may include a gap or be squeezed.
          const Element* le = GetCurComplexBlock(f - 1);
          if (!le) return;
          double w = GetAdjustedCharWidth(static_cast<wchar_t>(last.chCode));
          const __MP_FONT& lf = le->info.font;
          if ((lf.bFlag1 || lf.bFlag2) && lf.dFontSize > 0) w *= lf.dFlagSize / lf.dFontSize;
          double end = last.dX + w;
          // The hyphen is measured in the font of the character after the split and takes that
          // element's index.
          if (!GetCurComplexBlock(f)) return;
          double hw = GetAdjustedCharWidth(L'-');
          if (end + hw <= m_dLineLen) {
            hyphen = true;
            F = f;
            hyphenX = end;
            hyphenW = hw;
            hyphenElem = m_nCacheElem;
            b = F;
            if (justify && !m_bCountOnly) AdjustCharsStretchAttribute(n, F - 1 - a);
            break;
          }
        }
      }
    }
  } else if (!m_bCountOnly) {
    AdjustLineStretchAttribute(b - a);
  }
  // Trim what belongs to the next line.
  while (static_cast<int>(m_line.size()) > b - a) {
    // Records match source characters one to one here, so b - a is the number to keep, and a
    // group's members leave their list with its record.
    const Record& r = m_line.back();
    if (r.nType == 6) m_ruby.resize(m_ruby.size() - static_cast<size_t>(r.nSubCount));
    else if (r.nType == 7) m_horInVer.resize(m_horInVer.size() - static_cast<size_t>(r.nSubCount));
    else if (r.nType == 8) m_combine.resize(m_combine.size() - static_cast<size_t>(r.nSubCount));
    m_line.pop_back();
  }
  m_nCurIndex = b;
  // Added after the trimming, since a generated record has no source character and would upset the
  // count.
  if (hyphen) {
    Record r;
    r.chCode = '-';
    r.bVisible = true;
    r.bGenerated = true;
    r.bStretchable = false;
    r.dX = hyphenX;
    r.dAdvance = hyphenW;
    r.nElement = hyphenElem;
    r.bSideways = m_direction == MP_DIRECTION_VERTICAL;
    r.dFontHeight = m_dFontMaxHeight;
    r.dFontAscent = m_dFontMaxAscent;
    r.dFontDescent = m_dFontMaxDescent;
    r.dFontSize = m_dCurFontSize;
    m_line.push_back(r);
  }
  for (size_t j = m_line.size(); j-- > 0;) {
    if (!IsBlank(static_cast<wchar_t>(m_line[j].chCode)) || m_line[j].bGenerated) break;
    m_line[j].dAdvance = 0;
  }
  if (justify && !m_bCountOnly && a < b) StretchLine(static_cast<int>(m_line.size()));
}

// Moves the line by its slack: length 300 with visible text ending at 240 gives 60 for right
// alignment and 30 for centred. Boxes have coordinates of their own and must move with the pen.
void CComplexBlockProcessor::ShiftLine(bool centre) {
  if (!m_bCountOnly) {
    double D = m_dLineLen - LastVisibleEnd(m_line.size());
    if (centre) D *= 0.5;
    for (Record& r : m_line) {
      r.dX += D;
      if (r.nType >= 2) {
        r.rcBox.dX0 += D;
        r.rcBox.dX1 += D;
      }
    }
  }
  for (size_t j = m_line.size(); j-- > 0;) {
    if (!IsBlank(static_cast<wchar_t>(m_line[j].chCode))) break;
    m_line[j].dAdvance = 0;
  }
}

// Centres the box on the font's height, not on the baseline. Height 30, font height 20, descent -4
// and baseline 100 give g = 5 and a box from 79 to 109, five beyond the font's 84 to 104 at either
// end.
void CComplexBlockProcessor::CentreBox(Record& r, double baseline) {
  double hb = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
  double g = (hb - m_dFontHeight) * 0.5;
  r.rcBox.dY0 = baseline - (hb - g + m_dFontDescent);
  r.rcBox.dY1 = baseline + g - m_dFontDescent;
}

// Sets the line below the previous one and stores the values the next line starts from. It must
// run once per line, after the metrics are complete: text offsets have the baseline added, so a
// second call would shift them again.
void CComplexBlockProcessor::CalCurBaseLineY(int a) {
  const double P = m_dPrevBaseline, Q = m_dPrevDescent;
  bool paraBreak = false;
  // A newline from a type 1 element is a break inside the paragraph and earns no paragraph
  // spacing.
  if (a > 0 && m_text[static_cast<size_t>(a - 1)] == L'\n') {
    const int elem = ElementAt(a - 1);
    bool lineBreakElement = elem >= 0 && m_elements[static_cast<size_t>(elem)].info.nType == 1;
    paraBreak = !lineBreakElement && (m_dPrevParaSpacing > 0 || m_dParaSpacing > 0);
  }
  double baseline;
  // Extends ascent and descent to a box already placed, so that the next line and m_dUsedHeight
  // clear it.
  auto grow = [&](const Record& r, bool baselinePlaced) {
    if (r.rcBox.dY1 - baseline + r.dBottomMargin > -m_dCurDescent)
      m_dCurDescent = -(r.rcBox.dY1 - baseline + r.dBottomMargin);
    double up = baselinePlaced ? r.dBaselineOffset + r.dTopMargin
                               : baseline - r.rcBox.dY0 + r.dTopMargin;
    if (up > m_dCurAscent) m_dCurAscent = up;
  };
  if (m_nParaSpacingMode == 1) {
    // m_dParaLineSpacing is a least line height, and the ascent scales with it: 16 of 20 becomes
    // 24 of 30, leaving a descent of -6.
    double H = std::max(m_dParaLineSpacing, m_dMaxHeight);
    double A = m_dMaxHeight > 0 ? m_dCurAscent * H / m_dMaxHeight : m_dCurAscent;
    // At a paragraph break the larger of the two spacings applies, not their sum, counted in line
    // heights.
    if (a == 0) baseline = A;
    else if (paraBreak)
      baseline = P - Q + std::max(m_dPrevParaSpacing * m_dPrevLineHeight, m_dParaSpacing * H) + A;
    else baseline = P - Q + A;
    m_dCurAscent = A;
    m_dCurDescent = A - H;
    for (Record& r : m_line) {
      double hb = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
      if (r.nType == 0 || r.nType == 1) {
        // dY may already hold vertical kerning, so the baseline is added rather than assigned.
        r.dY += baseline;
      } else if (r.nType >= 6) {
        ++m_nGroupCount;
        r.dY = baseline;
        r.dLineHeight = H;
        if (r.nType == 6) {
          r.rcBox.dY0 = baseline - r.dBaselineOffset;
          r.rcBox.dY1 = r.rcBox.dY0 + hb;
        } else {
          CentreBox(r, baseline);
        }
      } else if (r.nVertAlign == 1) {
        CentreBox(r, baseline);
      } else {
        r.dY = baseline;
        r.rcBox.dY0 = baseline - r.dBaselineOffset;
        r.rcBox.dY1 = r.rcBox.dY0 + hb;
      }
    }
    m_dPrevLineHeight = H;
  } else {
    // Raises the line top until a centred box and its top margin fit under it. Height 40, font
    // height 20, descent -4 and top 16 give o = 30, so the top grows by 10 to 26.
    for (const Record& r : m_line) {
      if (r.nType == 8 || (r.nType == 7 && !r.bFitToLine) || (r.nType == 4 && r.nVertAlign == 1)) {
        double hb = std::fabs(r.rcBox.dY1 - r.rcBox.dY0), t = hb + r.dTopMargin;
        double o = m_dLineTop + (hb - m_dFontHeight) * 0.5 - m_dFontDescent;
        if (t > o) m_dLineTop += t - o;
      }
    }
    // d is the plain step between baselines, s the step the fonts alone need. A multiple above 1
    // adds a share of s, so tall objects are not multiplied: P 100, d 20, s 18 and 1.5 give 129. A
    // multiple up to 1 scales d, 0.8 giving 116. At a paragraph break the spacing replaces the
    // multiple.
    double d = m_dLineTop - Q, s = m_dSpacingHeight - m_dPrevFontDescent;
    double m = m_dParaLineSpacing;
    if (a == 0) baseline = d;
    else if (paraBreak) baseline = P + d + std::max(m_dPrevParaSpacing, m_dParaSpacing) * s;
    else if (m > 1) baseline = P + d + (m - 1) * s;
    else if (m > 0) baseline = P + d * m;
    else baseline = P + d;
    for (Record& r : m_line) {
      double hb = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
      if (r.nType == 0 || r.nType == 1) {
        r.dY += baseline;
      } else if (r.nType == 7 || r.nType == 8) {
        ++m_nGroupCount;
        r.dY = baseline;
        if (r.nType == 7) r.dLineHeight = m_dFontHeight;
        CentreBox(r, baseline);
        if (!(r.nType == 7 && r.bFitToLine)) grow(r, false);
      } else if (r.nType == 6) {
        ++m_nGroupCount;
        r.dY = baseline;
        r.rcBox.dY0 = baseline - r.dBaselineOffset;
        r.rcBox.dY1 = r.rcBox.dY0 + hb;
        grow(r, true);
      } else if (r.nVertAlign == 1) {
        CentreBox(r, baseline);
        grow(r, false);
      } else {
        r.dY = baseline;
        r.rcBox.dY0 = baseline - r.dBaselineOffset;
        r.rcBox.dY1 = r.rcBox.dY0 + hb;
        grow(r, true);
      }
    }
    m_dPrevLineHeight = m_dMaxHeight;
  }
  // Stored only at a newline, so that the next line can compare the ended paragraph's spacing with
  // its own.
  if (!m_line.empty() && m_line.back().chCode == L'\n') m_dPrevParaSpacing = m_dParaSpacing;
  m_dCurBaseline = baseline;
  m_dPrevBaseline = baseline;
  m_dPrevDescent = m_dCurDescent;
  m_dUsedHeight = baseline - m_dCurDescent;
  m_dPrevFontDescent = m_dFontDescent;
}

// Groups go to their box processors; their member records wait in the group lists until
// the line is delivered. Returns the member count, or -1 when a font fails.
int CComplexBlockProcessor::PlaceGroup(const Element& e, int elementIndex, double x, Record* r) {
  m_pAnswers = nullptr;  // the box processors load their own fonts
  const double* M = e.info.dMargin;
  __MP_BOX box;
  int sub = 0;
  int result = MP_BOX_DONE;
  if (e.info.nType == 6) {
    result = m_rubyProc->ProcessContent(e.info, box, m_bCountOnly);
    if (result == MP_BOX_DONE) {
      m_ruby.insert(m_ruby.end(), m_rubyProc->Annotation().begin(), m_rubyProc->Annotation().end());
      m_ruby.insert(m_ruby.end(), m_rubyProc->Base().begin(), m_rubyProc->Base().end());
      sub = static_cast<int>(m_rubyProc->Annotation().size() + m_rubyProc->Base().size());
      r->dBaselineOffset = m_rubyProc->SnapshotBaseline();
      m_dRubyFontHeight = m_rubyProc->SnapshotFontHeight();
      m_dRubyFontDescent = m_rubyProc->SnapshotFontDescent();
    }
  } else if (e.info.nType == 7) {
    // The group is set across the vertical line as a horizontal run.
    const bool vertical = m_direction == MP_DIRECTION_VERTICAL;
    // Ruby groups share this font and processor, so both are switched for this run alone and put
    // back even when it fails.
    m_font->SetVertical(false);
    m_rubyProc->SetLayoutDirection(MP_DIRECTION_HORIZONTAL);
    double w = 0, h = 0;
    result = m_rubyProc->ProcessHorInVerLayout(e.info.pAtoms, e.info.nAtomCount, w, h);
    m_font->SetVertical(vertical);
    m_rubyProc->SetLayoutDirection(m_direction);
    if (result == MP_BOX_DONE) {
      // The run lies across the line, so its height becomes the extent along the line and its
      // width the extent across.
      box = __MP_BOX{0, 0, h, w};
      m_horInVer.insert(m_horInVer.end(), m_rubyProc->Annotation().begin(),
                        m_rubyProc->Annotation().end());
      sub = static_cast<int>(m_rubyProc->Annotation().size());
    }
  } else {
    // The room depends on x, so a passage has to be placed again if its position changes.
    double room = m_dLineLen - x - M[0] - M[1];
    result = m_combineProc->ProcessCombineLines(e.info, e.info.nStartOffset, box, m_nParaAlign,
                                               m_lang.c_str(), room, m_bCountOnly);
    if (result == MP_BOX_DONE) {
      m_combine.insert(m_combine.end(), m_combineProc->Records().begin(),
                       m_combineProc->Records().end());
      sub = static_cast<int>(m_combineProc->Records().size());
    }
  }
  // A box processor selected other fonts: the element's own comes back for what follows.
  m_nLoadedElem = -1;
  CheckFontEngine(elementIndex, m_nCacheStart >= 0 ? m_nCacheStart : 0);
  if (result != MP_BOX_DONE) return -1;
  double w = std::fabs(box.dX1 - box.dX0);
  r->rcBox = __MP_BOX{x + M[0], box.dY0, x + M[0] + w, box.dY1};
  r->bFitToLine = e.info.bFitToLine;
  return sub;
}

// The measuring pass wants the widest piece no break may split: the break corrections of
// BreakLine apply, a hyphen binds to a following Latin letter, and blanks at either end of
// the line cling to their neighbours.
void CComplexBlockProcessor::CalMixLineLen() {
  const int paraEnd = m_nParaStart + static_cast<int>(m_paraText.size());
  for (int i = paraEnd - 1; i >= m_nParaStart + 1; --i) {
    size_t k = static_cast<size_t>(i - m_nParaStart - 1);
    wchar_t before = m_text[static_cast<size_t>(i - 1)], at = m_text[static_cast<size_t>(i)];
    char& entry = m_breaks[k];
    if (entry >= 2) {
      const int n = ElementAt(i);
      if (n >= 0) {
        int t = m_elements[static_cast<size_t>(n)].info.nType;
        if ((t == 4 || t >= 6) && !m_env.IsTailForbiddenChar(before)) entry = 1;
      }
    } else if ((before == L'/' || before == L'-') && static_cast<uint32_t>(at) < 0x100) {
      entry = 2;
    }
  }
  const int n = static_cast<int>(m_line.size());
  auto entryAfter = [&](int j) -> char* {
    int k = m_nLineStart + j - m_nParaStart;
    return k >= 0 && k < static_cast<int>(m_breaks.size()) ? &m_breaks[static_cast<size_t>(k)]
                                                           : nullptr;
  };
  // Blanks forbid the break after them at the line's start and before them at its end, so they add
  // to a neighbour's width.
  for (int j = 0; j < n && IsBlank(static_cast<wchar_t>(m_line[static_cast<size_t>(j)].chCode)); ++j)
    if (char* e = entryAfter(j)) *e = 2;
  for (int j = n - 1; j > 0 && IsBlank(static_cast<wchar_t>(m_line[static_cast<size_t>(j)].chCode)); --j)
    if (char* e = entryAfter(j - 1)) *e = 2;
  // Advances add up until a break is allowed: 10, 12 and 8 with a break after the second make
  // pieces of 22 and 8. m_dNarrowest keeps the widest piece so far, across lines too.
  double seg = 0;
  for (int j = 0; j < n; ++j) {
    seg += m_line[static_cast<size_t>(j)].dAdvance;
    char* e = entryAfter(j);
    if (!e || *e <= 1 || j + 1 == n) {
      m_dNarrowest = std::max(m_dNarrowest, seg);
      seg = 0;
    }
  }
}

// ---- output ----

void CComplexBlockProcessor::TransformLayoutBoxBlock() {
  // Clears earlier results, so it belongs before the layout that fills them. In vertical setting
  // lines run along the bound's height, so length and area height trade places.
  if (!m_enum) m_enum.reset(new CComplexBlockLayoutEnumerator());
  m_enum->EndEnum();
  if (m_direction == MP_DIRECTION_VERTICAL) {
    m_dLineLen = m_dBoundH;
    m_dAreaHeight = m_dBoundW;
  } else {
    m_dLineLen = m_dBoundW;
    m_dAreaHeight = m_dBoundH;
  }
  m_enum->SetTransformMatrix(MPLayoutMatrix(m_direction, m_dBoundW));
}
