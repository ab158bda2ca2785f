// Paragraph loop of the simple block processor, its settings, font loading and factory.
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include "engine/layout/core/CMPFontEngine.h"

#include <linebreak.h>

#include <cmath>
#include <cwchar>
#include <mutex>

CSimpleBlockProcessor::CSimpleBlockProcessor(const __MP_BOX& box) { SetBoundingBox(box); }

CSimpleBlockProcessor::~CSimpleBlockProcessor() { DestroyFontEngine(); }

void CSimpleBlockProcessor::SetBoundingBox(const __MP_BOX& box) {
  m_givenBox = MPNormalizeBox(box);
  m_layoutBox = m_givenBox;
}

void CSimpleBlockProcessor::SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE l) {
  m_para.SetHyphenationLanguage(l);
}

void CSimpleBlockProcessor::SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) {
  m_para.SetPunctuationVerticalStyle(s);
}

// The engine may not exist yet, so the direction is also stored; InitFontEngine and
// SetCustomFontEngine apply it when they create one.
void CSimpleBlockProcessor::SetLayoutDirection(MP_DIRECTION_TYPE d) {
  m_direction = d;
  m_para.SetLayoutDirection(d);
  if (m_engine) m_engine->SetVertical(d != MP_DIRECTION_HORIZONTAL);
}

void CSimpleBlockProcessor::SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) {
  m_para.SetCJKLayoutEnvironment(env);
}

void CSimpleBlockProcessor::SetLineGap(double v) {
  m_lineGap = v;
  m_para.SetLineGap(v);
}

void CSimpleBlockProcessor::SetFontSize(double size) {
  if (size < 0) return;
  m_fontSize = size;
  m_fonts[0].dFontSize = m_fonts[1].dFontSize = size;
  m_para.SetFontSize(size);
  if (m_engine) m_engine->SetFontSize(size);
}

// The charset doubles as an array index, so values other than 0 and 1 are refused before anything
// changes.
int CSimpleBlockProcessor::LoadFont(MP_CHARSET_TYPE charset, const wchar_t* faceName,
                                    double size) {
  if (!m_engine || !faceName || (charset != 0 && charset != 1)) return 0;
  m_fontSize = size;
  m_para.SetFontSize(size);
  return LoadInto(charset, faceName, 0, size);
}

int CSimpleBlockProcessor::LoadFontFile(MP_CHARSET_TYPE charset, const wchar_t* path,
                                        double size) {
  if (!m_engine || !path || (charset != 0 && charset != 1)) return 0;
  // A negative size means the current font size is kept.
  if (size >= 0) {
    m_fontSize = size;
    m_para.SetFontSize(size);
  }
  return LoadInto(charset, path, 1, m_fontSize);
}

// Loads a font and records it for one charset. A failed load leaves that charset marked as not
// loaded, so Process answers MP_SIMPLE_INVALID until a later load succeeds.
int CSimpleBlockProcessor::LoadInto(MP_CHARSET_TYPE charset, const wchar_t* name, int type,
                                    double size) {
  int r = type == 0 ? m_engine->LoadFont(name, size, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL)
                    : m_engine->LoadFontFile(name, size, MP_FONTSTYLE_NORMAL,
                                             MP_FONTWEIGHT_NORMAL);
  m_loaded[charset] = r != 0;
  m_names[charset] = name;
  m_fonts[charset].nFontType = type;
  // The record points into the stored copy of the name, so the pointer must be taken after the
  // assignment and renewed whenever the name changes.
  m_fonts[charset].pszFontName = m_names[charset].c_str();
  m_fonts[charset].dFontSize = size;
  const int other = 1 - charset;
  if (r && !m_loaded[other]) {
    m_loaded[other] = true;
    m_names[other] = m_names[charset];
    m_fonts[other].nFontType = type;
    m_fonts[other].pszFontName = m_names[other].c_str();
    m_fonts[other].dFontSize = size;
  }
  return r;
}

int CSimpleBlockProcessor::ProcessText(const wchar_t* text, bool bCountOnly) {
  return Process(text, true, bCountOnly);
}

int CSimpleBlockProcessor::ProcessTextEx(const wchar_t* text, const __MP_INITIALSTATEPARA& state,
                                         bool bCountOnly) {
  return Process(text, state.bNewParagraph, bCountOnly);
}

