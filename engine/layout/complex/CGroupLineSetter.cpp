// Placing one line of group atoms; the rules are the complex processor's for one unbroken
// line, without breaking, indent or alignment.
#include "engine/layout/complex/CGroupLineSetter.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Sets the atoms of one group line side by side with a running pen, then gives the finished line a
// baseline below the line before it. ResetGroup starts a group and ResetLine each further line;
// SelectFont and the placing calls then widen the line's extents atom by atom, and PlaceLine comes
// last to turn them into a baseline. The previous baseline and descent survive ResetLine, which is
// how lines stack. Here y grows downward and descents count as negative.
bool Ideograph(uint32_t c) {
  return (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FBB) ||
         (c >= 0xF900 && c <= 0xFA2D) || (c >= 0xFA30 && c <= 0xFA6A) ||
         (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x20000 && c <= 0x2A6D6) ||
         (c >= 0x2F800 && c <= 0x2FA1D);
}

// Beyond ASCII letters and digits only the German umlauts and sharp s count, so é (0xE9) beside an
// ideograph gets no gap.
bool Latin(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == 0xC4 || c == 0xE4 || c == 0xD6 || c == 0xF6 || c == 0xDC || c == 0xFC || c == 0xDF;
}

// Decides which mark of a pair PlaceText narrows: of two opening marks the second, after a mark
// not listed here the first, and neither when an opening mark meets another kind.
bool Opening(wchar_t c) {
  return c == 0x201C || c == 0x2018 || c == 0xFF08 || c == 0x300A || c == 0x3010;
}

}  // namespace

void CGroupLineSetter::ResetGroup() {
  m_dCurBaseline = m_dPrevBaseline = m_dPrevDescent = 0;
  ResetLine();
}

void CGroupLineSetter::ResetLine() {
  m_dAscentForBaseline = m_dMaxAscent = m_dMinDescent = m_dMaxHeight = m_dMinFontDescent = 0;
}

bool CGroupLineSetter::SelectFont(const __MP_FONT& f, const wchar_t* text, int length) {
  if (!m_font) return false;
  bool low = false, high = false;
  // The unsigned cast counts negative wchar_t values as non-ASCII; empty or null text leaves both
  // flags false and selects the non-ASCII set.
  for (int i = 0; text && i < length; ++i) (static_cast<uint32_t>(text[i]) < 0x80 ? low : high) = true;
  m_font->SetSupportedCharset(low && high ? MP_FONTCHARSET_BOTH
                              : low       ? MP_FONTCHARSET_ASCII
                                          : MP_FONTCHARSET_NONASCII);
  int ok = 0;
  const wchar_t* name = static_cast<const wchar_t*>(f.pszFontName);
  if (f.nFontType == 0 && name) ok = m_font->LoadFont(name, f.dFontSize, f.nFontStyle, f.nFontWeight);
  else if (f.nFontType == 1 && name)
    ok = m_font->LoadFontFile(name, f.dFontSize, f.nFontStyle, f.nFontWeight);
  else if (f.nFontType == 2)
    ok = m_font->LoadFontHandle(f.pszFontName, f.dFontSize, f.nFontStyle, f.nFontWeight);
  if (!ok) return false;
  m_dSize = f.dFontSize;
  m_bSub = f.bFlag1;
  m_bSuper = f.bFlag2;
  // Applied to character advances only: font size 16 with flag size 8 halves the widths, while the
  // extents below and the ideograph gap keep the full size. A zero font size gives 1.0 instead of
  // a division by zero.
  m_dScale = (m_bSub || m_bSuper) && f.dFontSize > 0 ? f.dFlagSize / f.dFontSize : 1.0;
  m_bKerning = m_font->HasKerning();
  m_bVertical = m_font->HasVertical();
  m_dAscent = m_font->GetHoriLayoutMaxAscent();
  m_dDescent = m_font->GetHoriLayoutMaxDescent();
  m_dHeight = m_font->GetMaxHeight();
  m_dMaxAscent = std::max(m_dMaxAscent, m_font->GetMaxAscent());
  m_dMinDescent = std::min(m_dMinDescent, m_font->GetMaxDescent());
  m_dMinFontDescent = std::min(m_dMinFontDescent, m_font->GetMaxDescent());
  m_dMaxHeight = std::max(m_dMaxHeight, m_font->GetMaxHeight());
  m_dAscentForBaseline =
      std::max(m_dAscentForBaseline, m_font->GetMaxHeight() + m_font->GetMaxDescent());
  return true;
}

