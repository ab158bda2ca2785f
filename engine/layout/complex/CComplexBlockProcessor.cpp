// The complex processor's input side: copying the caller's elements (checked, since they
// come from documents), one font per character through the element it belongs to, the
// font-width policy, and the loop over paragraphs.
#include "engine/layout/complex/CComplexBlockProcessor.h"

#include "engine/layout/core/CMPFontEngine.h"
#include "engine/layout/core/MPCodeConvert.h"
#include "engine/layout/core/MPLineBreak.h"

#include <linebreak.h>

#include <cfloat>
#include <cmath>
#include <cwchar>

namespace {

bool Finite(double v) { return std::isfinite(v); }
bool FiniteBox(const __MP_BOX& b) {
  return Finite(b.dX0) && Finite(b.dY0) && Finite(b.dX1) && Finite(b.dY1);
}
bool FiniteMargins(const double* m) {
  return Finite(m[0]) && Finite(m[1]) && Finite(m[2]) && Finite(m[3]);
}
// Sizes beyond any page are refused before they reach a font engine, which scales them into
// integer pixel sizes.
const double kMaxFontSize = 1e5;
bool FiniteFont(const __MP_FONT& f) {
  // Zero passes, but a negative size does not. RememberFontAnswers treats size 0 as a case of its
  // own.
  return Finite(f.dFontSize) && Finite(f.dFlagSize) && f.dFontSize >= 0 &&
         f.dFontSize <= kMaxFontSize && f.dFlagSize >= 0 && f.dFlagSize <= kMaxFontSize;
}

// The assembled text stays far from int's end, so indices past it never wrap.
const int kMaxText = 1 << 30;

// The characters a text holds, or -1 when a given length runs past its terminating NUL or
// counts characters of an absent text (the caller's count would read past what it carries).
int TextLength(const wchar_t* text, int length) {
  if (!text) return length > 0 ? -1 : 0;
  if (length < 0) {
    size_t n = std::wcslen(text);
    return n > static_cast<size_t>(kMaxText) ? -1 : static_cast<int>(n);
  }
  // The scan stops at the given length, so text without a terminator is not read past it. For
  // "abc" a length of 2 gives 2 and a length of 5 gives -1. The callers check the result against
  // kMaxText.
  size_t n = wcsnlen(text, static_cast<size_t>(length));
  return n < static_cast<size_t>(length) ? -1 : length;
}

// The element a content piece stands for: only the fields its kind carries are taken, the
// rest keep the element defaults. False for a group piece without its group record.
bool PieceToElement(const __MP_CONTENTPIECE& p, __MP_COMPLEXINFO* out) {
  __MP_COMPLEXINFO& i = *out;
  i.nType = p.nPieceType;
  i.nAlign = p.nParaAlign;
  i.dFirstLineIndent = p.dParaFirstLineIndent;
  i.nLineSpacingMode = p.nParaLineSpacingMode;
  i.dLineSpacing = p.dParaLineSpacing;
  i.dParaSpacing = p.dParaSpaceBefore;
  i.font = p.font;
  switch (p.nPieceType) {
    case 0:
    case 1:
      // Kind 1 stands for a line end, which AddElement writes itself, so any text it carries is
      // dropped.
      i.pszText = p.nPieceType == 0 ? p.pszText : nullptr;
      i.nTextLen = p.nTextLen;
      i.dTabWidth = p.dTabWidth;
      i.dLetterSpacing = p.dLetterSpacing;
      i.dWordSpacing = p.dWordSpacing;
      return true;
    case 2: case 3: case 4: case 5:
      i.nVertAlign = p.nObjVAlign;
      i.nBaselinePos = p.nBaselinePerMille;
      i.bTurnsWithText = p.bTurnWithText;
      i.rcBox = p.rcObject;
      i.dMargin[0] = p.dMarginLeft;
      i.dMargin[1] = p.dMarginRight;
      i.dMargin[2] = p.dMarginTop;
      i.dMargin[3] = p.dMarginBottom;
      return true;
    case 6: {
      // pGroup is untyped: the piece kind alone decides which record it is read as. Only pointers
      // are taken here; CopyAtoms copies the atoms later.
      auto* g = static_cast<const __MP_RUBYGROUP*>(p.pGroup);
      if (!g) return false;
      i.pRubyBase = g->pBase;
      i.nRubyBaseCount = g->nBaseCount;
      i.pRubyText = g->pRuby;
      i.nRubyTextCount = g->nRubyCount;
      i.nRubyAlign = g->nAlign;
      i.nRubyPosition = g->nPosition;
      return true;
    }
    case 7: {
      auto* g = static_cast<const __MP_HORINVERGROUP*>(p.pGroup);
      if (!g) return false;
      i.pAtoms = g->pItems;
      i.nAtomCount = g->nCount;
      i.bFitToLine = g->bFitToLine;
      return true;
    }
    case 8: {
      auto* g = static_cast<const __MP_COMBINELINESGROUP*>(p.pGroup);
      if (!g) return false;
      i.pAtoms = g->pItems;
      i.nAtomCount = g->nCount;
      i.nLineCount = g->nLineCount;
      // AddElement checks this offset against the characters the group holds.
      i.nStartOffset = g->nConsumed;
      return true;
    }
    default:
      return false;
  }
}

// A double box extent that overflowed to infinity is held at the largest double instead.
double Extent(double a, double b) {
  // The absolute value lets a box with swapped corners keep its size.
  double d = std::fabs(b - a);
  return Finite(d) ? d : DBL_MAX;
}

}  // namespace

