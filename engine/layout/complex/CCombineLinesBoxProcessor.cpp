// Combined lines: the passage is measured as one line, split at the UAX #14 opportunities
// (with our corrections) that balance two or three lines, or fitted to the room left, and
// the lines are stacked and optionally justified.
#include "engine/layout/complex/CCombineLinesBoxProcessor.h"

#include "engine/layout/core/MPLineBreak.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {
// Includes the line feed, which stands for an object atom in m_text, so BreakLine treats an object
// like white space.
bool White(wchar_t c) { return c == 10 || c == 0x20 || c == 0x3000 || c == 9 || c == 13; }
}  // namespace

// Pen position of a character in the one-line measure, 0 outside it. The lookup depends on the
// measure holding one record per text position from m_nStart on.
double CCombineLinesBoxProcessor::X(int index) const {
  if (index < m_nStart) return 0;
  size_t k = static_cast<size_t>(index - m_nStart);
  return k < m_measureX.size() ? m_measureX[k] : 0;
}

// For ranges [0,2), [2,3), [3,5), index 2 gives the second one. Empty ranges are passed over, and
// an index beyond the text gives m_ranges.size().
size_t CCombineLinesBoxProcessor::FirstRangeEndingAfter(int index) const {
  // The atoms' ranges follow each other along the text, so their ends ascend.
  return static_cast<size_t>(
      std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                       [](int i, const Range& r) { return i < r.end; }) -
      m_ranges.begin());
}

void CCombineLinesBoxProcessor::InitCombineLinesBox() {
  m_text.clear();
  m_ranges.clear();
  for (int i = 0; i < m_element->nAtomCount; ++i) {
    const __MP_BASICATOM& a = m_element->pAtoms[i];
    int s = static_cast<int>(m_text.size());
    if (a.nKind == 0) {
      if (a.pszText && a.nTextLen > 0) m_text.append(a.pszText, static_cast<size_t>(a.nTextLen));
    } else {
      m_text.push_back(L'\n');
    }
    // Pushed even for an empty text atom, so that a range and its atom share an index.
    m_ranges.push_back({s, static_cast<int>(m_text.size())});
  }
  if (m_direction == MP_DIRECTION_VERTICAL && m_font) {
    const wchar_t* marks = CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK;
    for (wchar_t& c : m_text) {
      // wcschr would find the terminator for a zero character and pass it off as a mark. The
      // replacement is one for one, so the ranges stay valid.
      const wchar_t* p = c ? std::wcschr(marks, c) : nullptr;
      if (!p) continue;
      bool found = false;
      m_font->GetVerticalGlyphIndex(c, &found);
      if (!found) c = CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK[p - marks];
    }
  }
}

// A value at k judges the break after character k, counted from m_nStart; below 2 it is allowed.
// On return m_breakPos holds exactly the positions, each the first character of a possible new
// line, whose preceding value is below 2. The split and the justification both depend on that
// agreement.
int CCombineLinesBoxProcessor::BreakLine(const char* language) {
  const int n = static_cast<int>(m_text.size());
  m_breakValues.assign(static_cast<size_t>(std::max(0, n - m_nStart)), 255);
  m_breakPos.clear();
  if (n <= m_nStart) return 0;
  MPSetLineBreaks(m_text.data() + m_nStart, static_cast<size_t>(n - m_nStart), language,
                  reinterpret_cast<char*>(m_breakValues.data()));
  for (int p = m_nStart + 1; p < n; ++p) {
    uint8_t& v = m_breakValues[static_cast<size_t>(p - m_nStart - 1)];
    wchar_t before = m_text[static_cast<size_t>(p - 1)], at = m_text[static_cast<size_t>(p)];
    if (White(before) && White(at)) {
      v = 1;
      m_breakPos.push_back(p);
    } else if (v >= 2) {
      const size_t k = FirstRangeEndingAfter(p);
      const bool object = k < m_ranges.size() && p >= m_ranges[k].start &&
                          m_element->pAtoms[k].nKind != 0;
      // A forbidden break is opened in front of an object, unless the character before it may not
      // end a line.
      if (object && !m_env.IsTailForbiddenChar(before)) {
        v = 1;
        m_breakPos.push_back(p);
      }
    } else if (before == L'/' && static_cast<uint32_t>(at) < 0x100) {
      // Keeps "and/or" whole: the break after the slash is withdrawn when a character below 0x100
      // follows.
      v = 2;
    } else {
      m_breakPos.push_back(p);
    }
  }
  return static_cast<int>(m_breakPos.size());
}

