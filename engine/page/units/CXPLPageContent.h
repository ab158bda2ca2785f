// The pages of a document as their parts give them: the page tree (CXPLPages, page sets and
// leaves, sections), template pages, and a page's content: layers, blocks and tag points.
// Parsing on demand, the page cache and rendering come with the page layer.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLResource.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/page/units/IXEKPage.h"
#include "engine/xml/parser/CXPLTextDataWriter.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CXPLActions;
class CXPLPage;
class CXPLPageDistiller;
class IXEKActions;
class IXEKResourceCollection;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;
struct __XEK_HITTESTINFO;
class CXPLParserLogger;
class CXPLResource;
class CXPLGraphicRef;
class CXPLGraphicRefList;
class CXPLGRefAutoClipper;
class CXPLGREnumerator;
class CXPLTimeLine;
class ICPKOutputSystem;
class IXEKCoreDependency;

/// Page blocks nested deeper than this are not walked (and the cut is logged).
constexpr int kXPLMaxBlockDepth = 64;

/// Time lines are made and freed by the interactive layer above the page (XPLDeleteTimeLine).
struct XPLTimeLineDeleter {
  void operator()(CXPLTimeLine* timeLine) const { XPLDeleteTimeLine(timeLine); }
};

class CXPLPage;
class CXPLPagePieceManager;
/// A page's piece manager names flow pieces, which live above the page: the flow structure
/// sets these at start (XPLRegisterPagePieceManager). Until then the maker makes none and the
/// deleter frees nothing.
extern CXPLPagePieceManager* (*XPLCreatePagePieceManager)(CXPLPage* page);
extern void (*XPLDeletePagePieceManager)(CXPLPagePieceManager* manager);
struct XPLPagePieceManagerDeleter {
  void operator()(CXPLPagePieceManager* manager) const { XPLDeletePagePieceManager(manager); }
};

/// What a page block hands out (id 52): its stored box and reflow facts, and its children
/// (graphic references and nested blocks) in drawing order.
class IXEKPageBlock {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPageBlock() = default;
  /// The box as stored ("Boundary"), not measured.
  virtual const __DK_BOX* GetBoundary() const = 0;
  virtual XEK_PAGEBLOCKFLAG_TYPE GetFlag() const = 0;
  virtual XEK_PAGEBLOCKLAYOUT_TYPE GetLayout() const = 0;
  /// Null without an anchor name.
  virtual const wchar_t* GetAnchorName() const = 0;
  virtual unsigned int GetChildCount() const = 0;
  /// The child's IXEKBaseUnit (unit type 3 a reference, 2 a block); null out of range.
  virtual IXEKBaseUnit* GetChildByIndex(unsigned int index) const = 0;
};

/// What a layer hands out (id 47).
class IXEKLayer {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKLayer() = default;
  virtual XEK_LAYER_TYPE GetLayerType() const = 0;
  /// The top-level blocks.
  virtual unsigned int GetPageBlockCount() const = 0;
  /// Null out of range.
  virtual IXEKPageBlock* GetPageBlockByIndex(unsigned int index) const = 0;
  /// The block of the id at any depth; null when none.
  virtual IXEKPageBlock* GetPageBlockByID(long id) = 0;
};

/// What a content hands out (id 29): its layers, lowest first.
class IXEKContent {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKContent() = default;
  virtual unsigned int GetLayerCount() const = 0;
  /// Null out of range.
  virtual IXEKLayer* GetLayerByZOrder(unsigned int index) const = 0;
  /// The first layer of the kind; null when none.
  virtual IXEKLayer* GetLayerByType(XEK_LAYER_TYPE type) const = 0;
};

