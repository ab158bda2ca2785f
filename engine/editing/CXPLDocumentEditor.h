// CXPLDocumentEditor: the editor of one document (editor id 112): its optional parts, default
// page boxes, blank pages inserted and pages removed, template pages, reading modes and page
// sections; its root part writer, the preparation of a new empty document, the save pipeline
// that writes every changed part into the package and commits it, and the extension part
// operations.
//
// The document is a part of its own: the editor keeps the created / changed / dependency
// flags (CXPLPartEditorObject). Only the document's own changed flag rewrites the root part;
// a changed page below it marks the dependency flag and is written by its own editor.
//
// Save state: a save opens a save batch for the document's context, so parts written during
// the save keep their flags until the package commits; a cancelled or failed save leaves
// every part reported unsaved. A save as (the file editor) writes a full copy and changes
// nothing of the source.
#pragma once
#include "engine/editing/IDKCBFileSave.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/document/IXEKDoc.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class CXPLActions;
class CXPLDocument;
class CXPLFontDownloader;
class CXPLForms;
class CXPLGraphicRef;
class CXPLGraphicUnit;
class CXPLSignature;
class CXPLOutlines;
class CXPLPage;
class CXPLPageEditor;
class CXPLResourceCollection;
class CXPLStructureRoot;
class CXPLTemplatePage;
class IEosStream;
class IXEKCBFileOP;
struct __DK_BOX;
struct __DK_MATRIX;
struct __DK_EXTENSION_PART;
struct __XEK_ADDBINARYSIGNPARAM;
struct __XPL_PAGESECTION;
struct XEK_READINGMODE;

/// What inserting and removing pages carry along with them.
struct __XEK_PAGEEDITOROPTION {
  bool m_bUpdateOutlines = true;    // go-to actions of the outlines follow their pages
  bool m_bCopyFlowStructure = true;  // the pages' part of the flow structure goes with them
  bool m_bCopyForms = true;          // copied pages bring their document's forms
};

/// Fitting a copied page into its new box: zoom 0 none, 1 stretch, 2 keep proportions;
/// alignment 0 left / top, 1 centre, 2 right / bottom.
struct __XEKZOOMALIGNOPT {
  int m_nZoom = 0;
  int m_nHAlign = 0;
  int m_nVAlign = 0;
};

/// Where inserted pages come from: a document of a KTVF file, from its page m_nFirstPage
/// (0 is 1).
struct __XEKSOURCEPARAM {
  const wchar_t* m_pPath = nullptr;
  IXEKCBFileOP* m_pFileOp = nullptr;  // null opens the path
  int m_nOpenFlags = 0;
  int m_nDocIndex = 0;
  unsigned m_nFirstPage = 0;
};

/// XEK_USEPAGEAREA_TYPE: 0 the source page's area, 1 the document's default area, 2 the area
/// of the neighbouring page.
typedef int XEK_USEPAGEAREA_TYPE;

struct __XEKINSERTPAGEPARAM {
  const __XEKSOURCEPARAM* m_pSource = nullptr;  // null: one blank page
  unsigned m_nCount = 0;                        // 0: to the source's last page
  XEK_USEPAGEAREA_TYPE m_nAreaMode = 0;
  __XEKZOOMALIGNOPT m_zoom;
};

/// DK_PAGE_COMBINE_TYPE: where a copied page's layers go among the page's own: 0 after them
/// (drawn over), 1 before them (drawn under), keeping their own order.
typedef int DK_PAGE_COMBINE_TYPE;
enum : int { DK_PAGE_COMBINE_OVER = 0, DK_PAGE_COMBINE_UNDER = 1 };

/// One page of a document of a KTVF file to lay over pages: the source as in
/// __XEKSOURCEPARAM, then its page number (0 is 1), how it combines and how it fits.
struct __XEKCOMBINEPAGEPARAM {
  const wchar_t* m_pPath = nullptr;
  IXEKCBFileOP* m_pFileOp = nullptr;  // null opens the path
  int m_nOpenFlags = 0;
  int m_nDocIndex = 0;
  unsigned m_nSourcePage = 0;
  DK_PAGE_COMBINE_TYPE m_nCombineType = DK_PAGE_COMBINE_OVER;
  __XEKZOOMALIGNOPT m_zoom;
};

