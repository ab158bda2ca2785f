// Filling a line of a plain-text paragraph.
//
// Design note: a line is filled character by character at pen position x. When a character
// would end past the line width W, the break point is chosen first (the UAX #14 opportunities
// every processor uses, minus breaks after "/" inside URLs), then the line may still take the
// character by squeezing compressible CJK punctuation or, with hanging on, letting it hang.
// Only when it cannot is the line finished (CSimpleBlockFinish.cpp). Break opportunities
// are computed on a growing prefix so a page of a long paragraph costs what it lays out.
#include "engine/layout/simple/CSimpleBlockParaProcessor.h"

#include "engine/layout/core/MPLineBreak.h"
#include "engine/layout/simple/CSimpleBlockLayoutEnumerator.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

bool IsBlank(wchar_t c) { return c == 9 || c == 10 || c == 13 || c == ' ' || c == 0x3000; }

bool IsOpeningMark(wchar_t c) {
  return c == 0x201C || c == 0x2018 || c == 0xFF08 || c == 0x300A || c == 0x3010;
}

// The ranges above 0xFFFF can match only where wchar_t is wider than 16 bits.
bool IsIdeograph(wchar_t c) {
  return (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FBB) ||
         (c >= 0xF900 && c <= 0xFA2D) || (c >= 0xFA30 && c <= 0xFA6A) ||
         (c >= 0xFA70 && c <= 0xFAD9) || (c >= 0x20000 && c <= 0x2A6D6) ||
         (c >= 0x2F800 && c <= 0x2FA1D);
}

bool IsLatinLike(wchar_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == 0xC4 || c == 0xE4 || c == 0xD6 || c == 0xF6 || c == 0xDC || c == 0xFC || c == 0xDF;
}

// Opportunities are trusted this far before the end of the computed prefix.
constexpr size_t kBreakMargin = 64;
// Smallest step by which EnsureBreaks extends the prefix beyond the character asked for.
constexpr size_t kBreakChunk = 4096;

}  // namespace

void CSimpleBlockParaProcessor::SetBoundingBox(const __MP_BOX& box) {
  m_box = box;
  m_W = std::fabs(box.dX1 - box.dX0);
}

// A size of zero or less is ignored, so the previous size stays in force for both font slots.
void CSimpleBlockParaProcessor::SetFontSize(double size) {
  if (size <= 0) return;
  m_curSize = size;
  m_fonts[0].dFontSize = size;
  m_fonts[1].dFontSize = size;
}

// For the automatic setting nothing is loaded here, because the language is known only once
// ProcessParagraph receives it. That method then loads the patterns for each paragraph.
void CSimpleBlockParaProcessor::SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) {
  m_hyphenLang = language;
  if (language == MP_HYPHENATION_AUTO) return;
  m_bHyphenLoaded = language != MP_HYPHENATION_NONE && m_hyphenator.Load(language);
}

void CSimpleBlockParaProcessor::SetCustomFontEngine(CMPFontEngineDecorator* engine,
                                                    const __MP_FONT& wide,
                                                    const __MP_FONT& other) {
  m_engine = engine;
  m_fonts[1] = wide;
  m_fonts[0] = other;
  bool sameName = false;
  if (wide.pszFontName && other.pszFontName) {
    sameName = std::wstring(static_cast<const wchar_t*>(wide.pszFontName)) ==
               std::wstring(static_cast<const wchar_t*>(other.pszFontName));
  }
  // When both slots name the same font, SetCurFontEngine loads it once and ignores slot changes,
  // which also keeps kerning active across them. A null name on either side counts as different.
  m_bSameFont = (wide.nFontType == 0 || wide.nFontType == 1) &&
                (other.nFontType == 0 || other.nFontType == 1) &&
                wide.nFontType == other.nFontType && wide.dFontSize == other.dFontSize && sameName;
  if (m_engine) RefreshFontValues();
}

void CSimpleBlockParaProcessor::RefreshFontValues() {
  m_hasKerning = m_engine->HasKerning();
  m_hasVertical = m_engine->HasVertical();
  m_maxAscent = m_engine->GetHoriLayoutMaxAscent();
  m_maxDescent = m_engine->GetHoriLayoutMaxDescent();
  m_maxHeight = m_engine->GetMaxHeight();
}

