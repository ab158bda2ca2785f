// Fragments of a paragraph and what they hold: pieces with the units they refer to, markers
// and ruby groups. The structure stores no text: pieces and rubies point at graphic units on
// the fragment's fixed page, markers stand for spaces, tabs and breaks.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKGeometry.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/structure/IXPLParagraph.h"

#include <memory>
#include <vector>

class CXPLBaseUnit;
class CXPLPage;
class CXPLPieceStyle;
class CXPLStyleTable;

/// What a piece or a ruby's list gathers from its page for display: graphic units in flow
/// order, the piece style of each (null without a style table), and the page box they cover.
struct XPLFlowItems {
  std::vector<CXPLBaseUnit*> units;  // borrowed from the page
  std::vector<const CXPLPieceStyle*> styles;
  __DK_BOX box{};
  /// Grows the box; the first contribution sets it.
  void AddBox(const __DK_BOX& contribution);

 private:
  bool m_bBoxSet = false;
};

/// A record of a reference-object list as the public interface hands it out: the ids are a
/// new[] copy given back through FreeReferenceObj.
struct __XEK_PIECEREFERENCEOBJ {
  long styleID = 0;
  long* refIDs = nullptr;
  unsigned refIDCount = 0;
};

class IXEKReferenceObjList {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKReferenceObjList() = default;
  virtual unsigned GetReferenceObjCount() const = 0;
  /// DKR_INVALIDARG out of range, DKR_OUTOFMEMORY when the ids cannot be copied.
  virtual long GetReferenceObjByIndex(unsigned index, __XEK_PIECEREFERENCEOBJ& out) const = 0;
  virtual void FreeReferenceObj(__XEK_PIECEREFERENCEOBJ& record) const = 0;
};

/// The units a piece refers to: ids of graphic references on the page, with one style.
struct XPL_PIECEREFOBJ {
  long m_nStyle = 0;
  std::vector<long> m_refIDs;
  long m_nBlockID = 0;
};

/// A list of references to units.
class CXPLReferenceObjList : public CXPLObject, public IXEKReferenceObjList {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_REFERENCEOBJLIST; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  unsigned GetReferenceObjCount() const override {
    return static_cast<unsigned>(m_pRefs.size());
  }
  long GetReferenceObjByIndex(unsigned index, __XEK_PIECEREFERENCEOBJ& out) const override;
  void FreeReferenceObj(__XEK_PIECEREFERENCEOBJ& record) const override;
  /// Whether any record names the graphic reference.
  bool ContainsGRef(long grefID) const;
  /// Appends the page's graphic references the records name, in order, each with the table's
  /// style of its record (pieceStyle when the table has none of that id; null without a
  /// table). Ids the page lacks are skipped.
  void GetFlowRefItemList(CXPLPage* page, const CXPLStyleTable* table,
                          const CXPLPieceStyle* pieceStyle, XPLFlowItems& items) const;
  /// Replaces the records by copies of other's; DKR_OUTOFMEMORY leaves a shorter list.
  long CopyFrom(const CXPLReferenceObjList& other);

  std::vector<std::unique_ptr<XPL_PIECEREFOBJ>> m_pRefs;
};

/// Horizontal text inside vertical lines.
struct XPL_PIECEHORZINVERT {
  bool m_bInvert = false;  // "FitLine"
};

/// Lines combined into one.
struct XPL_PIECECOMBINELINES {
  unsigned int m_nLines = 2;  // "LineCount": 2 or 3
};

/// A piece's wrapping and its vertical-text settings.
struct XPL_PIECEADVATTR {
  int m_nFlags = 0;
  int m_nAscent = 1000;
  XEK_PIECEWRAP_TYPE m_nWrap = 1;  // "Alone"
  std::unique_ptr<XPL_PIECEHORZINVERT> m_pHorzInvert;
  std::unique_ptr<XPL_PIECECOMBINELINES> m_pCombineLines;
};

/// The page blocks a piece refers to, by id.
struct XPL_PIECEREFBLOCKLIST {
  std::vector<long> m_blockIDs;
};