/// A block of a layer: units and nested blocks with their layout. Its interface parts are
/// IXEKBaseUnit and IXEKPageBlock.
class CXPLPageBlock : public CXPLBaseUnit, public IXEKPageBlock {
 public:
  CXPLPageBlock() = default;
  ~CXPLPageBlock() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PAGEBLOCK; }
  /// 52 IXEKPageBlock, 22 IXEKBaseUnit, 130 its editor's interface.
  void* QueryInterface(XEK_IID id) override;

  // IXEKPageBlock.
  const __DK_BOX* GetBoundary() const override { return &m_boundary; }
  XEK_PAGEBLOCKFLAG_TYPE GetFlag() const override { return m_nFlag; }
  XEK_PAGEBLOCKLAYOUT_TYPE GetLayout() const override { return m_nLayout; }
  const wchar_t* GetAnchorName() const override {
    return m_pAnchorName ? m_pAnchorName->GetBufferOrNull() : nullptr;
  }
  unsigned int GetChildCount() const override {
    return m_pUnits ? static_cast<unsigned int>(m_pUnits->size()) : 0;
  }
  /// Null out of range.
  CXPLBaseUnit* GetChildByIndex(unsigned int index) const override {
    return index < GetChildCount() ? (*m_pUnits)[index] : nullptr;
  }

  /// The union of what the children cover; empty children add nothing, so a block with no
  /// measured reference answers an empty (zero) box.
  __DK_BOX GetContentBoundary() const;
  /// Binds the children's references; nested blocks inherit the draw parameter id.
  void UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger, int depth = 0);
  /// Draws the children in order, depth first; device null only measures.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLGRefAutoClipper& clipper,
            const CXPLGraphicRefList* hidden, bool skipAnimated, IXEKCoreDependency* dependency,
            int depth = 0);

  /// Appends this block, then its nested blocks depth first (no recursion: nests may be deep).
  void GetChildBlockList(std::vector<CXPLPageBlock*>& list);
  void GetChildBlockIDList(std::vector<long>& list);
  static bool CompareID(const CXPLPageBlock* a, const CXPLPageBlock* b) {
    return a->GetID() < b->GetID();
  }
  /// The innermost block holding the reference directly, depth first; null when none.
  CXPLPageBlock* FindChildBlockByGRef(const CXPLGraphicRef* ref, int depth = 0);
  /// The child after the reference among this block's own children; null when last or absent.
  CXPLBaseUnit* GetNextGraphicRef(const CXPLGraphicRef* ref) const;
  /// This block when it carries the name (ref null), else the block holding a reference that
  /// carries it (ref set); nested blocks are asked first in child order.
  CXPLPageBlock* GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref,
                                          int depth = 0);
  /// The items reflow moves: the block itself when it flows as one, else its bound references
  /// (nested blocks expanded in order); nothing for a block left out of the flow.
  void GetFlowRefItemList(std::vector<CXPLBaseUnit*>& list, bool expand, int depth = 0);
  void UpdateBoundaryByBox(const __DK_BOX& box);
  /// Whether both blocks sit in layers of one page.
  bool IsOnSamePage(const CXPLPageBlock* other) const;

  XEK_PAGEBLOCKLAYOUT_TYPE m_nLayout = 2;
  XEK_PAGEBLOCKFLAG_TYPE m_nFlag = 0;
  long m_nInheritedDrawParam = 0;  // from the layer or the enclosing block when bound
  __DK_BOX m_boundary;
  std::unique_ptr<CUnicodeString> m_pAnchorName;
  // Owned with its items; graphic references and blocks
  std::vector<CXPLBaseUnit*>* m_pUnits = nullptr;
  std::vector<std::unique_ptr<__XPL_TAGPOINT>> m_pTagPoints;
};

