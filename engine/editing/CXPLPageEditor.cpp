// The page editor: boxes and rotation under the page's lock, template lists, the page's parts,
// references placed through the content editor, and the page XML with its flush. References
// are found by walking the content rather than the page's id map, which knows only bound ones.
#include "engine/editing/CXPLPageEditor.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLTimeLineEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/structure/CXPLPagePieceManager.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

std::unique_ptr<__DK_BOX>& AreaSlot(__XPL_PAGEAREA& area, int type) {
  switch (type) {
    case 0: return area.m_pPhysicalBox;
    case 1: return area.m_pApplicationBox;
    case 2: return area.m_pContentBox;
    default: return area.m_pBleedBox;
  }
}

// Makes the box of the kind when the page has none: 0 or DKR_OUTOFMEMORY.
long StoreBox(__XPL_PAGEAREA& area, int type, const __DK_BOX& box) {
  std::unique_ptr<__DK_BOX>& slot = AreaSlot(area, type);
  if (!slot) slot.reset(new (std::nothrow) __DK_BOX());
  if (!slot) return DKR_OUTOFMEMORY;
  *slot = box;
  return 0;
}

bool SameBox(const __DK_BOX& a, const __DK_BOX& b) {
  return std::fabs(a.x0 - b.x0) <= 0.0001 && std::fabs(a.y0 - b.y0) <= 0.0001 &&
         std::fabs(a.x1 - b.x1) <= 0.0001 && std::fabs(a.y1 - b.y1) <= 0.0001;
}

// The reference with the id among the content's blocks, depth first in drawing order. Unbound
// references count too: a reference just placed has no unit yet.
CXPLGraphicRef* FindInContent(CXPLContent* content, long id) {
  if (!content) return nullptr;
  struct Frame {
    CXPLPageBlock* block;
    size_t next;
  };
  std::vector<Frame> stack;
  for (const auto& layer : content->m_pLayers) {
    if (!layer) continue;
    for (const auto& top : layer->m_pBlocks) {
      if (!top) continue;
      stack.push_back({top.get(), 0});
      while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.block->m_pUnits || frame.next >= frame.block->m_pUnits->size()) {
          stack.pop_back();
          continue;
        }
        CXPLBaseUnit* child = (*frame.block->m_pUnits)[frame.next++];
        if (!child) continue;
        if (child->GetUnitType() == XEK_UNIT_GRAPHICREF && child->GetID() == id)
          return static_cast<CXPLGraphicRef*>(child);
        if (child->GetUnitType() == XEK_UNIT_PAGEBLOCK)
          stack.push_back({static_cast<CXPLPageBlock*>(child), 0});
      }
    }
  }
  return nullptr;
}

}  // namespace

CXPLPage* CXPLPageEditor::Page() const { return static_cast<CXPLPage*>(GetTarget()); }

CXPLContentEditor* CXPLPageEditor::ContentEditor() const {
  CXPLContent* content = Page()->m_pContent.get();
  return content ? dynamic_cast<CXPLContentEditor*>(content->GetEditorObj()) : nullptr;
}

void CXPLPageEditor::OnDescendentChange() {
  Page()->SetPageChangeOpt(1, true);
  CXPLPartEditorObject::OnDescendentChange();
}

void* CXPLPageEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKPageEditor) return static_cast<IXEKPageEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// ---- Boxes and geometry