/// A part that the save pipeline rewrites through its editor (resources, template pages,
/// forms, pages, the structure root): the editors of later parts implement it; an editor
/// without it is skipped.
class IXPLPartFlush {
 public:
  virtual ~IXPLPartFlush() = default;
  virtual long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) = 0;
};

/// The operations in their table's order. The optional parts and the graphic references are
/// handed out as their interfaces; the editor's own operations give the objects.
class IXEKDocumentEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDocumentEditor() = default;
  virtual long Save(bool incremental) = 0;
  virtual long Save(bool incremental, IDKCBFileSave* callback) = 0;
  virtual long Save(bool incremental, bool second, IDKCBFileSave* callback) = 0;
  /// Signs the document as a new revision and saves it (type 1; param a
  /// __XEK_ADDBINARYSIGNPARAM); an appearance unit's annotation names the signature.
  virtual long AddSignature(XEK_SIGNATURE_TYPE type, void* param, bool& saved,
                            IXEKGraphicUnit* appearance) = 0;
  /// The optional parts: the one there, else a new empty one; null when memory runs out.
  virtual IXEKOutlines* CreateOutlines() = 0;
  virtual long RemoveOutlines() = 0;
  virtual IXEKActions* CreateActions() = 0;
  virtual long RemoveActions() = 0;
  virtual IXEKForms* CreateForms() = 0;
  virtual long RemoveForms() = 0;
  /// The stored flow structure, made empty when the document has none; null without a road
  /// map or when it cannot be made.
  virtual IXEKStructureDoc* CreateStructureDoc() = 0;
  virtual long RemoveStructureDoc() = 0;
  /// The document's default box of a type (0 to 3), under the document's write lock.
  virtual long SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) = 0;
  virtual long SetPageEditOption(const __XEK_PAGEEDITOROPTION& option) = 0;
  /// Page index (1 to count + 1) becomes a blank page (source null) or a copy of the source
  /// page, of this or another open document, which stays as it was; the new page (a page
  /// object, as GetPage gives them) is handed back in out.
  virtual long InsertPage(unsigned index, CXPLObject* source, CXPLObject*& out) = 0;
  /// Copies count pages from page first of the first document of the KTVF file at path; the
  /// file is closed again in every case. count 0 answers 0.
  virtual long InsertPage(unsigned index, const wchar_t* path, unsigned first,
                          unsigned count) = 0;
  /// Without a source: one blank page with the param's area mode; with one, the source's
  /// pages from its first page, opened by its file operations or path.
  virtual long InsertPage(unsigned index, const __XEKINSERTPAGEPARAM& param) = 0;
  /// Lays page sourcePage of the first document of the file at path over page first.
  virtual long CombinePage(unsigned first, const wchar_t* path, unsigned sourcePage,
                           DK_PAGE_COMBINE_TYPE type) = 0;
  /// Lays the param's source page over pages first .. first + count - 1 (count 0: to the
  /// last page), scaled and placed by the param's zoom.
  virtual long CombinePage(unsigned first, unsigned count,
                           const __XEKCOMBINEPAGEPARAM& param) = 0;
  virtual long RemovePage(unsigned index) = 0;
  /// Pages first .. first + count - 1, cut at the last page; DKR_INVALIDARG for first 0 or past
  /// the last page, or count 0.
  virtual long RemovePage(unsigned first, unsigned count) = 0;
  /// A new template page with blank content: the template page object (it answers
  /// IXEKTemplatePage, 76).
  virtual long AddTemplatePage(CXPLObject*& out) = 0;
  virtual long SetDefaultReadingMode(XEK_READINGMODE_TYPE type) = 0;
  virtual long AddReadingMode(const XEK_READINGMODE& mode) = 0;
  virtual long SetReadingMode(unsigned index, const XEK_READINGMODE& mode) = 0;
  virtual long RemoveReadingModeByIndex(unsigned index) = 0;
  // Page sections, each under the document's write lock.
  virtual long SetPageSectionByIndex(unsigned index, const __XPL_PAGESECTION& section) = 0;
  virtual long InsertPageSection(unsigned index, const __XPL_PAGESECTION& section) = 0;
  virtual long AddPageSection(const __XPL_PAGESECTION& section) = 0;
  virtual long RemovePageSectionByIndex(unsigned index) = 0;
  virtual long ClearPageSection() = 0;
  virtual long MovePageSection(unsigned from, unsigned to) = 0;
  virtual long SetExtensionPartByID(const __DK_EXTENSION_PART& part) = 0;
  virtual long RemoveExtensionPartByIndex(unsigned index) = 0;
  virtual long RemoveExtensionPartByID(const wchar_t* id) = 0;
  /// A copy of the reference under a new id takes its place on page b, the reference itself
  /// leaving page a; the copy is answered. Null when nothing could be done.
  virtual IXEKGraphicRef* CloneGraphicRef(unsigned pageA, IXEKGraphicRef* ref,
                                          unsigned pageB) = 0;
  /// The reference itself, with its id, goes from page a to page b, and is answered.
  virtual IXEKGraphicRef* MoveGraphicRef(unsigned pageA, IXEKGraphicRef* ref,
                                         unsigned pageB) = 0;
};

