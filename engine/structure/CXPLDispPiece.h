// Display pieces: the flat units one paragraph of the flow is laid out, drawn and exported in
// (text runs, pictures, forced breaks, and the ruby, combined-lines and horizontal-in-vertical
// groups), the builders that make them from a fixed page's flow items, their layout atoms and
// the HTML each kind writes.
//
// Builders hand their pieces over as owners (XPLDispPieceOwners); a group owns its children.
// Passes that only read take a borrowed XPLDispPieceList. Styles are borrowed from the style
// table, graphic references and pages from the page provider.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKGeometry.h"
#include "engine/layout/complex/MPComplexDefine.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/structure/IXPLParagraph.h"

#include <memory>
#include <utility>
#include <vector>

class CXPLBaseUnit;
class CXPLDrawParam;
class CXPLFont;
class CXPLGraphicRef;
class CXPLPage;
class CXPLPageBlock;
class CXPLPageProvider;
class CXPLPieceStyle;
class CXPLStyleTable;
class ICPKOutputSystem;

/// GetType values.
typedef int XPL_DISPPIECE_TYPE;
enum : int {
  XPL_DISPPIECE_BASE = 0,
  XPL_DISPPIECE_NEWLINE = 1,
  XPL_DISPPIECE_PAGEBREAK = 2,
  XPL_DISPPIECE_TEXT = 3,
  XPL_DISPPIECE_IMAGE = 4,
  XPL_DISPPIECE_HORINVER = 5,
  XPL_DISPPIECE_COMBLINES = 6,
  XPL_DISPPIECE_RUBY = 7,
};

/// GetSubType values of text pieces.
typedef int XPL_DISPPIECE_SUB_TYPE;
enum : int {
  XPL_DISPPIECE_SUB_PLAIN = 0,
  XPL_DISPPIECE_SUB_LINEBREAK = 1,  // a paragraph's closing line feed: never shares a span
};

/// Text attributes that must agree for two text pieces to share one span.
enum : uint32_t {
  XEK_TEXTATTR_FONT = 1,
  XEK_TEXTATTR_SIZE = 2,
  XEK_TEXTATTR_ALPHA = 16,  // with the draw parameter
};

/// How one piece of a list written as HTML sits in its span.
enum : int {
  XEK_DPPIECE_OWNSPAN = 0,
  XEK_DPPIECE_OPENSPAN = 1,      // opens a span the next piece continues
  XEK_DPPIECE_CONTINUESPAN = 2,  // continues a span and leaves it open
  XEK_DPPIECE_CLOSESPAN = 3,     // continues a span and closes it
};

struct __XEK_DPPIECECONTINUITYINFO {
  int continuity = XEK_DPPIECE_OWNSPAN;
  long styleID = 0;  // the list's first piece's style id, 0 when it has none
  uint32_t attrMask = 0;
};

/// What a class name is asked for.
struct __XEK_DPPIECETEXTATTR {
  uint32_t attrMask = 0;
  long pageID = 0;
  long fontID = 0;
  long drawParamID = 0;
  double fontSize = 0;
  float alpha = 1.0f;
};

/// A place inside a paragraph that links point to. The id comes from book content: the export
/// writes it as an attribute value, escaped.
struct XEK_LINKTARGETINFO {
  const wchar_t* pszTargetID = nullptr;  // null writes no anchor
  uint32_t nTargetElem = 0;  // element index inside the paragraph, as in __DK_FLOWPOSITION
};

/// Implemented by the caller of an HTML export; the pieces and the export only call it.
/// Strings it returns go back through FreeString.
class IXEKHTMLHelper {
 public:
  virtual ~IXEKHTMLHelper() = default;
  /// XEK_TEXTATTR_* bits.
  virtual uint32_t GetTextAttrMask() = 0;
  /// Zoom page regions are rendered at as pictures.
  virtual double GetImageZoom() = 0;
  /// Stores the file data and gives the href to write, or null.
  virtual wchar_t* GetFileHref(long id, long unitOrBlockID, long pageID, __DKFILEINFO* data) = 0;
  /// A CSS class name for a text piece's attributes, or null.
  virtual wchar_t* GetTextClassName(const __XEK_DPPIECETEXTATTR* attr) = 0;
  virtual void FreeString(wchar_t* text) = 0;
  /// The link targets inside paragraph para; by default none (count 0, targets null). The
  /// export gives every array back before asking for the next paragraph's or returning.
  virtual void GetParaLinkTargets(unsigned para, const XEK_LINKTARGETINFO*& targets,
                                  unsigned& count) {
    (void)para;
    targets = nullptr;
    count = 0;
  }
  virtual void FreeParaLinkTargets(const XEK_LINKTARGETINFO* targets, unsigned count) {
    (void)targets;
    (void)count;
  }
};