/// One layer of a page's content.
class CXPLLayer : public CXPLObject, public IXEKLayer {
 public:
  CXPLLayer() = default;
  ~CXPLLayer() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_LAYER; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKLayer, XEK_IID_IXEKLayer, XEK_IID_IXEKLayerEditor)

  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLGRefAutoClipper& clipper,
            const CXPLGraphicRefList* hidden, bool skipAnimated, IXEKCoreDependency* dependency);
  void UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger);

  XEK_LAYER_TYPE GetLayerType() const override { return m_type.kind; }
  unsigned int GetPageBlockCount() const override;
  CXPLPageBlock* GetPageBlockByIndex(unsigned int i) const override;
  /// Any block of the layer, nested ones too, through the sorted index built on first use.
  /// The index is not rebuilt when blocks change: editors call ClearSortedBlocks.
  CXPLPageBlock* GetPageBlockByID(long id) override;
  void InitSortedBlocks();
  void ClearSortedBlocks();
  CXPLPageBlock* FindPageBlockByGRef(const CXPLGraphicRef* ref);
  CXPLPageBlock* GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref);
  /// The page whose content holds this layer; null for a layer of a unit's content.
  CXPLPage* GetOwnerPage() const;

  __XPL_LAYERTYPETAG m_type;
  XEK_PAGEBLOCKLAYOUT_TYPE m_nLayout = 2;
  long m_nDrawParam = 0;
  std::vector<std::unique_ptr<CXPLPageBlock>> m_pBlocks;
  std::vector<std::unique_ptr<__XPL_TAGPOINT>> m_pTagPoints;
  std::unique_ptr<std::vector<CXPLPageBlock*>> m_pSortedBlocks;  // the blocks borrowed
};

/// The content of a page, table cell or pattern cell: its layers.
class CXPLContent : public CXPLObject, public IXEKContent {
 public:
  CXPLContent() = default;
  ~CXPLContent() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTENT; }
  XPL_ANSWER_READ_INTERFACE(CXPLObject, IXEKContent, XEK_IID_IXEKContent,
                            XEK_IID_IXEKContentEditor)
  long PostParse() { return 0; }

  // IXEKContent.
  unsigned int GetLayerCount() const override {
    return static_cast<unsigned int>(m_pLayers.size());
  }
  CXPLLayer* GetLayerByZOrder(unsigned int index) const override {
    return index < m_pLayers.size() ? m_pLayers[index].get() : nullptr;
  }
  CXPLLayer* GetLayerByType(XEK_LAYER_TYPE type) const override;

  /// The draw walk: layers, blocks and references in order, clips applied lazily and
  /// restored at the end; device null only measures.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, const CXPLGraphicRefList* hidden,
            bool skipAnimated, IXEKCoreDependency* dependency);

  std::vector<std::unique_ptr<__XPL_TAGPOINT>> m_pTagPoints;
  /// Binds every reference once, however many threads draw the content at once.
  void BindOnce(CXPLResource* resource, CXPLParserLogger* logger);
  long UpdateGraphicUnits(CXPLResource* resource, CXPLParserLogger* logger);
  /// The first layer's block with the id (its layer stored); null, layer untouched, when none.
  CXPLPageBlock* GetPageBlock(long id, CXPLLayer*& layer);
  CXPLPageBlock* GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref);
  CXPLBaseUnit* GetNextGraphicRefInBlock(const CXPLGraphicRef* ref);
  /// A walk over the references bound to units of the type (0 every type), the content
  /// measured first when no walk has measured it yet; the caller owns the enumerator.
  std::unique_ptr<CXPLGREnumerator> GetGREnumerator(XEK_UNIT_TYPE type = 0);

  std::vector<std::unique_ptr<CXPLLayer>> m_pLayers;
  bool m_bMeasured = false;
  std::once_flag m_bound;
};

/// The animation state a page is drawn in. Mode 0: only the animated references, at the
/// point of time of the segment; any other mode: the page without its animated references.
struct __DK_ANIMRENDERINFO {
  int mode = 0;
  unsigned int segment = 0;
  DK_CLOCKTIME time;
};

class CXPLDocument;
class CXPLPagePieceManager;
class CXPLTemplatePage;
class CXPLResourceCollection;

/// How far a page has been read: its part, then its resources bound, then measured by one
/// drawing pass without a device. A page only moves up.
typedef int XPL_PAGE_PARSING_LEVEL;
enum : int { XPL_PAGE_PARSED_PART = 1, XPL_PAGE_PARSED_RESOURCES = 2, XPL_PAGE_MEASURED = 3 };
typedef unsigned int XPL_PAGECHANGE_TYPE;