// Sets up the block, then lays out paragraph after paragraph until the text ends or one reports
// something other than done. Lines delivered before such a stop remain in the enumerator.
int CSimpleBlockProcessor::Process(const wchar_t* text, bool bNewParagraph, bool bCountOnly) {
  m_bNewParagraph = false;
  m_blankRun = 0;
  m_lang = "zh";
  m_langUntil = 0;
  if (!m_enum) m_enum.reset(new CSimpleBlockLayoutEnumerator());
  if (m_direction == MP_DIRECTION_HORIZONTAL) {
    m_layoutBox = m_givenBox;
  } else {
    m_layoutBox = __MP_BOX{0, 0, std::fabs(m_givenBox.dY1 - m_givenBox.dY0),
                           std::fabs(m_givenBox.dX1 - m_givenBox.dX0)};
  }
  m_enum->SetTransformMatrix(
      MPLayoutMatrix(m_direction, std::fabs(m_givenBox.dX1 - m_givenBox.dX0)));
  m_nextTop = m_layoutBox.dY0;
  // Results already in the enumerator are earlier text of this block: continue below them.
  if (!m_enum->Lines().empty()) {
    const __MP_LINEINFO& last = m_enum->Lines().back();
    m_nextTop = last.dBaseLine - last.dDescent;
  }
  // These checks come after the enumerator was created and its matrix set, so both exist even when
  // the call is refused.
  if (!m_loaded[0] || !m_loaded[1] || !text || !m_engine) return MP_SIMPLE_INVALID;
  if (!(m_layoutBox.dY0 < m_layoutBox.dY1 && m_layoutBox.dX0 < m_layoutBox.dX1))
    return MP_SIMPLE_INVALID;
  m_text = text;
  m_len = std::wcslen(text);
  if (m_len == 0) return MP_SIMPLE_INVALID;

  // Finds out whether the text needs one charset or both, and stops scanning as soon as both have
  // been seen.
  bool ascii = false, other = false;
  for (size_t i = 0; i < m_len && !(ascii && other); ++i) {
    if (static_cast<uint32_t>(text[i]) < 0x80) ascii = true;
    else other = true;
  }
  m_engine->SetSupportedCharset(ascii && other ? MP_FONTCHARSET_BOTH
                                : ascii        ? MP_FONTCHARSET_ASCII
                                               : MP_FONTCHARSET_NONASCII);
  m_para.SetEnumerator(m_enum.get());
  // The wide font goes first and comes from index 1. Only pointers to the names are handed over,
  // so m_names must not change while paragraphs are processed.
  m_para.SetCustomFontEngine(m_engine.get(), m_fonts[1], m_fonts[0]);

  size_t start = 0;
  int result = MP_SIMPLE_DONE;
  while (start < m_len) {
    const wchar_t* lf = std::wmemchr(text + start, L'\n', m_len - start);
    // The line feed belongs to the paragraph it ends: "ab\ncd" is split into 0 to 3 and 3 to 5. A
    // final line feed opens no extra paragraph.
    size_t end = lf ? static_cast<size_t>(lf - text) + 1 : m_len;
    result = ProcessParagraphLayout(start, end, bNewParagraph, bCountOnly);
    if (result != MP_SIMPLE_DONE) break;
    start = end;
  }
  return result;
}

// Lays out the characters from start up to end as one paragraph below m_nextTop. The caller's
// new-paragraph flag counts only at offset 0; later paragraphs are always new and get spacing
// above them.
int CSimpleBlockProcessor::ProcessParagraphLayout(size_t start, size_t end,
                                                  bool bFirstNewParagraph, bool bCountOnly) {
  if (start == 0) {
    m_bNewParagraph = bFirstNewParagraph;
  } else {
    m_bNewParagraph = true;
    if (m_blankStrategy == MP_BLANKLINE_MERGE || m_blankStrategy == MP_BLANKLINE_DROP) {
      size_t k = start;
      while (k < end && (m_text[k] == ' ' || m_text[k] == 0x3000 || m_text[k] == 9 ||
                         m_text[k] == 13))
        ++k;
      // Only a paragraph closed by a line feed counts as blank; trailing blanks at the end of the
      // text are laid out normally.
      bool blank = k < end && m_text[k] == 10;
      bool drop = false;
      if (blank) {
        if (m_blankStrategy == MP_BLANKLINE_DROP) drop = true;
        else drop = ++m_blankRun > 1;
      } else {
        m_blankRun = 0;
      }
      if (drop) {
        // Dropped characters still get records, so the character count goes on matching the source
        // text. Returning here also skips the paragraph spacing.
        AddInvisibleCharToEnumerator(start, end, bCountOnly);
        return MP_SIMPLE_DONE;
      }
    }
    CalcNextParagraphTopY();
  }
  // One guess serves a whole stretch of text, which ends at the first line feed at least kGuessMin
  // characters on. Short paragraphs share a result, and only the first kGuessSample characters are
  // examined.
  if (start >= m_langUntil) {
    size_t stop = start;
    while (stop < m_len && !(m_text[stop] == 10 && stop >= start + kGuessMin)) ++stop;
    size_t sample = std::min(stop - start, kGuessSample);
    const char* code = m_guess.GetLanguage(m_text + start, sample);
    m_lang = code ? code : "zh";
    m_langUntil = stop;
  }
  __MP_BOX box = m_layoutBox;
  box.dY0 = m_nextTop;
  m_para.SetBoundingBox(box);
  int r = m_para.ProcessParagraph(m_text + start, end - start, m_bNewParagraph, m_lang.c_str(),
                                  bCountOnly);
  // The next paragraph starts at the bottom of the last line; the negative descent makes the
  // subtraction move down.
  m_nextTop = m_para.LastBaseline() - m_para.LastDescent();
  if (r == MP_PARA_DONE) return MP_SIMPLE_DONE;
  return r == MP_PARA_MORE ? MP_SIMPLE_FULL : MP_SIMPLE_FONT_FAIL;
}