/// GetFragmentCompType values.
typedef int XPL_FRAGMENTCOMP_TYPE;
enum : int {
  XPL_FRAGMENTCOMP_PIECE = 0,
  XPL_FRAGMENTCOMP_MARKER = 1,
  XPL_FRAGMENTCOMP_RUBYGROUP = 2,
};

class IXEKFragmentComponent {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFragmentComponent() = default;
  virtual XPL_FRAGMENTCOMP_TYPE GetFragmentCompType() const = 0;
};

/// What the parts of a fragment are. Each kind turns itself into display pieces on demand,
/// keeping how many it made and the page box it covers; markers never set the box.
class CXPLFragmentComponent : public CXPLObject, public IXEKFragmentComponent {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FRAGMENTCOMPONENT; }
  void* QueryInterface(XEK_IID id) override;

  /// Whether the component takes content from the page block or the graphic reference.
  virtual bool ContainsPageBlockOrGRef(long blockID, long grefID) const = 0;

  /// Appends the component's display pieces for its page, handed over, and keeps how many it
  /// appended.
  virtual unsigned GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                                    bool textDelimiter);
  /// The kind's builder: appends display pieces and, when positions is given, one position
  /// per element in element order. Sets the box; leaves the count alone.
  virtual void GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                                bool textDelimiter, std::vector<__DK_GREFELEMPOS>* positions) = 0;
  /// The element index inside the component of a graphic-reference position (FindElemIndex
  /// over a fresh build).
  virtual bool GetElemIndexFromGRefPos(CXPLPage* page, bool textDelimiter,
                                       const __DK_GREFELEMPOS& pos, unsigned& elemIndex);
  /// The graphic-reference position of an element (the last one past the end).
  virtual bool GetGRefPosFromElemIndex(CXPLPage* page, bool textDelimiter, unsigned elemIndex,
                                       __DK_GREFELEMPOS& pos);
  /// The style table of the structure the component sits in; null outside one.
  const CXPLStyleTable* FindStyleTable() const;

  unsigned GetDispPieceCount() const { return m_nDispPieceCount; }
  void SetDispPieceCount(unsigned count) { m_nDispPieceCount = count; }
  const __DK_BOX& GetBox() const { return m_box; }
  void SetBox(const __DK_BOX& box) { m_box = box; }

  /// The element index of a position, given one position per element in element order: the
  /// exact match; else, past the run matching reference and text code, the element after it
  /// (the run's last when the reference ends there); else, when only the reference matches,
  /// its last element. False when no element has the reference.
  static bool FindElemIndex(const std::vector<__DK_GREFELEMPOS>& positions,
                            const __DK_GREFELEMPOS& pos, unsigned& elemIndex);
  /// The position of an element, the last one past the end; false without elements.
  static bool GetPosAt(const std::vector<__DK_GREFELEMPOS>& positions, unsigned elemIndex,
                       __DK_GREFELEMPOS& pos);

 private:
  unsigned m_nDispPieceCount = 0;  // of the last counted build
  __DK_BOX m_box{};                // in the fragment page's coordinates
};

/// A piece's layout attributes as the public interface hands them out.
struct __XEK_PIECEADVATTR {
  XEK_PIECEWRAP_TYPE wrapping = 1;
  int ascent = 1000;
  bool hasCombineLines = false;
  unsigned lineCount = 0;  // only with CombineLines
  bool hasHorzInVert = false;
  bool fitLine = false;  // only with HorizontalInVertical
};

class IXEKPiece {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPiece() = default;
  /// Null when absent or empty.
  virtual const wchar_t* GetName() const = 0;
  virtual XEK_PIECE_TYPE GetType() const = 0;
  virtual long GetStyleID() const = 0;
  virtual bool GetVisible() const = 0;
  virtual XEK_PIECEALIGN_TYPE GetAlign() const = 0;
  /// Null when absent or empty.
  virtual const wchar_t* GetAlternativeText() const = 0;
  virtual XEK_PIECEWRAP_TYPE GetWrapping() const = 0;
  virtual int GetAscent() const = 0;
  /// DKR_FAILED without AdvAttr.
  virtual long GetAdvAttr(__XEK_PIECEADVATTR& out) const = 0;
  virtual unsigned GetReferenceBlockCount() const = 0;
  /// 0 out of range.
  virtual long GetBlockIDByIndex(unsigned index) const = 0;
  /// Null without a list.
  virtual IXEKReferenceObjList* GetReferenceObjList() const = 0;
};