/// A page as its part gives it: its area, templates, resources, content, actions and time line,
/// raised on demand through the parse levels. A page made by the document's cache arrives with
/// its part read (Adopt); one made for a location reads it itself. Raising a level runs once
/// under the page's level guard, however many readers ask at once; drawing and the accessors
/// take no page lock (their callers serialise changes), the page lock guards temporary data.
/// It carries its public interface IXEKPage as a part of itself; the text side of that
/// interface is the text tool's, which the page makes on first use and keeps.
class CXPLPage : public CXPLObject, public IXEKPage {
  friend class CXPLPageEditor;  // the page's lists, resources and level

 public:
  CXPLPage();
  CXPLPage(CXPLDocument* doc, unsigned int pageNumber, const CUnicodeString& location);
  ~CXPLPage() override;
  CXPLPage(const CXPLPage&) = delete;
  CXPLPage& operator=(const CXPLPage&) = delete;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_PAGE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// 0 the page object, 53 its IXEKPage part, 131 its editor, 160 its distiller and 161 its
  /// piece manager (both made on first use); null for any other id.
  void* QueryInterface(XEK_IID id) override;
  /// The page behind an interface the engine handed out; null for null.
  static CXPLPage* FromInterface(IXEKPage* face) { return static_cast<CXPLPage*>(face); }

  /// Takes a page whose part the document's cache has read: level 1, its number, and the
  /// resource collection the cache built for it (borrowed; null uses the document's).
  void Adopt(CXPLDocument* doc, unsigned int pageNumber, CXPLResource* resources);
  /// Adopts a page the document handed out (GetPage) with the resources the document keeps for
  /// it: what drawing, the page provider and every reader of its blocks need. Anything but a
  /// parsed page is left as it is.
  static void BindToDocument(CXPLDocument* doc, unsigned int pageNumber, CXPLObject* page);

  unsigned int GetPageNumber() const override { return m_nPageNumber; }
  /// The page's part when the page was made for it; empty for a page the document's cache read.
  const CUnicodeString& GetLocation() const { return m_strLocation; }
  /// The page's part: its own location, else the one its document lists for its number.
  CUnicodeString GetPartLocation() const;
  /// Appends the package parts the page refers to, read to level 2 first: the resource parts
  /// of its own lists (an editor's new one and the one its part names) with what their units
  /// name, then its own part. 0, or the parse's code with nothing appended.
  long GetReferendedLocs(std::vector<CUnicodeString>& locs);
  /// The document moves it with the page's entry as pages are inserted or removed before it;
  /// 0 once the page is taken out of the document.
  void SetPageNumber(unsigned int pageNumber) { m_nPageNumber = pageNumber; }
  long GetPageID() const override;
  /// The document's unit in millimetres; 0.1 without a document.
  float GetPageUnit() const override;
  float GetDefaultUnit() const { return GetPageUnit(); }
  CXPLDocument* GetParentDoc() const { return m_pDoc; }
  XPL_PAGE_PARSING_LEVEL GetParseLevel() const { return m_nLevel.load(); }

  /// Raises the page to the level (1 its part, 2 its resources bound); 0 or the code of the
  /// step that failed, the level reached before kept.
  long Parse(XPL_PAGE_PARSING_LEVEL level);
  /// As Parse, and level 3 by one drawing pass without a device; runs at most once per level.
  long EnsureParsedLevel(XPL_PAGE_PARSING_LEVEL level);
  long ParsePageRes(bool force);
  /// The resources the page's references bind to (level 2), null when that fails.
  CXPLResource* GetResource() override;
  /// The resources as they stand (the page's own, an editor's, or its document's); parses
  /// nothing.
  CXPLResource* GetResourceAsRead() const { return m_pResources; }
  /// The collection the page's references bind to (level 2): the page's own list, or its
  /// document's when the page names no resource part; null when parsing fails.
  CXPLResourceCollection* GetResCollection();
  /// Its public interface (IXEKResourceCollection, id 65); null as GetResCollection.
  IXEKResourceCollection* GetResourceCollection() override;
  /// The page's own resource list (level 2); null when the page names no resource part and
  /// shares its document's, or when parsing fails.
  CXPLResourceCollection* GetOwnResCollection();
  /// The page's own actions (level 2) as their interface; null without or when parsing fails.
  IXEKActions* GetActions() override;
  /// The content measured (level 3); null when the page does not read.
  CXPLContent* GetContent() override;
  /// The page's time line as read so far, or null; parses nothing.
  CXPLTimeLine* GetTimeLine() const override { return m_pTimeLine.get(); }