CComplexBlockProcessor::CComplexBlockProcessor(const __MP_BOX& box) { SetBoundingBox(box); }

CComplexBlockProcessor::~CComplexBlockProcessor() { DestroyFontEngine(); }

void CComplexBlockProcessor::SetBoundingBox(const __MP_BOX& box) {
  m_dBoundW = m_dLineLen = Extent(box.dX0, box.dX1);
  m_dBoundH = m_dAreaHeight = Extent(box.dY0, box.dY1);
}

// In vertical text the lines run along the box's height: a box 100 wide and 300 high gives a line
// length of 300 and an area height of 100. The direction must be set before this call.
void CComplexBlockProcessor::SetTransformedBoundingBox(const __MP_BOX& box) {
  SetBoundingBox(box);
  if (m_direction == MP_DIRECTION_VERTICAL) {
    m_dBoundW = m_dLineLen = Extent(box.dY0, box.dY1);
    m_dBoundH = m_dAreaHeight = Extent(box.dX0, box.dX1);
  }
}

void CComplexBlockProcessor::SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) {
  m_hyphLang = language;
  // For the automatic setting nothing is loaded yet; PrepareProcessSingleParagraph does it once it
  // has guessed the language.
  if (language != MP_HYPHENATION_AUTO) m_bHyphLoaded = m_hyphenator.Load(language);
}

void CComplexBlockProcessor::SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) {
  m_punctStyle = style;
  // Ruby and combined lines are laid out by their own processors, which must follow the same style
  // as the main text.
  m_rubyProc->SetPunctuationVerticalStyle(style);
  m_combineProc->SetPunctuationVerticalStyle(style);
}

void CComplexBlockProcessor::SetLayoutDirection(MP_DIRECTION_TYPE direction) {
  m_direction = direction;
  m_rubyProc->SetLayoutDirection(direction);
  m_combineProc->SetLayoutDirection(direction);
  if (m_font) m_font->SetVertical(direction == MP_DIRECTION_VERTICAL);
  // Remembered answers belong to the old direction, so they must not be used after the switch.
  ForgetFontAnswers();
}

void CComplexBlockProcessor::SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) {
  m_bGap = (env & MP_CJK_LATIN_GAP) != 0;
  m_bHanging = (env & MP_CJK_HANGING_PUNC) != 0;
  m_bCompress = (env & MP_CJK_COMPRESS_PUNC) != 0;
  m_bHalfStart = (env & MP_CJK_HALF_OPENING_MARK) != 0;
  // Just the gap and compression settings reach the group processors; hanging marks and half-width
  // opening marks stay with the main line.
  m_rubyProc->SetSpacing(m_bGap, m_bCompress);
  m_combineProc->SetSpacing(m_bGap, m_bCompress);
}

void CComplexBlockProcessor::SetCustomFontEngine(IMPFontEngine* engine) {
  DestroyFontEngine();
  m_bCustomEngine = true;
  m_font.reset(new CMPFontEngineDecorator());
  m_font->SetCustomFontEngine(engine);
  m_font->Init();
  m_font->SetVertical(m_direction == MP_DIRECTION_VERTICAL);
  // The group processors borrow the raw pointer of m_font, so they must be handed the new one
  // whenever it is replaced.
  m_rubyProc->SetCustomFontEngine(m_font.get());
  m_combineProc->SetCustomFontEngine(m_font.get());
  // The new engine holds no element's font yet. Without this, CheckFontEngine would take the last
  // element as loaded and skip the load.
  m_nLoadedElem = -1;
  ForgetFontAnswers();
}

void CComplexBlockProcessor::InitFontEngine(MP_MEASURE_TYPE unit, int dpi) {
  DestroyFontEngine();
  m_bCustomEngine = false;
  // This engine is created here, so DestroyFontEngine may also destroy it through the decorator; a
  // caller's engine is left alone.
  m_font.reset(new CMPFontEngineDecorator(new CMPFontEngine(unit, dpi)));
  m_font->Init();
  m_font->SetVertical(m_direction == MP_DIRECTION_VERTICAL);
  m_rubyProc->SetCustomFontEngine(m_font.get());
  m_combineProc->SetCustomFontEngine(m_font.get());
  m_nLoadedElem = -1;
  ForgetFontAnswers();
}

void CComplexBlockProcessor::DestroyFontEngine() {
  // The decorator's Destroy reaches its inner engine, which a caller's engine must not see.
  if (m_font && !m_bCustomEngine) m_font->Destroy();
  // The borrowed pointers are cleared before the decorator is freed, so neither group processor is
  // left with a dangling one.
  m_rubyProc->SetCustomFontEngine(nullptr);
  m_combineProc->SetCustomFontEngine(nullptr);
  m_font.reset();
  // Policies are keyed by font id, and another engine may give the same id to a different font.
  m_policy.clear();
  m_bPolicyCached = false;
  PolicyChanged();
}

void CComplexBlockProcessor::InitLineBreak() { init_linebreak(); }

bool CComplexBlockProcessor::FontPolicy(long id, double* value) const {
  auto it = m_policy.find(id);
  // With no entry, *value is left untouched, so the caller must test the result first.
  if (it == m_policy.end()) return false;
  *value = it->second;
  return true;
}

// ---- input ----

void CComplexBlockProcessor::RotateObject(__MP_BOX& box, double* m) const {
  // A quarter turn: the old top and bottom margins become left and right, the old right becomes
  // top and the old left becomes bottom. A box 30 by 10 becomes 10 by 30 with its corner at zero,
  // so its former position is lost.
  double l = m[0], r = m[1], t = m[2], b = m[3];
  m[0] = t;
  m[1] = b;
  m[2] = r;
  m[3] = l;
  double w = Extent(box.dX0, box.dX1), h = Extent(box.dY0, box.dY1);
  box = __MP_BOX{0, 0, h, w};
}

