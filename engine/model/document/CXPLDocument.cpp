// The document reads its part, then hands out pages from a cache.
//
// Cache design: entry n of the parsed-page table holds the shared "not parsed" marker, the
// parsed page, or null once parsing page n failed (for good: a broken page is not re-read on
// every request). Holder bits: 1 an engine user, 2 a client. Drawings are counted apart from
// the holders: two threads may draw one page, and the first to end must not let it go while
// the other draws it. The recently-used list orders the
// pages by last fetch; a release trims it to three quarters of the capacity from the least
// recently used end, skipping held and changed pages, so trimming runs again only after about
// a quarter of the capacity of new pages. Every change happens under m_cacheLock: the
// document lock is a reader/writer lock, and readers must not change the cache together.
#include "engine/model/document/CXPLDocument.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKLog.h"
#include "engine/base/IEosStream.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/base/XPLPlainID.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/XPLFormsHooks.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/storage/IEosContainer.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

XPLStructureRootHooks g_structureHooks;  // set at engine start, before any document opens

// Operations name units of the document's resources (sounds, scripts). One whose unit is
// missing keeps none and the document still opens, so the results are not acted on.
void BindDocumentActions(CXPLActions* actions, CXPLOutlines* outlines, CXPLResource* resource) {
  XPLBindActions(actions, resource);
  // Outline trees nest as deep as the document says: walked without recursion. Entries left
  // when memory runs out keep their operations unresolved, as a missing unit would.
  std::vector<CXPLOutlineElem*> pending;
  try {
    if (outlines) pending.push_back(outlines);
    while (!pending.empty()) {
      CXPLOutlineElem* entry = pending.back();
      pending.pop_back();
      XPLBindActions(entry->GetXPLActions(), resource);
      for (const std::unique_ptr<CXPLOutlineElem>& child : entry->m_pChildren)
        if (child) pending.push_back(child.get());
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void XPLSetStructureRootHooks(const XPLStructureRootHooks* hooks) {
  g_structureHooks = hooks ? *hooks : XPLStructureRootHooks();
}

XPL_DOCCOMMONDATA::~XPL_DOCCOMMONDATA() {
  delete m_pPublicRes;
  XPLDeleteTemplatePages(m_pTemplatePages);
}

CXPLDocument::CXPLDocument() = default;

CXPLDocument::CXPLDocument(CXPLParserContext* context, const CUnicodeString& location, int index,
                           CXPLDocBody* body, CXPLKTVFFile* file)
    : m_strDocLoc(location), m_pBody(body), m_pFile(file), m_nIndex(index), m_bOwnsContext(true) {
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
  SetParserContext(context);
}

CXPLDocument::~CXPLDocument() {
  if (m_pStructure && GetParserContext()) GetParserContext()->SetStructureRoot(nullptr);
  m_pAutoStructure.reset();
  m_pStructure.reset();
  m_pToolkit.reset();
  DropVerifyState();
  m_pForms.reset();
  m_pResources.reset();
  m_pActions.reset();
  m_removedPages.clear();
  for (size_t n = 1; n < m_pages.size(); ++n) DropPageLocked(m_pages[n]);
  CXPLParserContext* context = GetParserContext();
  if (context && m_bOwnsContext) {
    context->UnInitFontEngine();
    context->UnInitRoadMap();
    context->UnInitXMLParser();
    delete context;
  }
  if (m_hLock) CDKRWLock::DestroyLock(m_hLock);
}

void* CXPLDocument::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKDoc: return static_cast<IXEKDoc*>(this);
    case XEK_IID_IXEKDocumentEditor: return EditorInterface(id);
    case XEK_IID_IXEKDocumentToolkit: return static_cast<IXEKDocumentToolkit*>(GetToolkit());
    default: return CXPLObject::QueryInterface(id);
  }
}

CXPLStructureRoot* CXPLDocument::GetStructureRoot(int mode) {
  const XPLStructureRootHooks hooks = g_structureHooks;
  if (mode == 1) {
    if (m_pAutoStructure) return m_pAutoStructure.get();
    if (!hooks.create || !hooks.start || !hooks.destroy) return nullptr;
    CXPLStructureRoot* root = hooks.create(this, 1, nullptr);
    if (!root) return nullptr;
    if (hooks.start(root) != 0) {
      hooks.destroy(root);
      return nullptr;
    }
    m_pAutoStructure = decltype(m_pAutoStructure)(root, hooks.destroy);
    return root;
  }
  if (mode != 0) return nullptr;
  if (m_pStructure) return m_pStructure.get();
  if (m_strStructureLoc.IsEmpty() || !hooks.create || !hooks.start || !hooks.destroy)
    return nullptr;
  CXPLStructureRoot* root = hooks.create(this, 0, m_strStructureLoc.GetBuffer());
  if (!root) return nullptr;
  // Paragraphs read on the root's thread find their root through the context.
  CXPLParserContext* context = GetParserContext();
  if (context) context->SetStructureRoot(root);
  if (hooks.start(root) != 0) {
    if (context) context->SetStructureRoot(nullptr);
    hooks.destroy(root);
    m_strUnreadStructureLoc = m_strStructureLoc;
    m_strStructureLoc.Empty();  // not tried again
    return nullptr;
  }
  m_pStructure = decltype(m_pStructure)(root, hooks.destroy);
  return root;
}

void CXPLDocument::AppendStructureLocs(std::vector<CUnicodeString>& locs) {
  CXPLStructureRoot* root = GetStructureRoot(0);
  if (root && g_structureHooks.referendedLocs) g_structureHooks.referendedLocs(root, locs);
}

IXEKStructureDoc* CXPLDocument::GetStructureDoc() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  CXPLStructureRoot* root = GetStructureRoot(0);
  return root && g_structureHooks.publicOf ? g_structureHooks.publicOf(root) : nullptr;
}

