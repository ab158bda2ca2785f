// Turning a finished line's working records into character and line results: glyph origins
// and cells in line coordinates, upright or turned glyphs in vertical text, the corner or
// centred place of CJK marks, and raised or lowered script text.
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include <cmath>

namespace {

// Moves a squeezed glyph back so its ink stays inside the narrower cell.
double CompressionShift(const __MP_COMPLEX_CHARLAYOUTINFO& r, bool vertical) {
  // A dMinWidth within 1e-4 of zero leaves the glyph at its origin, even when its advance was
  // reduced.
  if (std::fabs(r.dMinWidth) < 1e-4) return 0;
  if (!(r.dAdvance < r.dFullWidth || r.dMinWidth < 0)) return 0;
  const __MP_GLYPHMETRICS& m = r.metrics;
  double G = vertical ? m.dVertAdvance : m.dHoriAdvance;
  double B = vertical ? m.dVertBearingY : m.dHoriBearingX;
  double S = vertical ? m.dHeight : m.dWidth;
  // Equal advance and ink extent leave no side bearing to share out, and would divide by zero
  // below.
  if (!(r.dAdvance < G) || G == S) return 0;
  // The removed advance is taken from both side bearings in proportion. With G 10, ink S 4, B 1.5
  // and an advance of 7, the shift is 3 * 1.5 / 6 = 0.75, so the leading bearing goes from 1.5 to
  // 0.75 and the trailing one from 4.5 to 2.25.
  return (G - r.dAdvance) * B / (G - S);
}

}  // namespace

__MP_COMPLEX_CHARINFO CComplexBlockProcessor::ConvertRecord(const Record& r) const {
  __MP_COMPLEX_CHARINFO out;
  out.chCode = r.chCode;
  out.bVisible = r.bVisible;
  out.bGenerated = r.bGenerated;
  out.nKind = r.nType;
  out.nElement = r.nElement;
  out.nVertGlyph = r.nVertGlyph;
  const bool vertical = m_direction == MP_DIRECTION_VERTICAL;
  // These kinds already carry a finished box, so they return before the glyph metrics and font
  // heights are used.
  if (r.nType >= 2 && r.nType <= 5) {
    out.rcBox = r.rcBox;
    out.dX = r.rcBox.dX0;
    out.dY = r.dY;
    if (vertical) {
      out.nOrientation = r.bTurnsWithText ? 1 : 0;
      out.nGravity = r.bTurnsWithText ? 0 : 3;
    }
    return out;
  }
  const double o = r.dX, t = r.dY, a = r.dAdvance, FH = r.dFontHeight, FA = r.dFontAscent,
               FD = r.dFontDescent, f = r.dFontSize, k = r.dScriptScale;
  const __MP_GLYPHMETRICS& m = r.metrics;
  // Descent is signed and y grows downwards: t - FD lies below the baseline when FD is negative.
  if (!vertical) {
    out.dX = o - CompressionShift(r, false);
    out.dY = t;
    out.rcBox = __MP_BOX{out.dX, t - FA, out.dX + a, t - FD};
    double v = FA - FD;
    if (r.bSuperscript || r.bSubscript) {
      // With FA 8, FD -2, k 0.6 and t 100, a superscript gets baseline 92 - 2 + 4.8 = 94.8 and
      // cell 90 to 96, a third of its height above the full cell. A subscript gets 100.8 and cell
      // 96 to 102, a third of it below the baseline.
      out.dY = r.bSuperscript ? (t - FA) - v * k / 3 + FA * k : t - v * k * 2 / 3 + FA * k;
      out.rcBox.dY0 = out.dY - FA * k;
      out.rcBox.dY1 = out.dY - FD * k;
    }
    return out;
  }
  if (r.bSideways) {
    out.nOrientation = 1;
    // In vertical text t is the middle of the cell across the line, not a baseline, so half the
    // font height goes to either side.
    out.rcBox = __MP_BOX{o, t - FH / 2, o + a, t - FH / 2 + FH};
    if (!r.nWide) {
      out.dX = o;
      out.dY = t + FH / 2 + FD;
    } else {
      // A wide glyph has its ink centred on t. Without a usable bearing it falls back to the
      // font's baseline, as for narrow glyphs.
      out.dY = std::fabs(m.dHoriBearingY) < 1e-4 ? t + FH / 2 + FD : t - m.dHeight / 2 + m.dHoriBearingY;
      out.dX = o - CompressionShift(r, false);
    }
    if (r.bSuperscript) {
      // The lower edge must be taken from dY0 before the next line moves dY0; together they leave
      // a cell FH * k high.
      out.rcBox.dY1 = out.rcBox.dY0 + FH * k * 2 / 3;
      out.rcBox.dY0 -= FH * k / 3;
      out.dY = out.rcBox.dY1 + FD * k;
    } else if (r.bSubscript) {
      // Both edges start from the full-size dY set above, so dY may be replaced only after them.
      out.rcBox.dY1 = out.dY + FH * k / 3;
      out.rcBox.dY0 = out.dY - FH * k * 2 / 3;
      out.dY = out.rcBox.dY1 + FD * k;
    }
    return out;
  }
  out.nGravity = 3;
  out.rcBox = __MP_BOX{o, t - FH / 2, o + a, t - FH / 2 + FH};
  const wchar_t* moved = CMercEnviroment::MC_STRING_CHS_POS_CHANGED_PUNC;
  int pos = -1;
  for (int i = 0; moved[i]; ++i)
    if (static_cast<uint32_t>(moved[i]) == r.chCode) pos = i;
  // A vertical glyph from the font already sits where it should; the mark is moved by hand only
  // when there is none.
  if (r.nVertGlyph == 0 && pos >= 0) {
    // Style 0 puts every listed mark in the corner, style 2 just the first three of the list, and
    // other styles centre them.
    bool corner = m_punctStyle == 0 || (m_punctStyle == 2 && pos < 3);
    if (corner) {
      out.dX = o + m.dHoriBearingY + a / 10;
      out.dY = t - f / 2 + m.dWidth + m.dHoriBearingX + FH / 10;
    } else {
      out.dX = o + m.dVertBearingY + m.dHoriBearingY;
      out.dY = t + m.dWidth / 2 + m.dHoriBearingX;
    }
  } else {
    out.dX = o + m.dVertBearingY + m.dHoriBearingY - CompressionShift(r, true);
    out.dY = t + f / 2;
  }
  if (r.bSuperscript || r.bSubscript) {
    // The offset inside the cell shrinks with the glyph. A superscript then keeps the cell's dY0
    // edge and a subscript its dY1 edge.
    out.dX = o + (out.dX - o) * k;
    if (r.bSuperscript) {
      out.dY = out.rcBox.dY0 + f * k;
      out.rcBox.dY1 = out.rcBox.dY0 + (out.rcBox.dY1 - out.rcBox.dY0) * k;
    } else {
      out.dY = out.rcBox.dY1;
      out.rcBox.dY0 = out.rcBox.dY1 - (out.rcBox.dY1 - out.rcBox.dY0) * k;
    }
  }
  return out;
}

