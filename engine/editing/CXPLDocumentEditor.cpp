// The document editor's own operations: optional parts, default boxes, blank pages in and pages
// out, template pages, reading modes and page sections.
//
// A page lives in three tables that must agree: the page tree (ids, template lists, what the
// root part writes), the document's page table (locations, parsed objects, cache records) and
// the page object's own number. Inserting goes tree first, then table, undoing the tree when
// the table refuses; removing goes from the last page of the range down, so the numbers still
// to be removed never move.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CDKRWLock.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The page table's moves reach the page objects, which the document cannot name.
void RenumberPage(CXPLObject* page, unsigned n) {
  if (auto* parsed = dynamic_cast<CXPLPage*>(page)) parsed->SetPageNumber(n);
}

// ---- Go-to upkeep
//
// Destinations are resolved through the page list as it stands, so both walks run before the
// list changes: a go-to held by page id resolves to its old number and is moved once. Every
// holder of go-tos takes part (outlines when the option asks, the document's actions and
// resources, each page's actions and resources), pages being loaded for it; otherwise a 1.0
// or 1.1 document, which names pages by number, would keep numbers that now name other pages.

// A walk over every holder: outlines, document actions and resources, then the pages
// outside [skipFirst, skipEnd) (the ones about to go need no upkeep).
template <typename OutlinesStep, typename ActionsStep, typename ResourcesStep>
long EachGotoHolder(CXPLDocument* doc, bool outlines, unsigned skipFirst, unsigned skipEnd,
                    OutlinesStep onOutlines, ActionsStep onActions, ResourcesStep onResources) {
  if (outlines && doc->m_pOutlines) {
    auto* editor = dynamic_cast<CXPLOutlinesEditor*>(doc->m_pOutlines->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = onOutlines(editor)) return rc;
  }
  if (doc->m_pActions) {
    auto* editor = dynamic_cast<CXPLActionsEditor*>(doc->m_pActions->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = onActions(editor)) return rc;
  }
  if (CXPLResourceCollection* list = doc->GetResourceCollection()) {
    auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if (long rc = onResources(editor)) return rc;
  }
  const unsigned pages = doc->GetPageCount();
  for (unsigned n = 1; n <= pages; ++n) {
    if (n >= skipFirst && n < skipEnd) continue;
    // A page read only to find it holds none is not made.
    if (!doc->PageMayHoldGotos(n)) continue;
    CXPLObject* object = doc->GetPage(n, false);
    if (!object) return XPLR_DED_GOTO_PAGE;
    CXPLPage::BindToDocument(doc, n, object);
    CXPLParserContext* context = doc->GetParserContext();
    const size_t changedBefore = context ? context->ChangedLocs().size() : 0;
    long rc = 0;
    auto* page = dynamic_cast<CXPLPage*>(object);
    if (page && page->m_pActions) {
      auto* editor = dynamic_cast<CXPLActionsEditor*>(page->m_pActions->GetEditorObj());
      rc = editor ? onActions(editor) : DKR_OUTOFMEMORY;
    }
    // The page's own resources: those its part names (kept by the page table) and those an
    // editor made for it (what its units bind to then). Binding the page's units to find
    // them would change neither list.
    CXPLResourceCollection* lists[2] = {
        doc->GetPageResources(n),
        page ? dynamic_cast<CXPLResourceCollection*>(page->GetResourceAsRead()) : nullptr};
    for (int i = 0; i < 2 && rc == 0; ++i) {
      CXPLResourceCollection* list = lists[i];
      if (!list || list == doc->GetResourceCollection() || (i == 1 && list == lists[0])) continue;
      auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj());
      rc = editor ? onResources(editor) : DKR_OUTOFMEMORY;
    }
    // A page whose parts the walk changed stays in the cache until the save writes it.
    if (context && context->ChangedLocs().size() != changedBefore) doc->SetPageChanged(n, true);
    doc->ReleasePage(n, false);
    if (rc) return rc;
  }
  return 0;
}