IXEKStructureDoc* CXPLDocument::GetAutoBuildStructureDoc() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  CXPLStructureRoot* root = GetStructureRoot(1);
  return root && g_structureHooks.publicOf ? g_structureHooks.publicOf(root) : nullptr;
}

long CXPLDocument::AdoptStructureRoot(StructureRootPtr root, const CUnicodeString& location) {
  if (!root || location.IsEmpty()) return DKR_INVALIDARG;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (m_pStructure) return DKR_FAILED;
  // Paragraph edits reach the reflow through the context, as for a root read from its part.
  if (CXPLParserContext* context = GetParserContext()) context->SetStructureRoot(root.get());
  m_pStructure = std::move(root);
  m_strStructureLoc = location;
  m_strUnreadStructureLoc.Empty();
  return DKR_OK;
}

void CXPLDocument::DropStructureRoot() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (m_pStructure && GetParserContext()) GetParserContext()->SetStructureRoot(nullptr);
  m_pStructure.reset();
  m_strStructureLoc.Empty();
  m_strUnreadStructureLoc.Empty();
}

void CXPLDocument::FinishStructureParse() {
  if (CDKRWLock::HeldMode(m_hLock) != -1) return;  // the reading could wait on our lock
  CXPLStructureRoot* root = nullptr;
  void (*finish)(CXPLStructureRoot*) = nullptr;
  {
    CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
    if (lock.Failed()) return;
    root = m_pStructure.get();
    finish = g_structureHooks.finish;
  }
  if (root && finish) finish(root);
}

IXEKForms* CXPLDocument::GetForms() {
  CXPLObject* forms = GetFormsObject();
  return forms ? static_cast<IXEKForms*>(forms->QueryInterface(XEK_IID_IXEKForms)) : nullptr;
}

IXEKActions* CXPLDocument::GetActions() {
  return m_pActions ? XPLActionsInterface(m_pActions.get()) : nullptr;
}

CXPLObject* CXPLDocument::GetFormsObject() {
  std::lock_guard<std::mutex> guard(m_formsLock);
  if (!m_bFormsTried && !m_strFormsLoc.IsEmpty()) {
    m_bFormsTried = true;
    m_pForms.reset(XPLOpenForms(this, m_strFormsLoc));
  }
  return m_pForms.get();
}

void CXPLDocument::SetForms(std::unique_ptr<CXPLObject> forms) {
  std::lock_guard<std::mutex> lock(m_formsLock);
  m_bFormsTried = true;
  m_pForms = std::move(forms);
}

CXPLDocumentToolkit* CXPLDocument::GetToolkit() {
  std::lock_guard<std::mutex> guard(m_toolkitLock);
  if (!m_pToolkit) m_pToolkit.reset(new (std::nothrow) CXPLDocumentToolkit(this));
  return m_pToolkit.get();
}

// ---- Reading modes: as the common data lists them; a document without common data or
// without the list has none.

XEK_READINGMODE_TYPE CXPLDocument::GetDefaultReadingMode() const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (!m_pCommonData || !m_pCommonData->m_pReadingModes) return 0;
  return m_pCommonData->m_pReadingModes->m_nDefaultType;
}

unsigned CXPLDocument::GetReadingModeCount() const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (!m_pCommonData || !m_pCommonData->m_pReadingModes) return 0;
  return static_cast<unsigned>(m_pCommonData->m_pReadingModes->m_pModes.size());
}

long CXPLDocument::GetReadingModeByIndex(unsigned index, XEK_READINGMODE& mode) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (!m_pCommonData || !m_pCommonData->m_pReadingModes ||
      index >= m_pCommonData->m_pReadingModes->m_pModes.size())
    return DKR_INVALIDARG;
  mode = m_pCommonData->m_pReadingModes->m_pModes[index];
  return DKR_OK;
}

// ---- Page sections, as the page tree lists them.

unsigned CXPLDocument::GetPageSectionCount() const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLPageSectionCount(m_pPages.get());
}

long CXPLDocument::GetPageSectionByIndex(unsigned index, __XEK_PAGESECTION& section) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLPageSectionAt(m_pPages.get(), index, section);
}

// ---- Fonts of the public resources

long CXPLDocument::GetDocFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned& count) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (!m_pResources) return 0;
  return DKSiteCode(m_pResources->GetFontInfo(fonts, count), XPLR_DOC_FONTINFO);
}

void CXPLDocument::FreeDocFontInfo(__XEK_DOCFONTINFO* fonts, unsigned count) {
  if (m_pResources) CXPLResource::FreeDocFontInfo(fonts, count);
}

// ---- Default faces: the engine is this document's own, so another document's fallback
// never moves with this one.

long CXPLDocument::SetDefaultFontFaceName(const wchar_t* face, int charset) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext());
  if (!engine) return 0;
  CDKRWLock engineLock(engine->LockHandle(), DK_RWLOCK_WRITE);
  engine->SetDefaultFont(face, charset);
  return 0;
}

const wchar_t* CXPLDocument::GetDefaultFontFaceName(int charset) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext());
  if (!engine) return nullptr;
  CDKRWLock engineLock(engine->LockHandle(), DK_RWLOCK_READ);
  switch (charset) {
    case DK_CHARSET_ANSI: return engine->DefaultFaceName(0);
    case DK_CHARSET_GB: return engine->DefaultFaceName(1);
    case DK_CHARSET_BIG5: return engine->DefaultFaceName(2);
    default: return CXPLFontEngineImpl::GetDefaultFontFaceName(charset);
  }
}

// ---- Reading the document part

