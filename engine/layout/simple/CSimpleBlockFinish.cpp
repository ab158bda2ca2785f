// Finishing a line of a plain-text paragraph once its break is chosen: the characters of the
// next line are taken off, blanks at the ends stop taking space, a loose line may pull in the
// head of the next word with a hyphen, and the line is aligned; then it becomes enumerator
// records with each glyph's origin and cell.
#include "engine/layout/simple/CSimpleBlockLayoutEnumerator.h"
#include "engine/layout/simple/CSimpleBlockParaProcessor.h"

#include "engine/layout/core/MPLineBreak.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

// Finishes one line of a paragraph after its break has been chosen. DoLineBreak completes
// m_layouts up to the break, hides trailing spaces and hands over to the adjustment for m_align,
// which cuts the line, may add a hyphen, and stretches or shifts it. AddLineLayoutToEnumerator
// then writes the result out, with PlaceGlyph finding each glyph's origin. Until a hyphen is
// appended, m_layouts[k] belongs to character m_lineStart + k, and m_cur marks where the next
// line's text starts. Count-only runs make the same break and hyphen decisions but skip the
// positioning.
bool IsBlank(uint32_t c) { return c == 9 || c == 10 || c == 13 || c == ' ' || c == 0x3000; }

}  // namespace

// B is the text index just past the line. Returns MP_PARA_MORE while text remains after it and
// MP_PARA_DONE at the end of the text, where a justified line is left unstretched.
int CSimpleBlockParaProcessor::DoLineBreak(size_t B, double x, bool bCountOnly) {
  const size_t L = m_lineStart;
  const size_t C0 = m_cur;
  // A break at the line's own start would never advance, so at least one character is taken, and a
  // line feed following it as well: with L at 10 and CR LF at 10 and 11, B becomes 12.
  if (B == L) B = (L + 1 < m_len && m_text[L + 1] == 10) ? L + 2 : L + 1;
  B = std::min(B, m_len);
  // Characters between what was laid out and the break still need an entry, to keep entries and
  // text in step. They get no width, except a first visible one on an otherwise empty line.
  for (size_t k = m_cur; k < B; ++k) {
    // A character wider than the line stands alone on it with its own width.
    bool alone = k == C0 && LastVisibleEnd(m_layouts.size()) <= 0 && !IsBlank(m_text[k]);
    AddCharToLineEnum(m_text[k], x, 0, alone ? m_pendingWidth : 0, 0, 0);
    if (alone) x += m_pendingWidth;
  }
  if (B > m_cur) m_cur = B;
  // Hides the spaces at the end so they do not count when the line is measured. The first
  // character of the line is left as it is, and the walk stops at anything but a space or an
  // ideographic space.
  for (size_t k = B; k-- > L + 1;) {
    if (k - L >= m_layouts.size()) continue;
    __MP_CHARLAYOUTINFO& l = m_layouts[k - L];
    if (l.chCode != ' ' && l.chCode != 0x3000) break;
    l.bVisible = false;
    l.bStretchable = false;
  }
  if (B < m_len) {
    switch (m_align) {
      case MP_ALIGN_LEFT: FinalAdjustLineByLeft(L, B, bCountOnly, false); break;
      case MP_ALIGN_RIGHT: FinalAdjustLineByRight(L, B, bCountOnly, true); break;
      case MP_ALIGN_CENTER:
        FinalAdjustLineByLeft(L, B, bCountOnly, false);
        if (!bCountOnly) CenterLine();
        break;
      default: FinalAdjustLineByLeft(L, B, bCountOnly, true); break;
    }
    return MP_PARA_MORE;
  }
  if (m_align == MP_ALIGN_CENTER) {
    FinalAdjustLineByLeft(L, B, bCountOnly, false);
    if (!bCountOnly) CenterLine();
  } else if (m_align == MP_ALIGN_RIGHT) {
    FinalAdjustLineByRight(L, B, bCountOnly, true);
  }
  return MP_PARA_DONE;
}

// The right edge of the text among the first n entries, skipping hidden ones at the end; 0 when
// none is visible.
double CSimpleBlockParaProcessor::LastVisibleEnd(size_t n) const {
  n = std::min(n, m_layouts.size());
  for (size_t k = n; k-- > 0;) {
    const __MP_CHARLAYOUTINFO& l = m_layouts[k];
    if (l.bVisible) return l.dX + l.dAdvance;
  }
  return 0;
}