// Copies a group's atoms into the element and adds up its characters. It stops at the first atom
// it refuses and leaves the earlier ones in place; AddElement then fails and RunBuilt drops the
// whole list.
bool CComplexBlockProcessor::CopyAtoms(Element& e, const __MP_BASICATOM* atoms, int count,
                                       bool horInVer, std::vector<__MP_BASICATOM>& out) {
  if (count < 0 || count > kMaxGroupAtoms || (count > 0 && !atoms)) return false;
  for (int i = 0; i < count; ++i) {
    __MP_BASICATOM a = atoms[i];  // our copy: the caller's atoms are never written
    if (!FiniteBox(a.rcBox) || !FiniteMargins(a.dMargin) || !FiniteFont(a.font)) return false;
    if (horInVer) {
      a.font.bFlag1 = a.font.bFlag2 = false;
      // With the turn flag cleared, a kind 4 atom in such a group is rotated below when the text
      // is vertical.
      a.bTurnsWithText = false;
    }
    // The flagged size must be smaller than the font size; at equal or larger sizes both flags go
    // off.
    if (a.font.dFlagSize >= a.font.dFontSize) a.font.bFlag1 = a.font.bFlag2 = false;
    if (m_direction == MP_DIRECTION_VERTICAL && a.nKind == 4 && !a.bTurnsWithText)
      RotateObject(a.rcBox, a.dMargin);
    if (a.nBaselinePos > 1000) a.nBaselinePos = 1000;
    // FinishElements hands these names out again under the same test and in the same order. Change
    // one test without the other and atoms get the wrong fonts.
    if ((a.font.nFontType == 0 || a.font.nFontType == 1) && a.font.pszFontName) {
      e.atomFonts.emplace_back(static_cast<const wchar_t*>(a.font.pszFontName));
    }
    if (a.nKind == 0) {
      int n = TextLength(a.pszText, a.nTextLen);
      // Comparing with the room left, rather than adding first, keeps the sum from overflowing.
      if (n < 0 || n > kMaxText - e.info.nCharTotal) return false;
      // An atom without text still stores an empty string, because FinishElements takes one string
      // for every kind 0 atom.
      e.atomTexts.emplace_back(a.pszText ? std::wstring(a.pszText, static_cast<size_t>(n))
                                         : std::wstring());
      a.nTextLen = n;
      e.info.nCharTotal += n;
    } else {
      // An atom of another kind counts as one character, so "ab" and an object make 3.
      e.info.nCharTotal += 1;
    }
    out.push_back(a);
  }
  return true;
}

void CComplexBlockProcessor::ClearElements() {
  m_elements.clear();
  m_ranges.clear();
  m_textElements.clear();
  m_nRangeSteps = 0;
  m_text.clear();
}