long CXPLDocument::ParseDoc() {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (m_bParsed) return 0;
  CXPLParserContext* context = GetParserContext();
  if (!context) return XPLR_DOC_NOCONTEXT;
  long rc = 0;
  if (m_strDocLoc.IsEmpty()) {
    rc = XPLR_DOC_NOLOCATION;
  } else if (!context->SourceContainer()) {
    rc = XPLR_DOC_NOCONTAINER;
  } else if ((rc = context->InitXMLParser()) != 0) {
    rc = DKSiteCode(rc, XPLR_DOC_XMLPARSER);
  } else if (!context->ParserTrees()) {
    rc = XPLR_DOC_NOXMLPARSER;
  } else {
    // Without a font layer in this process the document still reads; text measuring is
    // what needs the engine, and it asks for it again.
    long font = context->InitFontEngine();
    if (font != 0 && font != 3) rc = DKSiteCode(font, XPLR_DOC_FONTENGINE);
  }
  if (rc == 0) {
    GetMaxPath(m_strDocLoc, m_strBaseLoc);
    context->Logger().SetCurrentFilename(m_strDocLoc.GetBuffer());
    CXPLParserSAXHandler handler(context->ParserTrees()->GetDocumentParserTree(), this,
                                 &context->Logger());
    rc = context->ParseXMLFile(m_strDocLoc, &handler, &handler);
    // A part without common data fails the root's checks; say which check.
    if (!m_pCommonData && (rc == 0 || handler.Failure() == XPLR_SAX_ROOTFAILED))
      rc = XPLR_DOC_NOCOMMONDATA;
    else if (rc != 0) rc = DKSiteCode(rc, XPLR_DOC_PARSE);
  }
  if (rc == 0) {
    m_bParsed = true;
    context->SetDocUnit(m_pCommonData->m_dDefaultUnit);
    context->InitBase(m_pCommonData->m_nMaxUnitID);
    if (!context->RoadMap()) rc = XPLR_DOC_NOROADMAP;
    else context->RoadMap()->SetDocFolder(m_strBaseLoc);
  }
  if (rc == 0) LoadSignatureList(context);
  if (rc != 0) {
    context->UnInitFontEngine();
    context->UnInitRoadMap();
  }
  return rc;
}

long CXPLDocument::PostParse() {
  CXPLParserContext* context = GetParserContext();
  // A document read on its own keeps what it read; the file's documents go on below.
  if (!m_pFile) {
    if (m_pCommonData && m_pPages) return 0;
    return DKR_FAILED;
  }
  if (!context) return XPLR_DOC_POST_NOCONTEXT;
  if (!m_pCommonData || !m_pPages) return DKR_FAILED;
  if (m_pCommonData->m_pPublicRes) {
    for (CUnicodeString& loc : *m_pCommonData->m_pPublicRes) {
      if (!RelToAbsLoc(loc, m_strBaseLoc)) return XPLR_DOC_PAGELOCS;
    }
  }
  m_pResources.reset(new (std::nothrow) CXPLResourceCollection(this, m_strBaseLoc, nullptr));
  if (!m_pResources) return DKR_OUTOFMEMORY;
  // Parts that do not read are logged and kept; the document still opens, unless memory ran out.
  if (m_pCommonData->m_pPublicRes &&
      m_pResources->Parse(m_pCommonData->m_pPublicRes) == DKR_OUTOFMEMORY)
    return DKR_OUTOFMEMORY;
  BindDocumentActions(m_pActions.get(), m_pOutlines.get(), m_pResources.get());
  if (m_pCommonData->m_pTemplatePages) {
    for (CXPLTemplatePage* tpl : *m_pCommonData->m_pTemplatePages) {
      CUnicodeString* loc = XPLTemplatePageLoc(tpl);
      if (loc && !loc->IsEmpty() && !RelToAbsLoc(*loc, m_strBaseLoc)) loc->Empty();
    }
    m_templates.assign(m_pCommonData->m_pTemplatePages->size(), TemplateSlot());
  }
  m_pageLocs.clear();
  {
    std::vector<CUnicodeString> located;
    m_nPageCount = XPLLocatePages(m_pPages.get(), m_strBaseLoc, located);
    m_pageLocs.reserve(located.size());
    for (const CUnicodeString& loc : located)
      m_pageLocs.push_back(std::make_unique<CUnicodeString>(loc));
  }
  m_pages.clear();
  m_pages.resize(m_nPageCount + 1);
  m_recent.clear();  // named pages of the table just dropped
  m_bTrimBlocked = false;
  if (!m_strFormsLoc.IsEmpty() && !RelToAbsLoc(m_strFormsLoc, m_strBaseLoc)) m_strFormsLoc.Empty();
  if (!m_strStructureLoc.IsEmpty() && !RelToAbsLoc(m_strStructureLoc, m_strBaseLoc))
    m_strStructureLoc.Empty();
  if (m_pExtension) {
    m_pExtension->SetParent(this);
    for (const auto& part : m_pExtension->m_pParts) {
      part->SetParent(m_pExtension.get());
      // A data file outside the package is no data file: the part keeps no location.
      if (!part->m_data.ConvertToAbsLoc(m_strBaseLoc)) part->m_data = nullptr;
    }
  }
  return 0;
}

// ---- Simple reads

float CXPLDocument::GetDocUnit() const {
  CXPLParserContext* context = GetParserContext();
  return static_cast<float>(context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit);
}

CXPLDocInfo* CXPLDocument::GetDocInfo() { return m_pBody ? m_pBody->m_pDocInfo.get() : nullptr; }

long CXPLDocument::GetPageBox(XEK_PAGEBOX_TYPE type, __DK_BOX& box) const {
  // The document editor sets boxes under the write lock while pages are read elsewhere.
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (!m_pCommonData) return XPLR_DOC_BOX_NOCOMMON;
  const __XPL_PAGEAREA& area = m_pCommonData->m_area;
  const __DK_BOX* found = nullptr;
  long missing = 0;
  switch (type) {
    case 0: found = area.m_pPhysicalBox.get(); missing = XPLR_DOC_BOX_PHYSICAL; break;
    case 1: found = area.m_pApplicationBox.get(); missing = XPLR_DOC_BOX_APPLICATION; break;
    case 2: found = area.m_pContentBox.get(); missing = XPLR_DOC_BOX_CONTENT; break;
    case 3: found = area.m_pBleedBox.get(); missing = XPLR_DOC_BOX_BLEED; break;
    default: return XPLR_DOC_BOX_TYPE;
  }
  if (!found) found = area.m_pPhysicalBox.get();
  if (!found) {
    box = __DK_BOX();
    return missing;
  }
  box = *found;
  return 0;
}

