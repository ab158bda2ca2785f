/*
 * Places one text run on the page and answers what row building asks of it: same row, repeat,
 * space or hyphen. The constructor maps the run's box through the matrix and settles the page
 * direction, and the comparisons then work on those two through the textrow helpers. The Adjust
 * methods change the text and can widen the page box. Repeats are found by comparing whole texts,
 * so that test has to come before a space is appended.
 */
#include "engine/page/text/CTextUnit.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/StringHelper.h"

#include <algorithm>
#include <cmath>

namespace textrow {

int AxisGroup(int dir) { return (dir == 90 || dir == 270) ? 1 : 0; }

double RowExtent(const __DK_BOX& b, int dir) {
  return AxisGroup(dir) ? b.y1 - b.y0 : b.x1 - b.x0;
}

double CrossExtent(const __DK_BOX& b, int dir) {
  return AxisGroup(dir) ? b.x1 - b.x0 : b.y1 - b.y0;
}

// Works on the extents across the row, with h as half the smaller one. For 0..20 and 5..15, h is
// 5: the far edges differ by 5, which is not under h, but the overlap of 10 is above it, so a
// small run inside a tall line still joins the row.
bool SameRow(const __DK_BOX& a, const __DK_BOX& b, int dir) {
  const bool vertical = AxisGroup(dir) == 1;
  const double a0 = vertical ? a.x0 : a.y0, a1 = vertical ? a.x1 : a.y1;
  const double b0 = vertical ? b.x0 : b.y0, b1 = vertical ? b.x1 : b.y1;
  const double h = 0.5 * std::min(a1 - a0, b1 - b0);
  if (std::fabs(a1 - b1) < h) return true;
  // The sum of both extents minus their joint span; it turns negative when the boxes lie apart.
  const double overlap = (a1 - a0) + (b1 - b0) - (std::max(a1, b1) - std::min(a0, b0));
  return overlap > h;
}

// For two boxes 10 wide, a shift of 3 passes on the far edges (3 < 3.5). A shift of 4 fails both
// tests, since the overlap of 6 is not above 6.5.
bool RepeatAlongRow(const __DK_BOX& a, const __DK_BOX& b, int dir) {
  const bool vertical = AxisGroup(dir) == 1;
  const double a0 = vertical ? a.y0 : a.x0, a1 = vertical ? a.y1 : a.x1;
  const double b0 = vertical ? b.y0 : b.x0, b1 = vertical ? b.y1 : b.x1;
  const double w = std::min(a1 - a0, b1 - b0);
  if (std::fabs(a1 - b1) < 0.35 * w) return true;
  const double overlap = (a1 - a0) + (b1 - b0) - (std::max(a1, b1) - std::min(a0, b0));
  return overlap > 0.65 * w;
}

int PageDirection(const __DK_MATRIX& m, int readDir) {
  double x = 1, y = 0;
  switch (readDir) {
    case 90: x = 0, y = 1; break;
    case 180: x = -1; break;
    case 270: x = 0, y = -1; break;
    default: break;
  }
  // The translation is left out because it cannot turn a direction. With a = 0, b = 1, c = -1, d =
  // 0, a run reading at 0 gives (0, 1) and so 90; an exact diagonal counts as horizontal.
  const double px = m.a * x + m.c * y, py = m.b * x + m.d * y;
  if (std::fabs(px) >= std::fabs(py)) return px >= 0 ? 0 : 180;
  return py > 0 ? 90 : 270;
}

}  // namespace textrow

CTextUnit::CTextUnit(const CXPLText* text, const XPLTextRun* run, const __DK_MATRIX* matrix,
                     DK_READ_DIRECT readDir)
    : m_pText(text), m_pRun(run), m_nReadDir(readDir) {
  if (matrix) m_matrix = *matrix;
  if (run) {
    m_box = run->box;
    run->GetTextString(m_text);
  }
  m_pageBox = TransformBox2Bounding(m_matrix, m_box);
  m_nPageDir = textrow::PageDirection(m_matrix, readDir);
}