/// What a piece needs from the layout content provider to make its atom: fonts are resolved
/// through the page provider and the style table, sizes converted to output pixels. The
/// provider fills it; the default face name is the provider's own.
struct XPLDispAtomContext {
  CXPLPageProvider* pages = nullptr;
  const CXPLStyleTable* styleTable = nullptr;
  const wchar_t* defaultFace = nullptr;
  double resolution = 96.0;  // dots per inch
  double scale = 1.0;
  double mmPerDocUnit = 0.1;
  __MP_FONT currentFont;  // the provider's current font block

  double FontSizeToPixel(double points) const { return points / 72.0 * resolution * scale; }
  double DocUnitToPixel(double value) const {
    return value * mmPerDocUnit / 25.4 * resolution * scale;
  }
};

/// A picture written as HTML: its id, hrefs from the helper (null when none) and unit id.
struct __XPLDIPIMGHREFINFO {
  long id = 0;
  wchar_t* pictureHref = nullptr;
  long unitRefID = 0;
  wchar_t* mediaHref = nullptr;
};

class CXPLDispPiece;
typedef std::vector<__MP_BASICATOM> XPLAtomList;
typedef std::vector<__DK_GREFELEMPOS> XPLGRefPosList;

class CXPLDispPiece {
 public:
  CXPLDispPiece() = default;
  virtual ~CXPLDispPiece() = default;
  CXPLDispPiece(const CXPLDispPiece&) = delete;
  CXPLDispPiece& operator=(const CXPLDispPiece&) = delete;