// ---- Pages

unsigned CXPLDocument::GetPageNumByID(long id) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLPageNumByID(m_pPages.get(), id);
}

long CXPLDocument::GetPageIDByNum(unsigned n) const {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLPageIDByNum(m_pPages.get(), n);
}

const std::vector<long>* CXPLDocument::GetPageTemplateIDs(unsigned n) const {
  return XPLPageTemplateIDs(m_pPages.get(), n);
}

const CUnicodeString* CXPLDocument::GetPageLoc(unsigned n) const {
  if (n == 0 || n >= m_pageLocs.size()) return nullptr;
  return &PageLocAt(n);
}

const CUnicodeString& CXPLDocument::PageLocAt(unsigned n) const {
  static const CUnicodeString kNone;
  return n < m_pageLocs.size() && m_pageLocs[n] ? *m_pageLocs[n] : kNone;
}

long CXPLDocument::ParsePagePart(CXPLObject* page, const CUnicodeString& location) {
  CXPLParserContext* context = GetParserContext();
  if (!context || !context->ParserTrees()) return DKR_FAILED;
  page->SetParent(this);
  context->Logger().SetCurrentFilename(location.GetBuffer());
  CXPLParserSAXHandler handler(context->ParserTrees()->GetPageParserTree(), page,
                               &context->Logger());
  return context->ParseXMLFile(location, &handler, &handler);
}

long CXPLDocument::ParsePageLocked(unsigned n) {
  if (n == 0 || n > m_nPageCount || n >= m_pages.size()) return DKR_INVALIDARG;
  if (m_pages[n].state == PageEntry::State::kFailed) return XPLR_DOC_PAGE_FAILED;
  if (m_pages[n].state == PageEntry::State::kParsed) return 0;
  const CUnicodeString* location = GetPageLoc(n);
  if (!location || location->IsEmpty()) return XPLR_DOC_PAGE_NOLOC;
  std::unique_ptr<CXPLObject> page(XPLNewPage());
  if (!page) return DKR_OUTOFMEMORY;
  long rc = ParsePagePart(page.get(), *location);
  if (rc != 0) {
    m_pages[n].state = PageEntry::State::kFailed;
    return DKSiteCode(rc, XPLR_DOC_PAGE_PARSE);
  }
  // The page's own resource parts resolve against its folder and search the document's next.
  std::unique_ptr<CXPLResourceCollection> resources;
  if (std::vector<CUnicodeString>* res = XPLPageResLocs(page.get())) {
    CUnicodeString folder;
    GetMaxPath(*location, folder);
    std::vector<CUnicodeString> locs;
    for (CUnicodeString loc : *res) {
      if (!loc.IsEmpty() && RelToAbsLoc(loc, folder)) locs.push_back(loc);
    }
    resources.reset(new (std::nothrow) CXPLResourceCollection(this, folder, m_pResources.get()));
    if (!resources) return DKR_OUTOFMEMORY;  // still unparsed: a later fetch reads it again
    resources->Parse(&locs);
  }
  m_pages[n].page = std::move(page);
  m_pages[n].made = nullptr;
  m_pages[n].state = PageEntry::State::kParsed;
  m_pages[n].changed = false;
  m_pages[n].resources = std::move(resources);
  return 0;
}

void CXPLDocument::DropPageLocked(PageEntry& entry) {
  entry.made = nullptr;
  entry.resources.reset();
  if (entry.state == PageEntry::State::kParsed) {
    entry.page.reset();
    entry.state = PageEntry::State::kUnparsed;
  }
}

CXPLResourceCollection* CXPLDocument::GetPageResources(unsigned n) const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  return n >= 1 && n < m_pages.size() ? m_pages[n].resources.get() : nullptr;
}

void CXPLDocument::MarkRecentLocked(unsigned n) {
  PageEntry& entry = m_pages[n];
  // A page fetched for the first time is not looked for in the list (a walk over every page
  // fetched so far, at every fetch of a save).
  if (entry.recent) {
    auto listed = std::find(m_recent.begin(), m_recent.end(), n);
    if (listed != m_recent.end()) m_recent.erase(listed);
  }
  m_recent.push_front(n);
  entry.recent = true;
}

CXPLObject* CXPLDocument::GetPageLocked(unsigned n, bool client) {
  if (ParsePageLocked(n) != 0) return nullptr;
  PageEntry& entry = m_pages[n];
  entry.holders |= client ? kHeldByClient : kHeldInternal;
  MarkRecentLocked(n);
  return entry.page.get();
}

CXPLObject* CXPLDocument::GetPageForDrawing(unsigned n) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (ParsePageLocked(n) != 0) return nullptr;
  ++m_pages[n].drawing;
  MarkRecentLocked(n);
  return m_pages[n].page.get();
}

void CXPLDocument::EndPageDrawing(unsigned n) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (n == 0 || n > m_nPageCount || n >= m_pages.size()) return;
  PageEntry& entry = m_pages[n];
  if (entry.drawing > 0) --entry.drawing;
  if (entry.drawing == 0 && entry.holders == 0 && !entry.changed) m_bTrimBlocked = false;
  CheckPageCacheLocked();
}

CXPLObject* CXPLDocument::HoldParsedPage(unsigned n) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (n == 0 || n > m_nPageCount || n >= m_pages.size()) return nullptr;
  PageEntry& entry = m_pages[n];
  if (entry.state != PageEntry::State::kParsed || !entry.page) return nullptr;
  ++entry.drawing;
  return entry.page.get();
}

