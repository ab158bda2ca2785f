// CXPLText: the graphic unit that carries text on a fixed-layout page: its font, size and
// directions, and its runs, each laid out glyph by glyph by one algorithm that serves drawing,
// measuring, hit tests and glyph positions alike.
//
// Threads: laying out (drawing, measuring, outlines, glyph positions) holds the document font
// engine's lock for writing; hit tests and range boxes read the stored measures only.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPL_TEXTCODE.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/text/IXEKText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXPLFont;
class CXPLFontWidthTable;
class CXPLTextRenderer;
class IDKOutputPath;

constexpr long XPL_LOG_TEXTFONT = 1030;
constexpr long XPL_LOG_TEXTCLUSTER = 1031;
constexpr long XPL_LOG_TEXTSIZE = 1032;

/// Characters of the run that follows mapped to glyphs: which characters, how many glyphs, and
/// their ids and adjustments as parsed.
struct __XPL_CGTRANSFORM {
  int m_nCodePosition = 0;
  int m_nCodeCount = 1;
  int m_nGlyphCount = 1;
  std::unique_ptr<DK_ARRAY> m_pGlyphs;                   // "Glyphs"
  std::vector<std::unique_ptr<DK_ARRAY>> m_pGlyphList;  // "AdvancedPosition"
};

/// One glyph of a cluster; index 0 draws the character itself. Adjustments in thousandths of
/// the font size, the y offset upwards.
struct __XPL_GLYPHINFO {
  uint32_t index = 0;
  float advance = 0, xOffset = 0, yOffset = 0;
};

/// One run laid out: what the unit derives from a parsed XPL_TEXTCODE (which the parser keeps
/// as it read it).
struct XPLTextRun {
  struct Element {
    std::vector<__XPL_GLYPHINFO> glyphs{__XPL_GLYPHINFO()};
    int count = 1;  // glyphs drawn; 0: part of an earlier element's cluster
  };

  bool GetKerning(size_t index, long& position, long& value) const;
  const XEK_TEXTKERNING* GetKerning(size_t index) const;
  /// The text with a space at every gap wide enough for one.
  void GetTextString(std::wstring& out) const;
  size_t GetTextLength() const;
  bool Measured() const { return !ends.empty(); }
  /// Fills a public copy (XEK_TEXTCODE, the enumerator's record) with the run's position,
  /// text and spacing; its box and ends are the caller's to set.
  template <typename Copy>
  void FillPublicCopy(Copy& out) const {
    out.x = x;
    out.y = y;
    out.text = text.c_str();
    out.hasCharDistance = hasCharDistance;
    out.charDistance = charDistance;
    out.charSpace = charSpace;
    out.wordSpace = wordSpace;
    out.underLine = underLine;
    out.deleteLine = deleteLine;
  }

  double x = 0, y = 0;
  bool hasCharDistance = false;
  double charDistance = 0;
  double charSpace = 0, wordSpace = 0;
  bool underLine = false, deleteLine = false;
  std::wstring text;
  std::vector<const __XPL_CGTRANSFORM*> clusters;  // the unit's
  std::vector<Element> glyphTable;                 // empty, or one per character
  __DK_BOX box;
  std::vector<double> ends;  // empty until measured; one per character
  std::vector<XEK_TEXTKERNING> kernings;
};

