// The line-breaking engine under the stream and HTML processors: styled elements (runs in
// several fonts, line breaks, inline objects, groups) become lines inside one area, with the
// CJK line rules, punctuation compression and hanging, spacing, justification, hyphenation,
// first-line indent, line and paragraph spacing and vertical writing.
#pragma once
#include "engine/layout/complex/CCombineLinesBoxProcessor.h"
#include "engine/layout/complex/CComplexBlockLayoutEnumerator.h"
#include "engine/layout/complex/CRubyBoxProcessor.h"
#include "engine/layout/complex/MPComplexDefine.h"
#include "engine/layout/core/CGuessLanguage.h"
#include "engine/layout/core/CMPFontEngineDecorator.h"
#include "engine/layout/core/CMercEnviroment.h"
#include "engine/layout/core/CTextHyphenator.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Results of the processing calls.
enum MPComplexResult : int {
  MP_COMPLEX_DONE = 1,      // everything was laid out
  MP_COMPLEX_FULL = 2,      // the area is full; text remains
  MP_COMPLEX_NO_FONT = 3,   // a character without element, or a font that cannot be loaded
  MP_COMPLEX_NO_TEXT = 4,   // the run holds no text, or its input is unusable
  MP_COMPLEX_NO_ROOM = 5,   // the first line cannot be placed
};

class IComplexBlockProcessor : public IMercPart {
 public:
  virtual int ProcessText(const __MP_CBLOCK_INPUTINFO& input, bool countOnly, bool strict) = 0;
  virtual int ProcessTextEx(const __MP_CBLOCK_INPUTINFO& input, const __MP_INITIALSTATEPARA& state,
                            bool countOnly, bool strict) = 0;
};

class CComplexBlockProcessor : public IComplexBlockProcessor {
 public:
  explicit CComplexBlockProcessor(const __MP_BOX& box);
  ~CComplexBlockProcessor() override;
  CComplexBlockProcessor(const CComplexBlockProcessor&) = delete;
  CComplexBlockProcessor& operator=(const CComplexBlockProcessor&) = delete;