void CXPLDocument::ReleasePageLocked(unsigned n, bool all) {
  if (n == 0 || n > m_nPageCount || n >= m_pages.size()) return;
  PageEntry& entry = m_pages[n];
  entry.holders &= all ? 0u : ~kHeldInternal;
  if (entry.holders == 0 && entry.drawing == 0 && !entry.changed) m_bTrimBlocked = false;
  CheckPageCacheLocked();
}

// Trimming walks from the oldest page and skips those held or changed. When a walk finds
// every page so, no other can be dropped until a page is let go or saved: until then each
// release would walk every page again, and a save releases every page in turn.
void CXPLDocument::CheckPageCacheLocked() {
  const size_t size = m_recent.size();
  if (size <= m_nCacheCapacity || m_recent.empty() || m_bTrimBlocked) return;
  size_t toRemove = size - (3 * static_cast<size_t>(m_nCacheCapacity)) / 4;
  auto cursor = m_recent.end();
  while (toRemove > 0 && cursor != m_recent.begin()) {
    auto entry = std::prev(cursor);
    const unsigned m = *entry;
    bool inTable = m >= 1 && m <= m_nPageCount && m < m_pages.size();
    if (inTable && (m_pages[m].holders != 0 || m_pages[m].drawing != 0 || m_pages[m].changed)) {
      cursor = entry;  // skipped: stays in the list
      continue;
    }
    if (inTable) {
      DropPageLocked(m_pages[m]);
      m_pages[m].recent = false;
    }
    cursor = m_recent.erase(entry);
    --toRemove;
  }
  m_bTrimBlocked = toRemove > 0;
}

CXPLObject* CXPLDocument::GetPage(unsigned n, bool client) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  return GetPageLocked(n, client);
}

void CXPLDocument::ReleasePage(unsigned n, bool all) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  ReleasePageLocked(n, all);
}

IXEKPage* CXPLDocument::GetPage(unsigned n) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  CXPLObject* page = GetPage(n, true);
  if (!page) return nullptr;
  // Bound outside the cache mutex (binding reads the page's resources through it); the
  // client's hold keeps the page meanwhile.
  return XPLBindPage(this, n, page);
}

void CXPLDocument::ReleasePage(IXEKPage* page) { ReleasePage(XPLPageOfInterface(page), true); }

void CXPLDocument::ReleasePage(unsigned n) { ReleasePage(n, true); }

void CXPLDocument::ReleasePage(CXPLObject* page, bool all) {
  if (!page) return;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (size_t n = 1; n < m_pages.size(); ++n) {
    if (m_pages[n].page.get() == page) {
      ReleasePageLocked(static_cast<unsigned>(n), all);
      return;
    }
  }
}

long CXPLDocument::ForceReleasePage(IXEKPage* face) {
  CXPLObject* page = XPLPageOfInterface(face);
  if (!page) return 0;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (size_t n = 1; n < m_pages.size(); ++n) {
    if (m_pages[n].page.get() != page) continue;
    // A changed page's parts sit in the editors' list of changed parts until a save: dropping
    // it would lose the edits and leave that list pointing into the freed page.
    if ((m_pages[n].holders & kHeldByClient) || m_pages[n].drawing || m_pages[n].changed)
      return XPLR_DOC_PAGE_HELD;
    DropPageLocked(m_pages[n]);
    m_pages[n].holders = 0;
    m_pages[n].changed = false;
    m_pages[n].recent = false;
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
      if (*it == n) {
        m_recent.erase(it);
        break;
      }
    }
    return 0;
  }
  return 0;
}

long CXPLDocument::DiscardPage(CXPLObject* page) {
  if (!page) return 0;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (size_t n = 1; n < m_pages.size(); ++n) {
    PageEntry& entry = m_pages[n];
    if (entry.page.get() != page) continue;
    if ((entry.holders & kHeldByClient) || entry.drawing) return XPLR_DOC_PAGE_HELD;
    if (CXPLParserContext* context = GetParserContext()) {
      context->UnregisterChangedLocsUnder(page);
      context->UnregisterChangedLocsUnder(entry.resources.get());
      context->UnregisterChangedLocsUnder(entry.made);
    }
    DropPageLocked(entry);
    entry.holders = 0;
    entry.changed = false;
    m_recent.remove(static_cast<unsigned>(n));
    return 0;
  }
  return 0;
}

long CXPLDocument::RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLRenderDocumentPage(this, info, nullptr, dependency, false);
}

long CXPLDocument::PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return XPLRenderDocumentPage(this, info, print, nullptr, true);
}

long CXPLDocument::SetPageCacheCapacity(unsigned capacity) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  m_nCacheCapacity = capacity ? capacity : 1;
  m_bTrimBlocked = false;
  CheckPageCacheLocked();
  return 0;
}

namespace {

// Sees the root and its children only: every child is refused whole, so the elements after
// the root that reach it are the root's children, and their names tell whether the page has
// actions or resource parts of its own.
class GotoHolderSkim : public CEosXMLSAXContentHandler {
 public:
  bool holds = false;
  long StartElement(const wchar_t* name) override {
    if (!m_bSawRoot) {
      m_bSawRoot = true;
      return 0;
    }
    if (std::wcscmp(name, C5XML_DOC_ACTIONS) == 0 || std::wcscmp(name, C5XML_PAGE_PAGERES) == 0)
      holds = true;
    return 1;
  }