// Cuts the line at B, or later inside the next word when the line is too loose and a hyphen fits;
// returns whether one was added. The hyphen search also runs when only counting, since it changes
// how many characters the line consumes.
bool CSimpleBlockParaProcessor::FinalAdjustLineByLeft(size_t L, size_t B, bool bCountOnly,
                                                      bool justify) {
  const size_t C = m_cur;
  size_t hyphenAt = 0;
  bool hyphen = false;
  const size_t n = std::min(B - L, m_layouts.size());
  // The word's head can be judged only from characters already laid out, so at least three beyond
  // the break are needed.
  if (m_bHyphenLoaded && C >= B + 3) {
    AdjustLineStretchAttribute(n);
    double e = LastVisibleEnd(n);
    double s = 0;
    for (size_t k = 0; k < n; ++k)
      if (m_layouts[k].bStretchable) s += m_layouts[k].dAdvance;
    // Looseness is the free space over the total advance of the stretchable characters: a width of
    // 100, an end at 80 and 40 of stretchable advance give 0.5.
    if (s > 0 && (m_W - e) / s >= m_stretchMax) {
      size_t ws = B;
      while (ws < m_len && IsBlank(m_text[ws])) ++ws;
      size_t we = ws;
      while (we < m_len && !IsBlank(m_text[we]) && we - ws < kMaxWord) ++we;
      if (we - ws >= kMinWord) {
        std::wstring word(m_text + ws, we - ws);
        std::vector<uint8_t> info = m_hyphenator.GetHyphenationInfo(word);
        if (SetCurFontEngine(L'-') < 0) return false;
        double h = m_engine->GetCharWidth(L'-');
        size_t top = std::min(we - 1, C);
        // Tries the latest break first, so as much of the word as possible is pulled in. For a
        // word from 20 to 30 that is fully laid out, p runs from 28 down to 22, leaving at least
        // two characters on each side of the hyphen.
        for (size_t p = top; p-- > ws + 2;) {
          if (p - L >= m_layouts.size() || p - ws >= info.size()) continue;
          const __MP_CHARLAYOUTINFO& before = m_layouts[p - 1 - L];
          if (info[p - ws] && before.dX + before.dAdvance + h <= m_W) {
            B = p;
            hyphenAt = p;
            hyphen = true;
            break;
          }
        }
      }
    }
  } else if (!bCountOnly) {
    AdjustLineStretchAttribute(n);
  }
  // Drops the entries beyond the break and moves m_cur back, so those characters are laid out
  // again on the next line.
  if (B - L < m_layouts.size()) m_layouts.resize(B - L);
  m_cur = B;
  if (hyphen) {
    const __MP_CHARLAYOUTINFO& before = m_layouts[hyphenAt - 1 - L];
    double hx = before.dX + before.dAdvance;
    // The hyphen has an entry but no character in the text. It is flagged as generated and m_cur
    // does not count it.
    AddCharToLineEnum(L'-', hx, 0, m_engine->GetCharWidth(L'-'), 0, 0);
    __MP_CHARLAYOUTINFO& l = m_layouts.back();
    l.bGenerated = true;
    l.bStretchable = false;
    l.nRotated = Vertical() ? 1 : 0;
    // The pulled-in characters were outside the first marking, so the line is marked again,
    // without the hyphen.
    if (justify && !bCountOnly) AdjustLineStretchAttribute(m_layouts.size() - 1);
  }
  if (justify && !bCountOnly && !m_layouts.empty()) StretchLine();
  return hyphen;
}

// The shift comes after the cut, as the line's visible end is known only then; that end lands on
// m_W.
void CSimpleBlockParaProcessor::FinalAdjustLineByRight(size_t L, size_t B, bool bCountOnly,
                                                       bool bTruncate) {
  if (bTruncate) FinalAdjustLineByLeft(L, B, bCountOnly, false);
  if (!bCountOnly) ShiftLine(m_W - LastVisibleEnd(m_layouts.size()));
}

void CSimpleBlockParaProcessor::ShiftLine(double dx) {
  for (__MP_CHARLAYOUTINFO& l : m_layouts) l.dX += dx;
}

// Halves the space after the visible end, which assumes the line still starts at 0. Run it once a
// line: with a width of 100 and an end at 60 it shifts by 20, and a second run would add 10 more.
void CSimpleBlockParaProcessor::CenterLine() {
  ShiftLine((m_W - LastVisibleEnd(m_layouts.size())) / 2);
}

void CSimpleBlockParaProcessor::AlignLastLine() {
  bool blanksOnly = true;
  for (const __MP_CHARLAYOUTINFO& l : m_layouts) blanksOnly = blanksOnly && !l.bVisible;
  if (blanksOnly && m_layouts.empty()) return;
  if (m_align == MP_ALIGN_RIGHT) ShiftLine(m_W - LastVisibleEnd(m_layouts.size()));
  else if (m_align == MP_ALIGN_CENTER) CenterLine();
}