long CXPLPageEditor::SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) {
  if (type < 0 || type >= 4) return DKR_INVALIDARG;
  CXPLPage* page = Page();
  {
    CDKRWLock lock(page->m_hLock, DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    long rc = StoreBox(page->m_area, type, box);
    if (rc != 0) return rc;
  }
  // Notices go up after the lock: a listener may read the page from another thread.
  OnChange();
  return 0;
}

long CXPLPageEditor::Rotate(double degrees) {
  long rc = RotateLocked(degrees);
  if (rc != 0) return rc;
  // Notices go up after the lock: a listener may read the page from another thread.
  OnChange();
  return 0;
}

long CXPLPageEditor::RotateLocked(double degrees) {
  CXPLPage* page = Page();
  CDKRWLock lock(page->m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // Asked first, so a page that cannot turn its content keeps its boxes too.
  CXPLContentEditor* content = ContentEditor();
  if (!content) return DKR_OUTOFMEMORY;
  __DK_BOX physical;
  long rc = page->GetPageBox(0, physical);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_ROTATE_BOX);
  const double angle = degrees * 3.141592653589793 / 180;
  __DK_MATRIX turn;
  CalcMatrix(1, angle, 0, 1, 0, 0, turn);
  const __DK_BOX bounds = TransformBox2Bounding(turn, physical);
  __DK_MATRIX m;
  CalcMatrix(1, angle, 0, 1, -bounds.x0, -bounds.y0, m);
  // Every box as the page answers it (inherited ones too) becomes the page's own, turned.
  static const long kAreaSites[4] = {XPLR_PED_AREA_PHYSICAL, XPLR_PED_AREA_APPLICATION,
                                     XPLR_PED_AREA_CONTENT, XPLR_PED_AREA_BLEED};
  __DK_BOX boxes[4];
  for (int type = 0; type < 4; ++type) {
    if ((rc = page->GetPageBox(type, boxes[type])) != 0)
      return DKSiteCode(DKSiteCode(rc, kAreaSites[type]), XPLR_PED_ROTATE_AREA);
  }
  for (int type = 0; type < 4; ++type) {
    if ((rc = StoreBox(page->m_area, type, TransformBox2Bounding(m, boxes[type]))) != 0)
      return DKSiteCode(rc, XPLR_PED_ROTATE_AREA);
  }
  return DKSiteCode(content->Transform(m), XPLR_PED_ROTATE_CONTENT);
}

// ---- Template pages

long CXPLPageEditor::AddTemplatePage(IXEKTemplatePage* tpl) {
  return InsertTemplatePage(Page()->GetTemplatePageCount(), tpl);
}

long CXPLPageEditor::InsertTemplatePage(unsigned int index, IXEKTemplatePage* face) {
  // Only template pages of the engine carry the unit id the page names them by.
  auto* tpl = static_cast<CXPLTemplatePage*>(face);
  if (!tpl) return DKR_INVALIDARG;
  CXPLPage* page = Page();
  if (!page->InitTemplatePageVec()) return XPLR_PED_TEMPLATE_LISTS;
  std::vector<long>& ids = *page->m_pTemplates;
  std::vector<CXPLTemplatePage*>& pages = *page->m_pTemplatePages;
  index = std::min(index, static_cast<unsigned int>(ids.size()));
  ids.insert(ids.begin() + index, tpl->GetID());
  pages.insert(pages.begin() + std::min<size_t>(index, pages.size()), tpl);
  page->m_bInheritedTemplates = false;
  OnChange();
  return 0;
}

long CXPLPageEditor::RemoveTemplatePageByIndex(unsigned int index) {
  CXPLPage* page = Page();
  if (index >= page->GetTemplatePageCount()) return DKR_INVALIDARG;
  page->m_pTemplates->erase(page->m_pTemplates->begin() + index);
  if (page->m_pTemplatePages && index < page->m_pTemplatePages->size())
    page->m_pTemplatePages->erase(page->m_pTemplatePages->begin() + index);
  page->m_bInheritedTemplates = false;
  OnChange();
  return 0;
}

void CXPLPageEditor::ClearTemplatePage() {
  CXPLPage* page = Page();
  if (!page->m_pTemplates) return;
  page->m_pTemplates.reset();
  page->m_pTemplatePages.reset();
  page->m_bInheritedTemplates = false;
  OnChange();
}

bool CXPLPageEditor::NamesOwnTemplates() const {
  const CXPLPage* page = Page();
  return page->m_pTemplates && !page->m_pTemplates->empty() && !page->m_bInheritedTemplates;
}

void CXPLPageEditor::TakeOwnTemplates(const CXPLPage* source) {
  if (!source || !source->m_pTemplates || source->m_pTemplates->empty() ||
      source->m_bInheritedTemplates)
    return;
  // Resolved once the page has its place in the book.
  Page()->SetTemplatePageVec(source->m_pTemplates.get(), false);
}

long CXPLPageEditor::MoveTemplatePage(unsigned int from, unsigned int to) {
  CXPLPage* page = Page();
  long rc = MoveVectorItem(page->m_pTemplates.get(), from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_TEMPLATE_MOVEIDS);
  rc = MoveVectorItem(page->m_pTemplatePages.get(), from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_TEMPLATE_MOVEPAGES);
  page->m_bInheritedTemplates = false;
  OnChange();
  return 0;
}

// ---- The page's parts

CUnicodeString CXPLPageEditor::PartLocation() {
  CXPLPage* page = Page();
  // A page the document read knows its part only through the document's page table.
  if (page->m_strLocation.IsEmpty() && page->m_pDoc) {
    if (const CUnicodeString* listed = page->m_pDoc->GetPageLoc(page->GetPageNumber()))
      return *listed;
  }
  return page->m_strLocation;
}

long CXPLPageEditor::NewPageResources() {
  CXPLPage* page = Page();
  CUnicodeString folder;
  GetMaxPath(PartLocation(), folder);
  // The parts the page was read with stay in its lookup: the new ones are searched first.
  CXPLResource* parent = page->m_pDoc ? page->m_pDoc->GetResourceCollection() : nullptr;
  if (page->m_pResources && page->m_pResources != parent) parent = page->m_pResources;
  std::unique_ptr<CXPLResourceCollection> collection(
      new (std::nothrow) CXPLResourceCollection(page, folder, parent));
  if (!collection) return DKR_OUTOFMEMORY;
  collection->SetParent(page);
  if (!collection->GetEditorObj()) return DKR_OUTOFMEMORY;
  page->m_pOwnResources = std::move(collection);
  page->m_pResources = page->m_pOwnResources.get();
  return 0;
}

CXPLResourceCollection* CXPLPageEditor::CreatResourceCollection() {
  CXPLPage* page = Page();
  // A page read from its part lists its resource parts: they are read before one is made.
  if (page->GetParseLevel() < XPL_PAGE_PARSED_RESOURCES &&
      page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0)
    return nullptr;
  if (!page->m_pOwnResources) {
    if (NewPageResources() != 0) return nullptr;
    OnChange();
  }
  // Units go into the list from here on: the document's digest must walk it as the save does.
  if (page->m_pDoc) page->m_pDoc->RegisterMadePageResources(page, page->m_pOwnResources.get());
  return page->m_pOwnResources.get();
}

long CXPLPageEditor::CreateBlankPageContent() {
  CXPLPage* page = Page();
  page->m_nLevel.store(XPL_PAGE_PARSED_RESOURCES);
  long rc = 0;
  if (!page->m_pOwnResources && (rc = NewPageResources()) != 0) return rc;
  if (!page->m_pContent) {
    std::unique_ptr<CXPLContent> content(new (std::nothrow) CXPLContent());
    if (!content) return DKR_OUTOFMEMORY;
    content->SetParent(page);
    page->m_pContent = std::move(content);
  }
  CXPLContentEditor* editor = ContentEditor();
  if (!editor) return DKR_OUTOFMEMORY;
  if ((rc = editor->InitEmptyContent()) != 0) return DKSiteCode(rc, XPLR_PED_BLANK_CONTENT);
  return 0;
}

CXPLActions* CXPLPageEditor::CreateActions() {
  CXPLPage* page = Page();
  if (page->m_pActions) return page->m_pActions.get();
  if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) return nullptr;
  page->m_pActions.reset(new (std::nothrow) CXPLActions());
  if (!page->m_pActions) return nullptr;
  page->m_pActions->SetParent(page);
  OnChange();
  return page->m_pActions.get();
}

void CXPLPageEditor::RemoveActions() {
  CXPLPage* page = Page();
  if (!page->m_pActions) return;
  page->m_pActions.reset();
  OnChange();
}

CXPLTimeLine* CXPLPageEditor::CreateTimeLine() {
  CXPLPage* page = Page();
  if (page->m_pTimeLine) return page->m_pTimeLine.get();
  if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) return nullptr;
  page->m_pTimeLine.reset(new (std::nothrow) CXPLTimeLine());
  if (!page->m_pTimeLine) return nullptr;
  page->m_pTimeLine->SetParent(page);
  OnChange();
  return page->m_pTimeLine.get();
}

void CXPLPageEditor::RemoveTimeLine() {
  CXPLPage* page = Page();
  if (!page->m_pTimeLine) return;
  page->m_pTimeLine.reset();
  OnChange();
}

void CXPLPageEditor::EndBatchUpdate() {
  CXPLPage* page = Page();
  std::lock_guard<std::mutex> guard(page->m_levelGuard);
  if (page->m_nLevel.load() > XPL_PAGE_PARSED_RESOURCES)
    page->m_nLevel.store(XPL_PAGE_PARSED_RESOURCES);
}

void CXPLPageEditor::SetReloadPieceManager() {
  if (CXPLPagePieceManager* manager = Page()->m_pPieceManager.get()) manager->SetReloadPage();
}

// ---- Graphic references

long CXPLPageEditor::AddBodyGraphicRef(IXEKGraphicRef*& out) {
  return InsertBodyGraphicRef(out, nullptr);
}

long CXPLPageEditor::AddGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out) {
  return InsertGraphicRefToLayer(layer, out, nullptr);
}

long CXPLPageEditor::InsertBodyGraphicRef(IXEKGraphicRef*& out, IXEKGraphicRef* before) {
  return DKSiteCode(InsertGraphicRefToLayer(XEK_LAYER_BODY, out, before), XPLR_PED_BODYREF);
}

