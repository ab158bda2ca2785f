// Piece styles and the style table of the flow structure: the stored styles in part order and by
// id, a built-in default style, display copies the reader may restyle without touching the
// document, the run-time layout settings, a font-size cap, and the table written as CSS.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"

#include <memory>
#include <vector>

class CXPLIDBase;

// Run-time settings the flow layout reads; the table only stores them.
typedef int XEK_DOCFONTSTYLEUSAGE_TYPE;
typedef int XEK_HYPHENLANG_TYPE;
typedef int XEK_FLOWLAYOUTDIR_TYPE;

/// The margins of a piece style, in document units.
struct __XPL_PIECESTYLEMARGIN {
  double m_dLeft = 0;
  double m_dRight = 0;
  double m_dTop = 0;
  double m_dBottom = 0;
};

/// The background of a piece style: a colour (white unless given) or an image file.
struct __XPL_PIECESTYLEBACKGROUND {
  __XPL_PIECESTYLEBACKGROUND() { RGB2DKColor({255, 255, 255}, m_color); }
  __DK_COLOR m_color;
  CXPLContainerFile m_image;
};

/// A font of a piece style.
struct __XPL_PIECESTYLEFONT {
  CUnicodeString m_strFamily;  // "Name"
  CUnicodeString m_strEncoding;
  double m_dSize = 10.0;  // points
  XEK_PIECESTYLE_FONTWEIGHT m_nWeight = 0;
  XEK_PIECESTYLE_FONTSTYLE m_nStyle = 0;
};

/// The text settings of a piece style; lengths in em.
struct __XPL_PIECESTYLETEXT {
  __XPL_PIECESTYLETEXT() { RGB2DKColor({0, 0, 0}, m_color); }
  double m_dIndent = 2.0;
  double m_dLineGap = 1.0;
  double m_dParaSpacing = 0.0;
  XEK_PIECESTYLE_TEXTALIGN m_nAlign = 0;
  __DK_COLOR m_color;
};

// Records of the public interface.
struct __XEK_PIECETEXTSTYLE {
  int32_t alpha = 0, red = 0, green = 0, blue = 0;
  XEK_PIECESTYLE_TEXTALIGN align = 0;
  double indent = 0, lineGap = 0, paraSpacing = 0;
};
/// The texts point into the style (GetFontStyle) or are copied from (the setters).
struct __XEK_PIECEFONTSTYLE {
  const wchar_t* name = nullptr;
  double size = 0;
  const wchar_t* encoding = nullptr;
  XEK_PIECESTYLE_FONTSTYLE style = 0;
  XEK_PIECESTYLE_FONTWEIGHT weight = 0;
};
struct __XEK_PIECEMARGINSTYLE {
  double left = 0, right = 0, top = 0, bottom = 0;
};

class IXEKPieceStyle {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPieceStyle() = default;
  /// Null when absent or empty.
  virtual const wchar_t* GetName() const = 0;
  virtual XEK_PIECE_TYPE GetType() const = 0;
  /// DKR_FAILED without Text.
  virtual long GetTextStyle(__XEK_PIECETEXTSTYLE& out) const = 0;
  virtual unsigned GetFontStyleCount() const = 0;
  /// DKR_FAILED out of range.
  virtual long GetFontStyle(unsigned index, __XEK_PIECEFONTSTYLE& out) const = 0;
  /// DKR_FAILED without Margin.
  virtual long GetMarginStyle(__XEK_PIECEMARGINSTYLE& out) const = 0;
  virtual long SetTextStyle(const __XEK_PIECETEXTSTYLE& text) = 0;
  /// DKR_FAILED out of range.
  virtual long SetFontStyle(unsigned index, const __XEK_PIECEFONTSTYLE& font) = 0;
  /// DKR_OUTOFMEMORY when the record cannot be made.
  virtual long AddFontStyle(const __XEK_PIECEFONTSTYLE& font) = 0;
  virtual long SetMarginStyle(const __XEK_PIECEMARGINSTYLE& margin) = 0;
};

