// The HTML processor's public face; the layout itself is CPieceBlockCore's.
#include "engine/layout/stream/CHTMLBlockProcessor.h"

// Passes settings, the font engine and the read callback on to m_core or to the complex processor
// inside it, and owns the enumerator that receives the results. ProcessContent is ProcessContentEx
// with a fresh paragraph and full output. Laying out and measuring both empty the enumerator
// before the core fills it, so a caller must read one call's results before making the next.
CHTMLBlockProcessor::CHTMLBlockProcessor(const __MP_BOX& box)
    : m_core(CPieceBlockCore::kHTML, box) {}

// Runs while m_core is still alive, since members are destroyed only after this body.
CHTMLBlockProcessor::~CHTMLBlockProcessor() { DestroyFontEngine(); }

void CHTMLBlockProcessor::SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) {
  m_core.Complex()->SetHyphenationLanguage(language);
}

void CHTMLBlockProcessor::SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) {
  m_core.Complex()->SetPunctuationVerticalStyle(style);
}

void CHTMLBlockProcessor::SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) {
  m_core.Complex()->SetCJKLayoutEnvironment(env);
}

void CHTMLBlockProcessor::IgnoreParaFirstBlanksIfIndentExist(bool ignore) {
  m_core.Complex()->IgnoreParaFirstBlanksIfIndentExist(ignore);
}

CHTMLBlockLayoutEnumerator* CHTMLBlockProcessor::PrepareEnumerator() {
  if (!m_enum) m_enum.reset(new CHTMLBlockLayoutEnumerator());
  // Clears the previous call's atoms and lines; the enumerator object itself is reused, so a
  // pointer the caller holds stays valid.
  m_enum->EndEnum();
  m_enum->BeginEnum();
  return m_enum.get();
}

int CHTMLBlockProcessor::ProcessContent() {
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = true;
  return ProcessContentEx(state, false);
}

int CHTMLBlockProcessor::ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) {
  // Tested before the enumerator is prepared, so a call without a callback leaves the earlier
  // results in place.
  if (!m_core.HasCallback()) return MP_STREAM_NOT_READY;
  return m_core.Process(PrepareEnumerator(), state.bNewParagraph, countOnly);
}

int CHTMLBlockProcessor::ProcessContentNotForcedBreakLine(const __MP_INITIALSTATEPARA& state,
                                                          double& narrow, double& wide) {
  if (!m_core.HasCallback()) return MP_STREAM_NOT_READY;
  return m_core.Measure(PrepareEnumerator(), state.bNewParagraph, &narrow, &wide);
}

void CHTMLBlockProcessor::SetReadContentHTMLProc(void* userData, MPReadContentProc proc) {
  m_core.SetCallback(userData, proc);
}

void CHTMLBlockProcessor::SetCustomFontEngine(IMPFontEngine* engine) {
  m_core.Complex()->SetCustomFontEngine(engine);
}

void CHTMLBlockProcessor::InitFontEngine(MP_MEASURE_TYPE unit, int dpi) {
  m_core.Complex()->InitFontEngine(unit, dpi);
}

void CHTMLBlockProcessor::DestroyFontEngine() { m_core.Complex()->DestroyFontEngine(); }

IHTMLBlockProcessor* CreateHTMLBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit, int dpi,
                                              void* userData, MPReadContentProc proc,
                                              IMPFontEngine* engine) {
  // The factory forms the box from the extent, as for every processor; SetBoundingBox keeps
  // a caller's absolute box.
  auto* p = new CHTMLBlockProcessor(MPNormalizeBox(box));
  // A caller's engine wins, and unit and dpi are then ignored.
  if (engine) p->SetCustomFontEngine(engine);
  else p->InitFontEngine(unit, dpi);
  p->SetReadContentHTMLProc(userData, proc);
  return p;
}

int DestroyHTMLBlockProcessor(IHTMLBlockProcessor* processor) {
  if (!processor) return 0;
  // The destructor is virtual, so deleting through the interface also tears down the core and the
  // enumerator.
  delete processor;
  return 1;  // destroyed (a flag, not a result code)
}
