// Lays the pieces of an XHTML chapter into its layout box: paragraph margins that add up,
// several paragraphs beside one float, large inline images set as blocks; and the measuring
// pass that reports how narrow and how wide the content can be.
#pragma once
#include "engine/layout/stream/CPieceBlockCore.h"
#include "engine/layout/stream/IHTMLBlockProcessor.h"

#include <memory>

class CHTMLBlockProcessor : public IHTMLBlockProcessor {
 public:
  explicit CHTMLBlockProcessor(const __MP_BOX& box);
  ~CHTMLBlockProcessor() override;

  /// Kept as given: atoms are placed from its top left corner.
  void SetBoundingBox(const __MP_BOX& box) override { m_core.m_box = box; }
  __MP_BOX LayoutBox() const { return m_core.m_box; }
  ILayoutEnumerator* GetLayoutEnumerator() override { return m_enum.get(); }
  CHTMLBlockLayoutEnumerator* Enumerator() { return m_enum.get(); }
  /// No effect: blank lines are laid out as they come.
  void SetBlankLineStrategy(MP_BLANKLINE_STRATEGY) override {}
  void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) override;
  /// Sparse atoms (CComplexBlockProcessor::SetSparseOutput) until switched off.
  void SetSparseAtoms(bool on) { m_core.Complex()->SetSparseOutput(on); }
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) override;
  /// No effect: chapters are laid out horizontally.
  void SetLayoutDirection(MP_DIRECTION_TYPE) override {}
  void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) override;
  void IgnoreParaFirstBlanksIfIndentExist(bool ignore) override;
  int ProcessContent() override;
  int ProcessContentEx(const __MP_INITIALSTATEPARA& state, bool countOnly) override;
  int ProcessContentNotForcedBreakLine(const __MP_INITIALSTATEPARA& state, double& narrow,
                                       double& wide) override;

  void SetReadContentHTMLProc(void* userData, MPReadContentProc proc);
  /// Borrowed: never destroyed here.
  void SetCustomFontEngine(IMPFontEngine* engine);
  void InitFontEngine(MP_MEASURE_TYPE unit, int dpi);
  void DestroyFontEngine();

 private:
  CHTMLBlockLayoutEnumerator* PrepareEnumerator();

  CPieceBlockCore m_core;
  std::unique_ptr<CHTMLBlockLayoutEnumerator> m_enum;
};
