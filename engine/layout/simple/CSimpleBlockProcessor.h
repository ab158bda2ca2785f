// The simple block processor: splits plain wide text into paragraphs at LF, applies the
// blank-line strategy, guesses each paragraph's language, and stacks the paragraphs laid out
// by its paragraph processor until the block is full.
#pragma once
#include "engine/layout/core/CGuessLanguage.h"
#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "engine/layout/simple/CSimpleBlockLayoutEnumerator.h"
#include "engine/layout/simple/CSimpleBlockParaProcessor.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"

#include <memory>
#include <string>

// Holds the settings, fonts and progress of one text block and drives the paragraph processor
// m_para. Settings that concern a single paragraph go straight to m_para, while the blank-line
// strategy and paragraph spacing stay here, where paragraphs are stacked. Results collect in
// m_enum, which callers read through GetLayoutEnumerator. Both font slots must be loaded before
// text is processed.
class CSimpleBlockProcessor : public ISimpleBlockProcessor {
 public:
  explicit CSimpleBlockProcessor(const __MP_BOX& box);
  ~CSimpleBlockProcessor() override;

  void SetBoundingBox(const __MP_BOX& box) override;
  // Ownership stays with m_enum: callers must not delete the pointer, and it dies with the
  // processor.
  ILayoutEnumerator* GetLayoutEnumerator() override { return m_enum.get(); }
  // Stores the value without touching m_enum, so paragraphs already laid out do not change.
  void SetBlankLineStrategy(MP_BLANKLINE_STRATEGY s) override { m_blankStrategy = s; }
  void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE l) override;
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) override;
  void SetLayoutDirection(MP_DIRECTION_TYPE d) override;
  void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) override;
  // No effect: the argument is dropped, so a caller's choice changes nothing here.
  void IgnoreParaFirstBlanksIfIndentExist(bool) override {}

  int LoadFont(MP_CHARSET_TYPE charset, const wchar_t* faceName, double size) override;
  int LoadFontFile(MP_CHARSET_TYPE charset, const wchar_t* path, double size) override;
  void SetFontSize(double size) override;
  // Tab stop, indent, alignment and stretch rate are kept by m_para alone; this class has no copy
  // to restore them from.
  void SetTabStop(double v) override { m_para.SetTabStop(v); }
  void SetFirstLineIndent(double v) override { m_para.SetFirstLineIndent(v); }
  void SetAlignType(MP_ALIGN_TYPE a) override { m_para.SetAlignType(a); }
  void SetLineGap(double v) override;
  void SetParaSpacing(double v) override { m_paraSpacing = v; }
  void SetStretchMaxRate(double v) override { m_para.SetStretchMaxRate(v); }
  int ProcessText(const wchar_t* text, bool bCountOnly) override;
  int ProcessTextEx(const wchar_t* text, const __MP_INITIALSTATEPARA& state,
                    bool bCountOnly) override;

  /// A FreeType engine of the processor's own.
  void InitFontEngine(MP_MEASURE_TYPE unit, int dpi);
  /// The caller's engine, never released here.
  void SetCustomFontEngine(IMPFontEngine* engine);
  void DestroyFontEngine();
  static void InitLineBreak();

  CSimpleBlockLayoutEnumerator* Enumerator() const { return m_enum.get(); }

 private:
  int Process(const wchar_t* text, bool bNewParagraph, bool bCountOnly);
  int ProcessParagraphLayout(size_t start, size_t end, bool bFirstNewParagraph, bool bCountOnly);
  void CalcNextParagraphTopY();
  void AddInvisibleCharToEnumerator(size_t start, size_t end, bool bCountOnly);
  int LoadInto(MP_CHARSET_TYPE charset, const wchar_t* name, int type, double size);

  __MP_BOX m_layoutBox;
  __MP_BOX m_givenBox;
  __MP_FONT m_fonts[2];  // [MP_CHARSET_NARROW], [MP_CHARSET_WIDE]
  std::wstring m_names[2];
  bool m_loaded[2] = {false, false};
  double m_fontSize = 0;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  // The interface reads 0 or less as 1, so the negative start means the plain line distance.
  double m_lineGap = -1;
  double m_paraSpacing = -1;
  MP_BLANKLINE_STRATEGY m_blankStrategy = MP_BLANKLINE_KEEP;
  int m_blankRun = 0;
  bool m_bNewParagraph = false;
  CGuessLanguage m_guess;
  std::string m_lang = "zh";
  size_t m_langUntil = 0;
  double m_nextTop = 0;
  // Borrowed from the caller for one call; nothing may read it once that call has returned.
  const wchar_t* m_text = nullptr;
  size_t m_len = 0;
  // Declared before m_para and m_engine, so it is destroyed after both of them.
  std::unique_ptr<CSimpleBlockLayoutEnumerator> m_enum;
  CSimpleBlockParaProcessor m_para;
  std::unique_ptr<CMPFontEngineDecorator> m_engine;

  // The language of a paragraph is guessed from at most this many characters.
  static constexpr size_t kGuessSample = 4096;
  static constexpr size_t kGuessMin = 20;
};