void CComplexBlockProcessor::AddLineLayoutToEnumerator() {
  if (m_line.empty()) return;
  long generated = 0;
  for (const Record& r : m_line) generated += r.bGenerated ? 1 : 0;
  long groups = 0;
  // A group record yields no character itself, its members do. Three plain records and one group
  // of four members give a total of 8, less 1 group, so 7 results.
  for (const Record& r : m_line) groups += r.nType >= 6 ? 1 : 0;
  const long total = static_cast<long>(m_line.size() + m_ruby.size() + m_horInVer.size() +
                                       m_combine.size());
  if (m_bCountOnly) {
    // Counting adds blank entries so that the sizes grow as in a real run, but it records no line
    // and no widest position.
    for (long i = 0; i < total - groups; ++i) m_enum->AddCharInfo(__MP_COMPLEX_CHARINFO());
    m_enum->AddCharCount(total - generated - groups);
    return;
  }
  __MP_LINEINFO line;
  // The text start leaves out generated characters, while nFirstChar indexes the results, which
  // include them. The two drift apart after the first generated character.
  line.nTextStart = static_cast<int>(m_enum->GetCharCount());
  line.nFirstChar = static_cast<int>(m_enum->GetCharInfosSize());
  line.nCharCount = static_cast<int>(total - groups);
  line.dAscent = m_dCurAscent;
  line.dDescent = m_dCurDescent;
  line.dBaseLine = m_line.front().dY;
  // Blanks at either end do not count towards the line's extent; a line of blanks alone keeps the
  // default start and end.
  for (const Record& r : m_line) {
    if (!IsBlank(static_cast<wchar_t>(r.chCode))) { line.dStartPos = r.dX; break; }
  }
  for (size_t j = m_line.size(); j-- > 0;) {
    const Record& r = m_line[j];
    if (IsBlank(static_cast<wchar_t>(r.chCode))) continue;
    line.dEndPos = r.nType >= 2 ? r.rcBox.dX1 : r.dX + r.dAdvance;
    break;
  }
  m_enum->AddLineInfo(line);
  if (m_bMeasure) {
    m_dWidest = std::max(m_dWidest, line.dEndPos);
    CalMixLineLen();
  }
  size_t ruby = 0, hiv = 0, comb = 0;
  bool afterCharacter = false;  // the record before was a plain character
  for (const Record& r : m_line) {
    // Sparse output keeps the first of each run of plain characters: "abc", an object, "de" gives
    // a, the object, d. Groups are not skipped, so the member cursors stay in step.
    if (m_bSparse) {
      const bool character = r.nType == 0;
      const bool skip = character && afterCharacter;
      afterCharacter = character;
      if (skip) continue;
    }
    if (r.nType == 6 || r.nType == 8) {
      std::vector<Record>& list = r.nType == 6 ? m_ruby : m_combine;
      size_t& at = r.nType == 6 ? ruby : comb;
      // Members of all groups lie in one list in line order, so the cursor carries on from one
      // group to the next.
      for (int i = 0; i < r.nSubCount && at < list.size(); ++i, ++at) {
        Record mbr = list[at];
        // Members are placed relative to their group; adding the group's corner brings them into
        // line coordinates before conversion.
        mbr.dX += r.rcBox.dX0;
        mbr.dY += r.rcBox.dY0;
        if (mbr.nType != 0) {
          mbr.rcBox.dX0 += r.rcBox.dX0; mbr.rcBox.dX1 += r.rcBox.dX0;
          mbr.rcBox.dY0 += r.rcBox.dY0; mbr.rcBox.dY1 += r.rcBox.dY0;
        }
        __MP_COMPLEX_CHARINFO c = ConvertRecord(mbr);
        c.bVisible = r.bVisible;
        c.bGenerated = r.bGenerated;
        c.nElement = r.nElement;
        m_enum->AddCharInfo(c);
      }
    } else if (r.nType == 7) {
      const double X0 = r.rcBox.dX0, Y0 = r.rcBox.dY0, Y1 = r.rcBox.dY1, Hg = Y1 - Y0;
      const double h = r.dLineHeight;
      const bool shrink = r.bFitToLine && h > 0 && h < Hg;
      // A group 16 high in a line of 12 gets a scale of 0.75; one that fits keeps 1.
      const double g = shrink ? h / Hg : 1.0;
      for (int i = 0; i < r.nSubCount && hiv < m_horInVer.size(); ++i, ++hiv) {
        const Record& mbr = m_horInVer[hiv];
        __MP_COMPLEX_CHARINFO c;
        c.chCode = mbr.chCode;
        c.bVisible = r.bVisible;
        c.nElement = r.nElement;
        c.nKind = mbr.nType;
        c.nGravity = 3;
        c.dScale = g;
        if (mbr.nType == 0) {
          // The members were laid out as a horizontal line, so the axes swap: dY becomes the
          // offset in x, and dX runs back from the group's far edge.
          c.dX = X0 + mbr.dY;
          c.rcBox.dX0 = c.dX - mbr.dFontAscent;
          c.rcBox.dX1 = c.dX - mbr.dFontDescent;
          // A shrunk group is centred on its old middle. With Y0 0, Y1 16, h 12 and dX 4, the
          // origin is 8 + 6 - 3 = 11; unshrunk it is 12.
          c.dY = shrink ? (Y0 + Y1) / 2 + h / 2 - mbr.dX * g : Y1 - mbr.dX;
          c.rcBox.dY0 = c.dY - mbr.dAdvance * g;
          c.rcBox.dY1 = c.dY;
        } else {
          const __MP_BOX& b = mbr.rcBox;
          c.rcBox.dX0 = X0 + b.dY0;
          c.rcBox.dX1 = X0 + b.dY1;
          c.rcBox.dY0 = shrink ? (Y0 + Y1) / 2 + h / 2 - b.dX1 * g : Hg - b.dX1 + Y0;
          c.rcBox.dY1 = c.rcBox.dY0 + (b.dX1 - b.dX0) * g;
        }
        m_enum->AddCharInfo(c);
      }
    } else {
      m_enum->AddCharInfo(ConvertRecord(r));
    }
  }
  // The line was added with its full count, so the number really written is put in afterwards.
  if (m_bSparse) m_enum->SetLastLineCharCount(static_cast<int>(m_enum->GetCharInfosSize() - line.nFirstChar));
  m_enum->AddCharCount(total - generated - groups);
}