// Sets m_dWidth to the widest line and m_lineEnds to the last character of each line but the final
// one. With fewer breaks than lines no choice is needed: using them all gives at most L lines, so
// m_lineEnds stays empty and ProcessCombineLines splits at every break.
void CCombineLinesBoxProcessor::CalBreakLinePos(double w) {
  const int n = static_cast<int>(m_breakPos.size());
  const int L = m_nLines == 2 ? 2 : 3;
  m_lineEnds.clear();
  if (n < L) {
    if (n == 0) {
      m_dWidth = w;
      return;
    }
    double best = X(m_breakPos[0]);
    for (int k = 1; k < n; ++k) best = std::max(best, X(m_breakPos[k]) - X(m_breakPos[k - 1]));
    m_dWidth = std::max(best, w - X(m_breakPos[n - 1]));
    return;
  }
  // Takes the break nearest the middle. With w = 100 and breaks at 40 and 60, both are 10 away, so
  // 60 wins and the width is 60.
  if (L == 2) {
    int pick = 0;
    double dist = -1;
    for (int k = 0; k < n; ++k) {
      double d = std::fabs(X(m_breakPos[k]) - w * 0.5);
      if (dist < 0 || d <= dist) {  // the later of equals
        dist = d;
        pick = k;
      }
    }
    double x = X(m_breakPos[pick]);
    m_lineEnds.push_back(m_breakPos[pick] - 1);
    m_dWidth = std::max(x, w - x);
    return;
  }
  // Takes the pair whose three widths differ least at their worst. With w = 90 and breaks at 20,
  // 35 and 60, the pair 35 and 60 gives widths 35, 25 and 30, a spread of 10, against 20 and 40
  // for the others.
  double best = -1;
  int bi = 0, bj = 1;
  for (int i = 0; i < n; ++i) {
    double a = X(m_breakPos[i]);
    for (int j = i + 1; j < n; ++j) {
      double b = X(m_breakPos[j]) - a, c = w - X(m_breakPos[j]);
      double v = std::max({std::fabs(a - c), std::fabs(a - b), std::fabs(b - c)});
      if (best < 0 || v <= best) {
        best = v;
        bi = i;
        bj = j;
      }
    }
  }
  double a = X(m_breakPos[bi]), b = X(m_breakPos[bj]) - a, c = w - X(m_breakPos[bj]);
  m_lineEnds = {m_breakPos[bi] - 1, m_breakPos[bj] - 1};
  m_dWidth = std::max({a, b, c});
}