/// A piece of a fragment: graphic units of its page placed in the flow, by page block or by
/// graphic reference. With a reference-object list, only that list gives content.
class CXPLPiece : public CXPLFragmentComponent, public IXEKPiece {
 public:
  XPL_FRAGMENTCOMP_TYPE GetFragmentCompType() const override { return XPL_FRAGMENTCOMP_PIECE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;
  /// Drops a piece that refers to nothing (XPL_LOG_PIECE_NOREFERENCE); removes a CombineLines
  /// of another count than 2 or 3 (XPL_LOG_PIECE_LINECOUNT) and keeps the piece.
  long PostParse();
  bool ContainsPageBlockOrGRef(long blockID, long grefID) const override;
  /// Whether the piece names any block or reference object.
  bool HasReferences() const;
  /// The units the piece takes from its page: from its reference objects when it has a list,
  /// else from the flow items of the blocks it names (each unit with the piece's style).
  void GetFlowRefItemList(CXPLPage* page, const CXPLStyleTable* table,
                          XPLFlowItems& items) const;
  using CXPLFragmentComponent::GetAllDispPieces;
  /// Nothing when invisible or without a page or units; with CombineLines (else
  /// HorizontalInVertical) all pieces go into one group. Each piece takes the piece's type,
  /// wrapping, ascent and align.
  void GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page, bool textDelimiter,
                        std::vector<__DK_GREFELEMPOS>* positions) override;

  // IXEKPiece.
  const wchar_t* GetName() const override;
  XEK_PIECE_TYPE GetType() const override { return m_nType; }
  long GetStyleID() const override { return m_nStyle; }
  bool GetVisible() const override { return m_bVisible; }
  XEK_PIECEALIGN_TYPE GetAlign() const override { return m_nAlign; }
  const wchar_t* GetAlternativeText() const override;
  XEK_PIECEWRAP_TYPE GetWrapping() const override { return m_pAdvAttr ? m_pAdvAttr->m_nWrap : 1; }
  int GetAscent() const override { return m_pAdvAttr ? m_pAdvAttr->m_nAscent : 1000; }
  long GetAdvAttr(__XEK_PIECEADVATTR& out) const override;
  unsigned GetReferenceBlockCount() const override {
    return static_cast<unsigned>(m_blocks.m_blockIDs.size());
  }
  long GetBlockIDByIndex(unsigned index) const override {
    return index < m_blocks.m_blockIDs.size() ? m_blocks.m_blockIDs[index] : 0;
  }
  IXEKReferenceObjList* GetReferenceObjList() const override { return m_pRefs.get(); }

  XEK_PIECE_TYPE m_nType = 0;
  XEK_PIECEALIGN_TYPE m_nAlign = 0;
  bool m_bInline = false;
  bool m_bVisible = true;
  long m_nStyle = 0;
  long m_nAlternative = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  XPL_PIECEREFBLOCKLIST m_blocks;
  std::unique_ptr<CUnicodeString> m_pAlternativeText;
  std::unique_ptr<CXPLReferenceObjList> m_pRefs;
  std::unique_ptr<XPL_PIECEADVATTR> m_pAdvAttr;
};

/// Marker types; 0 is no keyword and never survives the parse.
enum : int {
  XEK_MARKER_SPACE = 1,
  XEK_MARKER_TAB = 2,
  XEK_MARKER_NEWLINE = 3,
  XEK_MARKER_NEWPARAGRAPH = 4,
  XEK_MARKER_NEWPAGE = 5,
};

class IXEKMarker {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKMarker() = default;
  virtual XEK_MARKER_TYPE GetType() const = 0;
  virtual int GetValue() const = 0;
};

/// A marker in a fragment: a run of spaces, a tab, a line or paragraph break, a page break.
class CXPLMarker : public CXPLFragmentComponent, public IXEKMarker {
 public:
  /// Spaces one marker stands for at most: the count comes from the document.
  static constexpr int kMaxSpaces = 256;

