// CXPLPageEditor: the editor of one page (editor id 131): its boxes and rotation, its template
// pages, its resource collection, actions and time line, the graphic references placed on it,
// and the page XML with the page flush of the save ("Page_n/Content.xml").
//
// The page is a part of its own: the editor keeps the created / changed / dependency flags
// (CXPLPartEditorObject). Operations that change the content bring the page to parse level 2
// first and leave it there, so level 3 (measured) is built again on the next use.
//
// Locks: SetPageBox and Rotate hold the page's lock in write mode for their whole run and take
// it before anything else (never under a read lock of their own); every other operation runs
// unlocked on the caller's thread, edits of one document being serialised by the caller.
//
// Ownership: a reference the insert operations make belongs to the page when they answer 0;
// on any failure it is destroyed and the out pointer is null.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include <string>

class CXPLActions;
class CXPLContentEditor;
class CXPLFontDownloader;
class IXEKFont;
class CXPLPage;
class CXPLResource;
class CXPLResourceCollection;
class CXPLTemplatePage;
class IEosStream;

/// What the page asks of its actions' and time line's editors when it is written.
class IXPLElementWriter {
 public:
  virtual ~IXPLElementWriter() = default;
  virtual bool IsNotEmpty(KTVF_SUBSET subset, KTVF_VERSION version) = 0;
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
};

/// Page box kinds: 0 physical, 1 application, 2 content, 3 bleed.
typedef int XEK_PAGEBOX_TYPE;

/// The operations in their table's order.
class IXEKPageEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPageEditor() = default;
  virtual long SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) = 0;
  virtual IXEKActions* CreateActions() = 0;
  virtual void RemoveActions() = 0;
  virtual IXEKTimeLine* CreateTimeLine() = 0;
  virtual void RemoveTimeLine() = 0;
  virtual long AddBodyGraphicRef(IXEKGraphicRef*& out) = 0;
  virtual long AddGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out) = 0;
  virtual long InsertBodyGraphicRef(IXEKGraphicRef*& out, IXEKGraphicRef* before) = 0;
  virtual long InsertGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out,
                                       IXEKGraphicRef* before) = 0;
  virtual long InsertGraphicRefToPageBlock(unsigned int layerIndex, long blockID,
                                           IXEKGraphicRef*& out, IXEKGraphicRef* before) = 0;
  virtual long RemoveGraphicRefByID(long id, bool removeUnit) = 0;
  virtual long DecomposeCGU(IXEKGraphicRef* ref, IXEKGraphicRef** out, unsigned capacity) = 0;
  virtual IXEKGraphicRef* ComposeCGU(IXEKGraphicRef* const* refs, unsigned count) = 0;
  virtual long AddTemplatePage(IXEKTemplatePage* page) = 0;
  virtual long InsertTemplatePage(unsigned int index, IXEKTemplatePage* page) = 0;
  virtual long RemoveTemplatePageByIndex(unsigned int index) = 0;
  virtual void ClearTemplatePage() = 0;
  virtual long MoveTemplatePage(unsigned int from, unsigned int to) = 0;
  virtual long ReplaceCharCode(IXEKFont* font, unsigned long from, unsigned long to) = 0;
  virtual long ReplaceCharCode(long fontID, unsigned long from, unsigned long to) = 0;
  virtual long Rotate(double degrees) = 0;
  virtual void EndBatchUpdate() = 0;
};

class CXPLPageEditor : public CXPLPartEditorObject, public IXEKPageEditor, public IXPLPartFlush {
 public:
  explicit CXPLPageEditor(CXPLObject* page) : CXPLPartEditorObject(page) {}
  using CXPLEditorObject::OnChange;

  /// Sets page-change bit 1, then tells the parent.
  void OnDescendentChange() override;
  /// 131 this editor's interface, the rest the page's.
  void* QueryInterface(XEK_IID id) override;