 private:
  bool m_bSawRoot = false;
};

// Whether a part's stored text can hold an element of one of the names at all, from its
// bytes alone. Element names are never written with character references, so text in an
// encoding that keeps ASCII as it is, and without a document type (whose entities could build
// markup), holds no such element unless its bytes spell the name. true when unsure: a form
// other than text, another encoding, a part that cannot be read.
bool TextMayName(IEosStream* cached, std::initializer_list<const wchar_t*> names) {
  if (!cached) return true;
  DKStreamPtr stream = DKHoldStream(cached->CreateCopy(), DKStreamRelease::kDelete);
  if (!stream || stream->Open(DK_OPENMODE_READ) != 0) return true;
  const long long length = stream->GetLength();
  // A part of many megabytes is left to the parse, which reads it without a second copy.
  if (length <= 0 || length > (4ll << 20)) return true;
  std::string bytes(static_cast<size_t>(length), '\0');
  long long read = 0;
  if (stream->GetData(reinterpret_cast<unsigned char*>(bytes.data()), length, read) != 0 ||
      read != length)
    return true;
  std::string_view text(bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.empty() || text[0] != '<' || text.find('\0') != std::string_view::npos) return true;
  if (text.substr(0, 5) == "<?xml") {
    const size_t end = text.find("?>");
    if (end == std::string_view::npos) return true;
    const std::string_view head = text.substr(0, end);
    const size_t at = head.find("encoding");
    if (at != std::string_view::npos) {
      const size_t open = head.find_first_of("\"'", at);
      const size_t close = open == std::string_view::npos ? open : head.find(head[open], open + 1);
      if (close == std::string_view::npos) return true;
      std::string name(head.substr(open + 1, close - open - 1));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name != "utf-8" && name != "us-ascii" && name != "iso-8859-1") return true;
    }
  }
  if (text.find("<!DOCTYPE") != std::string_view::npos) return true;
  for (const wchar_t* wide : names) {
    std::string name;
    for (const wchar_t* c = wide; *c; ++c) name += static_cast<char>(*c);
    if (text.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool CXPLDocument::PageMayHoldGotos(unsigned n) {
  CUnicodeString location;
  {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    if (n == 0 || n > m_nPageCount || n >= m_pages.size()) return true;
    if (m_pages[n].state != PageEntry::State::kUnparsed) return true;
    const CUnicodeString* loc = GetPageLoc(n);
    if (!loc || loc->IsEmpty()) return true;
    location = *loc;
  }
  CXPLParserContext* context = GetParserContext();
  if (!context) return true;
  // Most pages name neither; their bytes say so for a fraction of a parse.
  if (IEosContainer* container = context->SourceContainer()) {
    __DKDECORATIONINFO request;
    request.code = DK_DECORATION_SXC;  // binary XML stays as it is stored: it is no text
    IEosStream* cached = nullptr;
    if (container->ExtractFile(location.GetBuffer(), cached, 0, &request, false) == 0 &&
        request.code != DK_DECORATION_SXC &&
        !TextMayName(cached, {C5XML_DOC_ACTIONS, C5XML_PAGE_PAGERES}))
      return false;
  }
  GotoHolderSkim skim;
  if (context->ParseXMLFile(location, &skim, nullptr) != 0) return true;
  return skim.holds;
}

bool CXPLDocument::IsPageParsed(unsigned n) const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  return n >= 1 && n < m_pages.size() && m_pages[n].state == PageEntry::State::kParsed;
}

void CXPLDocument::SetPageChanged(unsigned n, bool changed) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (n >= 1 && n < m_pages.size() && m_pages[n].state == PageEntry::State::kParsed)
    m_pages[n].changed = changed;
  if (!changed) m_bTrimBlocked = false;
}

void CXPLDocument::SetPageChanged(const CXPLObject* page, unsigned hint, bool changed) {
  if (!page) return;
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (!changed) m_bTrimBlocked = false;
  if (hint >= 1 && hint < m_pages.size() && m_pages[hint].page.get() == page) {
    m_pages[hint].changed = changed;
    return;
  }
  for (PageEntry& entry : m_pages) {
    if (entry.page.get() == page) {
      entry.changed = changed;
      return;
    }
  }
}

CXPLObject* CXPLDocument::FindPageByResources(const CXPLObject* list) const {
  if (!list) return nullptr;
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (const PageEntry& entry : m_pages)
    if (entry.resources.get() == list && entry.state == PageEntry::State::kParsed)
      return entry.page.get();
  return nullptr;
}

void CXPLDocument::RegisterMadePageResources(const CXPLObject* page,
                                             CXPLResourceCollection* list) {
  if (!page) return;
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (PageEntry& entry : m_pages) {
    if (entry.state == PageEntry::State::kParsed && entry.page.get() == page) {
      entry.made = list;
      return;
    }
  }
}

// ---- Page table edits

long CXPLDocument::InsertPageEntry(unsigned n, std::unique_ptr<CXPLObject>& page,
                                   const CUnicodeString& location, PageRenumber renumber) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (n == 0 || n > m_nPageCount + 1) return DKR_INVALIDARG;
  if (m_pages.size() != m_nPageCount + 1u) m_pages.resize(m_nPageCount + 1);
  if (m_pageLocs.size() != m_nPageCount + 1u) m_pageLocs.resize(m_nPageCount + 1);
  try {
    // First, so that nothing below can fail once the table holds the entry; doubling, as
    // room for just one more would copy the whole list at every insert.
    if (m_insertedPages.size() == m_insertedPages.capacity())
      m_insertedPages.reserve(2 * m_insertedPages.size() + 16);
    m_pageLocs.insert(m_pageLocs.begin() + n, std::make_unique<CUnicodeString>(location));
    m_pages.insert(m_pages.begin() + n, PageEntry());
  } catch (const std::bad_alloc&) {
    if (m_pageLocs.size() > m_pages.size()) m_pageLocs.erase(m_pageLocs.begin() + n);
    return DKR_OUTOFMEMORY;
  }
  PageEntry& entry = m_pages[n];
  entry.changed = page != nullptr;
  if (page) entry.state = PageEntry::State::kParsed;
  entry.page = std::move(page);
  ++m_nPageCount;
  // A page fetched before keeps answering for its own place, not the one it had.
  if (renumber) {
    for (unsigned k = n + 1; k < m_pages.size(); ++k)
      if (m_pages[k].page) renumber(m_pages[k].page.get(), k);
  }
  for (unsigned& m : m_recent)
    if (m >= n) ++m;
  for (unsigned& m : m_insertedPages)
    if (m >= n) ++m;
  m_insertedPages.push_back(n);
  return 0;
}