int CComplexBlockProcessor::ElementAt(int index) const {
  // Ranges of elements with text follow each other along the text: the last one starting at
  // or before the index is the only one that can hold it.
  size_t lo = 0, hi = m_textElements.size();
  // Finds the first range that starts after the index. With starts 0, 3 and 4 and index 3, lo ends
  // at 2, so the second range is the candidate; its end is tested afterwards.
  while (lo < hi) {
    ++m_nRangeSteps;
    const size_t mid = lo + (hi - lo) / 2;
    if (m_ranges[static_cast<size_t>(m_textElements[mid])].start <= index) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return -1;
  const int k = m_textElements[lo - 1];
  const Range& r = m_ranges[static_cast<size_t>(k)];
  return index >= r.start && index < r.end ? k : -1;
}

// One element from a caller's record. The element keeps its own copies of everything the
// record points to; FinishElements points the copy at them once the list stops growing.
bool CComplexBlockProcessor::AddElement(const __MP_COMPLEXINFO& src) {
  // The element joins the list before it is checked, so a refused one stays there until RunBuilt
  // clears everything.
  m_elements.emplace_back();
  Element& e = m_elements.back();
  e.info = src;
  __MP_COMPLEXINFO& d = e.info;
  d.nCharTotal = 0;
  if (!Finite(d.dLineSpacing) || !Finite(d.dParaSpacing) || !Finite(d.dFirstLineIndent) ||
      !Finite(d.dTabWidth) || !Finite(d.dLetterSpacing) || !Finite(d.dWordSpacing) ||
      !FiniteBox(d.rcBox) || !FiniteMargins(d.dMargin) || !FiniteFont(d.font))
    return false;
  if (d.font.dFlagSize >= d.font.dFontSize) d.font.bFlag1 = d.font.bFlag2 = false;
  // A handle (type 2) is kept as given, while names are copied. For any other type, or a missing
  // name, the pointer is nulled so that no stray value reaches a load.
  if ((d.font.nFontType == 0 || d.font.nFontType == 1) && d.font.pszFontName) {
    e.fontName = static_cast<const wchar_t*>(d.font.pszFontName);
  } else if (d.font.nFontType != 2) {
    d.font.pszFontName = nullptr;
  }
  const int n = static_cast<int>(m_text.size());
  int len = 1;  // the characters the element adds to the assembled text
  switch (d.nType) {
    case 0:
      len = TextLength(d.pszText, d.nTextLen);
      // The limit applies to the whole assembled text, so the room left depends on the elements
      // before this one.
      if (len < 0 || len > kMaxText - n) return false;
      e.text.assign(d.pszText ? d.pszText : L"", static_cast<size_t>(len));
      m_text += e.text;
      d.nTextLen = len;
      break;
    case 1:
      // The newline ends the paragraph: RunParagraphs splits the text at this character.
      m_text.push_back(L'\n');
      break;
    case 2: case 3: case 4: case 5:
      if (d.nBaselinePos > 1000) d.nBaselinePos = 1000;
      // Objects that stay upright are turned here, once, so the line layout can treat the box's
      // width as the extent along the line.
      if (m_direction == MP_DIRECTION_VERTICAL && !d.bTurnsWithText)
        RotateObject(d.rcBox, d.dMargin);
      // One placeholder per object or group gives it a single index in the text, so ElementAt can
      // find it like any character.
      m_text.push_back(L'@');
      break;
    case 6:
      // The base goes before the ruby text because both add to the same string and font lists,
      // which FinishElements reads back in that order.
      if (!CopyAtoms(e, src.pRubyBase, src.nRubyBaseCount, false, e.atoms) ||
          !CopyAtoms(e, src.pRubyText, src.nRubyTextCount, false, e.rubyText))
        return false;
      m_text.push_back(L'@');
      break;
    case 7: case 8:
      if (!CopyAtoms(e, src.pAtoms, src.nAtomCount, d.nType == 7, e.atoms)) return false;
      // The characters already placed cannot be more than the group holds.
      if (d.nType == 8 && (d.nStartOffset < 0 || d.nStartOffset > d.nCharTotal)) return false;
      m_text.push_back(L'@');
      break;
    default:
      return false;
  }
  // Empty text gets no entry in m_textElements, so the search cannot return it. It still gets a
  // range of -1, because m_ranges must match m_elements index for index.
  if (len > 0) {
    m_textElements.push_back(static_cast<int>(m_ranges.size()));
    m_ranges.push_back({n, n + len});
  } else {
    m_ranges.push_back({-1, -1});
  }
  return true;
}

// Must run after the last AddElement: short strings may keep their characters inside the string
// object, so growing the vector could move them and leave these pointers dangling.
void CComplexBlockProcessor::FinishElements() {
  for (Element& e : m_elements) {
    e.info.pszText = e.text.empty() ? nullptr : e.text.c_str();
    if (!e.fontName.empty()) e.info.font.pszFontName = e.fontName.c_str();
    // The two counters run on from the base atoms into the ruby atoms; resetting them between the
    // lists would mix up texts and fonts.
    size_t t = 0, f = 0;
    for (auto* list : {&e.atoms, &e.rubyText}) {
      for (__MP_BASICATOM& a : *list) {
        if (a.nKind == 0) a.pszText = e.atomTexts[t++].c_str();
        if ((a.font.nFontType == 0 || a.font.nFontType == 1) && a.font.pszFontName)
          a.font.pszFontName = e.atomFonts[f++].c_str();
      }
    }
    // An element is one kind of group at most, so ruby base and plain atoms can share the same
    // storage.
    e.info.pRubyBase = e.info.pAtoms = e.atoms.data();
    e.info.pRubyText = e.rubyText.data();
  }
}

void CComplexBlockProcessor::ResetCallState() {
  m_nCurIndex = 0;
  m_dUsedHeight = m_dCurBaseline = m_dPrevBaseline = m_dPrevDescent = 0;
  m_dPrevFontDescent = m_dPrevLineHeight = m_dPrevParaSpacing = 0;
  m_dLineTop = m_dCurAscent = m_dCurDescent = m_dMaxHeight = 0;
  m_dFontHeight = m_dFontDescent = m_dSpacingHeight = 0;
  // Element numbers refer to the previous call's list, so caches based on them must go. Font
  // policies and remembered widths belong to fonts and are kept between calls.
  m_nCacheElem = m_nCacheStart = m_nCacheEnd = m_nLoadedElem = -1;
  m_pAnswers = nullptr;  // the engine may have loaded others since: the next load tells
  m_bFirstLine = false;
  m_bHasKerning = m_bHasVertical = false;
  m_dFontMaxAscent = m_dFontMaxDescent = m_dFontMaxHeight = 0;
  m_bFontChanged = false;
  m_lang = "zh";
  // An end before the text makes the first paragraph guess its language; until then "zh" stands.
  m_nLangEnd = -1;
  m_nParaStart = 0;
  m_nParaAlign = m_nParaSpacingMode = 0;
  m_dParaLineSpacing = m_dParaSpacing = m_dParaIndent = 0;
  m_dNarrowest = m_dWidest = 0;
}

int CComplexBlockProcessor::ProcessText(const __MP_CBLOCK_INPUTINFO& input, bool countOnly,
                                        bool strict) {
  __MP_INITIALSTATEPARA state;
  return ProcessTextEx(input, state, countOnly, strict);
}

int CComplexBlockProcessor::ProcessTextEx(const __MP_CBLOCK_INPUTINFO& input,
                                          const __MP_INITIALSTATEPARA& state, bool countOnly,
                                          bool strict) {
  ResetCallState();
  ClearElements();
  bool built = true;
  if (input.pInfos && input.nCount > 0) {
    // Building stops at the first refused element. A null list or a count of zero or less is not
    // an error here: the text stays empty and the run ends with MP_COMPLEX_NO_TEXT.
    m_elements.reserve(static_cast<size_t>(input.nCount));
    for (int i = 0; i < input.nCount && built; ++i) built = AddElement(input.pInfos[i]);
  }
  return RunBuilt(built, state, countOnly, strict);
}

int CComplexBlockProcessor::ProcessTextEx(const __MP_CONTENTPIECE* pieces, int count,
                                          const __MP_INITIALSTATEPARA& state, bool countOnly,
                                          bool strict) {
  ResetCallState();
  ClearElements();
  bool built = true;
  if (pieces && count > 0) {
    m_elements.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count && built; ++i) {
      // A fresh record for every piece, so fields its kind does not set keep their defaults
      // instead of the previous piece's values.
      __MP_COMPLEXINFO info;
      built = PieceToElement(pieces[i], &info) && AddElement(info);
    }
  }
  return RunBuilt(built, state, countOnly, strict);
}