long ShiftGotos(CXPLDocument* doc, bool outlines, unsigned first, int delta, unsigned skipFirst,
                unsigned skipEnd, long outlineSite) {
  return EachGotoHolder(
      doc, outlines, skipFirst, skipEnd,
      [&](CXPLOutlinesEditor* e) {
        return DKSiteCode(e->RefreshGotoActions(first, delta), outlineSite);
      },
      [&](CXPLActionsEditor* e) { return e->RefreshGotoActions(first, delta, 1.0); },
      [&](CXPLResourceCollectionFullEditor* e) {
        return DKSiteCode(e->RefreshGotoActions(first, delta, 1.0), XPLR_DED_GOTO_SHIFT_RESOURCES);
      });
}

long DropGotos(CXPLDocument* doc, bool outlines, unsigned first, unsigned end) {
  return EachGotoHolder(
      doc, outlines, first, end,
      [&](CXPLOutlinesEditor* e) {
        return DKSiteCode(e->RemoveGotoActions(first, end), XPLR_DED_GOTO_REMOVE_OUTLINES);
      },
      [&](CXPLActionsEditor* e) { return e->RemoveGotoActions(first, end); },
      [&](CXPLResourceCollectionFullEditor* e) {
        return DKSiteCode(e->RemoveGotoActions(first, end), XPLR_DED_GOTO_REMOVE_RESOURCES);
      });
}

}  // namespace

CXPLDocument* CXPLDocumentEditor::Document() const {
  return static_cast<CXPLDocument*>(GetTarget());
}

void* CXPLDocumentEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDocumentEditor) return static_cast<IXEKDocumentEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// ---- Optional parts

CXPLOutlines* CXPLDocumentEditor::CreateOutlines() {
  CXPLDocument* doc = Document();
  if (doc->m_pOutlines) return doc->m_pOutlines.get();
  doc->m_pOutlines.reset(new (std::nothrow) CXPLOutlines());
  if (!doc->m_pOutlines) return nullptr;
  doc->m_pOutlines->SetParent(doc);
  OnChange();
  return doc->m_pOutlines.get();
}

long CXPLDocumentEditor::RemoveOutlines() {
  CXPLDocument* doc = Document();
  if (!doc->m_pOutlines) return 0;
  doc->m_pOutlines.reset();
  OnChange();
  return 0;
}

CXPLActions* CXPLDocumentEditor::CreateActions() {
  CXPLDocument* doc = Document();
  if (doc->m_pActions) return doc->m_pActions.get();
  doc->m_pActions.reset(new (std::nothrow) CXPLActions());
  if (!doc->m_pActions) return nullptr;
  doc->m_pActions->SetParent(doc);
  OnChange();
  return doc->m_pActions.get();
}

long CXPLDocumentEditor::RemoveActions() {
  CXPLDocument* doc = Document();
  if (!doc->m_pActions) return 0;
  doc->m_pActions.reset();
  OnChange();
  return 0;
}

CXPLForms* CXPLDocumentEditor::CreateForms() {
  CXPLDocument* doc = Document();
  if (auto* stored = dynamic_cast<CXPLForms*>(doc->GetFormsObject())) return stored;
  std::unique_ptr<CXPLForms> forms(new (std::nothrow) CXPLForms(doc));
  // Without a location the forms could never be written.
  if (!forms || forms->m_strLocation.IsEmpty()) return nullptr;
  CXPLForms* raw = forms.get();
  doc->m_strFormsLoc = forms->m_strLocation;
  doc->SetForms(std::move(forms));
  OnChange();
  return raw;
}

long CXPLDocumentEditor::RemoveForms() {
  CXPLDocument* doc = Document();
  // Stored forms count even when they were never read (or did not read).
  if (!doc->GetFormsObject() && doc->m_strFormsLoc.IsEmpty()) return 0;
  doc->SetForms(nullptr);
  doc->m_strFormsLoc.Empty();
  OnChange();
  return 0;
}