  XPL_FRAGMENTCOMP_TYPE GetFragmentCompType() const override { return XPL_FRAGMENTCOMP_MARKER; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;
  /// Fails for type 0; logs XPL_LOG_MARKER_VALUE and fails for a Value its type does not allow.
  long PostParse();
  bool ContainsPageBlockOrGRef(long, long) const override { return false; }
  XEK_MARKER_TYPE GetType() const override { return m_nType; }
  int GetValue() const override { return m_nLevel; }
  /// The characters a space, tab or paragraph marker puts into the text (spaces capped at
  /// kMaxSpaces); empty for the others and for a zero count.
  CUnicodeString GetText() const;
  /// One piece for its type (none for an empty space or tab run); the count becomes 0 or 1.
  unsigned GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page,
                            bool textDelimiter) override;
  /// Markers stand for no page content: no positions.
  void GetAllDispPieces(XPLDispPieceOwners&, long, CXPLPage*, bool,
                        std::vector<__DK_GREFELEMPOS>*) override {}
  bool GetElemIndexFromGRefPos(CXPLPage*, bool, const __DK_GREFELEMPOS&, unsigned&) override {
    return false;
  }
  bool GetGRefPosFromElemIndex(CXPLPage*, bool, unsigned, __DK_GREFELEMPOS&) override {
    return false;
  }

  XEK_MARKER_TYPE m_nType = 0;
  int m_nLevel = 0;  // "Value"
};

/// A ruby: base text and its guide text.
class XPL_RUBY : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_RUBY; }

  CXPLReferenceObjList m_base;
  CXPLReferenceObjList m_guideText;
};

class IXEKRubyGroup {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRubyGroup() = default;
  virtual XEK_RUBYGROUP_ALIGN GetAlign() const = 0;
  virtual XEK_RUBYGROUP_POSITION GetPosition() const = 0;
  virtual unsigned GetRubyCount() const = 0;
  /// DKR_INVALIDARG out of range.
  virtual long GetRubyByIndex(unsigned index, IXEKReferenceObjList*& guideText,
                              IXEKReferenceObjList*& base) = 0;
};

/// Rubies set together.
class CXPLRubyGroup : public CXPLFragmentComponent, public IXEKRubyGroup {
 public:
  XPL_FRAGMENTCOMP_TYPE GetFragmentCompType() const override {
    return XPL_FRAGMENTCOMP_RUBYGROUP;
  }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;
  /// Block ids play no part: rubies name graphic references only.
  bool ContainsPageBlockOrGRef(long blockID, long grefID) const override;

  XEK_RUBYGROUP_ALIGN GetAlign() const override { return m_nAlign; }
  XEK_RUBYGROUP_POSITION GetPosition() const override { return m_nPosition; }
  unsigned GetRubyCount() const override { return static_cast<unsigned>(m_pRubies.size()); }
  long GetRubyByIndex(unsigned index, IXEKReferenceObjList*& guideText,
                      IXEKReferenceObjList*& base) override;
  using CXPLFragmentComponent::GetAllDispPieces;
  /// One ruby piece per ruby whose base has units on the page; the box becomes that of the
  /// last ruby with guide text.
  void GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page, bool textDelimiter,
                        std::vector<__DK_GREFELEMPOS>* positions) override;

  XEK_RUBYGROUP_POSITION m_nPosition = 0;
  XEK_RUBYGROUP_ALIGN m_nAlign = 0;
  std::vector<std::unique_ptr<XPL_RUBY>> m_pRubies;
};

class IXEKFragment {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFragment() = default;
  /// Null when absent or empty.
  virtual const wchar_t* GetName() const = 0;
  virtual long GetPageID() const = 0;
  virtual unsigned GetChildCount() const = 0;
  /// Null out of range.
  virtual IXEKFragmentComponent* GetChildByIndex(unsigned index) const = 0;
};