int CComplexBlockProcessor::RunBuilt(bool built, const __MP_INITIALSTATEPARA& state,
                                     bool countOnly, bool strict) {
  // The layout box is set up even when the input is refused.
  TransformLayoutBoxBlock();
  if (!m_font || !built) {
    // One refused element discards the entire input; nothing is laid out from the part before it.
    ClearElements();
    return MP_COMPLEX_NO_TEXT;
  }
  // Needed before any font is loaded, since CheckFontEngine reads the font name through the
  // pointer set here.
  FinishElements();
  m_bCountOnly = countOnly;
  m_bStrict = strict;
  return RunParagraphs(state.bNewParagraph);
}

int CComplexBlockProcessor::RunParagraphs(bool newParagraph) {
  // Quotation marks without a vertical glyph in their font are swapped for the corner mark at the
  // same place in the second list. Just the assembled text changes, not the element's own copy.
  if (m_direction == MP_DIRECTION_VERTICAL) {
    const wchar_t* marks = CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK;
    const wchar_t* corners = CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK;
    for (size_t i = 0; i < m_text.size(); ++i) {
      const wchar_t* p = std::wcschr(marks, m_text[i]);
      // wcschr also matches the list's terminator, so a NUL in the text would otherwise pass as a
      // mark.
      if (!p || !*p) continue;
      // This loads the font of the character's own element, so the glyph lookup below asks the
      // right font.
      if (!GetCurComplexBlock(static_cast<int>(i))) continue;
      bool found = false;
      m_font->GetVerticalGlyphIndex(m_text[i], &found);
      if (!found) m_text[i] = corners[p - marks];
    }
    m_nCacheElem = m_nCacheStart = m_nCacheEnd = -1;
  }
  if (m_text.empty()) return MP_COMPLEX_NO_TEXT;
  const int total = static_cast<int>(m_text.size());
  while (m_nCurIndex < total) {
    int r = PrepareProcessSingleParagraph(newParagraph);
    if (r != MP_COMPLEX_DONE) return r;
    // A paragraph includes its newline: "ab\ncd" gives "ab\n" and "cd". The loop itself does not
    // move m_nCurIndex; it relies on the line layout to do so.
    size_t lf = m_text.find(L'\n', static_cast<size_t>(m_nCurIndex));
    size_t end = lf == std::wstring::npos ? m_text.size() : lf + 1;
    m_paraText = m_text.substr(static_cast<size_t>(m_nCurIndex), end - m_nCurIndex);
    r = ProcessParagraphLayout();
    if (r != MP_COMPLEX_DONE) return r;
  }
  return MP_COMPLEX_DONE;
}

// ---- elements and fonts ----

const CComplexBlockProcessor::Element* CComplexBlockProcessor::GetCurComplexBlock(int index) {
  // Besides finding the element, this sets the current width class, tab width and font that later
  // measuring uses, so it must come before any font question about the index. Null means an index
  // out of range, no element, or a font that failed to load.
  if (index < 0 || index >= static_cast<int>(m_text.size())) return nullptr;
  wchar_t c = m_text[static_cast<size_t>(index)];
  const uint32_t u = static_cast<uint32_t>(c);
  if (u < m_wide.size()) {
    // The test depends on the character alone: asked once a character.
    if (m_wide[u] < 0) m_wide[u] = m_font->IsWideChar(c) ? 1 : 0;
    m_nWide = m_wide[u];
  } else {
    m_nWide = m_font->IsWideChar(c) ? 1 : 0;
  }
  // Neighbouring indices mostly share an element, so the search is skipped while the index stays
  // inside the cached range.
  if (!(m_nCacheElem >= 0 && index >= m_nCacheStart && index < m_nCacheEnd)) {
    m_nCacheElem = ElementAt(index);
    if (m_nCacheElem < 0) return nullptr;
    m_nCacheStart = m_ranges[static_cast<size_t>(m_nCacheElem)].start;
    m_nCacheEnd = m_ranges[static_cast<size_t>(m_nCacheElem)].end;
  }
  const Element& e = m_elements[static_cast<size_t>(m_nCacheElem)];
  m_dTabWidth = e.info.dTabWidth;
  // Asked for every character: the element's font is nearly always the one loaded.
  const int check = m_nCacheElem == m_nLoadedElem ? 0 : CheckFontEngine(m_nCacheElem, index);
  if (check < 0) return nullptr;
  m_bFontChanged = check == 1;
  if (m_direction == MP_DIRECTION_VERTICAL) {
    bool found = true;
    bool turn = false;
    // The fullwidth colon is turned in style 2 alone, the listed marks in any style, and both just
    // when the font has no vertical glyph for them. This needs the element's font, hence after the
    // load.
    if (c == 0xFF1A && m_punctStyle == 2) {
      m_font->GetVerticalGlyphIndex(c, &found);
      turn = !found;
    } else if (std::wcschr(CMercEnviroment::MC_STRING_CHS_CHANGE_DIREC_PUNC, c) && c) {
      m_font->GetVerticalGlyphIndex(c, &found);
      turn = !found;
    }
    if (turn) m_font->SetCharSouthGravityOrNot(c, false);
  }
  return &e;
}