// ---- Boxes and options

long CXPLDocumentEditor::SetPageBox(XEK_PAGEBOX_TYPE type, const __DK_BOX& box) {
  if (type < 0 || type > 3) return DKR_INVALIDARG;
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    if (!doc->m_pCommonData) return DKR_OUTOFMEMORY;
    __XPL_PAGEAREA& area = doc->m_pCommonData->m_area;
    std::unique_ptr<__DK_BOX>* slots[] = {&area.m_pPhysicalBox, &area.m_pApplicationBox,
                                          &area.m_pContentBox, &area.m_pBleedBox};
    std::unique_ptr<__DK_BOX>& slot = *slots[type];
    if (!slot) slot.reset(new (std::nothrow) __DK_BOX());
    if (!slot) return DKR_OUTOFMEMORY;
    *slot = box;
  }
  // Notices go up after the lock: a listener may read the document.
  OnChange();
  return 0;
}

long CXPLDocumentEditor::SetPageEditOption(const __XEK_PAGEEDITOROPTION& option) {
  m_option = option;
  return 0;
}

// ---- Inserting pages

// InsertPage's public forms and page combining live in CXPLDocumentEditorCopy.cpp.
//
// An insertion runs in three steps so that copying from this very document reads it as it
// was: every new page is made first (blank, or a copy, while no page number has moved), then
// the go-tos of the document follow the pages that will move, then the made pages go into
// the page tree and table. A refused or failed insertion below changes no page, and a copy
// that fails before its first page is placed takes back what it brought (forms, shared
// resources, the files it wrote into the package).

long CXPLDocumentEditor::DoInsertPage(unsigned index, CXPLDocument* source, unsigned first,
                                      unsigned count, XEK_USEPAGEAREA_TYPE areaMode,
                                      const __XEKZOOMALIGNOPT* zoom, CXPLObject** out) {
  if (out) *out = nullptr;
  if (count == 0) return 0;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  if (!context) return XPLR_DED_INSERT_NOCONTEXT;
  // Caller numbers before anything changes: a refused insertion copies no forms either.
  if (index == 0) return DKR_INVALIDARG;
  if (index > doc->GetPageCount() + 1) return XPLR_DED_INSERT_INDEX;
  if (!context->RoadMap()) return DKR_OUTOFMEMORY;
  if (!doc->m_pPages) return XPLR_DED_INSERT_PAGELIST;
  if (source) {
    if (!source->GetParserContext()) return XPLR_DED_COPY_NOSOURCECONTEXT;
    if (first == 0) first = 1;
    const unsigned available = source->GetPageCount();
    if (first > available || count > available - first + 1) return DKR_INVALIDARG;
  }

  CopyRun run;
  long rc = source ? BeginCopy(source, index, first, count, run) : 0;
  if (rc != 0) {
    UndoCopy(run);
    return rc;
  }

  // Every page is made before one is placed; a failure frees the ones made.
  std::vector<std::unique_ptr<CXPLPage>> made;
  std::vector<long> ids;
  for (unsigned k = 0; k < count && rc == 0; ++k) {
    std::unique_ptr<CXPLPage> page;
    long id = 0;
    rc = MakePage(index + k, index, areaMode, zoom, source ? first + k : 0, run, page, id);
    if (rc == 0) {
      made.push_back(std::move(page));
      ids.push_back(id);
    }
  }
  if (rc != 0) {
    for (auto& page : made) DiscardPage(std::move(page));
    UndoCopy(run);
    return rc;
  }

  // Nothing can lead past the last page: appending (as a conversion fills a document) needs
  // no upkeep.
  const bool shift = index <= doc->GetPageCount();
  const bool outlines = m_option.m_bUpdateOutlines;
  if (shift) {
    rc = ShiftGotos(doc, outlines, index, static_cast<int>(count), 1, 0,
                    XPLR_DED_GOTO_INSERT_OUTLINES);
    if (rc != 0) {
      for (auto& page : made) DiscardPage(std::move(page));
      UndoCopy(run);
      return rc;
    }
  }
  for (unsigned k = 0; k < count; ++k) {
    CXPLObject* placed = nullptr;
    rc = PlacePage(index + k, ids[k], std::move(made[k]), placed);
    if (rc != 0) {
      for (unsigned j = k + 1; j < count; ++j) DiscardPage(std::move(made[j]));
      // Pages placed before the failure stay, with what they use; go-tos past them take back
      // the shift of the pages that did not come.
      if (shift)
        ShiftGotos(doc, outlines, index + count, -static_cast<int>(count - k), index, index + k,
                   XPLR_DED_GOTO_INSERT_OUTLINES);
      if (k == 0) UndoCopy(run);
      return rc;
    }
    if (out && count == 1) *out = placed;
  }
  if (source && (rc = CopyFlowStructure(source, index, first, count)) != 0) return rc;
  OnChange();
  return 0;
}