__DK_BOX CTextUnit::GetBoundingRect(long first, long last) const {
  if (!m_pText || !m_pRun) return m_pageBox;
  return TransformBox2Bounding(m_matrix, m_pText->GetTextBoundary(m_pRun, first, last, true));
}

bool CTextUnit::IsSameRow(const CTextUnit& other) const {
  if (textrow::AxisGroup(m_nPageDir) != textrow::AxisGroup(other.m_nPageDir)) return false;
  return textrow::SameRow(m_pageBox, other.m_pageBox, m_nPageDir);
}

bool CTextUnit::IsRepeatOverlap(const CTextUnit& other, bool skipRowTest) const {
  if (m_text != other.m_text) return false;
  if (!skipRowTest && !IsSameRow(other)) return false;
  // IsSameRow makes this check too, but it is bypassed with skipRowTest, and extents along
  // different axes cannot be compared.
  if (textrow::AxisGroup(m_nPageDir) != textrow::AxisGroup(other.m_nPageDir)) return false;
  return textrow::RepeatAlongRow(m_pageBox, other.m_pageBox, m_nPageDir);
}

bool CTextUnit::AdjustTrailingSpace(const CTextUnit& next) {
  if (m_nPageDir != 0 || next.m_nPageDir != 0) return false;
  if (m_bTrailingSpace) return true;
  const double gap = next.m_pageBox.x0 - m_pageBox.x1;
  if (gap < 0) return false;
  const size_t chars = m_text.size() + next.m_text.size();
  if (chars == 0) return false;
  // Two characters over 20 and three over 30 give a mean of 10, so a gap of 4 passes the 3.5 limit
  // and the box grows by 4. It grows by one mean width at most and stops at the next unit's left
  // edge.
  const double mean = ((m_pageBox.x1 - m_pageBox.x0) + (next.m_pageBox.x1 - next.m_pageBox.x0)) /
                      static_cast<double>(chars);
  if (!(gap > 0.35 * mean)) return false;
  m_text += L' ';
  m_pageBox.x1 = std::max(m_pageBox.x1, std::min(next.m_pageBox.x0, m_pageBox.x1 + mean));
  m_bTrailingSpace = true;
  return true;
}

void CTextUnit::AdjustRowEnd(const CTextUnit* previous, const CTextUnit* next) {
  if (m_text.empty()) return;
  const wchar_t last = m_text.back();
  if (last == L' ') return;
  const wchar_t c = next && !next->m_text.empty() ? next->m_text.front() : 0;
  // "exam-" before "ple" loses its hyphen. When the unit is a lone hyphen, the character before it
  // is taken from the previous unit. A hyphen that stays gets no space after it.
  if (last == L'-') {
    wchar_t before = 0;
    if (m_text.size() >= 2)
      before = m_text[m_text.size() - 2];
    else if (previous && !previous->m_text.empty())
      before = previous->m_text.back();
    if (StringHelper::IsAlphaOrNumW(before) && StringHelper::IsAlphaOrNumW(c))
      m_text.pop_back();
    return;
  }
  if (!(StringHelper::IsAlphaOrNumW(last) || StringHelper::IsPunctW(last))) return;
  if (!StringHelper::IsAlphaOrNumW(c) || m_bTrailingSpace) return;
  m_text += L' ';
  m_bTrailingSpace = true;
  if (!m_pRun || m_pRun->ends.empty()) return;
  // The space reaches to where the run's last glyph ends, in the run's own coordinates.
  __DK_BOX box = m_box;
  const double end = m_pRun->ends.back();
  // Chosen by the run's own direction, not the page one, because the matrix is applied only
  // afterwards.
  switch (m_nReadDir) {
    case 0: box.x1 = std::max(box.x1, end); break;
    case 90: box.y1 = std::max(box.y1, end); break;
    case 180: box.x0 = std::min(box.x0, end); break;
    case 270: box.y0 = std::min(box.y0, end); break;
    default: break;
  }
  m_pageBox = GetBoxBounds(m_pageBox, TransformBox2Bounding(m_matrix, box));
}
