// CXPLStructureAutoBuilder: the paragraph source of a document that stores no flow structure.
// It reads the fixed pages in order, only as far as the paragraphs asked for need, cuts each
// page's text into rows, places pictures beside their nearest row, separates the rows into
// paragraphs and gives the text pieces piece styles derived from the page fonts.
//
// Runs on the caller's thread inside the request; one builder is used from one thread at a
// time. A paragraph never spans two pages.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/structure/CXPLAutoBuildParagraph.h"
#include "engine/structure/IXPLParagraph.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class CTextUnit;
class CXPLBaseUnit;
class CXPLDispImagePiece;
class CXPLDrawParam;
class CXPLGraphicRef;
class CXPLGraphicUnit;
class CXPLPage;
class CXPLPageBlock;
class CXPLPieceStyle;
class CXPLStyleTable;

// The auto-builder (module 2143).
enum : long {
  XPLR_AUTOBUILD_NOPROVIDER = 21430935,
  XPLR_AUTOBUILD_FINISHED = 21430938,    // finished, and the paragraph does not exist
  XPLR_AUTOBUILD_NOTREACHED = 21430996,  // every page read, and the paragraph does not exist
  XPLR_AUTOBUILD_REBUILD = 21431022,     // rebuild before Start
};

/// Thresholds of paragraph separation and picture placement.
struct XPLAutoBuildLimits {
  /// A row reaching past the previous row's end by more than this many row thicknesses
  /// begins a paragraph (the previous row ended short).
  static constexpr double kShortRowEndThickness = 3.0;
  /// Dominant font sizes further apart than this begin a paragraph.
  static constexpr double kFontSizeDifference = 0.95;
  /// Weight of the left distance against the top distance when placing a picture.
  static constexpr double kPictureLeftWeight = 0.01;
  /// A picture farther than this from every row keeps its place.
  static constexpr double kPictureFarthest = 1000000.0;
  /// Sizes closer than this make one style.
  static constexpr double kStyleSizeEpsilon = 0.0001;
};

/// The font tally of a row: at most three fonts, weighted by their text-code counts.
struct XPLRowFontSelect {
  static constexpr int kSlots = 3;
  const __DK_FONT* fonts[kSlots] = {nullptr, nullptr, nullptr};
  const CXPLDrawParam* drawParams[kSlots] = {nullptr, nullptr, nullptr};
  int weights[kSlots] = {0, 0, 0};
  int pending = 0;  // weight of fonts dropped since a slot last changed hands
  int used = 0;

  void AddFont(const __DK_FONT* font, int weight, const CXPLDrawParam* drawParam);
  /// The slot with the greatest weight (the first on ties); -1 when empty.
  int Dominant() const;
};

/// One row of a page: a line of text, or one picture.
struct __XPLRowInPage {
  static constexpr int kKindText = 13;
  static constexpr int kKindBlock = 2;
  static constexpr unsigned nStatusProcessed = 1;

  __XPLRowInPage();
  ~__XPLRowInPage();
  bool IsPicture() const { return picture != nullptr; }
  bool IsText() const { return !picture && units; }
  /// The dominant font slot, computed once.
  int ChosenFont();

  int kind = 0;
  __DK_BOX box;
  DK_READ_DIRECT readDir = 0;
  std::unique_ptr<CXPLDispImagePiece> picture;
  std::unique_ptr<std::vector<std::unique_ptr<CTextUnit>>> units;
  bool newParagraph = false;
  XPLRowFontSelect tally;
  int chosen = -1;
  unsigned status = 0;
  std::vector<std::pair<unsigned, CXPLGraphicRef*>> refEnds;  // references borrowed
};

/// The piece styles of built paragraphs, one for each distinct font and fill colour, added to
/// the structure's style table.
class XPLAutoBuildStyles {
 public:
  struct __XPLAutoPieceStyleStruct {
    std::unique_ptr<__DK_FONT> font;  // a copy; its face name points into face
    std::wstring face;
    __DK_ARGBCOLOR color;
    CXPLPieceStyle* style = nullptr;  // owned by the style table
  };
  struct CompareStyleStructFonts {
    bool operator()(const __XPLAutoPieceStyleStruct* a, const __XPLAutoPieceStyleStruct* b) const;
  };

  explicit XPLAutoBuildStyles(CXPLStyleTable* table);
  ~XPLAutoBuildStyles();
  XPLAutoBuildStyles(const XPLAutoBuildStyles&) = delete;
  XPLAutoBuildStyles& operator=(const XPLAutoBuildStyles&) = delete;