long CXPLDocumentEditor::PlacePage(unsigned n, long id, std::unique_ptr<CXPLPage> page,
                                   CXPLObject*& placed) {
  placed = nullptr;
  CXPLDocument* doc = Document();
  auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  const CUnicodeString location = page->GetLocation();
  long rc = doc->m_pPages->InsertPage(n, id, location);
  if (rc != 0) {
    DiscardPage(std::move(page));
    return DKSiteCode(rc, XPLR_DED_INSERT_PAGELIST);
  }
  // The templates its place in the page tree gives, unless it names its own.
  if (!editor->NamesOwnTemplates()) page->SetTemplatePageVec(doc->GetPageTemplateIDs(n), true);
  page->ParseTemplatePages();
  CXPLPage* raw = page.get();
  // The table leaves a page it refuses with us: what the registry holds of it goes with it.
  std::unique_ptr<CXPLObject> entry(page.release());
  rc = doc->InsertPageEntry(n, entry, location, RenumberPage);
  if (rc != 0) {
    DiscardPage(std::unique_ptr<CXPLPage>(static_cast<CXPLPage*>(entry.release())));
    doc->m_pPages->RemovePage(n);
    return rc;
  }
  // The page's own resource list is what the document's walk over its parts must see.
  editor->CreatResourceCollection();
  placed = raw;
  return 0;
}

// ---- Removing pages

long CXPLDocumentEditor::RemovePage(unsigned first, unsigned count) {
  CXPLDocument* doc = Document();
  const unsigned pages = doc->GetPageCount();
  if (first == 0 || first > pages || count == 0) return DKR_INVALIDARG;
  const unsigned n = std::min(count, pages - first + 1);
  // The stored flow lets go of the pages first, so that it never names a page that is gone.
  // Its answer 1 only says that no story is left.
  if (m_option.m_bCopyFlowStructure && !doc->m_strStructureLoc.IsEmpty()) {
    auto* root = static_cast<CXPLStructureRoot*>(doc->GetStructureDoc());
    auto* editor = root ? dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj()) : nullptr;
    if (!editor) return XPLR_DED_REMOVE_STRUCTURE;
    editor->RemovePages(first, first + n);
  }
  if (!doc->m_pPages) return DKR_OUTOFMEMORY;
  const bool outlines = m_option.m_bUpdateOutlines;
  if (long rc = DropGotos(doc, outlines, first, first + n)) return rc;
  if (long rc = ShiftGotos(doc, outlines, first + n, -static_cast<int>(n), first, first + n,
                           XPLR_DED_GOTO_SHIFT_OUTLINES))
    return rc;
  for (unsigned page = first + n - 1; page >= first; --page) {
    // Loaded, so its editor can take back at the save what the page wrote.
    CXPLObject* object = doc->GetPage(page, false);
    if (!object) return XPLR_DED_REMOVE_PARSE;
    CXPLPage::BindToDocument(doc, page, object);
    doc->ReleasePage(page, false);
    if (!object->GetEditorObj()) return DKR_OUTOFMEMORY;
    long rc = doc->RemovePageEntry(page, RenumberPage);
    if (rc != 0) return rc;
    doc->m_pPages->RemovePage(page);
    if (page == 1) break;
  }
  OnChange();
  return 0;
}