long CXPLDocument::RemovePageEntry(unsigned n, PageRenumber renumber) {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  if (n == 0 || n > m_nPageCount || n >= m_pages.size() || n >= m_pageLocs.size())
    return DKR_INVALIDARG;
  PageEntry& entry = m_pages[n];
  if (entry.state == PageEntry::State::kParsed) {
    RemovedPage removed;
    removed.page = std::move(entry.page);
    removed.resources = std::move(entry.resources);
    entry.state = PageEntry::State::kUnparsed;
    try {
      m_removedPages.push_back(std::move(removed));
    } catch (const std::bad_alloc&) {
      entry.page = std::move(removed.page);
      entry.state = PageEntry::State::kParsed;
      entry.resources = std::move(removed.resources);
      return DKR_OUTOFMEMORY;
    }
    if (renumber) renumber(m_removedPages.back().page.get(), 0);
  }
  m_pages.erase(m_pages.begin() + n);
  m_pageLocs.erase(m_pageLocs.begin() + n);
  --m_nPageCount;
  if (renumber) {
    for (unsigned k = n; k < m_pages.size(); ++k)
      if (m_pages[k].page) renumber(m_pages[k].page.get(), k);
  }
  for (auto it = m_recent.begin(); it != m_recent.end();) {
    if (*it == n) {
      it = m_recent.erase(it);
      continue;
    }
    if (*it > n) --*it;
    ++it;
  }
  std::vector<unsigned> inserted;
  for (unsigned m : m_insertedPages) {
    if (m != n) inserted.push_back(m > n ? m - 1 : m);
  }
  m_insertedPages.swap(inserted);
  return 0;
}

std::vector<CXPLObject*> CXPLDocument::GetRemovedPages() const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  std::vector<CXPLObject*> pages;
  for (const RemovedPage& removed : m_removedPages) pages.push_back(removed.page.get());
  return pages;
}

bool CXPLDocument::IsRemovedPage(const CXPLObject* page) const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  for (const RemovedPage& removed : m_removedPages)
    if (page && removed.page.get() == page) return true;
  return false;
}

void CXPLDocument::ClearRemovedPages() {
  std::vector<RemovedPage> freed;
  {
    std::lock_guard<std::mutex> cache(m_cacheLock);
    freed.swap(m_removedPages);
  }
}

std::vector<unsigned> CXPLDocument::GetInsertedPageNums() const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  return m_insertedPages;
}

void CXPLDocument::ClearInsertedPageNums() {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  m_insertedPages.clear();
}

std::vector<CXPLObject*> CXPLDocument::GetParsedPages() const {
  std::lock_guard<std::mutex> cache(m_cacheLock);
  std::vector<CXPLObject*> pages;
  for (size_t n = 1; n < m_pages.size(); ++n) {
    if (m_pages[n].state == PageEntry::State::kParsed) pages.push_back(m_pages[n].page.get());
  }
  return pages;
}