  /// The style of a font and a draw parameter's fill colour, made on first use when create;
  /// the default style when there is no font or a style cannot be made.
  CXPLPieceStyle* GetPieceStyle(const __DK_FONT* font, const CXPLDrawParam* drawParam, bool create);
  /// Forgets every style after the table was cleared, and adds the default style to it again
  /// (the old one went with the table's styles).
  void Reset();
  CXPLPieceStyle* GetDefaultStyle() const { return m_pDefault ? m_pDefault->style : nullptr; }
  size_t Size() const { return m_records.size(); }

 private:
  void MakeDefault();

  CXPLStyleTable* m_pTable;                                                 // borrowed
  std::set<__XPLAutoPieceStyleStruct*, CompareStyleStructFonts> m_records;  // owned
  std::unique_ptr<__XPLAutoPieceStyleStruct> m_pDefault;
};

/// The work on one page: its flow items in, paragraphs out.
class SABPieceProcessor {
 public:
  typedef std::vector<std::unique_ptr<CXPLAutoBuildParagraph>> Paragraphs;

  SABPieceProcessor(Paragraphs& out, XPLAutoBuildStyles* styles, long pageId);
  virtual ~SABPieceProcessor();
  SABPieceProcessor(const SABPieceProcessor&) = delete;
  SABPieceProcessor& operator=(const SABPieceProcessor&) = delete;

  void AddGraphicRef(CXPLGraphicRef* ref);
  void AddPageBlock(CXPLPageBlock* block);
  /// The rows become paragraphs, appended to the list given at construction.
  void AddParagraphs();

  const std::vector<std::unique_ptr<__XPLRowInPage>>& Rows() const { return m_rows; }
  // Steps of AddParagraphs, open for the placement and separation examples.
  void OrderImagePieces();
  void TrySeparateParagraphs();
  /// For tests: a row appended as it is.
  void AppendRow(std::unique_ptr<__XPLRowInPage> row) { m_rows.push_back(std::move(row)); }

 private:
  void AddTextGraphicRef(CXPLGraphicRef* ref, CXPLGraphicUnit* text);
  __XPLRowInPage* CreateNewTxtRow(DK_READ_DIRECT dir);
  bool SeparateParagraph(bool closeOnly);
  void ClearAllRowData();

  Paragraphs& m_paragraphs;
  XPLAutoBuildStyles* m_pStyles;
  std::vector<std::unique_ptr<__XPLRowInPage>> m_rows;
  std::unique_ptr<CXPLAutoBuildParagraph> m_pParagraph;
  long m_nPageId;
  CTextUnit* m_pPrevUnit = nullptr;  // owned by its row
  __XPLRowInPage* m_pCurRow = nullptr;
  const __DK_FONT* m_pParaFont = nullptr;
  const CXPLDrawParam* m_pParaDrawParam = nullptr;
};

class CXPLStructureAutoBuilder : public IXPLStructureBuilder {
 public:
  explicit CXPLStructureAutoBuilder(CXPLStyleTable* table);
  ~CXPLStructureAutoBuilder() override;

  long Start(CXPLStructureRoot* root) override;
  bool IsFinished() const override { return m_bFinished; }
  long ParseToParagraph(unsigned index, CXPLPageProvider* provider) override;
  long ParseToEnd(CXPLPageProvider* provider) override;
  bool IsEmpty() const override { return false; }
  unsigned GetParaCount() const override { return static_cast<unsigned>(m_paragraphs.size()); }
  IXPLParagraph* GetParagraph(unsigned index) override;
  /// Drops every paragraph and style so the next request builds again from page 1; call after
  /// the style table's styles were cleared.
  long RebuildAll();

  CXPLAutoBuildParagraph* GetBuiltParagraph(unsigned index) const {
    return index < m_paragraphs.size() ? m_paragraphs[index].get() : nullptr;
  }
  XPLAutoBuildStyles* GetStyles() const { return m_pStyles.get(); }
  /// Pages passed over because their boxes could not be read.
  const std::vector<unsigned>& SkippedPages() const { return m_skipped; }

 private:
  /// The paragraphs of one page; false when the page's boxes cannot be read.
  bool ReadPage(CXPLPage* page, long pageId, SABPieceProcessor::Paragraphs& out);
  /// Paragraph ordinal of a page made again.
  std::unique_ptr<CXPLAutoBuildParagraph> RebuildParagraph(unsigned pageNum, size_t ordinal,
                                                           CXPLPageProvider* provider);

  CXPLStructureRoot* m_pRoot = nullptr;  // borrowed
  SABPieceProcessor::Paragraphs m_paragraphs;
  bool m_bFinished = false;
  unsigned m_nNextPage = 1;
  CXPLStyleTable* m_pTable;  // borrowed
  std::unique_ptr<XPLAutoBuildStyles> m_pStyles;
  std::vector<unsigned> m_skipped;
};