/// A style that pieces of the flow structure refer to by id. Its values are its own: Base is
/// stored and renumbered, never resolved. Every setter applies its change to the display copy
/// first (when there is one), so a restyled copy follows later edits of the stored style.
class CXPLPieceStyle : public CXPLBaseUnit, public IXEKPieceStyle {
 public:
  CXPLPieceStyle() = default;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PIECESTYLE; }
  void* QueryInterface(XEK_IID id) override;
  /// Gives the background image the style as its parent; never fails.
  long PostParse();
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;

  // IXEKPieceStyle.
  const wchar_t* GetName() const override;
  XEK_PIECE_TYPE GetType() const override { return m_nPieceType; }
  long GetTextStyle(__XEK_PIECETEXTSTYLE& out) const override;
  unsigned GetFontStyleCount() const override { return static_cast<unsigned>(m_pFonts.size()); }
  long GetFontStyle(unsigned index, __XEK_PIECEFONTSTYLE& out) const override;
  long GetMarginStyle(__XEK_PIECEMARGINSTYLE& out) const override;
  long SetTextStyle(const __XEK_PIECETEXTSTYLE& text) override;
  long SetFontStyle(unsigned index, const __XEK_PIECEFONTSTYLE& font) override;
  long AddFontStyle(const __XEK_PIECEFONTSTYLE& font) override;
  long SetMarginStyle(const __XEK_PIECEMARGINSTYLE& margin) override;

  // Setters taking the part's own records (the colour is copied as it is).
  long SetTextStyle(const __XPL_PIECESTYLETEXT& text);
  long AddFontStyle(const __XPL_PIECESTYLEFONT& font);
  long SetBackgroundStyle(const __XPL_PIECESTYLEBACKGROUND& background);
  long SetMarginStyle(const __XPL_PIECESTYLEMARGIN& margin);

  // Values with the defaults of a style without Text.
  uint32_t GetColor() const;  // packed 0xAARRGGBB
  XEK_PIECESTYLE_TEXTALIGN GetAlign() const;
  double GetIndent() const;
  double GetLineGap() const;
  double GetParaSpacing() const;
  /// The font record, or null out of range.
  const __XPL_PIECESTYLEFONT* GetFontStyle(unsigned index) const;

  /// The display copy, made on the first call; a display copy itself answers null.
  CXPLPieceStyle* GetDisplayStyle();
  long ClearDisplayStyle();
  bool IsDisplayCopy() const { return m_bCopy; }
  /// A copy flagged as a display copy (so it tells no editor of its own changes); null when
  /// memory runs out.
  std::unique_ptr<CXPLPieceStyle> Clone() const;
  /// Tells the style's editor that the style changed, which marks the style table part
  /// changed; nothing on a display copy.
  void SetModified();
  /// Renumbers the style and its Base while content is copied in from another document.
  void ChangeIDAndRefIDs(CXPLIDBase& ids);

  long m_nParent = 0;  // "Base"
  XEK_PIECE_TYPE m_nPieceType = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  std::unique_ptr<__XPL_PIECESTYLEMARGIN> m_pMargin;
  std::unique_ptr<__XPL_PIECESTYLEBACKGROUND> m_pBackground;
  std::unique_ptr<__XPL_PIECESTYLETEXT> m_pText;
  std::vector<std::unique_ptr<__XPL_PIECESTYLEFONT>> m_pFonts;

 private:
  std::unique_ptr<CXPLPieceStyle> m_pDisplay;
  bool m_bCopy = false;
};

class IXEKStyleTable {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStyleTable() = default;
  virtual XEK_DOCFONTSTYLEUSAGE_TYPE GetDocumentFontUsage() const = 0;
  virtual void SetDocumentFontUsage(XEK_DOCFONTSTYLEUSAGE_TYPE usage) = 0;
  /// True with the limit when the limit is on.
  virtual bool GetFontSizeLimit(double& limit) const = 0;
  /// A value <= 0 changes nothing; otherwise on stores it and turns the limit on, off turns
  /// the limit off and keeps the value.
  virtual void SetFontSizeLimit(double limit, bool on) = 0;
  virtual XEK_HYPHENLANG_TYPE GetHyphenationLanguage() const = 0;
  virtual void SetHyphenationLanguage(XEK_HYPHENLANG_TYPE language) = 0;
  virtual XEK_FLOWLAYOUTDIR_TYPE GetLayoutDirection() const = 0;
  virtual void SetLayoutDirection(XEK_FLOWLAYOUTDIR_TYPE direction) = 0;
  virtual void IgnoreParaFirstBlanksIfIndentExist(bool ignore) = 0;
  virtual bool WhetherIgnoreParaFirstBlanksIfIndentExist() const = 0;
  virtual unsigned GetStyleCount() const = 0;
  /// The display copy of the style at index in part order; null out of range.
  virtual IXEKPieceStyle* GetDisplayStyleByIndex(unsigned index) = 0;
  /// DKR_FAILED out of range.
  virtual long ResetDisplayStyleByIndex(unsigned index) = 0;
  virtual IXEKPieceStyle* GetDefaultDisplayStyle() = 0;
  virtual long ResetDefaultDisplayStyle() = 0;
  /// A new[] terminated copy of the CSS, empty for a table without styles; give it back with
  /// FreeStyleTableCSS. DKR_OUTOFMEMORY when it cannot be allocated.
  virtual long GetStyleTableAsCSS(wchar_t*& css) = 0;
  virtual void FreeStyleTableCSS(wchar_t* css) = 0;
};