// Fills up to L lines greedily within W; text after m_nFixedEnd is not laid. Take two lines, W =
// 35, characters 10 wide and breaks at 3, 6 and 9: the lines start at 0 and 3, m_lineEnds is {2},
// m_nFixedEnd is 5 and the width becomes 30.
void CCombineLinesBoxProcessor::ProcessPieceByFixedWidth(double w, double W) {
  (void)w;
  const int n = static_cast<int>(m_breakPos.size());
  const int L = m_nLines == 2 ? 2 : 3;
  const int end = static_cast<int>(m_text.size());
  m_lineEnds.clear();
  m_bFixed = true;
  if (n == 0) {
    m_nFixedEnd = end - 1;
    return;
  }
  std::vector<int> starts = {m_nStart};
  int used = -1;  // index into m_breakPos of the last chosen break
  for (int line = 0; line < L; ++line) {
    double xs = X(starts.back());
    int pick = -1;
    // The upper bound leaves a break for each later line: with five breaks and three lines, the
    // first line may look no further than index 2.
    for (int k = 0; k <= std::min(n - 1, n - L + line); ++k) {
      double x = X(m_breakPos[k]);
      if (k > used && x > xs && x <= xs + W) pick = k;
    }
    // Nothing fits, so the next break is taken although its line is wider than W; this guarantees
    // progress, and m_dWidth may then exceed the room. Without a break left, the line runs to the
    // end of the text.
    if (pick < 0) pick = used + 1;
    if (pick >= n) {
      starts.push_back(end);
      break;
    }
    used = pick;
    starts.push_back(m_breakPos[pick]);
  }
  for (size_t k = 1; k + 1 < starts.size(); ++k) m_lineEnds.push_back(starts[k] - 1);
  m_nFixedEnd = starts.back() - 1;
  double widest = 0;
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    int last = starts[k + 1] - 1;
    if (last < starts[k]) continue;
    size_t li = static_cast<size_t>(last - m_nStart);
    double adv = li < m_measureAdv.size() ? m_measureAdv[li] : 0;
    widest = std::max(widest, X(last) + adv - X(starts[k]));
  }
  if (widest > 0) m_dWidth = widest;
}

// Lays the characters first to last, both included, into m_cur. It serves the one-line measure as
// well as each final line, and the caller must copy m_cur before the next call clears it.
int CCombineLinesBoxProcessor::ProcessLineLayout(double& width, int first, int last) {
  m_cur.clear();
  m_line.ResetLine();
  double pen = 0;
  for (size_t k = FirstRangeEndingAfter(first); k < m_ranges.size(); ++k) {
    const Range& r = m_ranges[k];
    if (r.start > last) break;
    if (r.end <= first) continue;
    const __MP_BASICATOM& a = m_element->pAtoms[k];
    if (!m_line.SelectFont(a.font, a.nKind == 0 ? a.pszText : nullptr,
                           a.nKind == 0 ? a.nTextLen : 0) &&
        a.nKind == 0)
      return MP_BOX_NOFONT;
    if (a.nKind == 0) {
      // Clips the atom to the line in the atom's own offsets: range [4,10) on a line from 6 to 8
      // gives 2 to 5.
      int from = std::max(first, r.start) - r.start, to = std::min(last + 1, r.end) - r.start;
      m_line.PlaceText(a, a.pszText, from, to, pen, m_cur);
    } else {
      m_line.PlaceObject(a, pen, m_cur);
    }
  }
  width = pen;
  if (!m_cur.empty()) {
    double baseline = m_line.PlaceLine(m_cur);
    m_dBottom = baseline - m_line.LowestDescent();
  }
  // m_dWidth is still 0 during the measuring pass, so the measure is never stretched.
  if (!m_bCountOnly && m_nAlign == MP_ALIGN_JUSTIFY && m_dWidth > 0) {
    // Stretch only where a line may break, and never at the line's ends.
    size_t i = 0;
    for (; i < m_cur.size(); ++i) {
      m_cur[i].bStretchable = false;
      if (!White(static_cast<wchar_t>(m_cur[i].chCode))) break;
    }
    size_t l = m_cur.size();
    while (l > 0 && White(static_cast<wchar_t>(m_cur[l - 1].chCode))) m_cur[--l].bStretchable = false;
    // A stretchable record widens the gap before it, hence the lookup of the break value between j
    // - 1 and j. This again needs one record per character.
    for (size_t j = i + 1; j + 1 <= l && j < m_cur.size(); ++j) {
      int p = first + static_cast<int>(j);
      int k = p - m_nStart - 1;
      bool allowed = k >= 0 && k < static_cast<int>(m_breakValues.size()) &&
                     m_breakValues[static_cast<size_t>(k)] < 2;
      if (!allowed || (m_cur[j - 1].chCode == '-' && m_cur[j].chCode < 0x100))
        m_cur[j].bStretchable = false;
    }
    int flagged = 0;
    double E = 0;
    for (const Record& r : m_cur) {
      flagged += r.bStretchable ? 1 : 0;
      if (r.bVisible) E = r.dX + r.dAdvance;
    }
    if (flagged > 0) {
      // With a width of 100, a visible end at 80 and four flagged records, each gap grows by 5;
      // the shifts add up to 20 and the last visible record ends at 100.
      double share = (m_dWidth - E) / flagged, u = 0;
      for (Record& r : m_cur) {
        if (r.bStretchable) u += share;
        r.dX += u;
        if (r.nType != 0) {
          r.rcBox.dX0 += u;
          r.rcBox.dX1 += u;
        }
      }
    }
  }
  return MP_BOX_DONE;
}