  /// Lookups in the content (level 2); null without content or when parsing fails.
  CXPLPageBlock* GetPageBlock(long id);
  CXPLPageBlock* GetPageBlock(long id, CXPLLayer*& layer);
  CXPLPageBlock* GetPageBlockByAnchorName(const wchar_t* name, CXPLGraphicRef*& ref);
  /// As GetPageBlockByAnchorName under the page's write lock: the reference found, or null.
  CXPLGraphicRef* GetGraphicRefByAnchorName(const wchar_t* name) override;

  /// Page box of a type (0 physical, 1 application, 2 content, 3 bleed): the page's own with
  /// the physical box as fallback, else the first template page with a box, else the
  /// document's.
  long GetPageBox(int type, __DK_BOX& box) override;

  bool InitTemplatePageVec();
  void SetTemplatePageVec(const std::vector<long>* ids, bool inherited);
  /// Resolves the template ids through the document; ids naming no template page are dropped.
  void ParseTemplatePages();
  unsigned int GetTemplatePageCount() const override;
  IXEKTemplatePage* GetTemplatePageByIndex(unsigned int i) const override;
  /// The same template page as the object; null past the last.
  CXPLTemplatePage* GetTemplatePageObj(unsigned int i) const;

  /// Draws background templates, the content and foreground templates; device null only
  /// measures. Leaves the page at level 3.
  long Render(ICPKOutputSystem* device, const __DK_MATRIX& matrix, __DK_ANIMRENDERINFO* anim,
              IXEKCoreDependency* dependency);
  /// Draws this page as the request asks, through its document (which makes the device, the
  /// matrix and the clip): the request's page number becomes this page's first. DKR_FAILED
  /// without a document, else the document's answer.
  long RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) override;
  long PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) override;

  /// Hides a reference of this page on screen and in print, or as the flags say:
  /// DKR_INVALIDARG when both are false, DKR_OUTOFMEMORY.
  long HideGraphicRef(IXEKGraphicRef* ref) override { return HideGraphicRef(ref, true, true); }
  long HideGraphicRef(IXEKGraphicRef* ref, bool onScreen, bool inPrint) override;
  void UnhideAllGraphicRefs() override;
  const CXPLGraphicRefList* HiddenRefs() const { return m_pHidden.get(); }
  void SetPageChangeOpt(XPL_PAGECHANGE_TYPE bits, bool set);
  XPL_PAGECHANGE_TYPE GetPageChangeOpt() const { return m_nChangeOpt; }
  /// Scripts are not run by this engine: always 3.
  long RunScript(const void* action, void* result) override;

  // Text, content lists, enumerators, fonts and search, through the page's text tool (made on
  // first use; without the text layer the text and list calls answer DKR_NOTSUPPORTED, the
  // search XEK_FIND_FAILED, the enumerators null). What they hand out is kept as IXEKPage
  // says.
  long GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                          XEK_TEXT_SELECTION_TYPE type) override;
  long GetPageTextContentStream(__XEK_TEXTNODE*& head) override;
  long GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) override;
  long GetPagePathContentStream(__XEK_PATHNODE*& head) override;
  long GetPageImageContentStream(__XEK_IMAGENODE*& head) override;
  IXEKTextEnumerator* GetPageTextContentEnumerator() override;
  void FreePageTextContentEnumerator(IXEKTextEnumerator* e) override;
  IXEKPathEnumerator* GetPagePathContentEnumerator() override;
  void FreePagePathContentEnumerator(IXEKPathEnumerator* e) override;
  IXEKImageEnumerator* GetPageImageContentEnumerator() override;
  void FreePageImageContentEnumerator(IXEKImageEnumerator* e) override;
  IXEKGraphicRefEnumerator* GetPageGraphicRefEnumerator(XEK_UNIT_TYPE type) override;
  IXEKGraphicRefEnumerator* GetPageAnnotEnumerator() override;
  IXEKGraphicRefEnumerator* GetPageCustomObjectEnumerator() override;
  void FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) override;
  long GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) override;
  void FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) override;
  long FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                      unsigned int& count) override;

  /// A text result the page keeps until the next call of its kind or FreeAllTempData.
  const wchar_t* KeepText(const wchar_t* text);
  /// Frees the text tool's lists and search results, the kept text and the distiller.
  long FreeAllTempData() override;
  DK_RWLOCK_HANDLE Lock() const { return m_hLock; }

  /// Counts level raises in tests: called with the page and the level about to be built.
  static void (*s_levelHook)(const CXPLPage* page, XPL_PAGE_PARSING_LEVEL level);

  // Hit tests and lookups. References come back as objects, which convert to their
  // IXEKGraphicRef part; the topmost reference is the one drawn last. A page that cannot be
  // measured has none.
  /// The topmost reference under the point with its unit, annotation and tapped action.
  bool HitTestTopInfo(const __DK_POS& pos, __XEK_HITTESTINFO& info) override;
  CXPLGraphicRef* HitTestTop(const __DK_POS& pos, bool annotationsOnly) override {
    return HitTestNext(pos, nullptr, annotationsOnly);
  }
  /// The topmost reference under the point drawn before `above` (all of them when null).
  CXPLGraphicRef* HitTestNext(const __DK_POS& pos, IXEKGraphicRef* above,
                              bool annotationsOnly) override;
  /// The references the box selects in drawing order: a new array the caller gives back to
  /// FreeGraphicRefList (null when none), DKR_OK or DKR_OUTOFMEMORY.
  long SelectGraphicRef(const __DK_BOX& box, int type, CXPLGraphicRef**& refs,
                        unsigned int& count);
  static void FreeGraphicRefList(CXPLGraphicRef** refs) { delete[] refs; }
  /// The same as interface parts, for FreeGraphicRefList(IXEKGraphicRef**).
  long SelectGraphicRef(const __DK_BOX& box, int type, IXEKGraphicRef**& refs,
                        unsigned int& count) override;
  void FreeGraphicRefList(IXEKGraphicRef** refs) override { delete[] refs; }
  /// Through the id map, built once on first use (the first reference of an id wins) and kept
  /// until ClearCachedGRefIDMap; ids below 1 and unbound references give null.
  CXPLGraphicRef* GetGraphicRefByID(long id) override;
  void ClearCachedGRefIDMap();
  /// The piece manager when a request for it made one; null otherwise (none is made).
  CXPLPagePieceManager* FindPieceManager() const { return m_pPieceManager.get(); }
  /// The block and layer index holding the reference; outputs untouched when none does.
  long GetGraphicRefPosition(const CXPLGraphicRef* ref, long& blockID, int& layerIndex);
  long GetGraphicRefPosition(IXEKGraphicRef* ref, long& blockID, int& layerIndex) override {
    return GetGraphicRefPosition(CXPLGraphicRef::FromInterface(ref), blockID, layerIndex);
  }
  /// The unit after the reference in its block (a reference or a nested block), or null.
  CXPLBaseUnit* GetNextGraphicRefInBlock(const CXPLGraphicRef* ref);
  /// The same when what follows is a reference; null when it is a nested block, which has no
  /// reference interface.
  IXEKGraphicRef* GetNextGraphicRefInBlock(IXEKGraphicRef* ref) override;
  /// Counts id map builds in tests.
  static void (*s_idMapHook)(const CXPLPage* page);

  __XPL_PAGEAREA m_area;
  std::unique_ptr<std::vector<long>> m_pTemplates;  // "Template" ids
  std::vector<CUnicodeString> m_pPageRes;           // "PageRes" locations
  std::unique_ptr<CXPLContent> m_pContent;
  std::unique_ptr<CXPLActions, XPLActionsDeleter> m_pActions;
  std::unique_ptr<CXPLTimeLine, XPLTimeLineDeleter> m_pTimeLine;

 private:
  long ParsePart();
  long RaiseTo(XPL_PAGE_PARSING_LEVEL level);
  /// The text tool, made on the first call; null without the text layer or memory.
  IXPLPageTextTool* TextTool();
  void RenderTemplatePage(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                          __DK_ANIMRENDERINFO* anim, int zOrder, IXEKCoreDependency* dependency);

  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock; every parse answers it
  std::atomic<int> m_nLevel{0};
  std::mutex m_levelGuard;  // one raise at a time; readers of a raised level never wait
  CXPLDocument* m_pDoc = nullptr;
  unsigned int m_nPageNumber = 0;
  CUnicodeString m_strLocation;
  std::unique_ptr<std::vector<CXPLTemplatePage*>> m_pTemplatePages;  // pages borrowed
  bool m_bInheritedTemplates = false;
  std::unique_ptr<CXPLResourceCollection> m_pOwnResources;  // when the page built it
  CXPLResource* m_pResources = nullptr;               // what references bind to
  std::unique_ptr<CXPLGraphicRefList> m_pHidden;          // made on first use
  // Made on first use, by the flow structure's maker.
  std::unique_ptr<CXPLPagePieceManager, XPLPagePieceManagerDeleter> m_pPieceManager;
  std::unique_ptr<std::vector<wchar_t>> m_pTextBuffer;    // temporary result
  XPL_PAGECHANGE_TYPE m_nChangeOpt = 0;
  using GRefIDMap = std::map<long, CXPLGraphicRef*>;
  // Immutable once built; readers hold their copy while a clear drops the page's.
  std::shared_ptr<const GRefIDMap> m_pGRefIDMap;
  std::mutex m_idMapGuard;  // builds the map once; never taken under a page lock's wait
  std::unique_ptr<CXPLPageDistiller> m_pDistiller;  // made on the first request
  // Made on the first text request, kept until the page goes; FreeAllTempData empties it.
  std::unique_ptr<IXPLPageTextTool> m_pTextTool;
  std::mutex m_textToolGuard;  // makes the tool once
};