double CGroupLineSetter::Advance(wchar_t c) {
  if (c == 9 || c == 10 || c == 13) return 0;
  double w = m_font->GetCharWidth(c);
  // A width that is not finite would spoil the pen for whatever follows, so it counts as zero.
  return std::isfinite(w) ? w * m_dScale : 0;
}

void CGroupLineSetter::PlaceText(const __MP_BASICATOM& atom, const wchar_t* text, int from,
                                 int to, double& pen, std::vector<Record>& line) {
  (void)atom;
  const bool vertical = m_direction == MP_DIRECTION_VERTICAL;
  for (int i = from; i < to; ++i) {
    wchar_t c = text[i];
    if (vertical) {
      const wchar_t* marks = CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK;
      const wchar_t* p = c ? std::wcschr(marks, c) : nullptr;
      bool found = false;
      if (p) {
        m_font->GetVerticalGlyphIndex(c, &found);
        // The two mark strings must stay parallel, since the index in one picks the substitute
        // from the other. The substitute is then what gets measured and stored.
        if (!found) c = CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK[p - marks];
      } else if ((c && std::wcschr(CMercEnviroment::MC_STRING_CHS_CHANGE_DIREC_PUNC, c)) ||
                 (c == 0xFF1A && m_punctStyle == 2)) {
        m_font->GetVerticalGlyphIndex(c, &found);
        if (!found) m_font->SetCharSouthGravityOrNot(c, false);
      }
    }
    Record r;
    r.chCode = static_cast<uint32_t>(c);
    r.nWide = m_font->IsWideChar(c) ? 1 : 0;
    const bool first = i == from && (line.empty() || line.back().nType != 0);
    wchar_t prev = i > from ? text[i - 1] : 0;
    if (!first && i > from && m_bKerning && !m_bVertical) {
      double kx = 0, ky = 0;
      if (m_font->GetKerning(prev, c, &kx, &ky) && std::isfinite(kx)) pen += kx;
    }
    if (m_bGap && i > from && !line.empty() &&
        ((Ideograph(static_cast<uint32_t>(c)) && Latin(static_cast<uint32_t>(prev))) ||
         (Ideograph(static_cast<uint32_t>(prev)) && Latin(static_cast<uint32_t>(c))))) {
      // The quarter em, 4 at size 16, also goes into the earlier character's advance, so its
      // record owns the gap.
      line.back().dAdvance += 0.25 * m_dSize;
      pen += 0.25 * m_dSize;
    }
    double w = Advance(c);
    if (m_bCompress && i > from && !line.empty() && m_env.IsChsAllowCompressPunc(prev) &&
        m_env.IsChsAllowCompressPunc(c)) {
      Record& p = line.back();
      if (Opening(prev) && Opening(c)) {
        r.dFullWidth = w;
        w = w / 2;
        r.dMinWidth = -1.0;
      } else if (!Opening(prev) && p.dMinWidth >= 0) {
        // The earlier mark gives up half its advance and the pen moves back with it: 16 becomes 8,
        // with 16 kept as the full width.
        double take = p.dAdvance / 2;
        p.dFullWidth = p.dAdvance;
        p.dAdvance -= take;
        p.dMinWidth = -1.0;
        pen -= take;
      }
    }
    r.dX = pen;
    r.dAdvance = w;
    r.bVisible = !(c == 9 || c == 10 || c == 13 || c == 0x20 || c == 0x3000);
    r.bStretchable = r.bVisible;
    if (vertical) {
      r.bSideways = m_font->PlaceInColumn(c, r.nWide != 0, r.nVertGlyph, r.metrics);
    }
    r.dFontHeight = m_dHeight;
    r.dFontAscent = m_dAscent;
    r.dFontDescent = m_dDescent;
    r.dFontSize = m_dSize;
    r.dScriptScale = m_dScale;
    r.bSubscript = m_bSub;
    r.bSuperscript = m_bSuper;
    pen += w;
    line.push_back(r);
  }
}