bool CComplexBlockProcessor::LoadElementFont(const Element& e) {
  const __MP_FONT& f = e.info.font;
  // The loads report success as nonzero. Types 0 and 1 need a name and fail without one; type 2
  // passes the pointer on as a handle.
  switch (f.nFontType) {
    case 0:
      return f.pszFontName &&
             m_font->LoadFont(static_cast<const wchar_t*>(f.pszFontName), f.dFontSize,
                              f.nFontStyle, f.nFontWeight) != 0;
    case 1:
      return f.pszFontName &&
             m_font->LoadFontFile(static_cast<const wchar_t*>(f.pszFontName), f.dFontSize,
                                  f.nFontStyle, f.nFontWeight) != 0;
    case 2:
      return m_font->LoadFontHandle(f.pszFontName, f.dFontSize, f.nFontStyle,
                                    f.nFontWeight) != 0;
    default:
      return false;
  }
}

// Returns 0 when nothing had to be loaded, 1 after a load and -1 when it failed.
int CComplexBlockProcessor::CheckFontEngine(int element, int index) {
  if (element == m_nLoadedElem) return 0;
  m_pAnswers = nullptr;
  m_nLoadedElem = element;
  if (element < 0 || element >= static_cast<int>(m_elements.size())) return 0;
  const Element& e = m_elements[static_cast<size_t>(element)];
  bool low = false, high = false;
  // An object or group has no text of its own, so neither flag is set and it counts as non-ASCII.
  for (wchar_t c : e.text) (static_cast<uint32_t>(c) < 0x80 ? low : high) = true;
  const MP_FONTCHARSET_TYPE charset = low && high ? MP_FONTCHARSET_BOTH
                                       : low       ? MP_FONTCHARSET_ASCII
                                                   : MP_FONTCHARSET_NONASCII;
  m_font->SetSupportedCharset(charset);
  m_dCurFontSize = e.info.font.dFontSize;
  if (!LoadElementFont(e)) {
    // Forgetting the element makes the next question try the load again, rather than carry on with
    // whatever font is active.
    m_nLoadedElem = -1;
    return -1;
  }
  RememberFontAnswers(e, static_cast<int>(charset));
  m_bHasKerning = m_font->HasKerning();
  m_bHasVertical = m_font->HasVertical();
  m_dFontMaxAscent = m_font->GetHoriLayoutMaxAscent();
  m_dFontMaxDescent = m_font->GetHoriLayoutMaxDescent();
  m_dFontMaxHeight = m_font->GetMaxHeight();
  // Comes last because it measures with the font just loaded and divides by m_dCurFontSize.
  EvaluatePolicy(m_text[static_cast<size_t>(index)]);
  return 1;  // loaded (a flag, not a result code)
}

// Some fonts report widths that disagree with their glyph advances; those get one uniform
// advance for their Chinese characters. A glyph that cannot be measured (width or advance
// not above 0) decides nothing, so no entry can hold an infinite or undefined ratio.
void CComplexBlockProcessor::EvaluatePolicy(wchar_t c) {
  long id = m_font->GetActiveFontID();
  // The first decision for a font stands here; later changes come from GetAdjustedCharWidth. Id 0
  // gets no policy.
  if (id == 0 || m_policy.count(id)) return;
  double w = m_font->GetCharWidth(c);
  __MP_GLYPHMETRICS gm;
  m_font->GetCharMetrics(c, gm);
  double a = gm.dHoriAdvance;
  if (!(w > 0) || !(a > 0) || !(m_dCurFontSize > 0)) return;
  // Up to 10 percent difference counts as agreement. A positive entry is the advance per unit of
  // font size: width 10, advance 12 and size 20 give 0.6 for a Chinese character. Otherwise -1
  // means a mismatch seen on another character, -2 agreement seen on another character, and -3
  // agreement on a Chinese one.
  double r = a / w;
  bool chinese = MPIsChineseChar(c);
  if (r > 1.1 || r < 0.9)
    m_policy[id] = chinese ? a / m_dCurFontSize : -1.0;
  else
    m_policy[id] = chinese ? -3.0 : -2.0;
  // The cached pointer may be the null remembered from before this entry existed.
  m_bPolicyCached = false;
  PolicyChanged();
}

double* CComplexBlockProcessor::PolicyOf(long id) {
  // Asked for every character: the font seldom changes between two.
  if (!m_bPolicyCached || id != m_nPolicyId) {
    auto it = id ? m_policy.find(id) : m_policy.end();
    // A missing policy is cached too, as null. Code that adds or removes entries in m_policy must
    // therefore clear m_bPolicyCached.
    m_pPolicy = it == m_policy.end() ? nullptr : &it->second;
    m_nPolicyId = id;
    m_bPolicyCached = true;
  }
  return m_pPolicy;
}

void CComplexBlockProcessor::ForgetFontAnswers() {
  for (FontAnswers& a : m_answers) {
    // Clearing the flag is enough for the widths: RememberFontAnswers resets them when it takes
    // the slot again.
    a.used = false;
    a.kerning.reset();
  }
  m_pAnswers = nullptr;
}

