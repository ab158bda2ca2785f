// Ruby: base and annotation set as two unbroken lines; the narrower one is centred, right
// aligned or spread (letters flush at both ends, or half a gap at each end).
#include "engine/layout/complex/CRubyBoxProcessor.h"

#include <algorithm>
#include <cmath>

// Sets a ruby group as two stacked lines through one shared line setter, then shifts the narrower
// line against the wider. ProcessContent resets the setter's group once and each line resets only
// its own extents, so the line set first ends up on top. A horizontal-in-vertical group takes the
// same line path alone, and its records replace the annotation list.
int CRubyBoxProcessor::ProcessLineLayout(const __MP_BASICATOM* atoms, int count,
                                         std::vector<Record>& out, double& width,
                                         double& height) {
  m_line.ResetLine();
  double pen = 0;
  for (int i = 0; i < count; ++i) {
    const __MP_BASICATOM& a = atoms[i];
    int len = a.nKind == 0 && a.pszText ? a.nTextLen : 0;
    // An object measures its space in the font before it when it names none of its own.
    if (!m_line.SelectFont(a.font, a.pszText, len) && a.nKind == 0) return MP_BOX_NOFONT;
    if (a.nKind == 0) m_line.PlaceText(a, a.pszText, 0, len, pen, out);
    else m_line.PlaceObject(a, pen, out);
  }
  width = pen;
  height = m_line.LargestHeight();
  // An empty line is not stacked, so the next one starts from the same previous baseline.
  if (!out.empty()) m_line.PlaceLine(out);
  return MP_BOX_DONE;
}

int CRubyBoxProcessor::ProcessContent(const __MP_COMPLEXINFO& e, __MP_BOX& box, bool countOnly) {
  if (e.nType != 6) return MP_BOX_WRONGKIND;
  m_nAlign = e.nRubyAlign;
  m_nPosition = e.nRubyPosition;
  m_bCountOnly = countOnly;
  m_dNoteBaseline = m_dNoteHeight = m_dNoteDescent = 0;
  m_annotation.clear();
  m_base.clear();
  m_line.ResetGroup();
  double bw = 0, bh = 0, nw = 0, nh = 0;
  auto note = [&]() {
    int r = ProcessLineLayout(e.pRubyText, e.nRubyTextCount, m_annotation, nw, nh);
    // Copied at once, because a base line set afterwards overwrites these values in the shared
    // setter.
    m_dNoteBaseline = m_line.Baseline();
    m_dNoteHeight = m_line.LargestHeight();
    m_dNoteDescent = m_line.LowestFontDescent();
    return r;
  };
  int r;
  if (m_nPosition != 0) {
    if ((r = note()) != MP_BOX_DONE) return r;
    if ((r = ProcessLineLayout(e.pRubyBase, e.nRubyBaseCount, m_base, bw, bh)) != MP_BOX_DONE)
      return r;
  } else {
    if ((r = ProcessLineLayout(e.pRubyBase, e.nRubyBaseCount, m_base, bw, bh)) != MP_BOX_DONE)
      return r;
    if ((r = note()) != MP_BOX_DONE) return r;
  }
  // The setter still holds the lower line: baseline 36 and descent -4 make a height of 40.
  box = __MP_BOX{0, 0, std::max(bw, nw), m_line.Baseline() - m_line.LowestDescent()};
  double d = std::fabs(bw - nw);
  Align(nw >= bw ? m_base : m_annotation, d);
  return MP_BOX_DONE;
}

void CRubyBoxProcessor::Align(std::vector<Record>& line, double d) {
  if (m_bCountOnly) return;
  const size_t n = line.size();
  int mode = m_nAlign;
  // A single record has nothing to spread against, and mode 3 would divide by zero.
  if ((mode == 3 || mode == 4) && n < 2) mode = 0;
  for (size_t k = 0; k < n; ++k) {
    double shift;
    switch (mode) {
      case 0: shift = d * 0.5; break;
      case 2: shift = d; break;
      // With d 12 and four records the shifts are 0, 4, 8 and 12; mode 4 gives 1.5, 4.5, 7.5 and
      // 10.5.
      case 3: shift = static_cast<double>(k) * d / static_cast<double>(n - 1); break;
      case 4: {
        double g = d / static_cast<double>(n);
        shift = g * 0.5 + static_cast<double>(k) * g;
        break;
      }
      default: return;
    }
    Record& rec = line[k];
    rec.dX += shift;
    if (rec.nType != 0) {
      rec.rcBox.dX0 += shift;
      rec.rcBox.dX1 += shift;
    }
  }
}

int CRubyBoxProcessor::ProcessHorInVerLayout(const __MP_BASICATOM* atoms, int count,
                                             double& width, double& height) {
  m_annotation.clear();
  m_line.ResetGroup();
  double w = 0, h = 0;
  // When a font fails, width and height come back as zero, but atoms already placed stay in the
  // list.
  int r = ProcessLineLayout(atoms, count, m_annotation, w, h);
  width = w;
  height = h;
  return r;
}