  virtual XPL_DISPPIECE_TYPE GetType() const { return XPL_DISPPIECE_BASE; }
  virtual XPL_DISPPIECE_SUB_TYPE GetSubType() const { return XPL_DISPPIECE_SUB_PLAIN; }
  /// Takes other's content into this piece; other stays the caller's.
  virtual bool Merge(CXPLDispPiece* other) {
    (void)other;
    return false;
  }
  virtual unsigned GetElementCount() const { return 0; }
  /// True once the paragraph's start needs no more adjusting.
  virtual bool AdjustParagraphStart() { return true; }
  /// True when the piece closed the paragraph itself.
  virtual bool AdjustParagraphEnd() { return false; }
  virtual void PrefetchPage(CXPLPageProvider* provider) { (void)provider; }
  /// Writes the piece's atom; false when it makes none.
  virtual bool GetMPBasicAtom(const XPLDispAtomContext& context, __MP_BASICATOM& atom) {
    (void)context;
    (void)atom;
    return false;
  }
  virtual void CopyStyle(const CXPLDispPiece* other);
  /// Appends, borrowed, the pieces that hold content: the piece itself, a group's children.
  virtual void GetBasicDispPiece(XPLDispPieceList& out) { out.push_back(this); }
  /// Appends the piece's HTML; false (nothing written) when it has none.
  virtual bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                            IXEKHTMLHelper* helper) {
    (void)provider;
    (void)out;
    (void)helper;
    return false;
  }

  /// The piece in its span: out is replaced; false and empty when its inner HTML fails.
  /// record may be null (a span of its own).
  bool GetHTML(CXPLPageProvider& provider, CUnicodeString& out, IXEKHTMLHelper* helper,
               const __XEK_DPPIECECONTINUITYINFO* record);

  const CXPLPieceStyle* GetStyle() const { return m_pStyle; }
  void SetStyle(const CXPLPieceStyle* style) { m_pStyle = style; }
  const CXPLPieceStyle* GetParaStyle() const { return m_pParaStyle; }
  void SetParaStyle(const CXPLPieceStyle* style) { m_pParaStyle = style; }
  /// The style's unit id, 0 without a style.
  long GetStyleID() const;
  /// The source piece's type, wrapping, ascent and align.
  void SetPieceAttrs(XEK_PIECE_TYPE type, XEK_PIECEWRAP_TYPE wrap, int ascent,
                     XEK_PIECEALIGN_TYPE align);
  XEK_PIECE_TYPE GetPieceType() const { return m_nPieceType; }
  XEK_PIECEWRAP_TYPE GetWrapping() const { return m_nWrap; }
  int GetAscent() const { return m_nAscent; }
  XEK_PIECEALIGN_TYPE GetAlign() const { return m_nAlign; }
  bool GetNoIndent() const { return m_bNoIndent; }

  // ---- Builders (pieces are handed over, appended to out; positions, when given, one per
  // element)

  /// Text references of a run become text pieces; pictures interrupt the run. Null items,
  /// references without a unit, other units and blocks not flowing as one are skipped.
  static void GetDispPiecesFromFlowRefItemList(const std::vector<CXPLBaseUnit*>& items,
                                               const std::vector<const CXPLPieceStyle*>& styles,
                                               long pageID, bool textDelimiter,
                                               bool parenthesised, XPLDispPieceOwners& out,
                                               XPLGRefPosList* positions);
  static void CreateTextDispPieceFromGRefList(const std::vector<CXPLGraphicRef*>& refs,
                                              long pageID,
                                              const std::vector<const CXPLPieceStyle*>& styles,
                                              bool textDelimiter, bool parenthesised,
                                              XPLDispPieceOwners& out, XPLGRefPosList* positions);
  /// Text as the page's rows give it: runs of a row joined with the spaces their gaps stand
  /// for, repeated runs (fake bold) dropped, words split over rows joined.
  static void GetTextFromGRefList(const std::vector<CXPLGraphicRef*>& refs, long pageID,
                                  const std::vector<const CXPLPieceStyle*>& styles,
                                  XPLDispPieceOwners& out, XPLGRefPosList* positions);
  /// Text of each reference as its runs hold it, one piece per reference.
  static void GetRawTextFromGRefList(const std::vector<CXPLGraphicRef*>& refs, long pageID,
                                     const std::vector<const CXPLPieceStyle*>& styles,
                                     XPLDispPieceOwners& out, XPLGRefPosList* positions);
  /// A text piece of text without line breaks and ligatures; false when nothing is left.
  static bool AddTextDispPiece(const std::wstring& text, long pageID, CXPLGraphicRef* ref,
                               const CXPLPieceStyle* style, XPLDispPieceOwners& out);

  // ---- Layout atoms and HTML of lists

  /// atoms is rebuilt with one atom per piece that makes one; first is null without atoms.
  static void DispPieceVecToMercBasicAtomVec(const XPLDispAtomContext& context,
                                             const XPLDispPieceList& pieces, XPLAtomList& atoms,
                                             const __MP_BASICATOM*& first, int& count);
  static bool CanUseLastDPStyle(const CXPLDispPiece* piece, const CXPLDispPiece* previous,
                                uint32_t mask);
  /// One record per piece; empty for an empty list.
  static std::vector<__XEK_DPPIECECONTINUITYINFO> CreateContinuityInfoArray(
      const XPLDispPieceList& pieces, IXEKHTMLHelper* helper);
  static void GetArrayInnerHTML(CXPLPageProvider& provider, const XPLDispPieceList& pieces,
                                CUnicodeString& out, IXEKHTMLHelper* helper);

 protected:
  explicit CXPLDispPiece(bool noIndent) : m_bNoIndent(noIndent) {}

 private:
  const CXPLPieceStyle* m_pParaStyle = nullptr;
  const CXPLPieceStyle* m_pStyle = nullptr;
  XEK_PIECE_TYPE m_nPieceType = 0;
  XEK_PIECEWRAP_TYPE m_nWrap = 1;
  int m_nAscent = 1000;
  XEK_PIECEALIGN_TYPE m_nAlign = 0;
  bool m_bNoIndent = false;  // the text after this piece starts without a first-line indent
};

class CXPLDispNewLine : public CXPLDispPiece {
 public:
  explicit CXPLDispNewLine(bool noIndent) : CXPLDispPiece(noIndent) {}
  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_NEWLINE; }
  unsigned GetElementCount() const override { return 1; }
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;
};

