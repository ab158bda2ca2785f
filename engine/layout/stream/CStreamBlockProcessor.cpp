// The stream processor's public face; the layout itself is CPieceBlockCore's.
#include "engine/layout/stream/CStreamBlockProcessor.h"

// Passes settings and the read callback on to the piece core and its complex processor, and owns
// the enumerator that receives each area's results. The callback must be set before content is
// processed; each processing call then empties the enumerator and has the core fill it, so results
// last only until the next call.
CStreamBlockProcessor::CStreamBlockProcessor(const __MP_BOX& box)
    : m_core(CPieceBlockCore::kStream, MPNormalizeBox(box)) {}

CStreamBlockProcessor::~CStreamBlockProcessor() { DestroyFontEngine(); }

// Sets both boxes because vertical layout turns m_bound into m_box, so the unturned size must be
// kept apart.
void CStreamBlockProcessor::SetBoundingBox(const __MP_BOX& box) {
  m_core.m_bound = m_core.m_box = MPNormalizeBox(box);
}

void CStreamBlockProcessor::SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) {
  m_core.Complex()->SetHyphenationLanguage(language);
}

void CStreamBlockProcessor::SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) {
  m_core.Complex()->SetPunctuationVerticalStyle(style);
}

void CStreamBlockProcessor::SetLayoutDirection(MP_DIRECTION_TYPE direction) {
  m_core.SetDirection(direction);
}

void CStreamBlockProcessor::SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) {
  m_core.Complex()->SetCJKLayoutEnvironment(env);
}

void CStreamBlockProcessor::IgnoreParaFirstBlanksIfIndentExist(bool ignore) {
  m_core.Complex()->IgnoreParaFirstBlanksIfIndentExist(ignore);
}

int CStreamBlockProcessor::ProcessContent() {
  __MP_INITIALSTATEPARA state;
  state.bNewParagraph = true;
  return ProcessContentEx(state, false);
}

int CStreamBlockProcessor::ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) {
  // A null userData counts as no callback too. Returning before the reset leaves an earlier area's
  // results in place.
  if (!m_core.HasCallback()) return MP_STREAM_NOT_READY;
  if (!m_enum) m_enum.reset(new CStreamBlockLayoutEnumerator());
  // The enumerator is reused, so a pointer the caller holds stays valid across calls; the core
  // expects it already emptied, and BeginEnum restarts the cursor that EndEnum leaves alone.
  m_enum->EndEnum();
  m_enum->BeginEnum();
  return m_core.Process(m_enum.get(), state.bNewParagraph, countOnly);
}

void CStreamBlockProcessor::SetReadContentStreamProc(void* userData, MPReadContentProc proc) {
  m_core.SetCallback(userData, proc);
}

void CStreamBlockProcessor::SetCustomFontEngine(IMPFontEngine* engine) {
  m_core.Complex()->SetCustomFontEngine(engine);
}

void CStreamBlockProcessor::InitFontEngine(MP_MEASURE_TYPE unit, int dpi) {
  m_core.Complex()->InitFontEngine(unit, dpi);
}

void CStreamBlockProcessor::DestroyFontEngine() {
  // The complex processor knows whose engine it holds and releases only its own.
  m_core.Complex()->DestroyFontEngine();
}

IStreamBlockProcessor* CreateStreamBlockProcessor(const __MP_BOX& box, MP_MEASURE_TYPE unit,
                                                  int dpi, void* userData,
                                                  MPReadContentProc proc, IMPFontEngine* engine) {
  auto* p = new CStreamBlockProcessor(box);
  // With a caller's engine, unit and dpi go unused.
  if (engine) p->SetCustomFontEngine(engine);
  else p->InitFontEngine(unit, dpi);
  p->SetReadContentStreamProc(userData, proc);
  return p;
}

int DestroyStreamBlockProcessor(IStreamBlockProcessor* processor) {
  if (!processor) return 0;
  delete processor;
  return 1;  // destroyed (a flag, not a result code)
}