// Adds the space between paragraphs in units of the last line's height. With height 20, line gap
// 1.5 and spacing 0.3, the larger of 0.3 and 0.5 gives 10. Without spacing, a gap below 1 pulls
// the next paragraph up.
void CSimpleBlockProcessor::CalcNextParagraphTopY() {
  const double h = m_para.LastHeight();
  if (m_paraSpacing > 0) m_nextTop += std::max(m_paraSpacing, m_lineGap - 1) * h;
  else if (m_lineGap > 0) m_nextTop += (m_lineGap - 1) * h;
}

void CSimpleBlockProcessor::AddInvisibleCharToEnumerator(size_t start, size_t end,
                                                         bool bCountOnly) {
  const long n = static_cast<long>(end - start);
  if (bCountOnly) {
    for (long k = 0; k < n; ++k) m_enum->AddCharInfo(__MP_CHARINFO());
  } else {
    // The dropped characters are charged to the last delivered line, so the line counts still
    // cover them.
    m_enum->AddLastLineCharCount(static_cast<int>(n));
    const double y = m_para.LastBaseline();
    for (size_t k = start; k < end; ++k) {
      __MP_CHARINFO c;
      c.chCode = static_cast<uint32_t>(m_text[k]);
      c.bVisible = false;
      c.dX = 0;
      c.dY = y;
      // An empty box on the last baseline gives the character a position but no area.
      c.rcBox = __MP_BOX{0, y, 0, y};
      m_enum->AddCharInfo(c);
    }
  }
  m_enum->AddCharCount(n);
}

void CSimpleBlockProcessor::InitFontEngine(MP_MEASURE_TYPE unit, int dpi) {
  auto* inner = new CMPFontEngine(unit, dpi);
  inner->Init();
  m_engine.reset(new CMPFontEngineDecorator(inner));
  // Repeats the stored direction, since SetLayoutDirection may have been called before this engine
  // existed.
  m_engine->SetVertical(m_direction != MP_DIRECTION_HORIZONTAL);
}

void CSimpleBlockProcessor::SetCustomFontEngine(IMPFontEngine* engine) {
  m_engine.reset(new CMPFontEngineDecorator());
  m_engine->SetCustomFontEngine(engine);
  m_engine->Init();
  m_engine->SetVertical(m_direction != MP_DIRECTION_HORIZONTAL);
}

// Destroy is called on the built-in engine only, not on a custom one. Clearing the loaded flags
// makes Process refuse text until fonts are loaded again.
void CSimpleBlockProcessor::DestroyFontEngine() {
  if (m_engine && !m_engine->IsCustom()) m_engine->Destroy();
  m_engine.reset();
  m_loaded[0] = m_loaded[1] = false;
}

void CSimpleBlockProcessor::InitLineBreak() {
  static std::once_flag once;
  // The line-break library needs its setup once per process. call_once makes processors created at
  // the same time on other threads wait until it is complete.
  std::call_once(once, [] { init_linebreak(); });
}

// Uses the supplied engine if there is one, otherwise builds its own from unit and dpi. The caller
// owns the result and releases it with DestroySimpleBlockProcessor.
ISimpleBlockProcessor* CreateSimpleBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit,
                                                  int dpi, IMPFontEngine* engine) {
  auto* p = new CSimpleBlockProcessor(MPNormalizeBox(box));
  CSimpleBlockProcessor::InitLineBreak();
  if (engine) p->SetCustomFontEngine(engine);
  else p->InitFontEngine(unit, dpi);
  return p;
}

int DestroySimpleBlockProcessor(ISimpleBlockProcessor* processor) {
  if (!processor) return 0;
  delete processor;
  return 1;  // destroyed (a flag, not a result code)
}