long CXPLPageEditor::InsertGraphicRefToLayer(XEK_LAYER_TYPE layer, IXEKGraphicRef*& out,
                                             IXEKGraphicRef* before) {
  out = nullptr;
  std::unique_ptr<CXPLGraphicRef> ref(new (std::nothrow) CXPLGraphicRef());
  if (!ref) return DKR_OUTOFMEMORY;
  ref->SetParent(Page());
  long rc = PlaceGraphicRefInLayer(layer, ref.get(), CXPLGraphicRef::FromInterface(before));
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_LAYERREF);
  out = ref.release();
  return 0;
}

long CXPLPageEditor::InsertGraphicRefToPageBlock(unsigned int layerIndex, long blockID,
                                                 IXEKGraphicRef*& out, IXEKGraphicRef* before) {
  out = nullptr;
  std::unique_ptr<CXPLGraphicRef> ref(new (std::nothrow) CXPLGraphicRef());
  if (!ref) return DKR_OUTOFMEMORY;
  ref->SetParent(Page());
  long rc = PlaceGraphicRefInPageBlock(layerIndex, blockID, ref.get(),
                                       CXPLGraphicRef::FromInterface(before));
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_BLOCKREF);
  out = ref.release();
  return 0;
}

void CXPLPageEditor::AfterRefChange() {
  CXPLPage* page = Page();
  SetReloadPieceManager();
  // The id map is immutable once built (readers hold copies): it is dropped and rebuilt from
  // the content on its next use rather than patched.
  page->ClearCachedGRefIDMap();
  OnChange();
  std::lock_guard<std::mutex> guard(page->m_levelGuard);
  page->m_nLevel.store(XPL_PAGE_PARSED_RESOURCES);
}

long CXPLPageEditor::PlaceGraphicRefInLayer(XEK_LAYER_TYPE layer, CXPLGraphicRef* ref,
                                            CXPLGraphicRef* before) {
  if (!ref) return XPLR_PED_PLACE_NOREF;
  CXPLPage* page = Page();
  long rc = page->Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_PLACE_PARSE);
  ref->SetParent(page);
  CXPLParserContext* context = page->GetParserContext();
  ref->SetID(context ? context->AssignGraphicRefID() : 0);
  CXPLContentEditor* editor = ContentEditor();
  if (!editor) return DKR_OUTOFMEMORY;
  if ((rc = editor->InsertGraphicRefToLayer(layer, ref, before)) != 0)
    return DKSiteCode(rc, XPLR_PED_PLACE_LAYER);
  AfterRefChange();
  return 0;
}

long CXPLPageEditor::PlaceGraphicRefInPageBlock(unsigned int layerIndex, long blockID,
                                                CXPLGraphicRef* ref, CXPLGraphicRef* before) {
  if (!ref) return XPLR_PED_PLACEBLOCK_NOREF;
  CXPLPage* page = Page();
  long rc = page->Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_PLACEBLOCK_PARSE);
  ref->SetParent(page);
  CXPLParserContext* context = page->GetParserContext();
  ref->SetID(context ? context->AssignGraphicRefID() : 0);
  CXPLContentEditor* editor = ContentEditor();
  if (!editor) return DKR_OUTOFMEMORY;
  if ((rc = editor->InsertGraphicRefToLayerPageBlock(layerIndex, blockID, ref, before)) != 0)
    return DKSiteCode(rc, XPLR_PED_PLACEBLOCK);
  AfterRefChange();
  return 0;
}

long CXPLPageEditor::PushGraphicRef(CXPLGraphicRef* ref) {
  if (!ref) return DKR_INVALIDARG;
  CXPLPage* page = Page();
  long rc = page->Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_PUSH_PARSE);
  CXPLGraphicUnit* unit = ref->GetGraphicUnitObj();
  if (!unit) return XPLR_PED_PUSH_NOUNIT;
  XEK_LAYER_TYPE layer = XEK_LAYER_BODY;
  if (unit->GetAnnotationObj())
    layer = XEK_LAYER_ANNOTATION;
  else if (unit->GetUnitType() == XEK_UNIT_CONTROL)
    layer = XEK_LAYER_FORM;
  CXPLContentEditor* editor = ContentEditor();
  if (!editor) return DKR_OUTOFMEMORY;
  if ((rc = editor->AppendGraphicRefToLayer(layer, ref)) != 0)
    return DKSiteCode(rc, XPLR_PED_PUSH);
  AfterRefChange();
  return 0;
}

long CXPLPageEditor::FindGraphicRef(long id, CXPLGraphicRef*& ref) const {
  ref = nullptr;
  CXPLPage* page = Page();
  if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0 || !page->m_pContent) return DKR_OUTOFMEMORY;
  ref = FindInContent(page->m_pContent.get(), id);
  if (ref) return 0;
  return XPLR_PED_NOREF;
}

long CXPLPageEditor::RemoveGraphicRefByID(long id, bool removeUnit) {
  CXPLGraphicRef* ref = nullptr;
  long rc = FindGraphicRef(id, ref);
  if (rc != 0) return rc;
  CXPLContentEditor* editor = ContentEditor();
  if (!editor) return DKR_OUTOFMEMORY;
  const long unitID = ref->m_nRefID;
  if ((rc = editor->RemoveGraphicRef(id, true)) != 0)
    return DKSiteCode(rc, XPLR_PED_REMOVE_CONTENT);
  if (removeUnit && unitID > 0) {
    // The unit goes from the page's own resource part that holds it.
    CXPLResourceCollection* resources = Page()->m_pOwnResources.get();
    bool removed = false;
    for (unsigned i = 0; resources && !removed && i < resources->GetResourceCount(); ++i) {
      CXPLSingleResource* part = resources->GetResourceByIndex(i);
      CXPLBaseUnit* unit = XPLLocalLookUpBaseUnit(part, unitID, XEK_UNIT_ANY);
      auto* partEditor = part ? dynamic_cast<CXPLSingleResourceEditor*>(part->GetEditorObj())
                              : nullptr;
      if (unit && partEditor) removed = partEditor->RemoveBaseUnit(unit) == 0;
    }
    if (!removed) return XPLR_PED_REMOVE_UNIT;
  }
  AfterRefChange();
  return 0;
}