bool CSimpleBlockParaProcessor::IsCompressible(wchar_t ch) const {
  return m_env.IsChsAllowCompressPunc(ch);
}

bool CSimpleBlockParaProcessor::IsVertBang(wchar_t ch) const {
  return Vertical() && (ch == 0xFF01 || ch == 0xFF1F);
}

// Measures the glyph along the direction of the line. In vertical text that is the height of the
// vertical glyph form, looked up only for the wide slot; without such a form the ordinary width is
// used.
double CSimpleBlockParaProcessor::InkWidth(wchar_t ch) {
  __MP_GLYPHMETRICS m;
  if (Vertical() && m_curSlot == 1) {
    bool found = false;
    unsigned g = m_engine->GetVerticalGlyphIndex(ch, &found);
    if (found && m_engine->GetGlyphMetrics(g, m)) return m.dHeight;
  }
  m_engine->GetCharMetrics(ch, m);
  return m.dWidth;
}

// The narrowest a mark may become: half its advance, but never less than its ink. With advance 16,
// ink 6 gives 8 and ink 10 gives 10.
double CSimpleBlockParaProcessor::HalfOrInk(wchar_t ch, double advance) {
  return std::max(0.5 * advance, InkWidth(ch));
}

// Makes sure break data reaches safely past index. For a text of 10000 characters the prefix is
// first 4096 long, grows to 8192 when index reaches 4032, and to the full 10000 at index 8128.
void CSimpleBlockParaProcessor::EnsureBreaks(size_t index) {
  if (m_breaksEnd >= m_len || index + kBreakMargin < m_breaksEnd) return;
  size_t end = std::max(m_breaksEnd * 2, index + kBreakChunk);
  end = std::min(end, m_len);
  // The whole array is rebuilt, including entries BreakLine had struck out after a slash.
  // BreakLine tests those again on each search, so nothing is lost.
  m_breaks.assign(end, MP_LINEBREAK_NONE);
  MPSetLineBreaks(m_text, end, m_lang.c_str(), m_breaks.data());
  // The prefix's last entry says "end of text"; it is recomputed once the prefix grows.
  m_breaksEnd = end;
}

// Selects the slot for ch and loads its font if needed. Returns 1 when a font was loaded, 0 when
// the current one still serves, and -1 when loading failed.
int CSimpleBlockParaProcessor::SetCurFontEngine(wchar_t ch) {
  m_curSlot = m_engine->IsWideChar(ch) ? 1 : 0;
  int result = 0;
  // ProcessParagraph sets m_loadedSlot to -1, so the first character of a paragraph forces a load.
  // Later loads happen only when the slot changes and the two fonts differ.
  if (m_loadedSlot < 0 || (!m_bSameFont && m_curSlot != m_loadedSlot)) {
    const __MP_FONT& f = m_fonts[m_curSlot];
    const wchar_t* name = static_cast<const wchar_t*>(f.pszFontName);
    int ok = 0;
    if (f.nFontType == 0) ok = m_engine->LoadFont(name, f.dFontSize, f.nFontStyle, f.nFontWeight);
    else if (f.nFontType == 1)
      ok = m_engine->LoadFontFile(name, f.dFontSize, f.nFontStyle, f.nFontWeight);
    if (!ok) return -1;
    m_loadedSlot = m_curSlot;
    m_curSize = f.dFontSize;
    RefreshFontValues();
    result = 1;
  }
  if (Vertical()) {
    bool found = false;
    bool turn = false;
    if (m_puncStyle == 2 && ch == 0xFF1A) {
      m_engine->GetVerticalGlyphIndex(ch, &found);
      // wcschr also finds the terminator when asked for 0, so the test for 0 keeps a null
      // character from counting as punctuation.
      turn = !found;
    } else if (ch != 0 && std::wcschr(CMercEnviroment::MC_STRING_CHS_CHANGE_DIREC_PUNC, ch)) {
      m_engine->GetVerticalGlyphIndex(ch, &found);
      turn = !found;
    }
    // Without a vertical glyph the mark loses its south gravity. AddCharToLineEnum reads that
    // state back to set nRotated, so this call has to come before the record is made.
    if (turn) m_engine->SetCharSouthGravityOrNot(ch, false);
  }
  return result;
}