void CGroupLineSetter::PlaceObject(const __MP_BASICATOM& a, double& pen,
                                   std::vector<Record>& line) {
  double space = m_font ? m_font->GetCharWidth(L' ') : 0;
  if (!std::isfinite(space)) space = 0;
  double w = std::fabs(a.rcBox.dX1 - a.rcBox.dX0), h = std::fabs(a.rcBox.dY1 - a.rcBox.dY0);
  Record r;
  r.chCode = '@';
  r.nType = 4;
  r.dX = pen;
  // Half a space sits between margin and box on each side: pen 10, margins 2 and 3, space 4 and
  // width 20 give a box from 14 to 34 and a new pen of 39.
  r.rcBox.dX0 = pen + a.dMargin[0] + space * 0.5;
  r.rcBox.dX1 = r.rcBox.dX0 + w;
  r.rcBox.dY1 = h;
  r.dTopMargin = a.dMargin[2];
  r.dBottomMargin = a.dMargin[3];
  r.nVertAlign = a.nVertAlign;
  r.bTurnsWithText = a.bTurnsWithText;
  r.dBaselineOffset = h * a.nBaselinePos / 1000.0;
  r.dAdvance = w + a.dMargin[0] + a.dMargin[1] + space;
  r.bStretchable = true;
  pen += r.dAdvance;
  m_dMaxHeight = std::max(m_dMaxHeight, a.dMargin[2] + h + a.dMargin[3]);
  // A centred object's place depends on the final line height, so its ascent and descent wait for
  // PlaceLine.
  if (a.nVertAlign == 0) {
    double p = r.dBaselineOffset;
    m_dMaxAscent = std::max(m_dMaxAscent, a.dMargin[2] + p);
    m_dAscentForBaseline = std::max(m_dAscentForBaseline, a.dMargin[2] + p);
    m_dMinDescent = std::min(m_dMinDescent, -(h - p + a.dMargin[3]));
  }
  line.push_back(r);
}

double CGroupLineSetter::PlaceLine(std::vector<Record>& line) {
  for (const Record& r : line) {
    if (r.nType != 4 || r.nVertAlign != 1) continue;
    double h = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
    // Raises the ascent until a centred object's top and margin fit. With ascent 16, font descent
    // -4, both heights 30 and no margin, the limit is 20, so the ascent grows by 10 to 26, exactly
    // where the next loop puts the top.
    double limit = m_dAscentForBaseline + (h - m_dMaxHeight) * 0.5 - m_dMinFontDescent;
    if (h + r.dTopMargin > limit) m_dAscentForBaseline += h + r.dTopMargin - limit;
  }
  // Subtracting a negative descent adds the previous line's depth: baseline 16, descent -4 and
  // ascent 16 give 36. The ascent changes in place, so the next line needs ResetLine first.
  m_dAscentForBaseline -= m_dPrevDescent;
  double baseline = m_dPrevBaseline + m_dAscentForBaseline;
  for (Record& r : line) {
    if (r.nType == 0 || r.nType == 1) {
      r.dY += baseline;
      continue;
    }
    double h = std::fabs(r.rcBox.dY1 - r.rcBox.dY0);
    r.dY = baseline;
    if (r.nVertAlign == 1) {
      double c = (h - m_dMaxHeight) * 0.5;
      r.rcBox.dY0 = baseline - (h - c + m_dMinFontDescent);
      r.rcBox.dY1 = baseline + c - m_dMinFontDescent;
      m_dMinDescent = std::min(m_dMinDescent, -(r.rcBox.dY1 - baseline + r.dBottomMargin));
      m_dMaxAscent = std::max(m_dMaxAscent, baseline - r.rcBox.dY0 + r.dTopMargin);
    } else {
      r.rcBox.dY0 = baseline - r.dBaselineOffset;
      r.rcBox.dY1 = r.rcBox.dY0 + h;
    }
  }
  m_dCurBaseline = m_dPrevBaseline = baseline;
  // Taken after the loop, once centred objects have lowered the descent, so that the next line
  // clears them too.
  m_dPrevDescent = m_dMinDescent;
  return baseline;
}