  void SetBoundingBox(const __MP_BOX& box) override;
  /// Null before the first processing call; owned here.
  ILayoutEnumerator* GetLayoutEnumerator() override { return m_enum.get(); }
  CComplexBlockLayoutEnumerator* Enumerator() { return m_enum.get(); }
  /// Ranges compared by the lookups of elements by position since the elements were last
  /// set (the growth checks count them).
  long long RangeSteps() const { return m_nRangeSteps; }
  /// No effect: blank lines are laid out as they come.
  void SetBlankLineStrategy(MP_BLANKLINE_STRATEGY) override {}
  void SetHyphenationLanguage(MP_HYPHENATION_LANGUAGE language) override;
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE style) override;
  /// Needs the font engine installed first.
  void SetLayoutDirection(MP_DIRECTION_TYPE direction) override;
  void SetCJKLayoutEnvironment(MP_CJK_LAYOUT_ENV env) override;
  void IgnoreParaFirstBlanksIfIndentExist(bool ignore) override { m_bIgnoreFirstBlanks = ignore; }

  int ProcessText(const __MP_CBLOCK_INPUTINFO& input, bool countOnly, bool strict) override;
  int ProcessTextEx(const __MP_CBLOCK_INPUTINFO& input, const __MP_INITIALSTATEPARA& state,
                    bool countOnly, bool strict) override;

  /// The stream and HTML processors' call: one element per piece of `pieces` (borrowed, read
  /// only; texts, group records and their atoms are copied). A piece that cannot be read
  /// safely (a length past its text, a broken atom count or start offset, a group piece
  /// without its record, a size that is not finite) makes the whole run unusable: 4.
  int ProcessTextEx(const __MP_CONTENTPIECE* pieces, int count,
                    const __MP_INITIALSTATEPARA& state, bool countOnly, bool strict);

  /// Vertical layout: the box arrives in block space and is turned into line space.
  void SetTransformedBoundingBox(const __MP_BOX& box);
  /// The caller's engine is borrowed: never destroyed or deleted here.
  void SetCustomFontEngine(IMPFontEngine* engine);
  void InitFontEngine(MP_MEASURE_TYPE unit, int dpi);
  void DestroyFontEngine();
  static void InitLineBreak();

  // Set by the callers before a call.
  void SetMayContinue(bool flag) { m_bMayContinue = flag; }
  void SetFirstArea(bool flag) { m_bFirstArea = flag; }
  void SetExtraHeight(double h) { m_dExtraHeight = h; }
  void SetWidthMeasuring(bool flag) { m_bMeasure = flag; }
  /// Sparse output, for a caller that only measures where lines fall: a line keeps the
  /// record of its first character, of every object and group and of the first character
  /// after each; the other characters are counted, not converted or kept.
  void SetSparseOutput(bool flag) { m_bSparse = flag; }
  bool SparseOutput() const { return m_bSparse; }

  // Read by the callers after a call.
  double CurrentBaseline() const { return m_dCurBaseline; }
  double CurrentAscent() const { return m_dCurAscent; }
  double CurrentDescent() const { return m_dCurDescent; }
  double LargestHeight() const { return m_dMaxHeight; }
  double ParagraphSpacing() const { return m_dParaSpacing; }
  double NarrowestWidth() const { return m_dNarrowest; }
  double WidestWidth() const { return m_dWidest; }
  size_t FontPolicyCount() const { return m_policy.size(); }
  /// The policy entry of a font identity; false when there is none.
  bool FontPolicy(long id, double* value) const;

 private:
  struct Element {
    __MP_COMPLEXINFO info;
    std::wstring text;
    std::wstring fontName;
    std::vector<__MP_BASICATOM> atoms;  // groups: base (ruby) or items; texts repointed
    std::vector<__MP_BASICATOM> rubyText;
    std::vector<std::wstring> atomTexts;
    std::vector<std::wstring> atomFonts;
  };
  struct Range { int start, end; };
  using Record = __MP_COMPLEX_CHARLAYOUTINFO;

  // Input.
  void ClearElements();
  bool AddElement(const __MP_COMPLEXINFO& src);
  void FinishElements();
  bool CopyAtoms(Element& e, const __MP_BASICATOM* atoms, int count, bool horInVer,
                 std::vector<__MP_BASICATOM>& out);
  void RotateObject(__MP_BOX& box, double* margin) const;
  void ResetCallState();
  int RunBuilt(bool built, const __MP_INITIALSTATEPARA& state, bool countOnly, bool strict);
  int RunParagraphs(bool newParagraph);

  // Elements and fonts.
  const Element* GetCurComplexBlock(int index);
  /// The element whose characters hold text position `index`, found by binary search over
  /// the ranges; -1 for none. Every lookup by position goes through here: a paragraph of tens
  /// of thousands of inline elements is looked up at every character and break.
  int ElementAt(int index) const;

  int CheckFontEngine(int element, int index);
  bool LoadElementFont(const Element& e);
  void EvaluatePolicy(wchar_t c);
  /// The policy entry of a font identity, or null; kept for the last identity asked.
  double* PolicyOf(long id);
  double GetAdjustedCharWidth(wchar_t c);
  /// What the loaded font answers, asked once a font: the answers follow from the load
  /// (CheckFontEngine), so one made with the same font, size, style, weight and character
  /// set finds the answers of the last one. Another engine or direction forgets them all.
  void ForgetFontAnswers();
  void RememberFontAnswers(const Element& e, int charset);
  double FontCharWidth(wchar_t c);
  long FontActiveID();
  int FontKerning(wchar_t left, wchar_t right, double* x, double* y);
  double GetCharGlyphWidth(int index);
  double ElementFontSize(int element) const;

  // Paragraphs and lines.
  int PrepareProcessSingleParagraph(bool newParagraph);
  int ProcessParagraphLayout();
  int PrepareProcessSingleLineText(double* start);
  int DoFirstLineIndent(double* start);
  int ProcessLineLayout(double start);
  int BreakLine(int lineStart);
  bool JudgeCompressOrStretchLine(int b, double* s, double* e, double* state, double* full);
  double CompressCurLine(double amount);
  int DoLineBreak(int b, double s);
  void AdjustLineStretchAttribute(int n);
  void AdjustCharsStretchAttribute(int first, int last);
  void StretchLine(int n);
  void FinalAdjustLine(int a, int b, bool justify);
  void ShiftLine(bool centre);
  void EndParagraphLine();
  void OpenLineMetrics(const Element& e, int index);
  /// Widens the line's metrics by an element: by the face's extremes when faceMetrics, and
  /// by a group's box (type 6 and up) when sizeGroups.
  void RefreshLineData(const Element& e, bool faceMetrics = true, bool sizeGroups = true);
  void RefreshUncommanMetrics(wchar_t c);
  void CalCurBaseLineY(int lineStart);
  void CentreBox(Record& r, double baseline);
  void CalMixLineLen();

  // Characters.
  double MeasureText(const Element& e, int index, wchar_t c);
  void FillTextRecord(Record& r, const Element& e, double state, double full);
  void FillObjectRecord(Record& r, const Element& e, double s);
  int PlaceGroup(const Element& e, int elementIndex, double x, Record* r);
  void GroupMetrics(const Element& e, const Record& r);
  void DropGroupMembers(int type, int count);
  double LastVisibleEnd(size_t n) const;
  bool IsOpeningMark(wchar_t c) const;
  bool IsCompressible(wchar_t c) const;

  // Output.
  void TransformLayoutBoxBlock();
  void AddLineLayoutToEnumerator();
  __MP_COMPLEX_CHARINFO ConvertRecord(const Record& r) const;

  static bool IsBlank(wchar_t c) {
    return c == 9 || c == 10 || c == 13 || c == 0x20 || c == 0x3000;
  }
  static bool IsIdeograph(uint32_t c);
  static bool IsLatin(uint32_t c);
  /// Hangul, the CJK blocks, kana and full-width forms: text justified between any two.
  static bool IsEastAsian(uint32_t c);

  // Only this far into a paragraph is text read to guess its language.
  static constexpr int kGuessSpan = 20;
  // A group longer than this is a broken record, not a passage of a book.
  static constexpr int kMaxGroupAtoms = 1 << 16;

  double m_dLineLen = 0, m_dAreaHeight = 0;  // layout box
  double m_dBoundW = 0, m_dBoundH = 0;       // bounding box
  double m_dCurFontSize = 0;
  bool m_bHasKerning = false, m_bHasVertical = false;
  double m_dFontMaxAscent = 0, m_dFontMaxDescent = 0, m_dFontMaxHeight = 0;
  bool m_bFontChanged = false;
  bool m_bCountOnly = false, m_bStrict = false;
  int m_nCurIndex = 0, m_nLineStart = 0;

  double m_dUsedHeight = 0, m_dCurBaseline = 0, m_dPrevBaseline = 0, m_dPrevDescent = 0;
  double m_dPrevFontDescent = 0, m_dPrevLineHeight = 0, m_dPrevParaSpacing = 0;
  double m_dLineTop = 0, m_dCurAscent = 0, m_dCurDescent = 0, m_dMaxHeight = 0;
  double m_dFontHeight = 0, m_dFontDescent = 0, m_dSpacingHeight = 0;
  int m_nGroupCount = 0;

  std::vector<Record> m_line, m_ruby, m_horInVer, m_combine;
  std::vector<char> m_breaks;
  CMercEnviroment m_env;
  std::wstring m_text, m_paraText;
  int m_nParaStart = 0;
  std::vector<Element> m_elements;
  std::vector<Range> m_ranges;
  std::vector<int> m_textElements;  // elements that hold text, in text order (their ranges ascend)
  mutable long long m_nRangeSteps = 0;
  int m_nParaAlign = 0, m_nParaSpacingMode = 0;
  double m_dParaLineSpacing = 0, m_dParaSpacing = 0, m_dParaIndent = 0;
  double m_dTabWidth = 0;
  std::unique_ptr<CComplexBlockLayoutEnumerator> m_enum;
  bool m_bCustomEngine = false;
  std::unique_ptr<CMPFontEngineDecorator> m_font;
  int m_nCacheElem = -1, m_nCacheStart = -1, m_nCacheEnd = -1, m_nLoadedElem = -1;
  bool m_bMayContinue = true, m_bFirstArea = false;
  double m_dExtraHeight = -1.0;
  bool m_bIgnoreFirstBlanks = false, m_bFirstLine = false;
  MP_HYPHENATION_LANGUAGE m_hyphLang = MP_HYPHENATION_NONE;
  MP_PUNCTUATION_VERTICAL_STYLE m_punctStyle = 0;
  bool m_bHyphLoaded = false;
  CTextHyphenator m_hyphenator;
  double m_dHyphThreshold = 0.9;  // only a line this loose tries to pull in part of a word
  CGuessLanguage m_guess;
  std::string m_lang = "zh";
  int m_nLangEnd = -1;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  bool m_bMeasure = false;
  bool m_bSparse = false;
  double m_dNarrowest = 0, m_dWidest = 0;
  bool m_bGap = false, m_bHanging = false, m_bCompress = false, m_bHalfStart = false;
  int m_nWide = 0;
  std::map<long, double> m_policy;
  bool m_bPolicyCached = false;  // m_pPolicy answers m_nPolicyId
  long m_nPolicyId = 0;
  double* m_pPolicy = nullptr;  // into m_policy
  std::unique_ptr<CRubyBoxProcessor> m_rubyProc{new CRubyBoxProcessor()};
  std::unique_ptr<CCombineLinesBoxProcessor> m_combineProc{new CCombineLinesBoxProcessor()};
  double m_dRubyFontHeight = 0, m_dRubyFontDescent = 0;
  // What a font answered, for the characters (and pairs) of most Latin text: every character
  // laid out asks its width and its kerning with the one before, through two engines'
  // virtual calls and their own caches.
  struct KerningMemo {
    bool known = false;
    uint16_t left = 0, right = 0;
    int found = 0;
    double x = 0, y = 0;
  };
  static constexpr size_t kKerningMemo = 1024;  // direct-mapped by the pair
  struct FontAnswers {
    bool used = false;
    int type = 0, style = 0, weight = 0, charset = 0;
    std::wstring name;             // types 0 and 1
    const void* handle = nullptr;  // type 2
    double size = 0;
    long id = 0;
    uint32_t lastUse = 0;
    std::array<double, 256> width{};
    std::array<bool, 256> widthKnown{};
    std::array<double, 256> adjusted{};        // GetAdjustedCharWidth's answers
    std::array<uint32_t, 256> adjustedGen{};  // valid while m_nPolicyGen is this
    std::unique_ptr<std::array<KerningMemo, kKerningMemo>> kerning;
  };
  std::array<FontAnswers, 8> m_answers;
  FontAnswers* m_pAnswers = nullptr;  // the loaded font's, or none: ask the engine
  uint32_t m_nAnswersClock = 0;
  uint32_t m_nPolicyGen = 1;  // moves on whenever a font's policy is made or changed
  void PolicyChanged();
  std::array<int8_t, 256> m_wide = MakeUnknown();  // IsWideChar's answers, -1 not asked yet
  static std::array<int8_t, 256> MakeUnknown() {
    std::array<int8_t, 256> a;
    a.fill(-1);
    return a;
  }
};