// ---- Template pages

long CXPLDocumentEditor::AddTemplatePage(CXPLObject*& out) {
  out = nullptr;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  if (!context) return XPLR_DED_TEMPLATE_NOCONTEXT;
  if (!context->RoadMap()) return XPLR_DED_TEMPLATE_NOROADMAP;
  CUnicodeString location;
  long rc = context->RoadMap()->GenerateNewTemplatePageContentFileLoc(
      doc->GetTemplatePageCount() + 1, location);
  if (rc != 0) return rc;
  std::unique_ptr<CXPLPage> page(new (std::nothrow) CXPLPage(doc, 0, location));
  if (!page) return DKR_OUTOFMEMORY;
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  if (!pageEditor) return DKR_OUTOFMEMORY;
  pageEditor->OnCreate();
  page->Adopt(doc, 0, doc->GetResourceCollection());
  if ((rc = page->Parse(XPL_PAGE_PARSED_RESOURCES)) != 0) return rc;
  if ((rc = pageEditor->CreateBlankPageContent()) != 0) return rc;
  std::unique_ptr<CXPLTemplatePage> tpl(new (std::nothrow) CXPLTemplatePage());
  if (!tpl) return DKR_OUTOFMEMORY;
  tpl->m_nID = context->AssignUnitID();
  tpl->m_strBaseLoc = location;
  tpl->SetParent(doc);
  auto* tplEditor = dynamic_cast<CXPLTemplatePageEditor*>(tpl->GetEditorObj());
  if (!tplEditor) return DKR_OUTOFMEMORY;
  CXPLPage* content = page.get();
  tplEditor->AttachPage(std::move(page));
  if ((rc = doc->AddTemplatePage(tpl.get(), content)) != 0) return rc;
  CXPLTemplatePage* added = tpl.release();
  tplEditor->OnChange();
  OnChange();
  out = added;
  return 0;
}

// ---- Reading modes

bool CXPLDocumentEditor::InitReadingMode() {
  CXPLDocument* doc = Document();
  if (!doc->m_pCommonData) return false;
  if (doc->m_pCommonData->m_pReadingModes) return true;
  doc->m_pCommonData->m_pReadingModes.reset(new (std::nothrow) XPL_PREFERREDREADINGMODE());
  if (!doc->m_pCommonData->m_pReadingModes) return false;
  OnChange();
  return true;
}

long CXPLDocumentEditor::SetDefaultReadingMode(XEK_READINGMODE_TYPE type) {
  if (!InitReadingMode()) return 0;
  Document()->m_pCommonData->m_pReadingModes->m_nDefaultType = type;
  OnChange();
  return 0;
}