void CComplexBlockProcessor::RememberFontAnswers(const Element& e, int charset) {
  // Picks the slot for the loaded font: one with the same description if there is one, else a free
  // one, else the one unused for longest. On the early returns the pointer stays null and widths
  // are not remembered.
  m_pAnswers = nullptr;
  // A vertical decorator's answers follow the last character it turned.
  if (m_font->IsVertical()) return;
  const __MP_FONT& f = e.info.font;
  // A load of size 0 keeps the size the engine held: the element's own fields do not say
  // what its answers are.
  if (!(f.dFontSize > 0)) return;
  const bool named = f.nFontType == 0 || f.nFontType == 1;
  const wchar_t* name = named ? static_cast<const wchar_t*>(f.pszFontName) : nullptr;
  const long id = m_font->GetActiveFontID();
  ++m_nAnswersClock;
  FontAnswers* oldest = &m_answers[0];
  for (FontAnswers& a : m_answers) {
    // The id is compared as well as the request, because the same name and size may lead to
    // another font after a reload.
    if (a.used && a.type == f.nFontType && a.style == f.nFontStyle &&
        a.weight == f.nFontWeight && a.charset == charset && a.size == f.dFontSize &&
        a.id == id && (named ? name && a.name == name : a.handle == f.pszFontName)) {
      a.lastUse = m_nAnswersClock;
      m_pAnswers = &a;
      return;
    }
    // Once a free slot is chosen, used ones cannot displace it.
    if (!a.used || (oldest->used && a.lastUse < oldest->lastUse)) oldest = &a;
  }
  // Without a name the font cannot be recognised later, so it takes no slot.
  if (named && !name) return;
  FontAnswers& a = *oldest;
  a.used = true;
  a.type = f.nFontType;
  a.style = f.nFontStyle;
  a.weight = f.nFontWeight;
  a.charset = charset;
  a.size = f.dFontSize;
  a.id = id;
  a.name = named ? name : L"";
  a.handle = named ? nullptr : f.pszFontName;
  a.lastUse = m_nAnswersClock;
  a.widthKnown.fill(false);
  // Generation 0 marks an empty entry, which is why PolicyChanged skips that value.
  a.adjustedGen.fill(0);
  a.kerning.reset();
  m_pAnswers = &a;
}

void CComplexBlockProcessor::PolicyChanged() {
  // Raising the generation makes all remembered widths stale at once, without touching the tables.
  // When the counter wraps to 0, old entries could seem current again, so they are emptied and
  // counting restarts at 1.
  if (++m_nPolicyGen != 0) return;
  for (FontAnswers& a : m_answers) a.adjustedGen.fill(0);
  m_nPolicyGen = 1;
}

// A character below 256 answered with the font's width keeps the answer until the font's
// policy changes (a load of a new font, a Chinese character deciding it).
double CComplexBlockProcessor::GetAdjustedCharWidth(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  FontAnswers* memo = m_pAnswers && u < m_pAnswers->adjusted.size() ? m_pAnswers : nullptr;
  if (memo && memo->adjustedGen[u] == m_nPolicyGen) return memo->adjusted[u];
  auto width = [this, memo, u](double w) {
    // The result is stored just when the font's own width is marked as known for this character;
    // otherwise it is worked out again next time.
    if (memo && memo->widthKnown[u]) {
      memo->adjusted[u] = w;
      memo->adjustedGen[u] = m_nPolicyGen;
    }
    return w;
  };
  double* policy = PolicyOf(FontActiveID());
  double w = FontCharWidth(c);
  // No policy, or agreement confirmed on a Chinese character, means the reported width is right as
  // it is.
  if (!policy || *policy == -3.0) return width(w);
  bool chinese = MPIsChineseChar(c);
  // A reference into m_policy, so assigning to it changes the policy for every later character of
  // this font.
  double& e = *policy;
  // The first measurable Chinese character settles an open policy. With width 20, advance 16 and
  // size 20 the ratio is 0.8, so the entry becomes 0.8 and later Chinese characters get 16 as
  // well.
  if (e == -2.0) {
    if (!chinese) return width(w);
    __MP_GLYPHMETRICS gm;
    m_font->GetCharMetrics(c, gm);
    double a = gm.dHoriAdvance;
    // A glyph that cannot be measured leaves the question open, and the width is not remembered.
    if (!(w > 0) || !(a > 0) || !(m_dCurFontSize > 0)) return w;
    double r = a / w;
    PolicyChanged();
    if (r > 1.1 || r < 0.9) {
      e = a / m_dCurFontSize;
      return a;
    }
    e = -3.0;
    return w;
  }
  // Reported widths are known to be off, so the glyph's own advance is used. A Chinese character
  // also fixes the uniform advance for those after it.
  if (e == -1.0) {
    __MP_GLYPHMETRICS gm;
    m_font->GetCharMetrics(c, gm);
    if (chinese && gm.dHoriAdvance > 0 && m_dCurFontSize > 0) {
      e = gm.dHoriAdvance / m_dCurFontSize;
      PolicyChanged();
    }
    return gm.dHoriAdvance;
  }
  // The ratio is scaled by the current size, so Chinese characters share one advance while others
  // keep the font's width.
  return chinese ? e * m_dCurFontSize : width(w);
}

double CComplexBlockProcessor::GetCharGlyphWidth(int index) {
  // Looking at another index changes the current element and font, so the caller's state is saved
  // first and put back at the end.
  int saved = m_nCacheElem, savedS = m_nCacheStart, savedE = m_nCacheEnd;
  int savedWide = m_nWide;
  bool savedChanged = m_bFontChanged;
  double result = 0;
  if (GetCurComplexBlock(index)) {
    wchar_t c = m_text[static_cast<size_t>(index)];
    __MP_GLYPHMETRICS gm;
    if (m_direction == MP_DIRECTION_VERTICAL) {
      bool found = false;
      unsigned g = m_font->GetVerticalGlyphIndex(c, &found);
      m_font->GetGlyphMetrics(g, gm);
      // The extent along a vertical line is wanted: an upright glyph takes up its height, a turned
      // one its width.
      result = m_font->IsSouthGravityChar(c) ? gm.dHeight : gm.dWidth;
    } else {
      m_font->GetCharMetrics(c, gm);
      result = gm.dWidth;
    }
  }
  // If the lookup moved to another element, its font is now loaded; the caller's must be loaded
  // again or its next measurements would use the wrong one.
  if (saved >= 0 && saved != m_nCacheElem) {
    m_nCacheElem = saved;
    m_nCacheStart = savedS;
    m_nCacheEnd = savedE;
    CheckFontEngine(saved, savedS);
  }
  m_nWide = savedWide;
  m_bFontChanged = savedChanged;
  return result;
}

