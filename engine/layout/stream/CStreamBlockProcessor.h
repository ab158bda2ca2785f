// Lays a stream of content pieces (text runs, groups, inline objects, boxes and floats) into
// one area at a time; vertical text is laid out in a turned box and returned with a matrix.
#pragma once
#include "engine/layout/stream/CPieceBlockCore.h"
#include "engine/layout/stream/IStreamBlockProcessor.h"

#include <memory>

class CStreamBlockProcessor : public IStreamBlockProcessor {
 public:
  explicit CStreamBlockProcessor(const __MP_BOX& box);
  ~CStreamBlockProcessor() override;

  void SetBoundingBox(const __MP_BOX& box) override;
  /// Null before the first ProcessContent; owned here.
  ILayoutEnumerator* GetLayoutEnumerator() override { return m_enum.get(); }
  CStreamBlockLayoutEnumerator* Enumerator() { return m_enum.get(); }
  /// No effect.
  void SetBlankLineStrategy(MP_BLANKLINE_STRATEGY) override {}
  void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) override;
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) override;
  void SetLayoutDirection(MP_DIRECTION_TYPE direction) override;
  void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) override;
  void IgnoreParaFirstBlanksIfIndentExist(bool ignore) override;
  int ProcessContent() override;
  int ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) override;

  void SetReadContentStreamProc(void* userData, MPReadContentProc proc);
  /// Borrowed: never destroyed here.
  void SetCustomFontEngine(IMPFontEngine* engine);
  void InitFontEngine(MP_MEASURE_TYPE unit, int dpi);
  void DestroyFontEngine();

  /// The machinery, for tests of single steps.
  CPieceBlockCore& Core() { return m_core; }

 private:
  CPieceBlockCore m_core;
  std::unique_ptr<CStreamBlockLayoutEnumerator> m_enum;
};