// Lays out one paragraph line by line: PrepareLine resets the line, ProcessLineLayout fills and
// finishes it, and AddLineLayoutToEnumerator delivers it. Everything that belongs to a paragraph
// is reset first, so one object can serve many paragraphs in turn.
int CSimpleBlockParaProcessor::ProcessParagraph(const wchar_t* text, size_t len,
                                                bool bNewParagraph, const char* language,
                                                bool bCountOnly) {
  m_baseline = m_prevBaseline = m_box.dY0;
  m_cur = 0;
  m_hasKerning = m_hasVertical = false;
  m_maxAscent = m_maxDescent = m_maxHeight = 0;
  m_lineAscent = m_lineDescent = m_lineHeight = m_heightAbove = 0;
  m_prevDescent = 0;
  m_curSlot = 0;
  m_loadedSlot = -1;
  m_lang = language ? language : "zh";
  m_text = text;
  m_len = len;
  m_bNewParagraph = bNewParagraph;
  m_bFirstLine = true;
  m_breaks.clear();
  m_breaksEnd = 0;
  if (!m_engine || !m_enum) return MP_PARA_FONT_FAIL;

  // m_text will point into this copy, so it has to live until the line loop is over. The caller's
  // text is not modified.
  std::wstring vertical;
  if (Vertical()) {
    // Horizontal quotation marks become corner brackets where the font has no vertical form.
    vertical.assign(text, len);
    const std::wstring quotes(CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK);
    for (wchar_t& c : vertical) {
      size_t k = quotes.find(c);
      if (k == std::wstring::npos) continue;
      // The glyph lookup asks the font currently loaded, so the font for this character has to be
      // selected first.
      if (SetCurFontEngine(c) < 0) return MP_PARA_FONT_FAIL;
      bool found = false;
      m_engine->GetVerticalGlyphIndex(c, &found);
      // The two mark strings run in parallel: the position found in one is the index of the
      // replacement in the other. One character replaces one, so source offsets stay valid.
      if (!found) c = CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK[k];
    }
    m_text = vertical.c_str();
  }
  if (m_hyphenLang == MP_HYPHENATION_AUTO) m_bHyphenLoaded = m_hyphenator.Load(m_lang.c_str());

  while (m_cur < m_len) {
    int r = PrepareLine();
    if (r != MP_PARA_MORE) return r;
    r = ProcessLineLayout();
    if (r == MP_PARA_FONT_FAIL) return r;
    // Descents are negative below the baseline, so subtracting moves down: baseline 100 and
    // descent -4 give a bottom of 104.
    double bottom = m_baseline - m_lineDescent;
    // The line is tested before delivery, so one that does not fit never reaches the enumerator.
    // If nothing has been delivered yet the line is accepted anyway, so even a box lower than one
    // line receives some text.
    if (bottom > m_box.dY1 && m_enum->GetCharCount() > 0) return MP_PARA_MORE;
    AddLineLayoutToEnumerator(bCountOnly);
    m_bFirstLine = false;
    if (r != MP_PARA_MORE) break;
  }
  return MP_PARA_DONE;
}

int CSimpleBlockParaProcessor::PrepareLine() {
  m_layouts.clear();
  m_lineStart = m_cur;
  if (SetCurFontEngine(m_text[m_cur]) < 0) return MP_PARA_FONT_FAIL;
  m_lineAscent = m_maxAscent;
  m_lineDescent = m_maxDescent;
  m_lineHeight = m_maxHeight;
  // The part of the line height above the baseline: height 20 with descent -4 gives 16.
  // CalCurBaseLineY uses it for line spacing.
  m_heightAbove = m_lineHeight + m_lineDescent;
  m_x = 0;
  // Only the first line of a new paragraph is indented; a continued paragraph starts flush.
  if (m_cur == 0 && m_bNewParagraph && m_firstIndent > 0) return DoIndent();
  return MP_PARA_MORE;
}