double CComplexBlockProcessor::ElementFontSize(int element) const {
  if (element < 0 || element >= static_cast<int>(m_elements.size())) return 0;
  return m_elements[static_cast<size_t>(element)].info.font.dFontSize;
}

// ---- paragraphs ----

int CComplexBlockProcessor::PrepareProcessSingleParagraph(bool newParagraph) {
  m_nParaStart = 0;
  m_nParaAlign = m_nParaSpacingMode = 0;
  m_dParaLineSpacing = m_dParaSpacing = m_dParaIndent = 0;
  // A later paragraph starts below the last line: with a baseline at 40 and a descent of -5 the
  // used height is 45. The caller's newParagraph flag matters just for the start of the text.
  if (m_nCurIndex > 0) {
    m_bFirstLine = true;
    m_dUsedHeight = m_dPrevBaseline - m_dPrevDescent;
  } else {
    m_bFirstLine = newParagraph;
    m_dUsedHeight = 0;
  }
  if (m_dUsedHeight >= m_dAreaHeight) return MP_COMPLEX_FULL;
  const Element* e = GetCurComplexBlock(m_nCurIndex);
  if (!e) return MP_COMPLEX_NO_FONT;
  m_nParaStart = m_nCurIndex;
  m_nParaAlign = e->info.nAlign;
  m_nParaSpacingMode = e->info.nLineSpacingMode;
  m_dParaLineSpacing = e->info.dLineSpacing;
  m_dParaIndent = e->info.dFirstLineIndent;
  m_dParaSpacing = e->info.dParaSpacing;
  // In mode 0 a positive paragraph spacing is raised to the line spacing less 1: 5 with a line
  // spacing of 20 becomes 19, while 19.5 stays. Zero or negative spacing is left alone.
  if (m_nParaSpacingMode == 0 && m_dParaSpacing > 0 && m_dParaSpacing < m_dParaLineSpacing - 1)
    m_dParaSpacing = m_dParaLineSpacing - 1;
  if (m_nCurIndex >= m_nLangEnd) {
    size_t from = static_cast<size_t>(m_nCurIndex);
    // The search for the end starts kGuessSpan characters on, so several short paragraphs share
    // one guess and one load of the hyphenation data.
    size_t end = m_text.find(L'\n', from + kGuessSpan);
    end = end == std::wstring::npos ? m_text.size() : end;
    m_lang = m_guess.GetLanguage(m_text.data() + from, end - from);
    m_nLangEnd = static_cast<int>(end);
    if (m_hyphLang == MP_HYPHENATION_AUTO) m_bHyphLoaded = m_hyphenator.Load(m_lang.c_str());
  }
  return MP_COMPLEX_DONE;
}

int CComplexBlockProcessor::ProcessParagraphLayout() {
  m_breaks.assign(m_paraText.size(), 2);
  MPSetLineBreaks(m_paraText.data(), m_paraText.size(), m_lang.c_str(), m_breaks.data());
  // True just for a line at the very start of the text with nothing in the enumerator yet; the
  // overflow test below lets that line through in the first area.
  bool firstOfCall = m_enum->GetCharInfosSize() == 0 && m_enum->Lines().empty() &&
                     m_nParaStart == 0;
  for (;;) {
    if (m_bStrict && m_dUsedHeight >= m_dAreaHeight) return MP_COMPLEX_FULL;
    int lineStart = m_nCurIndex;
    double start = 0;
    int d = PrepareProcessSingleLineText(&start);
    if (d != MP_COMPLEX_DONE) return d;
    d = ProcessLineLayout(start);
    if (d != MP_COMPLEX_DONE && d != MP_COMPLEX_FULL) return d;
    // A line that overflows is given back: m_nCurIndex returns to its start so the next area can
    // begin with it. A line that ends exactly at the edge stays. The very first line is kept even
    // if too tall, so an area smaller than one line still makes progress.
    if (!m_bStrict && !(firstOfCall && m_bFirstArea) && m_dUsedHeight > m_dAreaHeight) {
      m_nCurIndex = lineStart;
      return m_enum->GetCharInfosSize() == 0 ? MP_COMPLEX_NO_ROOM : MP_COMPLEX_FULL;
    }
    // Strict mode lets a line run into the extra height but not reach its end. A negative extra
    // height switches this test off.
    if (m_bStrict && m_dExtraHeight >= 0 && m_dUsedHeight >= m_dAreaHeight + m_dExtraHeight) {
      m_nCurIndex = lineStart;
      return MP_COMPLEX_FULL;
    }
    // The enumerator gets a line after both height tests, so a line given back leaves no results
    // behind.
    AddLineLayoutToEnumerator();
    firstOfCall = false;
    // From ProcessLineLayout, MP_COMPLEX_FULL means the line is full and the paragraph goes on;
    // the same code returned from this method means the area is full.
    if (d != MP_COMPLEX_FULL) return d;
  }
}