long CXPLPageEditor::EraseGraphicRef(long id, bool keepInContent) {
  CXPLGraphicRef* ref = nullptr;
  long rc = FindGraphicRef(id, ref);
  if (rc != 0) return rc;
  CXPLResourceCollection* resources = CreatResourceCollection();
  auto* resEditor =
      resources ? dynamic_cast<CXPLResourceEditor*>(resources->GetEditorObj()) : nullptr;
  if (!resEditor) return DKR_OUTOFMEMORY;
  if (!keepInContent) {
    CXPLContentEditor* editor = ContentEditor();
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->RemoveGraphicRef(id, false)) != 0)
      return DKSiteCode(rc, XPLR_PED_ERASE_CONTENT);
  }
  // What the reference uses leaves the page's resources with it, kept alive for its new page.
  auto takeOut = [&](const CXPLBaseUnit* unit, XPL_RES_EDITLVL_TYPE level) {
    return unit ? resEditor->RemoveUnit(unit->GetUnitType(), unit->GetID(), level, false) : 1;
  };
  if (ref->GetGraphicUnitObj() && takeOut(ref->GetGraphicUnitObj(), XPL_RES_EDITLVL_REGISTER) != 1)
    return XPLR_PED_ERASE_UNIT;
  if (ref->GetDrawParamObj() && ref->m_nDrawParam != 0 &&
      takeOut(ref->GetDrawParamObj(), XPL_RES_EDITLVL_REGISTER) != 1)
    return XPLR_PED_ERASE_DRAWPARAM;
  for (const auto& clip : ref->m_pClips) {
    for (const __XPL_CLIPAREA& area : clip->m_pAreas) {
      takeOut(area.m_pUnit, XPL_RES_EDITLVL_OWN);
      takeOut(area.m_pDrawParamObj, XPL_RES_EDITLVL_OWN);
    }
  }
  if (ref->GetGraphicUnitObj() && ref->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_TEXT) {
    const CXPLFont* font = static_cast<const CXPLText*>(ref->GetGraphicUnitObj())->GetFont();
    if (font && takeOut(font, XPL_RES_EDITLVL_REGISTER) != 1) return XPLR_PED_ERASE_FONT;
  }
  AfterRefChange();
  return 0;
}

// ---- Composite units

long CXPLPageEditor::DecomposeCGU(IXEKGraphicRef* face, IXEKGraphicRef** out,
                                  unsigned capacity) {
  CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(face);
  auto* composite = ref ? dynamic_cast<CXPLCompositeGraphicUnit*>(
                              static_cast<CXPLBaseUnit*>(ref->GetGraphicUnitObj()))
                        : nullptr;
  std::unique_ptr<CXPLGREnumerator> parts = composite ? composite->GetGREnumerator() : nullptr;
  if (!parts) return -1;
  std::vector<CXPLGraphicRef*> members;
  while (parts->MoveNext())
    if (CXPLGraphicRef* member = parts->Current()) members.push_back(member);
  if (!out) return static_cast<long>(members.size());
  CXPLGraphicRef* onPage = nullptr;
  if (FindGraphicRef(ref->GetID(), onPage) != 0 || onPage != ref) return -1;
  const __DK_MATRIX placement = ref->GetCTM();
  long placed = 0;
  for (CXPLGraphicRef* member : members) {
    auto* editor = dynamic_cast<CXPLGraphicRefEditor*>(member->GetEditorObj());
    std::unique_ptr<CXPLGraphicRef> copy = editor ? editor->Clone() : nullptr;
    if (!copy) continue;
    copy->SetParent(Page());
    auto* copyEditor = dynamic_cast<CXPLGraphicRefEditor*>(copy->GetEditorObj());
    if (!copyEditor || copyEditor->Transform(placement) != 0) continue;
    if (PlaceGraphicRefInLayer(XEK_LAYER_BODY, copy.get(), nullptr) != 0) continue;
    // Every copy stays on the page; the caller's array only takes what it can hold.
    if (static_cast<unsigned long>(placed) < capacity) out[placed] = copy.get();
    copy.release();
    ++placed;
  }
  long rc = RemoveGraphicRefByID(ref->GetID(), false);
  return rc == 0 ? placed : -1;
}

CXPLGraphicRef* CXPLPageEditor::ComposeCGU(IXEKGraphicRef* const* faces, unsigned count) {
  CXPLPage* page = Page();
  if (!faces || count == 0) return nullptr;
  if (page->GetParseLevel() < XPL_PAGE_PARSED_RESOURCES &&
      page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0)
    return nullptr;
  CXPLResourceCollection* resources = page->m_pOwnResources.get();
  // A page read from the book holds the list its page table read: the new unit goes into
  // the list made over it, as every unit added to such a page does.
  CXPLDocument* doc = page->GetParentDoc();
  const CXPLResource* shared = doc ? doc->GetResourceCollection() : nullptr;
  if (!resources && page->m_pResources && page->m_pResources != shared)
    resources = CreatResourceCollection();
  if (!resources) return nullptr;
  std::vector<CXPLGraphicRef*> refs;
  for (unsigned i = 0; i < count; ++i) refs.push_back(CXPLGraphicRef::FromInterface(faces[i]));
  CXPLContentEditor* content = ContentEditor();
  auto* resEditor = dynamic_cast<CXPLResourceEditor*>(resources->GetEditorObj());
  if (!content || !resEditor) return nullptr;
  // Every reference must be this page's, and named once, before anything moves.
  for (unsigned i = 0; i < count; ++i) {
    CXPLGraphicRef* found = nullptr;
    if (!refs[i] || FindGraphicRef(refs[i]->GetID(), found) != 0 || found != refs[i] ||
        std::find(refs.begin(), refs.begin() + i, refs[i]) != refs.begin() + i)
      return nullptr;
  }
  auto* unit = dynamic_cast<CXPLCompositeGraphicUnit*>(
      resEditor->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT));
  auto* group = unit ? dynamic_cast<CXPLCompositeGraphicUnitEditor*>(unit->GetEditorObj())
                     : nullptr;
  if (!group || group->InitEmptyCGU() != 0) return nullptr;
  for (unsigned i = 0; i < count; ++i) {
    CXPLGraphicRef* ref = refs[i];
    // Detached, not destroyed: the reference itself moves into the group.
    if (content->RemoveGraphicRef(ref->GetID(), false) != 0) return nullptr;
    if (group->AddGraphicRef(ref) != 0) {
      content->AppendGraphicRefToLayer(XEK_LAYER_BODY, ref);
      AfterRefChange();
      return nullptr;
    }
  }
  AfterRefChange();
  const __DK_POS origin = group->CompactBounds();
  std::unique_ptr<CXPLGraphicRef> placed(new (std::nothrow) CXPLGraphicRef());
  if (!placed) return nullptr;
  placed->SetParent(page);
  auto* editor = dynamic_cast<CXPLGraphicRefEditor*>(placed->GetEditorObj());
  if (!editor || editor->SetGraphicUnit(unit) != 0 || editor->Translate(origin.x, origin.y) != 0)
    return nullptr;
  if (PlaceGraphicRefInLayer(XEK_LAYER_BODY, placed.get(), nullptr) != 0) return nullptr;
  return placed.release();
}

long CXPLPageEditor::ReplaceCharCode(IXEKFont* font, unsigned long from, unsigned long to) {
  // The font's unit id is asked through its unit interface: the font interface names none.
  auto* unit = font ? static_cast<IXEKBaseUnit*>(font->QueryInterface(XEK_IID_IXEKBaseUnit))
                    : nullptr;
  if (!unit) return DKR_INVALIDARG;
  return ReplaceCharCode(unit->GetID(), from, to);
}