class CXPLDispPageBreak : public CXPLDispPiece {
 public:
  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_PAGEBREAK; }
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;
};

class CXPLDispTextPiece : public CXPLDispPiece {
 public:
  CXPLDispTextPiece(const CUnicodeString& text, bool noIndent, XPL_DISPPIECE_SUB_TYPE subType)
      : CXPLDispPiece(noIndent), m_strText(text), m_nSubType(subType) {}

  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_TEXT; }
  XPL_DISPPIECE_SUB_TYPE GetSubType() const override { return m_nSubType; }
  bool Merge(CXPLDispPiece* other) override;
  unsigned GetElementCount() const override { return m_strText.Length(); }
  bool AdjustParagraphStart() override { return true; }
  bool AdjustParagraphEnd() override;
  void PrefetchPage(CXPLPageProvider* provider) override;
  bool GetMPBasicAtom(const XPLDispAtomContext& context, __MP_BASICATOM& atom) override;
  void CopyStyle(const CXPLDispPiece* other) override;
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;

  /// Takes the page id and, from a text unit's reference, its font, draw parameter, size on
  /// the page and alpha.
  void SetGRef(long pageID, CXPLGraphicRef* ref);
  /// The page's font (and draw parameter, null when none) of the piece; false when any is
  /// missing but the draw parameter.
  bool GetTextInfo(CXPLPageProvider* provider, CXPLFont*& font, CXPLDrawParam*& drawParam);

  const CUnicodeString& GetText() const { return m_strText; }
  CUnicodeString& GetText() { return m_strText; }
  long GetPageID() const { return m_nPageID; }
  long GetFontID() const { return m_nFontID; }
  long GetDrawParamID() const { return m_nDrawParamID; }
  double GetFontSize() const { return m_dFontSize; }
  float GetAlpha() const { return m_fAlpha; }
  void SetTextAttrs(long fontID, long drawParamID, double fontSize, float alpha) {
    m_nFontID = fontID;
    m_nDrawParamID = drawParamID;
    m_dFontSize = fontSize;
    m_fAlpha = alpha;
  }

 private:
  long m_nPageID = 0;
  long m_nFontID = 0;       // a font unit's id
  long m_nDrawParamID = 0;  // a draw parameter unit's id
  double m_dFontSize = 0.0;
  float m_fAlpha = 1.0f;
  CUnicodeString m_strText;
  XPL_DISPPIECE_SUB_TYPE m_nSubType;
};

class CXPLDispImagePiece : public CXPLDispPiece {
 public:
  /// From a reference: its id, unit id and box (cut to its clips when it has any).
  CXPLDispImagePiece(long pageID, CXPLGraphicRef* ref);
  /// From a block: its id and content box, only when the block flows as one.
  CXPLDispImagePiece(long pageID, CXPLPageBlock* block);

  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_IMAGE; }
  unsigned GetElementCount() const override { return 1; }
  bool GetMPBasicAtom(const XPLDispAtomContext& context, __MP_BASICATOM& atom) override;
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;

  /// The text of the picture's content (a composite unit's texts, or a block's).
  CUnicodeString GetText(CXPLPageProvider* provider) const;
  /// False when the page or the unit is not found; an href the helper cannot have is left
  /// null with the result true. A film gives its poster and its file, a sound its face and
  /// its file; any other unit the picture of its page region. Without a helper no file is
  /// read and no region drawn.
  bool GetHrefInfoForGRef(CXPLPageProvider& provider, IXEKHTMLHelper* helper,
                          __XPLDIPIMGHREFINFO* record, double docUnit) const;
  bool GetHrefInfoForPageBlock(CXPLPageProvider& provider, IXEKHTMLHelper* helper,
                               __XPLDIPIMGHREFINFO& record, double docUnit) const;

  /// Draws the picture's region of its page so that its box fills width x height from
  /// corner, turned by direction: the region drawer's code; DKR_FAILED without the page,
  /// DKR_INVALIDARG for a box that is not finite or has no area (nothing drawn).
  long Draw(CXPLPageProvider* provider, ICPKOutputSystem* device, const __DK_POS& corner,
            double width, double height, DK_CHAR_DIRECT direction) const;

  long GetPageID() const { return m_nPageID; }
  long GetGRefID() const { return m_nGRefID; }
  long GetUnitRefID() const { return m_nUnitRefID; }
  long GetBlockID() const { return m_nBlockID; }
  const __DK_BOX& GetBox() const { return m_box; }

  /// Renders a page region (a reference, or a block when grefID is 0) as picture file data
  /// at a zoom; the HTML export sets it. Without it pictures of regions get no href.
  typedef bool (*RegionImageProc)(CXPLPage* page, long id, double docUnit, double zoom,
                                  __DKFILEINFO& data);
  typedef void (*FreeRegionImageProc)(__DKFILEINFO& data);
  static void SetRegionImageProcs(RegionImageProc make, FreeRegionImageProc free);

 private:
  long m_nPageID = 0;
  long m_nGRefID = 0;
  long m_nUnitRefID = 0;  // the referenced unit's id in the resources
  long m_nBlockID = 0;
  __DK_BOX m_box{};       // document units
};