int CSimpleBlockParaProcessor::DoIndent() {
  // Leading blanks of an indented line take no space: the indent replaces them.
  while (m_cur < m_len && IsBlank(m_text[m_cur])) {
    // Each skipped blank still gets a record with zero width, so records keep matching source
    // characters.
    AddCharToLineEnum(m_text[m_cur], 0, 0, 0, 0, 0);
    m_layouts.back().bVisible = false;
    m_layouts.back().bStretchable = false;
    ++m_cur;
  }
  if (m_cur >= m_len) return MP_PARA_MORE;
  wchar_t ch = m_text[m_cur];
  if (SetCurFontEngine(ch) < 0) return MP_PARA_FONT_FAIL;
  double indent = m_firstIndent * m_engine->GetMaxWidth();
  indent = std::max(0.0, std::min(indent, m_W - m_curSize));
  double advance = m_engine->GetCharWidth(ch);
  double width = advance, minW = 0, natural = 0;
  if ((m_cjk & MP_CJK_COMPRESS_PUNC) && IsCompressible(ch) && !IsVertBang(ch)) {
    minW = HalfOrInk(ch, advance);
    natural = advance;
    if (IsOpeningMark(ch) && (m_cjk & MP_CJK_HALF_OPENING_MARK)) {
      width = minW;
      // A minimum of -1 marks the character as settled: it is already at its reduced width, and
      // later compression passes leave it alone.
      minW = -1;
    }
  }
  AddCharToLineEnum(ch, indent, 0, width, minW, natural);
  m_layouts.back().bStretchable = false;
  m_x = indent + width;
  ++m_cur;
  return MP_PARA_MORE;
}