long CXPLPageEditor::ReplaceCharCode(long fontID, unsigned long from, unsigned long to) {
  if (from == to) return 0;
  CXPLPage* page = Page();
  {
    // A draw of the page on another thread finishes first.
    CDKRWLock lock(page->m_hLock, DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
  }
  if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0 || !page->m_pContent) return DKR_OUTOFMEMORY;
  std::unique_ptr<CXPLGREnumerator> texts = page->m_pContent->GetGREnumerator(XEK_UNIT_TEXT);
  if (!texts) return DKR_OUTOFMEMORY;
  texts->SetTraverseCGU(true);
  std::vector<CXPLText*> found;
  while (texts->MoveNext()) {
    CXPLGraphicRef* ref = texts->Current();
    CXPLBaseUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
    auto* text = dynamic_cast<CXPLText*>(unit);
    if (!text || !text->GetFont() || text->GetFont()->GetID() != fontID) continue;
    // A text several references share is changed once.
    if (std::find(found.begin(), found.end(), text) == found.end()) found.push_back(text);
  }
  // ReplaceChar answers whether the text held the code; either way the walk goes on.
  for (CXPLText* text : found)
    if (auto* editor = dynamic_cast<CXPLTextEditor*>(text->GetEditorObj()))
      editor->ReplaceChar(from, to);
  return 0;
}

// ---- Copying from another page
//
// A copy never takes anything from its source: the source page (of another open document, of
// this document, or this very page when a page is laid over itself) draws as before. Units
// are copied into this page's own resource list under new ids, the content's layers are
// copied, renumbered and turned, and then bound to this page's resources, so nothing of the
// copy points into the source once it returns.

namespace {

// The resource lists a page's references look in before the document's: the one its part
// named and one an editor made for it, each once.
std::vector<CXPLResourceCollection*> OwnLists(CXPLResource* bound, CXPLResourceCollection* made,
                                              CXPLResourceCollection* docList) {
  // A list made for new units sits over the one the page was read with: both are the
  // page's, the read one first.
  std::vector<CXPLResourceCollection*> lists;
  for (CXPLResource* r = bound; r && r != docList; r = r->GetParentResource())
    if (auto* list = dynamic_cast<CXPLResourceCollection*>(r)) lists.insert(lists.begin(), list);
  if (made && made != docList && std::find(lists.begin(), lists.end(), made) == lists.end())
    lists.push_back(made);
  return lists;
}

}  // namespace

long CXPLPageEditor::Copy(CXPLPage* source, const __XPLPAGEMOVEPARAM& param,
                          const __DK_MATRIX& m, DK_PAGE_COMBINE_TYPE combine,
                          CXPLResourceCollection* sourceDocResources) {
  CXPLPage* page = Page();
  Held held;
  held.resources = page->m_pResources;
  held.ownList = page->m_pOwnResources != nullptr;
  held.parts = held.ownList ? page->m_pOwnResources->GetResourceCount() : 0;
  held.content = page->m_pContent != nullptr;
  held.layers = held.content ? page->m_pContent->m_pLayers.size() : 0;
  held.actions = page->m_pActions != nullptr;
  held.actionCount = held.actions ? page->m_pActions->m_pActions.size() : 0;
  held.timeLine = page->m_pTimeLine != nullptr;
  held.animations = held.timeLine ? page->m_pTimeLine->m_pAnimations.size() : 0;
  const long rc = CopyOnto(source, param, m, combine, sourceDocResources);
  if (rc != 0) TakeBack(held, combine);
  return rc;
}

void CXPLPageEditor::TakeBack(const Held& held, DK_PAGE_COMBINE_TYPE combine) {
  CXPLPage* page = Page();
  CXPLParserContext* context = page->GetParserContext();
  auto forget = [context](const CXPLObject* top) {
    if (context && top) context->UnregisterChangedLocsUnder(top);
  };
  auto dropMade = [&forget](auto& owner) {
    forget(owner.get());
    owner.reset();
  };
  // What the copy added to a list went in front of what it had, or after it.
  auto dropAdded = [&forget](auto& items, size_t had, bool inFront) {
    if (items.size() <= had) return false;
    const size_t count = items.size() - had, at = inFront ? 0 : had;
    for (size_t i = at; i < at + count; ++i) forget(items[i].get());
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(at),
                items.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
  };
  if (page->m_pTimeLine) {
    if (!held.timeLine)
      dropMade(page->m_pTimeLine);
    else if (dropAdded(page->m_pTimeLine->m_pAnimations, held.animations, false))
      page->m_pTimeLine->SetDirty();
  }
  if (page->m_pActions) {
    if (!held.actions)
      dropMade(page->m_pActions);
    else
      dropAdded(page->m_pActions->m_pActions, held.actionCount, false);
  }
  if (page->m_pContent) {
    if (!held.content)
      dropMade(page->m_pContent);
    else
      dropAdded(page->m_pContent->m_pLayers, held.layers, combine == 1);
  }
  if (CXPLResourceCollection* own = page->m_pOwnResources.get()) {
    if (!held.ownList) {
      dropMade(page->m_pOwnResources);
      page->m_pResources = held.resources;
    } else if (auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(own->GetEditorObj())) {
      editor->DropPartsAfter(static_cast<unsigned>(held.parts));
    }
  }
  page->ClearCachedGRefIDMap();
}