class CXPLText : public CXPLGraphicUnit, public IXEKText {
 public:
  CXPLText() = default;
  ~CXPLText() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TEXT; }
  void* QueryInterface(XEK_IID id) override;
  /// DKR_INVALIDARG without a collection, XPLR_TEXT_NORESOURCE when it has no resource;
  /// prepares the runs, binds the font and registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  // Reading.
  CXPLFont* GetFont() const override { return m_pFont; }
  double GetFontSize() const override { return m_dSize; }
  bool GetStroke() const override { return m_bStroke; }
  bool GetFill() const override { return m_bFill; }
  DK_READ_DIRECT GetReadDir() const override { return m_nReadDirection; }
  DK_CHAR_DIRECT GetCharDir() const override { return m_nCharDirection; }
  double GetHScale() const override { return m_dHScale; }
  const __DK_MATRIX* GetCharRotation() const { return &m_charRotation; }
  const __DK_FONT& GetDKFont() const { return m_font; }
  int GetTextCodeCount() const override { return static_cast<int>(m_runs.size()); }
  XPLTextRun* GetTextCodeByIndex(int index) const;
  int GetTextCodeIndex(const XPLTextRun* run) const;
  long GetTextCodeByIndex(int index, XEK_TEXTCODE& out) const override;

  // Changing.
  void SetFontSize(double size);
  void SetReadDir(DK_READ_DIRECT dir);
  void SetCharDir(DK_CHAR_DIRECT dir);
  void SetHScale(double scale) { m_dHScale = scale; }
  void SetStroke(bool stroke) { m_bStroke = stroke; }
  void SetFill(bool fill) { m_bFill = fill; }
  /// A ruby reading set over its base: drawn, but no part of the page's text (searches,
  /// selections and hit tests read the base alone, as the page is read).
  void SetRubyText(bool ruby) { m_bRubyText = ruby; }
  bool IsRubyText() const { return m_bRubyText; }
  void ReCalculateData();
  /// Binds the font by id in resource (null: keeps the one held) and sets the size.
  void ReParseFont(CXPLResource* resource);
  /// Copies a public run into a run and drops its measures.
  static void XEKTextCode2XPL(const XEK_TEXTCODE& from, XPLTextRun& to);

  // Measuring and drawing.
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  bool HitTest(const __DK_POS& point, ICPKOutputSystem* device,
               CXPLDrawParam* param) const override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;
  void ReCalcTextBoundary();
  void ReCalcTextCodeBoundary(XPLTextRun* run);
  /// Outlines of every run into path under matrix, one sub-path per run: DKR_FAILED without a
  /// path or runs, else DKR_OK.
  long CreatePath(IDKOutputPath* path, const __DK_MATRIX& matrix);
  double FontUnitToDocUnit(double value) const;

  // Glyph data of one run. Arrays belong to the caller until the matching Free.
  long GetTextCodeGlyphPositions(int index, __DK_POS*& positions, int& count) override;
  long GetTextCodeGlyphPositions(int index, const __DK_MATRIX& matrix, __DK_POS*& positions,
                                 int& count);
  long GetTxtCodeKernings(int index, XEK_TEXTKERNING*& kernings, int& count) const override;
  long GetTextCodeTransform(int index, XEK_TRANSFORM*& transforms, int& count) const override;

  // Characters under a point, and boxes of character ranges (unit space).
  long HitTestInText(const __DK_POS& point, const __DK_MATRIX& matrix, XPLTextRun*& run,
                     bool snap, bool withSpaces) const;
  long HitTestInTextCode(const __DK_POS& point, const __DK_MATRIX& matrix,
                         const XPLTextRun* run, bool snap, bool withSpaces) const;
  long GetTextCodeFromPt(const __DK_POS& point, const __DK_MATRIX* matrix, int& runIndex,
                         int& charIndex) const override;
  __DK_BOX GetTextBoundary(const XPLTextRun* run, long first, long last, bool withSpaces) const;

  /// Lays one run out (see the design note in CXPLTextLayout.cpp). positions/count: where
  /// glyph origins go (count in: room, out: written).
  void DrawTextCode(CXPLTextRenderer* renderer, XPLTextRun* run, const __DK_MATRIX& matrix,
                    bool measureOnly, bool vertical, __DK_POS* positions, int* count);
  bool IsVertical() const;

  // Parsed fields (the parser writes them by these names).
  long m_nFont = 0;
  double m_dSize = 0;  // points
  DK_CHAR_DIRECT m_nCharDirection = 0;
  DK_READ_DIRECT m_nReadDirection = 0;
  bool m_bStroke = false;
  bool m_bFill = true;
  bool m_bRubyText = false;
  double m_dHScale = 1.0;
  std::vector<std::unique_ptr<XPL_TEXTCODE>> m_pTextCodes;        // the runs as parsed
  std::vector<std::unique_ptr<__XPL_CGTRANSFORM>> m_pTransforms;  // every cluster in order

 private:
  long ParseRun(XPL_TEXTCODE* code, size_t firstCluster, size_t endCluster, XPLTextRun& run);
  long InternalHitTestTextCode(const __DK_POS& point, const XPLTextRun* run, bool snap,
                               bool withSpaces) const;
  __DK_BOX GetTextCodeBoundary(const XPLTextRun* run, int readDir, long first, long last,
                               bool withSpaces) const;
  void MeasureAll();

  // The editor fills and reorders the runs and binds the font; nothing else may.
  friend class CXPLTextEditor;
  std::vector<std::unique_ptr<XPLTextRun>> m_runs;
  CXPLFont* m_pFont = nullptr;                   // the resource's
  CXPLFontWidthTable* m_pWidthTable = nullptr;   // the font's
  __DK_FONT m_font;
  __DK_MATRIX m_charRotation;
};

/// Walks one chain of runs from a given one.
class CXPLSingleTCEnum {
 public:
  CXPLSingleTCEnum(CXPLText* text, XPLTextRun* first) : m_pText(text), m_pFirst(first) {}
  bool MoveNext();
  XPLTextRun* Current() const { return m_pCurrent; }

 private:
  CXPLText* m_pText;
  XPLTextRun* m_pFirst;
  XPLTextRun* m_pCurrent = nullptr;
  bool m_bStarted = false;
};