// Fills one line from m_cur on. It returns MP_PARA_DONE when the text runs out, MP_PARA_FONT_FAIL
// on a failed load, and otherwise the result of DoLineBreak once a character can neither fit nor
// be squeezed in.
int CSimpleBlockParaProcessor::ProcessLineLayout() {
  const bool compress = (m_cjk & MP_CJK_COMPRESS_PUNC) != 0;
  while (m_cur < m_len) {
    EnsureBreaks(m_cur);
    wchar_t ch = m_text[m_cur];
    // Line ends take no width and skip the overflow test, so they always stay on the line they
    // close.
    if (ch == 10 || ch == 13) {
      AddCharToLineEnum(ch, m_x, 0, 0, 0, 0);
      ++m_cur;
      continue;
    }
    int f = SetCurFontEngine(ch);
    if (f < 0) return MP_PARA_FONT_FAIL;
    m_bFontChanged = f == 1;
    double c = m_x;
    const bool notFirst = m_cur > m_lineStart && !m_layouts.empty();
    wchar_t prev = notFirst ? static_cast<wchar_t>(m_layouts.back().chCode) : 0;
    double g = 0;
    if (notFirst && (m_cjk & MP_CJK_LATIN_GAP)) {
      bool wide = m_engine->IsWideChar(ch);
      if ((wide && IsIdeograph(ch) && IsLatinLike(prev)) ||
          (!wide && IsLatinLike(ch) && IsIdeograph(prev))) {
        // The gap between an ideograph and a Latin letter or digit is a quarter of the wide font's
        // size, 4 at size 16. It is added to the previous record's advance, and g remembers it in
        // case the line breaks right here.
        g = 0.25 * m_fonts[1].dFontSize;
        m_layouts.back().dAdvance += g;
        m_x += g;
        c = m_x;
      }
    }
    // Kerning pairs belong to a single font, so a pair is skipped when this character has just
    // caused a font load.
    if (notFirst && m_hasKerning && !m_hasVertical && !m_bFontChanged) {
      double kx = 0, ky = 0;
      if (m_engine->GetKerning(prev, ch, &kx, &ky)) {
        m_x += kx;
        c = m_x;
      }
    }
    double advance = m_engine->GetCharWidth(ch);
    double width = advance, minW = 0, natural = 0;
    bool settled = false;
    if (compress && notFirst && IsCompressible(prev) && IsCompressible(ch)) {
      // Of two opening marks in a row the second one is narrowed. After an opening mark followed
      // by another kind of mark, both keep their widths.
      if (IsOpeningMark(ch) && IsOpeningMark(prev)) {
        width = HalfOrInk(ch, advance);
        minW = -1;
        natural = advance;
        settled = true;
      } else if (!IsOpeningMark(prev) && !IsVertBang(prev)) {
        // Adjacent CJK punctuation: the earlier mark gives up its empty half.
        __MP_CHARLAYOUTINFO& p = m_layouts.back();
        // With advance 16 and minimum 8 the earlier mark gives up 8 and the pen moves back by 8. A
        // mark already settled has a negative minimum, so its squeeze stays 0.
        double squeeze = 0;
        if (p.dMinWidth > 0) {
          squeeze = p.dAdvance - p.dMinWidth;
        } else if (p.dMinWidth == 0) {
          p.dNaturalWidth = p.dAdvance;
          squeeze = std::min(0.5 * p.dAdvance, p.dAdvance - p.gmGlyph.dWidth);
        }
        squeeze = std::max(0.0, squeeze);
        p.dAdvance -= squeeze;
        p.dMinWidth = -1;
        m_x -= squeeze;
        c = m_x;
      }
    } else if (ch == 9 && m_tabStop >= 0) {
      // A tab has a fixed width in font sizes, whatever the pen position: 2 at size 12 gives 24.
      width = m_tabStop * m_curSize;
    } else if (compress && (m_cjk & MP_CJK_HALF_OPENING_MARK) && m_cur == m_lineStart &&
               IsOpeningMark(ch)) {
      width = HalfOrInk(ch, advance);
      minW = -1;
      natural = advance;
      settled = true;
    }
    double x = c + width;
    if (x <= m_W) {
      AddCharToLineEnum(ch, c, 0, width, minW, natural);
      m_x = x;
      ++m_cur;
    } else {
      size_t B = BreakLine();
      // On success the callee has already stored the character and moved m_x, so only m_cur is
      // left to advance. On failure it has changed nothing, and the line can be finished at B.
      if (!JudgeCompressOrStretchLine(B, c, x, ch, settled)) {
        // The gap belonged between two characters that now end up on different lines.
        if (g > 0 && !m_layouts.empty()) m_layouts.back().dAdvance -= g;
        // DoLineBreak receives no width for the overflowing character, so it is handed over
        // through this member.
        m_pendingWidth = width;
        int r = DoLineBreak(B, m_x, false);
        CalCurBaseLineY();
        return r;
      }
      ++m_cur;
    }
    // Metrics are widened only after the character was accepted. One that moves to the next line
    // must not make this line taller.
    if (m_bFontChanged) WidenLineMetrics();
  }
  AlignLastLine();
  CalCurBaseLineY();
  return MP_PARA_DONE;
}

// Lets a line with mixed fonts fit its largest one. Descents are negative, so the deeper of -3 and
// -5 is found with min.
void CSimpleBlockParaProcessor::WidenLineMetrics() {
  m_lineAscent = std::max(m_lineAscent, m_maxAscent);
  m_lineDescent = std::min(m_lineDescent, m_maxDescent);
  m_lineHeight = std::max(m_lineHeight, m_maxHeight);
  m_heightAbove = std::max(m_heightAbove, m_maxHeight + m_maxDescent);
}

// Returns the index where the next line should start. Entry k of m_breaks describes the position
// after character k, so the search runs back from the last placed character: in "hello world"
// overflowing at index 8, the space at 5 gives 6.
size_t CSimpleBlockParaProcessor::BreakLine() {
  size_t found = m_cur;
  bool any = false;
  for (size_t k = m_cur; k-- > m_lineStart;) {
    char o = m_breaks[k];
    if (o != MP_LINEBREAK_MUST && o != MP_LINEBREAK_ALLOW) continue;
    // Inside a URL: no break after "/" before a plain Latin character.
    if (m_text[k] == '/' && k + 1 < m_len && static_cast<uint32_t>(m_text[k + 1]) < 0x100) {
      m_breaks[k] = MP_LINEBREAK_NONE;
      continue;
    }
    found = k + 1;
    any = true;
    break;
  }
  // A break that would leave just one character on the line counts as none, and the line is cut at
  // the overflowing character. Blanks after the chosen point are then skipped, which can carry B
  // beyond m_cur.
  size_t B = (!any || found == m_lineStart + 1) ? m_cur : found;
  while (B < m_len && (m_text[B] == ' ' || m_text[B] == 0x3000)) ++B;
  return B;
}