long CXPLPageEditor::CopyOnto(CXPLPage* source, const __XPLPAGEMOVEPARAM& param,
                              const __DK_MATRIX& m, DK_PAGE_COMBINE_TYPE combine,
                              CXPLResourceCollection* sourceDocResources) {
  CXPLPage* page = Page();
  CXPLParserContext* context = page->GetParserContext();
  if (!context || !context->DestContainer()) return XPLR_PED_COPY_NOCONTEXT;
  if (page->GetParseLevel() == 0) return XPLR_PED_COPY_UNPARSED;
  if (!source) return DKR_INVALIDARG;
  CXPLContent* sourceContent = source->m_pContent.get();
  if (!sourceContent) return DKR_OUTOFMEMORY;
  // Taken before this page's own list is made: a page laid over itself copies nothing of its
  // resources into themselves.
  CXPLResourceCollection* docList = page->m_pDoc ? page->m_pDoc->GetResourceCollection() : nullptr;
  CXPLResourceCollection* sourceDocList =
      source->m_pDoc ? source->m_pDoc->GetResourceCollection() : nullptr;
  const std::vector<CXPLResourceCollection*> sourceLists =
      OwnLists(source->m_pResources, source->m_pOwnResources.get(), sourceDocList);

  long rc = 0;
  if (!page->m_pOwnResources && (rc = NewPageResources()) != 0) return rc;
  CXPLResourceCollection* own = page->m_pOwnResources.get();
  auto* listEditor = dynamic_cast<CXPLResourceCollectionFullEditor*>(own->GetEditorObj());
  if (!listEditor) return DKR_OUTOFMEMORY;
  if (sourceDocResources && sourceDocResources != docList &&
      (rc = listEditor->Copy(sourceDocResources, param)) != 0)
    return DKSiteCode(rc, XPLR_PED_COPY_DOCRESOURCES);
  for (CXPLResourceCollection* list : sourceLists) {
    if (list == own) continue;
    if ((rc = listEditor->Copy(list, param)) != 0)
      return DKSiteCode(rc, XPLR_PED_COPY_PAGERESOURCES);
  }
  own->SetParent(page);
  listEditor->OnCreate();

  if (!page->m_pContent) {
    std::unique_ptr<CXPLContent> content(new (std::nothrow) CXPLContent());
    if (!content) return DKR_OUTOFMEMORY;
    content->SetParent(page);
    page->m_pContent = std::move(content);
  }
  CXPLContentEditor* contentEditor = ContentEditor();
  if (!contentEditor) return DKR_OUTOFMEMORY;
  __XPLPAGEMOVEVAR var;
  GetMaxPath(PartLocation(), var.m_strNewLoc);
  if ((rc = contentEditor->Copy(sourceContent, param, var, combine, &m)) != 0)
    return DKSiteCode(rc, XPLR_PED_COPY_CONTENT);
  // The copies still name the source's units: they bind to this page's resources now.
  page->m_pContent->UpdateGraphicUnits(page->m_pResources, &context->Logger());

  // A page laid over itself already holds its actions and time line.
  if (source != page) {
    if (source->m_pActions && !source->m_pActions->m_pActions.empty()) {
      CXPLActions* actions = CreateActions();
      auto* editor = actions ? dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj()) : nullptr;
      if (!editor) return DKR_OUTOFMEMORY;
      if ((rc = editor->Copy(source->m_pActions.get(), param, var)) != 0)
        return DKSiteCode(rc, XPLR_PED_COPY_ACTIONS);
      XPLBindActions(actions, page->m_pResources);
    }
    if (source->m_pTimeLine && source->m_pTimeLine->GetAnimationCount() > 0) {
      CXPLTimeLine* timeLine = CreateTimeLine();
      auto* editor =
          timeLine ? dynamic_cast<CXPLTimeLineEditor*>(timeLine->GetEditorObj()) : nullptr;
      if (!editor) return DKR_OUTOFMEMORY;
      if ((rc = editor->Copy(source->m_pTimeLine.get(), param, var)) != 0)
        return DKSiteCode(rc, XPLR_PED_COPY_TIMELINE);
    }
  }
  if (CXPLTimeLine* timeLine = page->GetTimeLine()) timeLine->SetDirty();
  page->ClearCachedGRefIDMap();
  OnChange();
  return 0;
}

long CXPLPageEditor::CopyPageArea(CXPLPage* source, const __DK_MATRIX& m) {
  if (!source) return DKR_INVALIDARG;
  static const long kSites[4] = {XPLR_PED_AREA_PHYSICAL, XPLR_PED_AREA_APPLICATION,
                                 XPLR_PED_AREA_CONTENT, XPLR_PED_AREA_BLEED};
  // Every box is read before one is set: the source may be this page.
  __DK_BOX boxes[4];
  for (int type = 0; type < 4; ++type) {
    if (long rc = source->GetPageBox(type, boxes[type])) return DKSiteCode(rc, kSites[type]);
  }
  CXPLPage* page = Page();
  for (int type = 0; type < 4; ++type) {
    if (long rc = StoreBox(page->m_area, type, TransformBox2Bounding(m, boxes[type]))) return rc;
  }
  return 0;
}

long CXPLPageEditor::RemoveGotoActions(unsigned int first, unsigned int last) {
  CXPLPage* page = Page();
  long rc = 0;
  if (page->m_pActions) {
    auto* editor = dynamic_cast<CXPLActionsEditor*>(page->m_pActions->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->RemoveGotoActions(first, last)) != 0)
      return DKSiteCode(rc, XPLR_PED_GOTO_ACTIONS);
  }
  CXPLResourceCollection* docList = page->m_pDoc ? page->m_pDoc->GetResourceCollection() : nullptr;
  for (CXPLResourceCollection* list :
       OwnLists(page->m_pResources, page->m_pOwnResources.get(), docList)) {
    auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = editor->RemoveGotoActions(first, last)) != 0)
      return DKSiteCode(rc, XPLR_PED_GOTO_RESOURCES);
  }
  return 0;
}

// ---- Writing

long CXPLPageEditor::WriteArea(IEosXMLSAXWriter* w, KTVF_VERSION version) {
  CXPLPage* page = Page();
  __XPL_PAGEAREA& area = page->m_area;
  if (!area.m_pPhysicalBox && !area.m_pApplicationBox && !area.m_pContentBox &&
      !area.m_pBleedBox)
    return 0;
  long rc = w->WriteStartElement(C5XML_PAGE_AREA);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_XML_AREA);
  __DK_BOX physical;
  if ((rc = page->GetPageBox(0, physical)) != 0) return DKSiteCode(rc, XPLR_PED_XML_PHYSICAL_GET);
  struct Row {
    int type;
    const wchar_t* name;
    long getSite, writeSite;
  };
  static const Row kRows[4] = {
      {0, C5XML_AREA_PHYSICALBOX, XPLR_PED_XML_PHYSICAL_GET, XPLR_PED_XML_PHYSICAL},
      {1, C5XML_AREA_APPLICATIONBOX, XPLR_PED_XML_APPLICATION_GET, XPLR_PED_XML_APPLICATION},
      {2, C5XML_AREA_CONTENTBOX, XPLR_PED_XML_CONTENTBOX_GET, XPLR_PED_XML_CONTENTBOX},
      {3, C5XML_AREA_BLEEDBOX, XPLR_PED_XML_BLEED_GET, XPLR_PED_XML_BLEED},
  };
  for (const Row& row : kRows) {
    __DK_BOX box;
    if ((rc = page->GetPageBox(row.type, box)) != 0) return DKSiteCode(rc, row.getSite);
    if (row.type == 2 && version >= 0x102 && SameBox(box, physical)) continue;
    if (row.type == 3 && SameBox(box, physical)) continue;
    rc = w->WriteStartElement(row.name);
    if (rc == 0) rc = w->WriteValue(box);
    if (rc == 0) rc = w->WriteEndElement(row.name);
    if (rc != 0) return DKSiteCode(rc, row.writeSite);
  }
  if ((rc = w->WriteEndElement(C5XML_PAGE_AREA)) != 0) return DKSiteCode(rc, XPLR_PED_XML_AREA_END);
  return 0;
}