class CXPLDocumentEditor : public CXPLPartEditorObject, public IXEKDocumentEditor {
 public:
  explicit CXPLDocumentEditor(CXPLObject* document) : CXPLPartEditorObject(document) {}

  /// 112 this editor's interface, the document's read id its IXEKDoc, the rest the document's.
  void* QueryInterface(XEK_IID id) override;

  // Save (CXPLDocumentSave.cpp). The flags go to the container's Save unchanged.
  long Save(bool incremental) override { return Save(incremental, false, nullptr); }
  long Save(bool incremental, IDKCBFileSave* callback) override {
    return Save(incremental, false, callback);
  }
  long Save(bool incremental, bool second, IDKCBFileSave* callback) override {
    return DoFlushData(incremental, second, callback);
  }
  /// The main entry first (its failure fails the save), then FlushData with the commit.
  long DoFlushData(bool incremental, bool second, IDKCBFileSave* callback);
  /// Every changed part of the document into the destination container (the save-as target
  /// when the context has one), then the root part, then (commit) the container's Save.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, bool incremental, bool second,
                 bool commit, IDKCBFileSave* callback);
  long FlushExtensionPartData();
  /// The root part into the destination container: binary XML, deflate in subset 1.
  long FlushDocumentRootNode(KTVF_SUBSET subset, KTVF_VERSION version);
  /// Forgets the road map's handed-out names and frees the pages removed since the last save.
  long ClearCacheData();

  // The root part and new documents (CXPLDocumentRootWriter.cpp).
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);
  long InitEmptyDoc();
  /// Whether unit ids were handed out since the document was read (its root must then be
  /// written for its "MaxUnitID").
  bool HasAssignedUnitID() const;

  // Parts, pages, reading modes and sections (CXPLDocumentEditor.cpp).
  CXPLOutlines* CreateOutlines() override;
  long RemoveOutlines() override;
  CXPLActions* CreateActions() override;
  long RemoveActions() override;
  /// The stored forms when they read, else new empty ones at the road map's forms location,
  /// which the document then names.
  CXPLForms* CreateForms() override;
  /// Drops the forms and the document's naming of their part.
  long RemoveForms() override;
  long SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) override;
  long SetPageEditOption(const __XEK_PAGEEDITOROPTION& option) override;
  const __XEK_PAGEEDITOROPTION& GetPageEditOption() const { return m_option; }
  long InsertPage(unsigned index, CXPLObject* source, CXPLObject*& out) override;
  long InsertPage(unsigned index, const wchar_t* path, unsigned first, unsigned count) override;
  long InsertPage(unsigned index, const __XEKINSERTPAGEPARAM& param) override;
  long CombinePage(unsigned first, const wchar_t* path, unsigned sourcePage,
                   DK_PAGE_COMBINE_TYPE type) override;
  long CombinePage(unsigned first, unsigned count, const __XEKCOMBINEPAGEPARAM& param) override;
  long RemovePage(unsigned index) override { return RemovePage(index, 1); }
  long RemovePage(unsigned first, unsigned count) override;
  long AddTemplatePage(CXPLObject*& out) override;
  /// The reading-mode record and its list, made when missing; false when memory ran out.
  bool InitReadingMode();
  long SetDefaultReadingMode(XEK_READINGMODE_TYPE type) override;
  long AddReadingMode(const XEK_READINGMODE& mode) override;
  long SetReadingMode(unsigned index, const XEK_READINGMODE& mode) override;
  long RemoveReadingModeByIndex(unsigned index) override;
  long SetPageSectionByIndex(unsigned index, const __XPL_PAGESECTION& section) override;
  long InsertPageSection(unsigned index, const __XPL_PAGESECTION& section) override;
  long AddPageSection(const __XPL_PAGESECTION& section) override;
  long RemovePageSectionByIndex(unsigned index) override;
  long ClearPageSection() override;
  long MovePageSection(unsigned from, unsigned to) override;
  /// Blank pages (source null) from index on; out gets the page when count is 1.
  long DoInsertPage(unsigned index, unsigned count, XEK_USEPAGEAREA_TYPE areaMode,
                    CXPLObject** out) {
    return DoInsertPage(index, nullptr, 1, count, areaMode, nullptr, out);
  }
  /// count pages from index on: blank without a source, else copies of the source's pages
  /// first .. first + count - 1 (the source, which may be this document, stays as it was).
  /// The index and range are checked before anything changes. zoom may be null (all 0).
  long DoInsertPage(unsigned index, CXPLDocument* source, unsigned first, unsigned count,
                    XEK_USEPAGEAREA_TYPE areaMode, const __XEKZOOMALIGNOPT* zoom,
                    CXPLObject** out);
  /// The new page's area: mode 0 the source page's (scaled by the unit ratio), 2 the
  /// neighbouring page's of this document, 1 (or nothing to copy from) the default area.
  long AutoCopyPageArea(XEK_USEPAGEAREA_TYPE mode, unsigned index, CXPLPageEditor* pageEditor,
                        CXPLPage* sourcePage);
  /// The matrix taking the source page into the new page's physical box: the unit ratio,
  /// then the zoom's scale, then the alignment's offset.
  long CalcPageTransformMatrix(CXPLPage* newPage, CXPLPage* sourcePage,
                               const __XEKZOOMALIGNOPT* zoom, __DK_MATRIX& matrix);
  /// The source page copied over pages first .. (count 0: to the last page), each page
  /// getting a copy of its own, its units included. A source page of another document first
  /// loses its go-to actions, which could lead nowhere here (the public forms close that
  /// document afterwards); one of this document is left as it was.
  long DoCombinePage(unsigned first, unsigned count, CXPLPage* sourcePage,
                     DK_PAGE_COMBINE_TYPE type, const __XEKZOOMALIGNOPT* zoom);
  /// Every loaded page's piece manager is rebuilt on its next use.
  void SetReloadPagePieceManagers();

  // Extension parts (CXPLExtensionPartEditor.cpp does the work).
  long SetExtensionPartByID(const __DK_EXTENSION_PART& part) override;
  long RemoveExtensionPartByIndex(unsigned index) override;
  long RemoveExtensionPartByID(const wchar_t* id) override;

  // Graphic references between loaded pages (CXPLDocumentEditorGRef.cpp). The units the
  // reference uses go along when they are page a's own, and stay where they are when they
  // are the document's. Null, with nothing changed, when the reference is not on page a, has
  // no unit or a composite one, either page is not loaded, the document has no resources, or
  // a unit of page a's own it uses is also used by another reference of page a.
  /// A copy under a new id takes the reference's place on page b; the reference is taken off
  /// page a and destroyed. The copy is answered (the page's).
  CXPLGraphicRef* CloneGraphicRef(unsigned pageA, IXEKGraphicRef* ref, unsigned pageB) override;
  /// The reference itself, with its id, goes from page a to page b, and is answered.
  CXPLGraphicRef* MoveGraphicRef(unsigned pageA, IXEKGraphicRef* ref, unsigned pageB) override;

  // The stored flow structure (CXPLDocumentEditorStructure.cpp).
  /// The document's stored structure; a document without one gets an empty structure at the
  /// road map's structure location, written on the next save. Null without a road map or
  /// when it cannot be made.
  CXPLStructureRoot* CreateStructureDoc() override;
  /// The document stops naming its structure part and the structure is emptied; 0.
  long RemoveStructureDoc() override;
  /// Both flow parts of every structure with changed parts (any stored one when everything is
  /// rewritten): 0 or the structure root editor's code. Nothing in subset 1 or version 1.0.
  long FlushStructureData(KTVF_SUBSET subset, KTVF_VERSION version);
  /// Stored page n, which the document has not loaded, read from its part into a page of its
  /// own, written through that page's editor and freed.
  long FlushStoredPage(unsigned n, const CUnicodeString& location, KTVF_SUBSET subset,
                       KTVF_VERSION version, CXPLFontDownloader* fonts);

  // Signing (CXPLDocumentEditorSign.cpp).
  /// Under the document's write lock for the whole run: signs the document (type 1; param a __XEK_ADDBINARYSIGNPARAM, read, never kept) as a new
  /// revision and saves it; an appearance unit's annotation names the signature. The type is
  /// checked before anything changes (3 for type 2, 5 for others); 22 before format 1.1. A
  /// failure after the parts were written restores the annotation, then still commits the
  /// package (saved tells whether it did) and answers the failure.
  long AddSignature(XEK_SIGNATURE_TYPE type, void* param, bool& saved,
                    IXEKGraphicUnit* appearance) override;
  /// A new entry with id and revision at the road map's signature location, signed and
  /// appended to the document's list; the entry is destroyed on failure. flushed tells whether
  /// the document's parts were written (uncommitted) on the way.
  long AddSignature(XEK_SIGNATURE_TYPE type, void* param, bool& flushed, long id, int revision,
                    KTVF_SUBSET subset, KTVF_VERSION version);
  /// Stamps the entry, writes the changed parts uncommitted, and signs the digest of the parts
  /// as written (the document's own signing step).
  long AddBinarySignature(CXPLSignature* entry, const __XEK_ADDBINARYSIGNPARAM* param,
                          bool& flushed, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  /// The entries a package held before a copy, for a copy that fails to delete the files it
  /// wrote: nothing names them once what it brought is taken back.
  struct PackageEntries {
    bool known = false;
    std::set<std::wstring> paths;
    void Take(IEosContainer* package);
    void DeleteNew(IEosContainer* package) const;
  };
  /// What one insertion of copied pages carries from its first page to its last; param's
  /// pointers name the run's own members, so a run stays where it was made.
  struct CopyRun {
    CopyRun() = default;
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;
    CXPLDocument* source = nullptr;
    XPL_FORMRENAMES formNames;
    XPL_PAGERANGE range;
    __XPLPAGEMOVEPARAM param;
    /// The source's shared resources when each page copy takes them (one page, or nothing
    /// shared to copy them into); null when they were copied once before the first page.
    CXPLResourceCollection* perPageResources = nullptr;
    /// What a copy that fails takes back: the forms it made, or the forms and control
    /// styles there were (when it copied forms); the parts the shared resources had; the
    /// package's entries.
    bool formsCopied = false;
    bool formsMade = false;
    unsigned formCount = 0, styleCount = 0;
    unsigned sharedCount = 0;
    PackageEntries entries;
  };

  CXPLDocument* Document() const;
  /// Before the first copied page: the id table emptied, the source's forms copied (their
  /// renames recorded), the shared resources copied once when more than one page comes, and
  /// every source page's id collected so that links between the copied pages follow them.
  long BeginCopy(CXPLDocument* source, unsigned index, unsigned first, unsigned count,
                 CopyRun& run);
  /// Page n, made but not yet placed: blank (sourcePage 0) or a copy of the source's page
  /// sourcePage; id is the one the page tree is to give it.
  long MakePage(unsigned n, unsigned index, XEK_USEPAGEAREA_TYPE areaMode,
                const __XEKZOOMALIGNOPT* zoom, unsigned sourcePage, CopyRun& run,
                std::unique_ptr<CXPLPage>& made, long& id);
  /// Puts a made page into the page tree and the page table as page n; on failure the page
  /// is freed and nothing of it stays registered.
  long PlacePage(unsigned n, long id, std::unique_ptr<CXPLPage> page, CXPLObject*& placed);
  /// Frees a made page that was not placed, with the registry forgetting its parts first.
  void DiscardPage(std::unique_ptr<CXPLPage> page);
  /// After a copy failed before any page was placed: the forms, shared resource parts and
  /// package entries it added go again, so the document is as it was.
  void UndoCopy(const CopyRun& run);
  /// The flow of the copied pages into this document's stored structure (with the option).
  long CopyFlowStructure(CXPLDocument* source, unsigned index, unsigned first, unsigned count);

  __XEK_PAGEEDITOROPTION m_option;
};