/// Children owned and deleted with the group; the atom list is rebuilt on every request.
class CXPLDispGroupPiece : public CXPLDispPiece {
 public:
  explicit CXPLDispGroupPiece(XPLDispPieceOwners children) : m_children(std::move(children)) {}

  unsigned GetElementCount() const override;
  void GetBasicDispPiece(XPLDispPieceList& out) override;
  /// The children's HTML; false when it is empty.
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;
  const XPLDispPieceOwners& GetChildren() const { return m_children; }

 protected:
  XPLDispPieceOwners m_children;
  XPLAtomList m_atoms;
};

class CXPLDispHorInVerPiece : public CXPLDispGroupPiece {
 public:
  CXPLDispHorInVerPiece(XPLDispPieceOwners children, bool fitLine)
      : CXPLDispGroupPiece(std::move(children)), m_bFitLine(fitLine) {}
  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_HORINVER; }
  /// Valid until the next call or the piece's deletion.
  const __MP_HORINVERGROUP* GetMPHorInVerPiece(const XPLDispAtomContext& context);

 private:
  bool m_bFitLine;
  __MP_HORINVERGROUP m_record;
};

class CXPLDispCombLinesPiece : public CXPLDispGroupPiece {
 public:
  CXPLDispCombLinesPiece(XPLDispPieceOwners children, unsigned lines)
      : CXPLDispGroupPiece(std::move(children)), m_nLines(lines) {}
  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_COMBLINES; }
  /// Valid until the next call or the piece's deletion.
  const __MP_COMBINELINESGROUP* GetMPCombineLinesPiece(const XPLDispAtomContext& context);
  unsigned GetLineCount() const { return m_nLines; }

 private:
  unsigned m_nLines;
  __MP_COMBINELINESGROUP m_record;  // line count 2 until first asked for
};

class CXPLDispRubyPiece : public CXPLDispPiece {
 public:
  /// Takes base and ruby pieces over.
  CXPLDispRubyPiece(XPLDispPieceOwners base, XPLDispPieceOwners ruby, XEK_RUBYGROUP_ALIGN align,
                    XEK_RUBYGROUP_POSITION position)
      : m_base(std::move(base)), m_ruby(std::move(ruby)), m_nRubyAlign(align),
        m_nPosition(position) {}

  XPL_DISPPIECE_TYPE GetType() const override { return XPL_DISPPIECE_RUBY; }
  unsigned GetElementCount() const override;
  void GetBasicDispPiece(XPLDispPieceList& out) override;
  bool GetInnerHTML(CXPLPageProvider& provider, CUnicodeString& out,
                    IXEKHTMLHelper* helper) override;
  /// Valid until the next call or the piece's deletion.
  const __MP_RUBYGROUP* GetMPRubyPiece(const XPLDispAtomContext& context);
  const XPLDispPieceOwners& GetBase() const { return m_base; }
  const XPLDispPieceOwners& GetRuby() const { return m_ruby; }

 private:
  XPLDispPieceOwners m_base;
  XPLDispPieceOwners m_ruby;
  XEK_RUBYGROUP_ALIGN m_nRubyAlign;
  XEK_RUBYGROUP_POSITION m_nPosition;
  XPLAtomList m_baseAtoms;
  XPLAtomList m_rubyAtoms;
  __MP_RUBYGROUP m_record;
};