std::vector<CUnicodeString> CXPLPageEditor::ListedPartLocs() {
  CXPLPage* page = Page();
  // The page's lists up to the document's: the one read for it and the one made over it for
  // new units, the read one first. A page whose parts were never read names what it named.
  CXPLDocument* doc = page->GetParentDoc();
  if (!doc) doc = dynamic_cast<CXPLDocument*>(page->GetParent());
  const CXPLResource* shared = doc ? doc->GetResourceCollection() : nullptr;
  std::vector<CXPLResourceCollection*> lists;
  CXPLResource* first = page->m_pOwnResources ? page->m_pOwnResources.get() : page->m_pResources;
  for (CXPLResource* r = first; r && r != shared; r = r->GetParentResource())
    if (auto* list = dynamic_cast<CXPLResourceCollection*>(r)) lists.insert(lists.begin(), list);
  if (lists.empty()) return page->m_pPageRes;
  std::vector<CUnicodeString> locs;
  for (CXPLResourceCollection* list : lists) {
    std::vector<CUnicodeString> own;
    list->GetResourceLocs(own);
    for (const CUnicodeString& loc : own)
      if (std::find(locs.begin(), locs.end(), loc) == locs.end()) locs.push_back(loc);
  }
  return locs;
}

long CXPLPageEditor::SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) {
  long rc = WriteXML(stream, subset, version);
  if (rc != 0) return rc;
  CXPLParserContext* context = Page()->GetParserContext();
  if (context && !context->IsSaveAs()) Page()->SetPageChangeOpt(1, false);
  return 0;
}