// Empty lines are skipped, and the first failure stops the run with the earlier lines already in
// m_all.
int CCombineLinesBoxProcessor::LayLines(const std::vector<std::pair<int, int>>& lines) {
  for (const auto& ln : lines) {
    if (ln.second < ln.first) continue;
    double w = 0;
    int r = ProcessLineLayout(w, ln.first, ln.second);
    if (r != MP_BOX_DONE) return r;
    m_all.insert(m_all.end(), m_cur.begin(), m_cur.end());
  }
  return MP_BOX_DONE;
}

// Measures the passage from startOffset as one line, finds the breaks, chooses the line ends and
// lays the lines again for good. The order matters, since breaks are weighed by the measured
// positions.
int CCombineLinesBoxProcessor::ProcessCombineLines(const __MP_COMPLEXINFO& e, int startOffset,
                                                   __MP_BOX& box, int align,
                                                   const char* language, double room,
                                                   bool countOnly) {
  if (e.nType != 8) return MP_BOX_WRONGKIND;
  m_bCountOnly = countOnly;
  m_nAlign = align;
  m_element = &e;
  m_nLines = e.nLineCount;
  m_cur.clear();
  m_all.clear();
  m_lineEnds.clear();
  m_dWidth = m_dBottom = 0;
  m_bFixed = false;
  m_nFixedEnd = -1;
  m_line.ResetGroup();
  InitCombineLinesBox();
  const int end = static_cast<int>(m_text.size());
  m_nStart = std::max(0, std::min(startOffset, end));
  double w = 0;
  int r = ProcessLineLayout(w, m_nStart, end - 1);
  if (r != MP_BOX_DONE) return r;
  m_measureX.clear();
  m_measureAdv.clear();
  for (const Record& rec : m_cur) {
    m_measureX.push_back(rec.dX);
    m_measureAdv.push_back(rec.dAdvance);
  }
  BreakLine(language);
  // Drops the measuring line, so that the final lines are not stacked after it.
  m_line.ResetGroup();
  m_dBottom = 0;
  CalBreakLinePos(w);
  const int L = m_nLines == 2 ? 2 : 3;
  std::vector<std::pair<int, int>> lines;
  // A room of 0 or less sets no limit. The width is set first because a passage without breaks
  // keeps it.
  if (room > 0 && room < m_dWidth) {
    m_dWidth = room;
    ProcessPieceByFixedWidth(w, room);
    int s = m_nStart;
    for (int le : m_lineEnds) {
      lines.push_back({s, le});
      s = le + 1;
    }
    lines.push_back({s, m_nFixedEnd});
  } else if (static_cast<int>(m_breakPos.size()) >= L) {
    int s = m_nStart;
    for (int le : m_lineEnds) {
      lines.push_back({s, le});
      s = le + 1;
    }
    lines.push_back({s, end - 1});
  } else {
    int s = m_nStart;
    for (int p = m_nStart; p < end - 1; ++p) {
      if (m_breakValues[static_cast<size_t>(p - m_nStart)] < 2) {
        lines.push_back({s, p});
        s = p + 1;
      }
    }
    lines.push_back({s, end - 1});
  }
  r = LayLines(lines);
  if (r != MP_BOX_DONE) return r;
  box = __MP_BOX{0, 0, m_dWidth, m_dBottom};
  return MP_BOX_DONE;
}
