// One paragraph of plain wide text laid into lines for the simple block processor: filling
// (fonts, gaps, kerning, tabs, CJK punctuation compression, break choice, hanging) and
// finishing (trimming, hyphenation, alignment, stretching, glyph placement in the cell).
#pragma once
#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "engine/layout/core/CMercEnviroment.h"
#include "engine/layout/core/CTextHyphenator.h"
#include "engine/layout/core/MPLayoutDefine.h"

#include <string>
#include <vector>

class CSimpleBlockLayoutEnumerator;

struct __MP_CHARLAYOUTINFO {
  uint32_t chCode = 0;
  bool bVisible = true;
  bool bGenerated = false;
  bool bStretchable = true;
  double dX = 0;
  double dY = 0;
  int nRotated = 0;
  __MP_GLYPHMETRICS gmGlyph;
  double dAdvance = 0;
  double dMinWidth = 0;  // > 0 may shrink to this; 0 not compressible; < 0 settled
  double dNaturalWidth = 0;
  double dFontHeight = 0, dFontAscent = 0, dFontDescent = 0;
  int nVertGlyph = 0;
  int nFontSlot = 0;
};

/// Results of ProcessParagraph and of a line.
enum : int { MP_PARA_DONE = 1, MP_PARA_MORE = 2, MP_PARA_FONT_FAIL = 3 };

class CSimpleBlockParaProcessor {
 public:
  CSimpleBlockParaProcessor() = default;
  virtual ~CSimpleBlockParaProcessor() = default;
  CSimpleBlockParaProcessor(const CSimpleBlockParaProcessor&) = delete;
  CSimpleBlockParaProcessor& operator=(const CSimpleBlockParaProcessor&) = delete;

  void SetBoundingBox(const __MP_BOX& box);
  void SetFontSize(double size);
  void SetLayoutDirection(MP_DIRECTION_TYPE d) { m_direction = d; }
  void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) { m_cjk = env & 0xF; }
  /// 1: per paragraph from its language; 0: none; else that language now.
  void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language);
  void SetAlignType(MP_ALIGN_TYPE a) { m_align = a; }
  void SetLineGap(double v) { m_lineGap = v; }
  void SetTabStop(double v) { m_tabStop = v; }
  void SetFirstLineIndent(double v) { m_firstIndent = v; }
  void SetStretchMaxRate(double v) { m_stretchMax = v; }
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) { m_puncStyle = s; }
  void SetEnumerator(CSimpleBlockLayoutEnumerator* e) { m_enum = e; }
  /// `engine` is borrowed; the font records' names must outlive the processing call.
  void SetCustomFontEngine(CMPFontEngineDecorator* engine, const __MP_FONT& wide,
                           const __MP_FONT& other);

  /// `text` (length `len`) is borrowed for the call. MP_PARA_DONE, MP_PARA_MORE when the box
  /// is full, MP_PARA_FONT_FAIL.
  int ProcessParagraph(const wchar_t* text, size_t len, bool bNewParagraph, const char* language,
                       bool bCountOnly);

  /// The last finished line, for stacking the next paragraph.
  double LastBaseline() const { return m_prevBaseline; }
  double LastDescent() const { return m_prevDescent; }
  double LastHeight() const { return m_prevHeight; }

 private:
  int PrepareLine();
  int DoIndent();
  int ProcessLineLayout();
  int SetCurFontEngine(wchar_t ch);
  void RefreshFontValues();
  size_t BreakLine();
  bool JudgeCompressOrStretchLine(size_t B, double c, double x, wchar_t ch, bool settled);
  double CompressCurLine(double d);
  void AddCharToLineEnum(wchar_t ch, double x, double y, double advance, double m, double n);
  void CalCurBaseLineY();
  void WidenLineMetrics();
  double InkWidth(wchar_t ch);
  double HalfOrInk(wchar_t ch, double advance);
  bool IsCompressible(wchar_t ch) const;
  bool IsVertBang(wchar_t ch) const;
  void EnsureBreaks(size_t index);

  int DoLineBreak(size_t B, double x, bool bCountOnly);
  bool FinalAdjustLineByLeft(size_t L, size_t B, bool bCountOnly, bool justify);
  void FinalAdjustLineByRight(size_t L, size_t B, bool bCountOnly, bool bTruncate);
  void ShiftLine(double dx);
  void CenterLine();
  void StretchLine();
  void AdjustLineStretchAttribute(size_t n);
  void AdjustCharsStretchAttribute(size_t first, size_t last);
  void AlignLastLine();
  double LastVisibleEnd(size_t n) const;
  void AddLineLayoutToEnumerator(bool bCountOnly);
  void PlaceGlyph(const __MP_CHARLAYOUTINFO& l, __MP_CHARINFO& out) const;

  bool Vertical() const { return m_direction == MP_DIRECTION_VERTICAL; }

  __MP_BOX m_box;
  double m_W = 0;
  const wchar_t* m_text = nullptr;
  size_t m_len = 0;
  std::vector<char> m_breaks;
  size_t m_breaksEnd = 0;  // opportunities are known below this index
  std::string m_lang = "zh";
  size_t m_lineStart = 0, m_cur = 0;
  std::vector<__MP_CHARLAYOUTINFO> m_layouts;
  __MP_FONT m_fonts[2];
  bool m_bSameFont = false;
  int m_curSlot = 0, m_loadedSlot = -1;
  bool m_bFontChanged = false;
  CMPFontEngineDecorator* m_engine = nullptr;
  bool m_hasKerning = false, m_hasVertical = false;
  double m_maxAscent = 0, m_maxDescent = 0, m_maxHeight = 0, m_curSize = 0;
  double m_lineAscent = 0, m_lineDescent = 0, m_lineHeight = 0, m_heightAbove = 0;
  double m_prevDescent = 0, m_prevHeight = 0;
  double m_baseline = 0, m_prevBaseline = 0;
  double m_x = 0;
  double m_pendingWidth = 0;  // the overflowing character's width, for a line it fills alone
  bool m_bNewParagraph = true;
  bool m_bFirstLine = true;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  MP_ALIGN_TYPE m_align = MP_ALIGN_JUSTIFY;
  double m_lineGap = -1;
  double m_tabStop = -1;
  double m_firstIndent = -1;
  double m_stretchMax = 0.9;
  MP_PUNCTUATION_VERTICAL_STYLE m_puncStyle = 0;
  int m_cjk = 0;
  MP_HYPHENATION_LANGUAGE m_hyphenLang = MP_HYPHENATION_NONE;
  bool m_bHyphenLoaded = false;
  CTextHyphenator m_hyphenator;
  CMercEnviroment m_env;
  CSimpleBlockLayoutEnumerator* m_enum = nullptr;

  // Words past this length are looked at only in their head.
  static constexpr size_t kMaxWord = 50;
  static constexpr size_t kMinWord = 5;
};