long CXPLPageEditor::WriteXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!stream) return DKR_INVALIDARG;
  CXPLPage* page = Page();
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, PartLocation()));
  if (!writer) return XPLR_PED_XML_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  long rc = w->WriteStartDocument(nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_PED_XML_STARTDOC);
  if ((rc = w->WriteStartElement(C5XML_PAGE_ROOT)) != 0) return DKSiteCode(rc, XPLR_PED_XML_START);

  if (!page->m_bInheritedTemplates && page->GetTemplatePageCount() > 0 && version >= 0x101) {
    rc = w->WriteStartAttribute(C5XML_PAGE_TEMPLATE);
    if (version >= 0x102) {
      CUnicodeString ids;
      IDListToArray(*page->m_pTemplates, ids);
      if (rc == 0) rc = w->WriteValue(ids);
    } else if (rc == 0) {
      rc = w->WriteValue(page->m_pTemplates->front());
    }
    if (rc == 0) rc = w->WriteEndAttribute();
    if (rc != 0)
      return DKSiteCode(rc, version >= 0x102 ? XPLR_PED_XML_TEMPLATES : XPLR_PED_XML_TEMPLATE);
  }

  if ((rc = WriteArea(w, version)) != 0) return rc;

  for (CUnicodeString loc : ListedPartLocs()) {
    w->AbsToRelLoc(loc);
    rc = w->WriteStartElement(C5XML_PAGE_PAGERES);
    if (rc == 0) rc = w->WriteValue(loc);
    if (rc == 0) rc = w->WriteEndElement(C5XML_PAGE_PAGERES);
    if (rc != 0) return DKSiteCode(rc, XPLR_PED_XML_PAGERES);
  }

  if (page->m_pContent) {
    CXPLContentEditor* editor = ContentEditor();
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(C5XML_PAGE_CONTENT)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_CONTENT_START);
    if ((rc = editor->Write(w, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_CONTENT);
    if ((rc = w->WriteEndElement(C5XML_PAGE_CONTENT)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_CONTENT_END);
  }

  if (CXPLActions* actions = page->m_pActions.get()) {
    auto* editor = dynamic_cast<IXPLElementWriter*>(actions->GetEditorObj());
    // Actions nobody can write fail the page rather than vanish from it.
    if (!editor && actions->GetActionCount() > 0) return DKR_OUTOFMEMORY;
    if (editor && editor->IsNotEmpty(subset, version)) {
      if ((rc = w->WriteStartElement(C5XML_DOC_ACTIONS)) != 0)
        return DKSiteCode(rc, XPLR_PED_XML_ACTIONS_START);
      if ((rc = editor->Write(w, subset, version)) != 0)
        return DKSiteCode(rc, XPLR_PED_XML_ACTIONS);
      if ((rc = w->WriteEndElement(C5XML_DOC_ACTIONS)) != 0)
        return DKSiteCode(rc, XPLR_PED_XML_ACTIONS_END);
    }
  }

  if (subset != 1 && page->m_pTimeLine && version >= 0x102) {
    auto* editor = dynamic_cast<IXPLElementWriter*>(page->m_pTimeLine->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(C5XML_PAGE_TIMELINE)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_TIMELINE_START);
    if ((rc = editor->Write(w, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_TIMELINE);
    if ((rc = w->WriteEndElement(C5XML_PAGE_TIMELINE)) != 0)
      return DKSiteCode(rc, XPLR_PED_XML_TIMELINE_END);
  }

  if ((rc = w->WriteEndElement(C5XML_PAGE_ROOT)) != 0) return DKSiteCode(rc, XPLR_PED_XML_END);
  if ((rc = w->WriteEndDocument()) != 0) return DKSiteCode(rc, XPLR_PED_XML_ENDDOC);
  return 0;
}

bool CXPLPageEditor::PartDue() {
  CXPLPage* page = Page();
  CXPLParserContext* context = page->GetParserContext();
  // A part added to or taken from the page's own list tells the document, not the page:
  // the page XML that names the parts is rewritten when the list is no longer what it
  // names.
  std::vector<CUnicodeString> named;
  {
    CUnicodeString folder;
    GetMaxPath(PartLocation(), folder);
    for (CUnicodeString loc : page->m_pPageRes)
      if (!loc.IsEmpty() && RelToAbsLoc(loc, folder)) named.push_back(loc);
  }
  const std::vector<CUnicodeString> listed = ListedPartLocs();
  const bool partsMoved = listed != page->m_pPageRes && listed != named;
  return Flags().IsChanged() || partsMoved || (context && context->IsForceSave());
}

bool CXPLPageEditor::WritePartText(KTVF_SUBSET subset, KTVF_VERSION version, std::string& text,
                                   std::string& records) {
  text.clear();
  records.clear();
  CXPLPage* page = Page();
  CXPLDocument* doc = page->GetParentDoc();
  if (Flags().IsCreated() && doc && doc->IsRemovedPage(page)) return false;
  // A page that would still have to be read is left to its flush.
  if (page->GetParseLevel() < XPL_PAGE_PARSED_RESOURCES || !page->GetParserContext()) return false;
  if (!PartDue()) return false;
  std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
      new (std::nothrow) CEosDynamicMemoryStream(),
      [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  if (!stream || WriteXML(stream.get(), subset, version) != 0) return false;
  try {
    const long long length = stream->GetLength();
    if (length <= 0 || stream->Open(DK_OPENMODE_READ) != 0) return false;
    text.resize(static_cast<size_t>(length));
    long long got = 0;
    const long rc = stream->GetData(reinterpret_cast<unsigned char*>(&text[0]), length, got);
    stream->Close();
    if (rc != 0 || got != length) {
      text.clear();
      return false;
    }
    // The writer left the text's events on this thread's shelf for the part's coder: they
    // go with the text instead.
    const XMLTextPiece piece{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    if (std::unique_ptr<XMLEventTape> tape = XMLTakeEventTape(&piece, 1))
      records = std::move(tape->records);
  } catch (const std::bad_alloc&) {
    text.clear();
    records.clear();
    return false;
  }
  return true;
}

long CXPLPageEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version,
                               CXPLFontDownloader* fonts) {
  CXPLPage* page = Page();
  CXPLParserContext* context = page->GetParserContext();
  long rc = 0;
  // Made since the last save and removed again: the package never held it, and a part
  // written now would be one nothing refers to.
  CXPLDocument* doc = page->GetParentDoc();
  if (Flags().IsCreated() && doc && doc->IsRemovedPage(page)) {
    if (!context || !context->IsSaveAs()) OnSaveToContainer();
    return 0;
  }
  if (PartDue()) {
    std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
        new (std::nothrow) CEosDynamicMemoryStream(),
        [](CEosDynamicMemoryStream* s) { s->Destroy(); });
    if (!stream) return XPLR_PED_FLUSH_STREAM;
    if ((rc = page->Parse(XPL_PAGE_PARSED_RESOURCES)) != 0)
      return DKSiteCode(rc, XPLR_PED_FLUSH_PARSE);
    if ((rc = SaveToXML(stream.get(), subset, version)) != 0)
      return DKSiteCode(rc, XPLR_PED_FLUSH_XML);
    if (!context) return XPLR_PED_FLUSH_STORE;
    const int encoding = subset == 1 ? DK_DECORATION_ZLIB : DK_DECORATION_SXC;
    if ((rc = context->ReplaceFile(PartLocation(), stream.get(), encoding)) != 0)
      return DKSiteCode(rc, XPLR_PED_FLUSH_STORE);
    if (!context->IsSaveAs()) page->m_pPageRes = ListedPartLocs();
  }
  if (CXPLResourceCollection* resources = page->m_pOwnResources.get()) {
    if (auto* flush = dynamic_cast<IXPLPartFlush*>(resources->GetEditorObj())) {
      if ((rc = flush->FlushData(subset, version, fonts)) != 0)
        return DKSiteCode(rc, XPLR_PED_FLUSH_RESOURCES);
    }
  }
  // The lists the document's page table read for the page belong to no page object: they
  // are written here once edited, or when everything is.
  if (!doc) doc = dynamic_cast<CXPLDocument*>(page->GetParent());
  const CXPLResource* shared = doc ? doc->GetResourceCollection() : nullptr;
  const bool forced = context && context->IsForceSave();
  for (CXPLResource* r = page->m_pResources; shared && r && r != shared;
       r = r->GetParentResource()) {
    auto* list = dynamic_cast<CXPLResourceCollection*>(r);
    if (!list || list == page->m_pOwnResources.get() || (!forced && !list->HasEditor()))
      continue;
    auto* flush = dynamic_cast<IXPLPartFlush*>(list->GetEditorObj());
    if (!flush) return DKR_OUTOFMEMORY;
    if ((rc = flush->FlushData(subset, version, fonts)) != 0)
      return DKSiteCode(rc, XPLR_PED_FLUSH_RESOURCES);
  }
  if (!context || !context->IsSaveAs()) OnSaveToContainer();
  return 0;
}

void CXPLPageEditor::UnregisterParts() {
  CXPLPage* page = Page();
  CXPLParserContext* context = page->GetParserContext();
  if (!context || context->ChangedLocs().empty()) return;
  // A list the page read hangs under the document, not under the page: its lists are
  // anchors of their own.
  std::set<const CXPLObject*> anchors = {page};
  CXPLDocument* doc = page->GetParentDoc();
  const CXPLResource* shared = doc ? doc->GetResourceCollection() : nullptr;
  CXPLResource* first = page->m_pOwnResources ? page->m_pOwnResources.get() : page->m_pResources;
  for (CXPLResource* r = first; r && r != shared; r = r->GetParentResource()) anchors.insert(r);
  std::vector<CXPLObject*> gone;
  for (CXPLObject* object : context->ChangedLocs()) {
    int depth = 0;
    for (const CXPLObject* at = object; at && depth < 256; at = at->GetParent(), ++depth) {
      if (anchors.count(at)) {
        gone.push_back(object);
        break;
      }
    }
  }
  for (CXPLObject* object : gone) context->UnregisterChangedLoc(object);
}

// ---- The page cache's changed marks

namespace {

// The page object holds lists it built itself; the lists the document's page table read for
// a page hang under the document, so the page is found through the table.
CXPLPage* PageHolding(CXPLObject* object) {
  for (CXPLObject* at = object; at; at = at->GetParent()) {
    if (at->GetObjType() == XPL_OBJ_PAGE) return static_cast<CXPLPage*>(at);
    auto* doc = dynamic_cast<CXPLDocument*>(at->GetParent());
    if (doc && at != doc->GetResourceCollection() && dynamic_cast<CXPLResourceCollection*>(at))
      return dynamic_cast<CXPLPage*>(doc->FindPageByResources(at));
  }
  return nullptr;
}

}  // namespace

CXPLPage* CXPLPageEditor::PageOfList(CXPLObject* list) { return PageHolding(list); }

// Only pointers are looked up: a registered object is never reached through the registry.
bool CXPLPageEditor::HasUnsavedParts(const CXPLParserContext& context, CXPLPage* page,
                                     CXPLDocument* doc) {
  if (page->HasEditor()) {
    auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
    if (editor && editor->Flags().IsCreated()) return true;
  }
  const std::set<CXPLObject*>& changed = context.ChangedLocs();
  if (changed.count(page)) return true;
  // The page's own lists: the one it built, then the ones it was read with, up to the
  // document's.
  const CXPLResource* shared = doc->GetResourceCollection();
  CXPLResource* first = page->m_pOwnResources ? page->m_pOwnResources.get() : page->m_pResources;
  for (CXPLResource* r = first; r && r != shared; r = r->GetParentResource()) {
    auto* list = dynamic_cast<CXPLResourceCollection*>(r);
    if (!list) continue;
    if (changed.count(list)) return true;
    for (unsigned i = 0; i < list->GetResourceCount(); ++i)
      if (changed.count(list->GetResourceByIndex(i))) return true;
  }
  return false;
}

void CXPLPageEditor::SyncPageChangeMark(CXPLParserContext* context, CXPLObject* object,
                                        bool registered) {
  if (!context || !object) return;
  CXPLPage* page = PageHolding(object);
  if (!page) return;
  // A page fetched from the table without being bound names no document of its own.
  CXPLDocument* doc = page->GetParentDoc();
  if (!doc) doc = dynamic_cast<CXPLDocument*>(page->GetParent());
  if (!doc) return;
  // Whatever was just registered is the page's; only a removal asks what is left.
  const bool unsaved = registered || HasUnsavedParts(*context, page, doc);
  // The save writes a page's parts through the page's editor: one edited only in its
  // resources has none yet.
  if (unsaved) page->GetEditorObj();
  doc->SetPageChanged(page, page->GetPageNumber(), unsaved);
}