long CXPLDocument::AddTemplatePage(CXPLTemplatePage* page, CXPLObject* content) {
  if (!page || !m_pCommonData) return DKR_INVALIDARG;
  std::lock_guard<std::recursive_mutex> once(m_templateLock);
  if (!m_pCommonData->m_pTemplatePages) {
    m_pCommonData->m_pTemplatePages = new (std::nothrow) std::vector<CXPLTemplatePage*>();
    if (!m_pCommonData->m_pTemplatePages) return DKR_OUTOFMEMORY;
  }
  // Slots made with the table first: a document read with templates has one per template.
  m_templates.resize(m_pCommonData->m_pTemplatePages->size());
  TemplateSlot slot;
  slot.tried = true;
  slot.content = content;
  try {
    m_templates.push_back(slot);
    m_pCommonData->m_pTemplatePages->push_back(page);
  } catch (const std::bad_alloc&) {
    m_templates.resize(m_pCommonData->m_pTemplatePages->size());
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

void CXPLDocument::VerifyPages() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  for (unsigned n = 1; n <= m_nPageCount && n < m_pageLocs.size(); ++n) {
    CXPLObject* page = XPLNewPage();
    if (!page) return;
    ParsePagePart(page, PageLocAt(n));
    delete page;
  }
}

// ---- Revisions

int CXPLDocument::GetCurrentRevisionNum() const {
  CXPLParserContext* context = GetParserContext();
  if (!m_pBody || !m_pBody->m_pRevisionTrack || !context || !context->SourceContainer()) return 0;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  const int count = static_cast<int>(context->SourceContainer()->GetRevisionCount());
  if (count < 1) return 0;
  const int revision = m_pBody->m_pRevisionTrack->GetDocRevisionNumber(count);
  return revision >= 1 ? revision : 0;
}

long CXPLDocument::GetCurrentDocRevision(int& revision) const {
  revision = 0;
  if (!m_pFile) return XPLR_DOC_REV_NOFILE;
  CXPLMainEntry* entry = m_pFile->GetMainEntry();
  if (!entry) return DKR_OUTOFMEMORY;
  CXPLDocInfo* info = m_pBody ? m_pBody->m_pDocInfo.get() : nullptr;
  const int index = info ? m_pFile->GetDocumentIndexByID(info->m_strDocID) : -1;
  if (CXPLRevisionTrack* track = entry->GetRevisionTrack(index))
    revision = track->GetMaxRevisionNumber();
  return 0;
}

// ---- Template pages

unsigned CXPLDocument::GetTemplatePageCount() const {
  return (m_pCommonData && m_pCommonData->m_pTemplatePages)
             ? static_cast<unsigned>(m_pCommonData->m_pTemplatePages->size())
             : 0;
}

long CXPLDocument::GetTemplatePageContent(unsigned index, CXPLObject*& content) {
  content = nullptr;
  if (index >= GetTemplatePageCount() || index >= m_templates.size()) return DKR_INVALIDARG;
  // Readers share the document lock; the template's first reading happens once, here.
  std::lock_guard<std::recursive_mutex> once(m_templateLock);
  TemplateSlot& slot = m_templates[index];
  if (!slot.tried) {
    slot.tried = true;
    CXPLTemplatePage* tpl = (*m_pCommonData->m_pTemplatePages)[index];
    CUnicodeString* loc = XPLTemplatePageLoc(tpl);
    if (!loc || loc->IsEmpty()) {
      slot.result = XPLR_DOC_TEMPLATE_NOLOC;
    } else {
      slot.result = DKSiteCode(XPLParseTemplatePage(tpl, this, slot.content),
                               XPLR_DOC_TEMPLATE_PARSE);
      if (slot.result != DKR_OK) slot.content = nullptr;
    }
  }
  content = slot.content;
  return slot.result;
}

CXPLObject* CXPLDocument::GetTemplatePageByIndex(unsigned index) {
  CXPLObject* page = nullptr;
  GetTemplatePageByIndex(index, page);
  return page;
}

CXPLObject* CXPLDocument::GetTemplatePageByID(long id) {
  CXPLObject* page = nullptr;
  GetTemplatePageByID(id, page);
  return page;
}

long CXPLDocument::GetTemplatePageByIndex(unsigned index, CXPLObject*& page) {
  page = nullptr;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  if (index >= GetTemplatePageCount()) return DKR_INVALIDARG;
  CXPLObject* content = nullptr;
  const long rc = GetTemplatePageContent(index, content);
  page = XPLTemplatePageObject((*m_pCommonData->m_pTemplatePages)[index]);
  return rc;
}

long CXPLDocument::GetTemplatePageByID(long id, CXPLObject*& page) {
  page = nullptr;
  if (id < 1) return DKR_INVALIDARG;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  for (unsigned i = 0; i < GetTemplatePageCount(); ++i) {
    CXPLTemplatePage* tpl = (*m_pCommonData->m_pTemplatePages)[i];
    if (XPLTemplatePageID(tpl) == id) {
      CXPLObject* content = nullptr;
      const long rc = GetTemplatePageContent(i, content);
      page = XPLTemplatePageObject(tpl);
      return rc;
    }
  }
  return DKR_INVALIDARG;
}

CXPLTemplatePage* CXPLDocument::InternalGetTemplatePageByID(long id) {
  if (id < 1) return nullptr;
  for (unsigned i = 0; i < GetTemplatePageCount(); ++i) {
    CXPLTemplatePage* tpl = (*m_pCommonData->m_pTemplatePages)[i];
    if (XPLTemplatePageID(tpl) == id) {
      CXPLObject* content = nullptr;
      const long rc = GetTemplatePageContent(i, content);
      if (rc != DKR_OK) DKLogError("template page %ld does not read (%ld); drawn without it", id,
                                   rc);
      return tpl;
    }
  }
  return nullptr;
}

// ---- Extension parts

unsigned CXPLDocument::GetExtensionPartCount() const {
  return m_pExtension ? static_cast<unsigned>(m_pExtension->m_pParts.size()) : 0;
}

CXPLExtensionPart* CXPLDocument::GetExtensionPartByID(const CUnicodeString& id) {
  if (!m_pExtension || id.IsEmpty()) return nullptr;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  for (const auto& part : m_pExtension->m_pParts) {
    if (part->m_strPartID.CompareNoCase(id.GetBuffer()) == 0) return part.get();
  }
  return nullptr;
}

int CXPLDocument::GetExtensionIndex(CXPLExtensionPart* part) const {
  if (!m_pExtension) return -1;
  for (size_t i = 0; i < m_pExtension->m_pParts.size(); ++i) {
    if (m_pExtension->m_pParts[i].get() == part) return static_cast<int>(i);
  }
  return -1;
}

long CXPLDocument::FillExtensionPart(CXPLExtensionPart* part, __DK_EXTENSION_PART& out) {
  out.partID = part->m_strPartID.GetBufferOrNull();
  out.name = part->m_strName.GetBufferOrNull();
  out.version = part->m_strVersion.GetBufferOrNull();
  out.author = part->m_strAuthor.GetBufferOrNull();
  out.company = part->m_strCompany.GetBufferOrNull();
  const CUnicodeString& loc = part->m_data.GetLocation();
  if (loc.IsEmpty()) return DKR_FAILED;
  // Data set since the last save is what the part holds now.
  DKStreamPtr pending;
  if (part->m_data.OpenPendingData(pending) != 0)
    return XPLReadPartInto(GetParserContext(), loc, out.data);
  unsigned char* data = nullptr;
  long long length = 0;
  long rc = IEosStream::NewBufferForStreamData(pending.get(), data, length);
  if (rc != 0) return rc;
  return XPLTakeBufferInto(loc, data, length, out.data);
}

long CXPLDocument::GetExtensionPartByIndex(unsigned index, __DK_EXTENSION_PART& part) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  if (index >= GetExtensionPartCount()) return XPLR_DOC_EXT_INDEX;
  long rc = FillExtensionPart(m_pExtension->m_pParts[index].get(), part);
  return DKSiteCode(rc, XPLR_DOC_EXT_INDEXDATA);
}

long CXPLDocument::GetExtensionPartByID(__DK_EXTENSION_PART& part) {
  CUnicodeString id(part.partID);
  if (!XPLIsPlainID(id)) return XPLR_DOC_EXT_BADID;
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  CXPLExtensionPart* found = GetExtensionPartByID(id);
  if (!found) return XPLR_DOC_EXT_ID;
  return DKSiteCode(FillExtensionPart(found, part), XPLR_DOC_EXT_IDDATA);
}

long CXPLDocument::FreeExtensionPart(__DK_EXTENSION_PART& part) {
  delete[] part.data.data;
  part.data.data = nullptr;
  part.data.length = 0;
  part.data.name[0] = 0;
  return 0;
}