long CXPLDocumentEditor::AddReadingMode(const XEK_READINGMODE& mode) {
  if (!InitReadingMode()) return DKR_OUTOFMEMORY;
  try {
    Document()->m_pCommonData->m_pReadingModes->m_pModes.push_back(mode);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::SetReadingMode(unsigned index, const XEK_READINGMODE& mode) {
  XPL_DOCCOMMONDATA* common = Document()->m_pCommonData.get();
  if (!common || !common->m_pReadingModes || index >= common->m_pReadingModes->m_pModes.size())
    return DKR_INVALIDARG;
  common->m_pReadingModes->m_pModes[index] = mode;
  OnChange();
  return 0;
}

long CXPLDocumentEditor::RemoveReadingModeByIndex(unsigned index) {
  XPL_DOCCOMMONDATA* common = Document()->m_pCommonData.get();
  if (!common || !common->m_pReadingModes || index >= common->m_pReadingModes->m_pModes.size())
    return DKR_INVALIDARG;
  auto& modes = common->m_pReadingModes->m_pModes;
  modes.erase(modes.begin() + index);
  OnChange();
  return 0;
}

// ---- Page sections: each change runs under the write lock, its notice after it.

long CXPLDocumentEditor::SetPageSectionByIndex(unsigned index, const __XPL_PAGESECTION& section) {
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    CXPLPageSections* sections = doc->m_pPages ? doc->m_pPages->GetSections() : nullptr;
    if (!sections) return XPLR_DED_SECTION_SET_NOLIST;
    __XPL_PAGESECTION* target = sections->GetPageSection(index);
    if (!target) return XPLR_DED_SECTION_SET_INDEX;
    *target = section;
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::InsertPageSection(unsigned index, const __XPL_PAGESECTION& section) {
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    if (!doc->m_pPages) return XPLR_DED_SECTION_INSERT_NOPAGES;
    std::unique_ptr<CXPLPageSections>& sections = doc->m_pPages->m_pSections;
    const unsigned size = sections ? sections->GetPageSectionCount() : 0;
    if (index > size) return DKR_INVALIDARG;
    if (!sections) sections.reset(new (std::nothrow) CXPLPageSections());
    if (!sections) return DKR_OUTOFMEMORY;
    long rc = DKSiteCode(sections->InsertPageSection(index, section), XPLR_DED_SECTION_INSERT);
    if (rc != 0) return rc;
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::AddPageSection(const __XPL_PAGESECTION& section) {
  CXPLDocument* doc = Document();
  unsigned count = 0;
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_READ);
    CXPLPageSections* sections = doc->m_pPages ? doc->m_pPages->GetSections() : nullptr;
    count = sections ? sections->GetPageSectionCount() : 0;
  }
  return InsertPageSection(count, section);
}

long CXPLDocumentEditor::RemovePageSectionByIndex(unsigned index) {
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    if (!doc->m_pPages) return XPLR_DED_SECTION_REMOVE_NOPAGES;
    if (CXPLPageSections* sections = doc->m_pPages->GetSections()) {
      long rc = DKSiteCode(sections->RemovePageSectionByIndex(index), XPLR_DED_SECTION_REMOVE);
      if (rc != 0) return rc;
    }
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::ClearPageSection() {
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    if (!doc->m_pPages) return XPLR_DED_SECTION_CLEAR_NOPAGES;
    doc->m_pPages->m_pSections.reset();
  }
  OnChange();
  return 0;
}

long CXPLDocumentEditor::MovePageSection(unsigned from, unsigned to) {
  CXPLDocument* doc = Document();
  {
    CDKRWLock lock(doc->LockHandle(), DK_RWLOCK_WRITE);
    if (lock.Failed()) return DKR_LOCK_FAILED;
    if (!doc->m_pPages) return XPLR_DED_SECTION_MOVE_NOPAGES;
    if (CXPLPageSections* sections = doc->m_pPages->GetSections()) {
      long rc = DKSiteCode(sections->MovePageSection(from, to), XPLR_DED_SECTION_MOVE);
      if (rc != 0) return rc;
    }
  }
  OnChange();
  return 0;
}

// ---- Piece managers

void CXPLDocumentEditor::SetReloadPagePieceManagers() {
  for (CXPLObject* page : Document()->GetParsedPages()) {
    if (auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj()))
      editor->SetReloadPieceManager();
  }
}

// ---- Extension parts

long CXPLDocumentEditor::SetExtensionPartByID(const __DK_EXTENSION_PART& part) {
  return XPLSetExtensionPartByID(Document(), part);
}

long CXPLDocumentEditor::RemoveExtensionPartByIndex(unsigned index) {
  return XPLRemoveExtensionPartByIndex(Document(), index);
}

long CXPLDocumentEditor::RemoveExtensionPartByID(const wchar_t* id) {
  return XPLRemoveExtensionPartByID(Document(), id);
}