/// A template page: its part, name and place in front of or behind the pages. It owns the page
/// object its part reads into.
class CXPLTemplatePage : public CXPLBaseUnit, public IXEKTemplatePage {
 public:
  CXPLTemplatePage() = default;
  ~CXPLTemplatePage() override;
  CXPLTemplatePage(const CXPLTemplatePage&) = delete;
  CXPLTemplatePage& operator=(const CXPLTemplatePage&) = delete;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TEMPLATEPAGE; }
  void* QueryInterface(XEK_IID id) override;

  /// Reads the page part to level 2 once: DKR_OK when the page exists already, DKR_INVALIDARG
  /// for no document, DKR_OUTOFMEMORY, else the step's code (the page stays at the level it
  /// reached).
  long Parse(CXPLDocument* doc);
  /// Null when the name is empty.
  const wchar_t* GetName() const override;
  XEK_TEMPLATEPAGEZORDER_TYPE GetZOrder() const override { return m_nZOrder; }
  /// The page, null before Parse.
  CXPLPage* GetPageObj() const override { return m_pPage.get(); }

  CUnicodeString m_strBaseLoc;
  CUnicodeString m_strName;
  XEK_TEMPLATEPAGEZORDER_TYPE m_nZOrder = 1;  // behind the page when "ZOrderType" is absent

 private:
  std::unique_ptr<CXPLPage> m_pPage;  // made by Parse
};