// Decides whether ch, spanning c to x, can stay on the line although x exceeds the width. If so,
// it adds the record and sets m_x. S is what the line can still shrink, already is what its marks
// have given up so far.
bool CSimpleBlockParaProcessor::JudgeCompressOrStretchLine(size_t B, double c, double x,
                                                           wchar_t ch, bool settled) {
  // If B lies beyond m_cur, the overflowing character is a blank swallowed by the break, so there
  // is nothing to squeeze in.
  if (!(m_lineStart < B && B <= m_cur)) return false;
  const bool compress = (m_cjk & MP_CJK_COMPRESS_PUNC) != 0;
  const bool hanging = (m_cjk & MP_CJK_HANGING_PUNC) != 0;
  const double over = x - m_W;
  double S = 0, already = 0;
  for (const __MP_CHARLAYOUTINFO& l : m_layouts) {
    if (l.dMinWidth > 0) S += std::max(0.0, l.dAdvance - l.dMinWidth);
    if (l.dMinWidth != 0 && l.dNaturalWidth > l.dAdvance) already += l.dNaturalWidth - l.dAdvance;
  }
  const bool compressible = IsCompressible(ch);
  if (compress && (!compressible || settled)) {
    double space = m_W - LastVisibleEnd(B - m_lineStart);
    // Squeezing must cost less than the space a break at B would leave. With 3 over, 2 already
    // taken and 10 left empty, 5 is below 10, so the line is compressed if S is at least 3.
    if (S >= over && over + already < space) {
      CompressCurLine(over);
      // The character keeps its full width and ends exactly at the edge: from 95 to 105 with width
      // 100, it moves to 90 and stays 10 wide.
      double nx = c - over;
      AddCharToLineEnum(ch, nx, 0, m_W - nx, settled ? -1 : 0, x - c);
      m_x = m_W;
      return true;
    }
    return false;
  }
  if (compress && !IsVertBang(ch)) {
    double h = 0.5 * (x - c);
    // The mark absorbs the overflow alone. At 90 with width 16 in a line of 100, 6 is over and
    // half is 8, so it is stored 10 wide with minimum 8.
    if (over <= h) {
      AddCharToLineEnum(ch, c, 0, m_W - c, h, 2 * h);
      m_x = m_W;
      return true;
    }
    // Even after full compression the mark has to start inside the line, and without hanging its
    // half width has to fit too.
    if (c - S >= m_W || (c - S > m_W - h && !hanging)) return false;
    // The mark shrinks to half and the line supplies the rest. At 96 with width 16 and line width
    // 100, 12 is over, the mark gives 8, the line gives 4, and the mark lands at 92.
    if (x - S - h <= m_W) {
      CompressCurLine(over - h);
      AddCharToLineEnum(ch, m_W - h, 0, h, h, 2 * h);
      m_x = m_W;
    } else {
      // Reached only with hanging on: all slack is used and the half-width mark still sticks out
      // past the edge.
      CompressCurLine(S);
      AddCharToLineEnum(ch, c - S, 0, h, h, 2 * h);
      m_x = c - S + h;
    }
    return true;
  }
  if (compress) {
    double w = x - c;
    if (c - S >= m_W || (c - S > m_W - w && !hanging)) return false;
    // These vertical marks are never halved. The line gives what it can, up to the overflow, and
    // hanging covers any remainder.
    double r = CompressCurLine(over);
    AddCharToLineEnum(ch, c - r, 0, w, 0, 0);
    m_x = c - r + w;
    return true;
  }
  if (hanging && compressible && c < m_W) {
    AddCharToLineEnum(ch, c, 0, x - c, 0, 0);
    m_x = x;
    return true;
  }
  return false;
}