/// The piece styles of a structure. Parsed once when the structure root starts, read on the
/// callers' threads afterwards; no lock of its own.
class CXPLStyleTable : public CXPLObject, public IXEKStyleTable {
 public:
  /// A table with its default style and no location.
  CXPLStyleTable();
  /// The structure root becomes the parent (and so gives the parser context).
  CXPLStyleTable(CXPLObject* root, const CUnicodeString& location);

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_STYLETABLE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  /// Reads the part at the location through the parser context: XPL_LOG_STYLETABLE_NOLOC
  /// without a location, XPLR_STYLETABLE_PARSE for a generic parse failure.
  long Parse();
  /// Rebuilds the id order after the styles list was filled or changed.
  void SortStyles();

  CXPLPieceStyle* GetStyle(unsigned index) const;
  /// Null for id 0 and for an id no style has; position is that in id order.
  CXPLPieceStyle* GetStyleByID(long id, unsigned* position = nullptr) const;
  CXPLPieceStyle& GetDefaultStyle() { return m_defaultStyle; }
  long AddPieceStyle(CXPLPieceStyle*& style);
  /// A new empty style with a fresh unit id, at index (at the end when index is larger).
  long InsertPieceStyle(unsigned index, CXPLPieceStyle*& style);
  /// DKR_INVALIDARG without styles or out of range.
  long RemovePieceStyle(unsigned index);
  long ClearPieceStyles();
  /// Caps size at the limit when the limit is on.
  void LimitFontSize(double& size) const;
  long GetReferendedLocs(std::vector<CUnicodeString>& locs) const;
  /// The styles as CSS rules, one a line, in part order; empty text for a table without
  /// styles. Font names lose what could end their quoted string or the rule.
  long GetStyleTableAsCSS(CUnicodeString& css) const;
  /// The style table part's package path (empty when the table has none).
  const CUnicodeString& GetLocation() const { return m_strLocation; }

  // IXEKStyleTable.
  XEK_DOCFONTSTYLEUSAGE_TYPE GetDocumentFontUsage() const override { return m_nFontUsage; }
  void SetDocumentFontUsage(XEK_DOCFONTSTYLEUSAGE_TYPE usage) override { m_nFontUsage = usage; }
  bool GetFontSizeLimit(double& limit) const override;
  void SetFontSizeLimit(double limit, bool on) override;
  XEK_HYPHENLANG_TYPE GetHyphenationLanguage() const override { return m_nHyphenLanguage; }
  void SetHyphenationLanguage(XEK_HYPHENLANG_TYPE language) override {
    m_nHyphenLanguage = language;
  }
  XEK_FLOWLAYOUTDIR_TYPE GetLayoutDirection() const override { return m_nLayoutDirection; }
  void SetLayoutDirection(XEK_FLOWLAYOUTDIR_TYPE direction) override {
    m_nLayoutDirection = direction;
  }
  void IgnoreParaFirstBlanksIfIndentExist(bool ignore) override { m_bIgnoreFirstBlanks = ignore; }
  bool WhetherIgnoreParaFirstBlanksIfIndentExist() const override { return m_bIgnoreFirstBlanks; }
  unsigned GetStyleCount() const override { return static_cast<unsigned>(m_pStyles.size()); }
  IXEKPieceStyle* GetDisplayStyleByIndex(unsigned index) override;
  long ResetDisplayStyleByIndex(unsigned index) override;
  IXEKPieceStyle* GetDefaultDisplayStyle() override;
  long ResetDefaultDisplayStyle() override;
  long GetStyleTableAsCSS(wchar_t*& css) override;
  void FreeStyleTableCSS(wchar_t* css) override { delete[] css; }

  /// Filled in part order by the parse.
  std::vector<std::unique_ptr<CXPLPieceStyle>> m_pStyles;

 private:
  static long InitDefaultStyle(CXPLPieceStyle& style);

  CUnicodeString m_strLocation;
  CXPLPieceStyle m_defaultStyle;  // in neither list
  std::vector<CXPLPieceStyle*> m_vSorted;  // m_pStyles' entries by ascending id
  XEK_DOCFONTSTYLEUSAGE_TYPE m_nFontUsage = -1;
  bool m_bFontSizeLimit = false;
  double m_dFontSizeLimit = 10.0;  // points
  XEK_HYPHENLANG_TYPE m_nHyphenLanguage = 0;
  XEK_FLOWLAYOUTDIR_TYPE m_nLayoutDirection = 0;
  bool m_bIgnoreFirstBlanks = true;
};