// Asked for every character laid out.
inline double CComplexBlockProcessor::FontCharWidth(wchar_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  if (!m_pAnswers || u >= m_pAnswers->width.size()) return m_font->GetCharWidth(c);
  if (m_pAnswers->widthKnown[u]) return m_pAnswers->width[u];
  const double w = m_font->GetCharWidth(c);
  // A width of about 0 the engine measures again each time: so does this.
  if (w >= 1e-6) {
    m_pAnswers->width[u] = w;
    m_pAnswers->widthKnown[u] = true;
  }
  return w;
}

inline long CComplexBlockProcessor::FontActiveID() {
  return m_pAnswers ? m_pAnswers->id : m_font->GetActiveFontID();
}

inline int CComplexBlockProcessor::FontKerning(wchar_t left, wchar_t right, double* x, double* y) {
  const uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
  if (!m_pAnswers || (l | r) >= 0x10000) return m_font->GetKerning(left, right, x, y);
  if (!m_pAnswers->kerning) m_pAnswers->kerning.reset(new std::array<KerningMemo, kKerningMemo>());
  KerningMemo& k = (*m_pAnswers->kerning)[(l * 31u + r) & (kKerningMemo - 1)];
  if (!k.known || k.left != l || k.right != r) {
    double kx = 0, ky = 0;
    k.found = m_font->GetKerning(left, right, &kx, &ky);
    k.x = kx;
    k.y = ky;
    k.left = static_cast<uint16_t>(l);
    k.right = static_cast<uint16_t>(r);
    k.known = true;
  }
  *x = k.x;
  *y = k.y;
  return k.found;
}