// Takes up to d out of the line, sharing it by each mark's slack: slacks 8 and 4 with d 6 give
// cuts of 4 and 2. Returns the amount really taken, which is smaller than d when the slack runs
// out.
double CSimpleBlockParaProcessor::CompressCurLine(double d) {
  double T = 0;
  for (const __MP_CHARLAYOUTINFO& l : m_layouts)
    if (l.dMinWidth > 0 && l.dMinWidth < l.dAdvance) T += l.dAdvance - l.dMinWidth;
  if (T <= 0 || d <= 0) return 0;
  double r = std::min(T, d);
  double lost = 0;
  for (__MP_CHARLAYOUTINFO& l : m_layouts) {
    // Each record first moves left by what the marks before it lost, and only then adds its own
    // cut.
    l.dX -= lost;
    if (l.dMinWidth > 0 && l.dMinWidth < l.dAdvance) {
      double cut = r * (l.dAdvance - l.dMinWidth) / T;
      l.dAdvance -= cut;
      lost += cut;
    }
  }
  return r;
}

// Appends a record for ch using the font metrics loaded at this moment, so SetCurFontEngine must
// have run for the same character. A minimum m of 0 asks for the shrink limit to be worked out
// here.
void CSimpleBlockParaProcessor::AddCharToLineEnum(wchar_t ch, double x, double y, double advance,
                                                  double m, double n) {
  __MP_CHARLAYOUTINFO l;
  l.chCode = static_cast<uint32_t>(ch);
  l.bVisible = l.bStretchable = !IsBlank(ch);
  l.dX = x;
  l.dY = y;
  l.dAdvance = advance;
  l.nRotated = Vertical() && !m_engine->IsSouthGravityChar(ch) ? 1 : 0;
  l.nFontSlot = m_curSlot;
  l.dFontHeight = m_maxHeight;
  l.dFontAscent = m_maxAscent;
  l.dFontDescent = m_maxDescent;
  bool haveMetrics = false;
  if (Vertical() && m_curSlot == 1) {
    bool found = false;
    unsigned g = m_engine->GetVerticalGlyphIndex(ch, &found);
    if (found) {
      l.nVertGlyph = static_cast<int>(g);
      haveMetrics = m_engine->GetGlyphMetrics(g, l.gmGlyph) != 0;
    }
  }
  // Horizontal glyphs need their metrics only to place a compressed mark.
  if (!haveMetrics && !IsBlank(ch) && (Vertical() || IsCompressible(ch)))
    m_engine->GetCharMetrics(ch, l.gmGlyph);
  const bool compress = (m_cjk & MP_CJK_COMPRESS_PUNC) != 0;
  // Limits from the caller win, including -1 for settled marks. Otherwise a compressible mark gets
  // the larger of half its advance and its ink: advance 16 with ink 5 gives 8.
  if (m != 0 && advance >= m) {
    l.dMinWidth = m;
    l.dNaturalWidth = n;
  } else if (compress && IsCompressible(ch) && !IsVertBang(ch)) {
    double ink = (Vertical() && l.nVertGlyph) ? l.gmGlyph.dHeight : l.gmGlyph.dWidth;
    l.dMinWidth = std::max(0.5 * advance, ink);
    l.dNaturalWidth = advance;
  } else {
    l.dMinWidth = m;
    l.dNaturalWidth = n;
  }
  m_layouts.push_back(l);
}

// Places the baseline under the previous one. With 16 above the baseline and a previous descent of
// -4 the distance is 20, and a line gap of 1.5 makes it 30.
void CSimpleBlockParaProcessor::CalCurBaseLineY() {
  double d = m_heightAbove - m_prevDescent;
  double gap = m_lineGap > 0 ? m_lineGap : 1;
  // Only the very first line of the block hangs from the box top by its ascent. The first line of
  // a later paragraph is spaced like any other, starting from the box top ProcessParagraph stored
  // as previous baseline.
  if (!m_bFirstLine || m_enum->GetCharCount() > 0) m_baseline = m_prevBaseline + d * gap;
  else m_baseline = m_box.dY0 + m_lineAscent;
  for (__MP_CHARLAYOUTINFO& l : m_layouts) l.dY = m_baseline;
  m_prevBaseline = m_baseline;
  m_prevDescent = m_lineDescent;
  m_prevHeight = m_lineHeight;
}