// Stretching puts space in front of a stretchable character. The leading blanks and the first
// visible character are therefore excluded, or the line would leave its left edge, and trailing
// blanks are excluded because space there would not widen the text.
void CSimpleBlockParaProcessor::AdjustLineStretchAttribute(size_t n) {
  n = std::min(n, m_layouts.size());
  size_t first = 0;
  while (first < n && IsBlank(m_layouts[first].chCode)) m_layouts[first++].bStretchable = false;
  if (first < n) m_layouts[first++].bStretchable = false;
  size_t last = n;
  while (last > first && IsBlank(m_layouts[last - 1].chCode))
    m_layouts[--last].bStretchable = false;
  if (first < last) AdjustCharsStretchAttribute(first, last);
}

// A character may have space before it when a line break is allowed or forced there; m_breaks[t -
// 1] describes the gap between characters t - 1 and t. Blanks themselves never stretch, so a gap
// between words opens before the following word.
void CSimpleBlockParaProcessor::AdjustCharsStretchAttribute(size_t first, size_t last) {
  for (size_t k = first; k < last && k < m_layouts.size(); ++k) {
    __MP_CHARLAYOUTINFO& l = m_layouts[k];
    if (l.bGenerated || IsBlank(l.chCode)) {
      l.bStretchable = false;
      continue;
    }
    size_t t = m_lineStart + k;  // the line's layouts follow its characters one to one
    if (t == 0 || t > m_breaks.size()) {
      l.bStretchable = false;
      continue;
    }
    char o = m_breaks[t - 1];
    bool ok = o == MP_LINEBREAK_MUST || o == MP_LINEBREAK_ALLOW;
    // A hyphenated compound is not spread.
    if (m_text[t - 1] == '-' && l.chCode < 0x100) ok = false;
    l.bStretchable = ok;
  }
}

// Fills the line to m_W in two stages. With a gap of 6 and 4 removed by compression, the 4 is
// restored and the remaining 2 is shared out; with a gap of 2, each compressed character gets half
// its loss back and nothing remains.
void CSimpleBlockParaProcessor::StretchLine() {
  if (m_layouts.empty()) return;
  double g = m_W - LastVisibleEnd(m_layouts.size());
  if (g <= 0) return;
  // Compressed punctuation gets its width back first.
  double T = 0;
  for (const __MP_CHARLAYOUTINFO& l : m_layouts)
    if (l.dMinWidth > 0 && l.dNaturalWidth > l.dAdvance) T += l.dNaturalWidth - l.dAdvance;
  double grown = 0;
  if (T > 0) {
    double r = std::min(1.0, g / T);
    for (__MP_CHARLAYOUTINFO& l : m_layouts) {
      // Moved by what the characters before it gained, so its own growth must be added afterwards.
      l.dX += grown;
      if (l.dMinWidth > 0 && l.dNaturalWidth > l.dAdvance) {
        double add = r * (l.dNaturalWidth - l.dAdvance);
        l.dAdvance += add;
        grown += add;
      }
    }
  }
  double rest = g - grown;
  size_t count = 0;
  for (const __MP_CHARLAYOUTINFO& l : m_layouts) count += l.bStretchable ? 1 : 0;
  if (rest <= 0 || count == 0) return;
  double share = rest / static_cast<double>(count);
  double shift = 0;
  // The shift accumulates: 6 shared by three stretchable characters moves them by 2, 4 and 6, and
  // the characters between follow along.
  for (__MP_CHARLAYOUTINFO& l : m_layouts) {
    if (l.bStretchable) shift += share;
    l.dX += shift;
  }
}