  // Boxes and geometry.
  /// Type 4 or above: 5.
  long SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) override;
  /// Turns the page and its content so the rotated physical box starts at the origin; all
  /// four boxes are set afterwards.
  long Rotate(double degrees) override;

  // Template pages (the id list and the page list kept parallel).
  /// The template pages go in as their interfaces; null is DKR_INVALIDARG.
  long AddTemplatePage(IXEKTemplatePage* page) override;
  /// Past the end appends.
  long InsertTemplatePage(unsigned int index, IXEKTemplatePage* page) override;
  long RemoveTemplatePageByIndex(unsigned int index) override;
  void ClearTemplatePage() override;
  long MoveTemplatePage(unsigned int from, unsigned int to) override;
  /// Whether the page names templates of its own, rather than those its place gives it.
  bool NamesOwnTemplates() const;
  /// A copy made within the source's book names the templates the source names of its own
  /// (they are the book's); nothing when the source names none.
  void TakeOwnTemplates(const CXPLPage* source);

  // The page's parts.
  /// The page's own collection, made in the page's folder when it has none; null without
  /// memory.
  CXPLResourceCollection* CreatResourceCollection();
  /// Level 2, a resource collection, and content of one body layer holding one empty block.
  long CreateBlankPageContent();
  /// The page's actions (made at level 2 when it has none); null without memory. Through the
  /// interface, their IXEKActions.
  CXPLActions* CreateActions() override;
  void RemoveActions() override;
  /// The page's time line, made when it has none; null without memory. Through the
  /// interface, its IXEKTimeLine.
  CXPLTimeLine* CreateTimeLine() override;
  void RemoveTimeLine() override;
  /// Back to level 2 when the page was measured.
  void EndBatchUpdate() override;
  void SetReloadPieceManager();

  // Graphic references.
  // The references go out and come in as their interface parts (IXEKGraphicRef).
  long AddBodyGraphicRef(IXEKGraphicRef*& out) override;
  long AddGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out) override;
  long InsertBodyGraphicRef(IXEKGraphicRef*& out, IXEKGraphicRef* before) override;
  long InsertGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out,
                               IXEKGraphicRef* before) override;
  long InsertGraphicRefToPageBlock(unsigned int layerIndex, long blockID, IXEKGraphicRef*& out,
                                   IXEKGraphicRef* before) override;
  /// Places a made reference under a new id; the caller keeps it on failure. (Named apart
  /// from the operations above: a reference pointer would fit both.)
  long PlaceGraphicRefInLayer(XEK_LAYER_TYPE layer, CXPLGraphicRef* ref, CXPLGraphicRef* before);
  long PlaceGraphicRefInPageBlock(unsigned int layerIndex, long blockID, CXPLGraphicRef* ref,
                                  CXPLGraphicRef* before);
  /// A reference moved or cloned from another page, keeping its id, into the layer its unit
  /// asks for (annotation, form or body).
  long PushGraphicRef(CXPLGraphicRef* ref);
  /// Destroys the reference; removeUnit also takes its unit out of the page's resource part
  /// holding it. 3005 when no reference of the page has the id.
  long RemoveGraphicRefByID(long id, bool removeUnit) override;
  /// Takes the reference out of the page for a move to another page; keepInContent leaves it
  /// in the content. 3005 when no reference has the id.
  long EraseGraphicRef(long id, bool keepInContent);

  // Grouping references into a composite unit and taking one apart again.
  /// Places a copy of every reference of the composite ref names on the page's body layer,
  /// under ref's matrix, and removes ref (the composite stays in the resources). out (may be
  /// null) gets the first `capacity` copies. Answers how many were placed, -1 when ref does
  /// not name a composite or is not the page's; with out null only counts the composite's
  /// references.
  long DecomposeCGU(IXEKGraphicRef* ref, IXEKGraphicRef** out, unsigned capacity) override;
  /// Moves the page's references into a new composite unit of the page's resources and
  /// places one reference to it where they were; null when the page has no resources, a
  /// reference is not the page's or is named twice, or something cannot be made (the page
  /// then keeps every reference not yet moved).
  CXPLGraphicRef* ComposeCGU(IXEKGraphicRef* const* refs, unsigned count) override;
  /// In every text of the page using the font, composites' texts included. 5 for no font
  /// (or one that names no unit).
  long ReplaceCharCode(IXEKFont* font, unsigned long from, unsigned long to) override;
  long ReplaceCharCode(long fontID, unsigned long from, unsigned long to) override;

  /// Keeps the document's page cache in step with the registry of changed parts: called
  /// after object entered (registered) or left the context's registry. The page holding
  /// object is marked changed, so trimming never drops it, and stays so while it was created
  /// since the last save or it, its own resource lists or one of their parts is registered; a
  /// committed save empties the registry and so clears the mark. Objects on no page of a
  /// document change nothing.
  /// The page a resource list belongs to: the one it hangs under, or the one the document's
  /// page table read it for. Null for the document's own list.
  static CXPLPage* PageOfList(CXPLObject* list);
  static void SyncPageChangeMark(CXPLParserContext* context, CXPLObject* object,
                                 bool registered);

  // Copying from another page (of this or another document).
  /// Copies the source page into this page: its resources (and sourceDocResources, the
  /// source document's shared ones, when given) into this page's collection, a copy of its
  /// content placed by combine and transformed by m, its actions and time line; every copied
  /// object is remapped into this document through param. The source page stays as it was;
  /// a copy that fails takes back what it added (the files it wrote are the caller's to
  /// delete), so this page stays as it was too.
  long Copy(CXPLPage* source, const __XPLPAGEMOVEPARAM& param, const __DK_MATRIX& m,
            DK_PAGE_COMBINE_TYPE combine, CXPLResourceCollection* sourceDocResources);
  /// This page's four boxes become the source page's (inherited ones too) under m.
  long CopyPageArea(CXPLPage* source, const __DK_MATRIX& m);
  /// Drops the go-to actions to pages first .. last - 1 from the page's actions and resources.
  long RemoveGotoActions(unsigned int first, unsigned int last);

  // Writing.
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);
  /// The text FlushData would store for the page part now, and the events its writer noted
  /// (empty when none), when FlushData would store one and the page holds all it takes:
  /// nothing is read and nothing of the page changes. False, both emptied, otherwise.
  bool WritePartText(KTVF_SUBSET subset, KTVF_VERSION version, std::string& text,
                     std::string& records);
  /// The page part when changed (or forced) and the page's resources.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) override;
  /// Takes whatever of the page the registry of changed parts holds out of it (the page, its
  /// own resource lists and everything below them): for a page about to be freed unsaved.
  void UnregisterParts();

 private:
  /// What a page held before a copy onto it.
  struct Held {
    CXPLResource* resources = nullptr;  // the page's lookup
    bool ownList = false, content = false, actions = false, timeLine = false;
    size_t parts = 0, layers = 0, actionCount = 0, animations = 0;
  };
  long CopyOnto(CXPLPage* source, const __XPLPAGEMOVEPARAM& param, const __DK_MATRIX& m,
                DK_PAGE_COMBINE_TYPE combine, CXPLResourceCollection* sourceDocResources);
  void TakeBack(const Held& held, DK_PAGE_COMBINE_TYPE combine);
  CXPLPage* Page() const;
  CXPLContentEditor* ContentEditor() const;
  long RotateLocked(double degrees);
  /// The page's part, from the document's page table when the page object does not name it.
  CUnicodeString PartLocation();
  long NewPageResources();
  long FindGraphicRef(long id, CXPLGraphicRef*& ref) const;
  void AfterRefChange();
  long WriteArea(IEosXMLSAXWriter* writer, KTVF_VERSION version);
  /// SaveToXML without marking the page saved.
  long WriteXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);
  /// Whether the page part is to be written: changed, its parts moved, or everything is.
  bool PartDue();
  /// The resource parts the page XML names, absolute.
  std::vector<CUnicodeString> ListedPartLocs();
  static bool HasUnsavedParts(const CXPLParserContext& context, CXPLPage* page,
                              CXPLDocument* doc);
};