/// The share of a paragraph that lies on one fixed page.
class CXPLFragment : public CXPLObject, public IXEKFragment {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FRAGMENT; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  const wchar_t* GetName() const override;
  long GetPageID() const override { return m_nPageID; }
  unsigned GetChildCount() const override {
    return static_cast<unsigned>(m_pComponents.size());
  }
  IXEKFragmentComponent* GetChildByIndex(unsigned index) const override;
  /// The sum of the components' display-piece counts.
  unsigned GetDispPieceCount() const;
  /// Each component in order appends its display pieces (counting build).
  void GetAllDispPieces(XPLDispPieceOwners& out, long pageID, CXPLPage* page, bool textDelimiter);
  /// Closes a paragraph with a line-feed piece counted to the last component, unless the list
  /// ends with a page break or a picture standing alone or wrapped around.
  void ForceNewParagraph(XPLDispPieceOwners& out);
  /// The fragment's page through the document, loaded once; null outside a document.
  CXPLPage* GetOwnerPage();

  long m_nStyle = 0;
  long m_nPageID = 0;
  std::unique_ptr<CUnicodeString> m_pName;
  // Pieces, markers and ruby groups in document order.
  std::vector<std::unique_ptr<CXPLFragmentComponent>> m_pComponents;

 private:
  CXPLPage* m_pOwnerPage = nullptr;  // the document's page cache owns it
};

class CXPLPageProvider;

/// A paragraph's display pieces, appended to out: each fragment's on its page (a page the
/// provider lacks gives none), the paragraph closed, page breaks but a last one dropped, every
/// piece styled like its nearest styled neighbour and given the paragraph style (paraStyleID's
/// in the table, else the first piece style). Returns the element count.
unsigned XPLBuildParagraphDispPieces(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                                     CXPLPageProvider* provider, bool textDelimiter,
                                     const CXPLStyleTable* table, long paraStyleID,
                                     XPLDispPieceOwners& out);

// A paragraph's element indexes against fixed-page places. Each component owns as many
// display pieces, from a cursor over the paragraph's list, as its last build made; a cursor
// at the end of the list counts nothing more. The paragraph's own operations call these with
// its fragments and the list it lends.

/// Elements before the first fragment on the page: false (elemIndex the total) when none is.
bool XPLParaGetElemIndexForPage(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                                const XPLDispPieceList& pieces, long pageID,
                                unsigned& elemIndex);
/// Elements of pieces [0, firstPiece) and [firstPiece, endPiece): DKR_FAILED without pieces.
long XPLParaGetElemIndexRange(const XPLDispPieceList& pieces, unsigned firstPiece,
                              unsigned endPiece, unsigned& startElem, unsigned& endElem);
/// The page point of an element: down its component's box by its share of the elements.
/// XPLR_PARA_NOPIECES_POS without pieces or fragments.
long XPLParaGetFixedPosition(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                             const XPLDispPieceList& pieces, unsigned elemIndex, long& pageID,
                             __DK_POS& pos);
/// The graphic-reference position of an element: DKR_INVALIDARG without a provider,
/// XPLR_PARA_NOPIECES_GREF, XPLR_PARA_GREFPOS when its component cannot map it,
/// XPLR_PARA_NOCOMPONENT when no component was visited.
long XPLParaGetGRefPosition(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                            const XPLDispPieceList& pieces, CXPLPageProvider* provider,
                            bool textDelimiter, unsigned elemIndex, long& pageID,
                            __DK_GREFELEMPOS& pos);
/// Hit test of a page point: the element under it, else the start of the nearest component
/// on the page with its distance; false when no component with a box lies on the page.
bool XPLParaHitTest(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                    const XPLDispPieceList& pieces, long pageID, const __DK_POS& pos,
                    double& distance, unsigned& elemIndex);
/// The element of a graphic-reference position inside a component on the page that takes
/// content from the block or the reference.
bool XPLParaFindGRefPos(const std::vector<std::unique_ptr<CXPLFragment>>& fragments,
                        const XPLDispPieceList& pieces, CXPLPage* page, long pageID,
                        long blockID, bool textDelimiter, const __DK_GREFELEMPOS& pos,
                        unsigned& elemIndex);
/// The component that made the piece holding the element; null past the end.
IXEKFragmentComponent* XPLParaGetFragmentCompByElemIndex(
    const std::vector<std::unique_ptr<CXPLFragment>>& fragments, const XPLDispPieceList& pieces,
    unsigned elemIndex);