// The text count and the record count differ when a hyphen was added: 12 characters consumed then
// give 13 records. Count-only runs add empty records, which keeps the record count the same, but
// no line record.
void CSimpleBlockParaProcessor::AddLineLayoutToEnumerator(bool bCountOnly) {
  const long consumed = static_cast<long>(m_cur - m_lineStart);
  if (bCountOnly) {
    for (size_t k = 0; k < m_layouts.size(); ++k) m_enum->AddCharInfo(__MP_CHARINFO());
    m_enum->AddCharCount(consumed);
    return;
  }
  __MP_LINEINFO line;
  // Both start positions are read before this line's records and characters are added, as they are
  // the totals so far.
  line.nTextStart = static_cast<int>(m_enum->GetCharCount());
  line.nFirstChar = static_cast<int>(m_enum->GetCharInfosSize());
  line.nCharCount = static_cast<int>(m_layouts.size());
  const __MP_CHARLAYOUTINFO* first = nullptr;
  const __MP_CHARLAYOUTINFO* last = nullptr;
  // The line's extent runs from its first to its last non-blank character; a line of blanks alone
  // reports 0 for both.
  for (const __MP_CHARLAYOUTINFO& l : m_layouts) {
    if (IsBlank(l.chCode)) continue;
    if (!first) first = &l;
    last = &l;
  }
  line.dStartPos = first ? first->dX : 0;
  line.dEndPos = last ? last->dX + last->dAdvance : 0;
  line.dBaseLine = m_layouts.empty() ? m_baseline : m_layouts.front().dY;
  line.dAscent = m_lineAscent;
  line.dDescent = m_lineDescent;
  m_enum->AddLineInfo(line);
  for (const __MP_CHARLAYOUTINFO& l : m_layouts) {
    __MP_CHARINFO out;
    out.chCode = l.chCode;
    out.bVisible = l.bVisible;
    out.bGenerated = l.bGenerated;
    out.nFontSlot = l.nFontSlot;
    out.nRotated = l.nRotated;
    out.nVertGlyph = l.nVertGlyph;
    out.nReserved = 0;
    PlaceGlyph(l, out);
    m_enum->AddCharInfo(out);
  }
  m_enum->AddCharCount(consumed);
}

// Turns an entry into a drawing origin and a cell. In horizontal text y is the baseline; in
// vertical text x runs along the line and y is its centre, with half the font height on each side.
void CSimpleBlockParaProcessor::PlaceGlyph(const __MP_CHARLAYOUTINFO& l, __MP_CHARINFO& out) const {
  const double x = l.dX, y = l.dY, a = l.dAdvance, m = l.dMinWidth, n = l.dNaturalWidth;
  const __MP_GLYPHMETRICS& g = l.gmGlyph;
  const double H = l.dFontHeight, A = l.dFontAscent, D = l.dFontDescent;
  const double F = m_fonts[1].dFontSize;
  // A compressed glyph loses its removed space from both sides in proportion to its bearings.
  auto shift = [&](double V, double B1, double ink) {
    if (m == 0 || !(a < n || m < 0) || !(a < V)) return 0.0;
    double denom = V - ink;
    if (std::fabs(denom) < 1e-9) return 0.0;
    return (V - a) * B1 / denom;
  };
  if (!Vertical()) {
    out.dX = x - shift(g.dHoriAdvance, g.dHoriBearingX, g.dWidth);
    out.dY = y;
    out.rcBox = __MP_BOX{x, y - A, x + a, y - D};
    return;
  }
  if (l.nRotated) {
    double ox = x;
    // Sets the baseline so that the font's height is centred on the line: with H 12 and D -3 it
    // lies 3 past the centre. Slot 1 centres the glyph's own ink instead when its bearing is
    // known.
    double oy = y + 0.5 * H + D;
    if (l.nFontSlot == 1) {
      if (std::fabs(g.dHoriBearingY) > 0.0001) oy = y + (g.dHoriBearingY - 0.5 * g.dHeight);
      ox = x - shift(g.dHoriAdvance, g.dHoriBearingX, g.dWidth);
    }
    out.dX = ox;
    out.dY = oy;
    out.rcBox = __MP_BOX{ox, y - 0.5 * H, ox + a, y + 0.5 * H};
    return;
  }
  out.rcBox = __MP_BOX{x, y - 0.5 * H, x + a, y + 0.5 * H};
  const wchar_t ch = static_cast<wchar_t>(l.chCode);
  const wchar_t* moved = CMercEnviroment::MC_STRING_CHS_POS_CHANGED_PUNC;
  // Punctuation without a vertical glyph is moved by hand from its horizontal metrics. The test
  // for 0 is needed because wcschr would match the terminator.
  if (l.nVertGlyph == 0 && ch != 0 && std::wcschr(moved, ch)) {
    const bool small = ch == 0x3002 || ch == 0xFF0C || ch == 0x3001;
    if (m_puncStyle == 0 || (m_puncStyle == 2 && small)) {
      out.dX = x + g.dHoriBearingY + a / 10;
      out.dY = y - 0.5 * F + g.dWidth + g.dHoriBearingX + H / 10;
    } else {
      out.dX = x + g.dVertBearingY + g.dHoriBearingY;
      out.dY = y + 0.5 * g.dWidth + g.dHoriBearingX;
    }
    return;
  }
  // The compression shift uses the vertical advance, bearing and height here, since the glyph's
  // height lies along the line.
  out.dX = x + g.dVertBearingY + g.dHoriBearingY -
           shift(g.dVertAdvance, g.dVertBearingY, g.dHeight);
  out.dY = y + 0.5 * F;
}
