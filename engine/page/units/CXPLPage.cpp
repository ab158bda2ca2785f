// The page object: its parse levels, template pages, boxes, drawing, hidden references,
// temporary results, the parts it refers to, and the text side of its public interface, which
// it forwards to the text layer's tool.
//
// Levels only rise. Each raise runs under the page's level guard and re-checks the level
// there, so two readers asking a fresh page for level 3 read its part once and measure it once;
// a reader of a level already reached never takes the guard (the level is atomic and stored
// after the work it stands for). Template pages drawn on a walk are remembered per thread, so
// a template naming itself, or a cycle of them, is cut and logged instead of recursing.
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/DKLog.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parse/CXPLParserTrees.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {

/// Template pages deeper than this on one walk are not drawn.
constexpr size_t kMaxTemplateDepth = 8;

/// The template pages being drawn on this thread's walk, outermost first.
thread_local std::vector<const CXPLTemplatePage*> t_templateWalk;

bool HasAnyBox(const __XPL_PAGEAREA& area) {
  return area.m_pPhysicalBox || area.m_pApplicationBox || area.m_pContentBox || area.m_pBleedBox;
}

/// The template's page object, read when the document resolved the template; null without.
/// A template added in memory has no part to read yet: its page is the one the document was
/// given with it (its part's location is the template's).
CXPLPage* TemplatePageObject(CXPLDocument* doc, const CXPLTemplatePage* tpl) {
  if (!doc || !tpl) return nullptr;
  if (CXPLPage* page = tpl->GetPageObj()) return page;
  for (unsigned i = 0; i < doc->GetTemplatePageCount(); ++i) {
    CXPLObject* content = nullptr;
    if (doc->GetTemplatePageContent(i, content) != 0) continue;
    auto* page = dynamic_cast<CXPLPage*>(content);
    if (page && !tpl->m_strBaseLoc.IsEmpty() && page->GetLocation() == tpl->m_strBaseLoc)
      return page;
  }
  return nullptr;
}

/// A page whose part names no templates takes those its place in the page tree gives it.
void InheritTemplates(CXPLPage* page, CXPLDocument* doc, unsigned int pageNumber) {
  if (!doc || pageNumber == 0 || (page->m_pTemplates && !page->m_pTemplates->empty())) return;
  page->SetTemplatePageVec(doc->GetPageTemplateIDs(pageNumber), true);
}

}  // namespace

void (*CXPLPage::s_levelHook)(const CXPLPage*, XPL_PAGE_PARSING_LEVEL) = nullptr;

CXPLPage::CXPLPage() : m_nLockResult(CDKRWLock::InitializeLock(m_hLock)) {}

CXPLPage::CXPLPage(CXPLDocument* doc, unsigned int pageNumber, const CUnicodeString& location)
    : m_pDoc(doc), m_nPageNumber(pageNumber), m_strLocation(location) {
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
  if (doc) SetParent(doc);
}

CXPLPage::~CXPLPage() {
  FreeAllTempData();
  m_pTextTool.reset();
  m_pActions.reset();
  m_pOwnResources.reset();
  m_pContent.reset();
  // Before the lock goes, as the page's own data did.
  m_pHidden.reset();
  m_pPieceManager.reset();
  m_pTimeLine.reset();
  CDKRWLock::DestroyLock(m_hLock);
}

void* CXPLPage::QueryInterface(XEK_IID id) {
  switch (id) {
    case 0: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKPage: return static_cast<IXEKPage*>(this);
    case XEK_IID_IXEKPageEditor: return EditorInterface(id);
    case XEK_IID_IXEKPageDistiller: {
      std::lock_guard<std::mutex> guard(m_levelGuard);
      if (!m_pDistiller) m_pDistiller.reset(XPLMakePageDistiller(this, m_hLock));
      if (m_pDistiller && m_pDistiller->LockResult() != DKR_OK) m_pDistiller.reset();
      return m_pDistiller.get();
    }
    case XEK_IID_IXEKPagePieceManager: {
      std::lock_guard<std::mutex> guard(m_levelGuard);
      if (!m_pPieceManager) m_pPieceManager.reset(XPLCreatePagePieceManager(this));
      return m_pPieceManager.get();
    }
    default: return nullptr;
  }
}

void CXPLPage::Adopt(CXPLDocument* doc, unsigned int pageNumber, CXPLResource* resources) {
  std::lock_guard<std::mutex> guard(m_levelGuard);
  if (m_nLevel.load() >= XPL_PAGE_PARSED_PART) return;
  m_pDoc = doc;
  m_nPageNumber = pageNumber;
  if (!m_pContent) m_pContent.reset(new (std::nothrow) CXPLContent());
  if (m_pContent && !m_pContent->GetParent()) m_pContent->SetParent(this);
  if (resources) m_pResources = resources;
  InheritTemplates(this, doc, pageNumber);
  ParseTemplatePages();
  m_nLevel.store(XPL_PAGE_PARSED_PART);
}

void CXPLPage::BindToDocument(CXPLDocument* doc, unsigned int pageNumber, CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  if (!parsed || !doc) return;
  CXPLResource* resource = doc->GetPageResources(pageNumber);
  if (!resource) resource = doc->GetResourceCollection();
  parsed->Adopt(doc, pageNumber, resource);
}

long CXPLPage::GetPageID() const { return m_pDoc ? m_pDoc->GetPageIDByNum(m_nPageNumber) : 0; }

float CXPLPage::GetPageUnit() const { return m_pDoc ? m_pDoc->GetDocUnit() : 0.1f; }

long CXPLPage::ParsePart() {
  CXPLParserContext* context = m_pDoc ? m_pDoc->GetParserContext() : GetParserContext();
  if (!context || !context->ParserTrees() || m_strLocation.IsEmpty()) return XPLR_PAGE_PARSEPART;
  context->Logger().SetCurrentFilename(m_strLocation.GetBuffer());
  CXPLParserSAXHandler handler(context->ParserTrees()->GetPageParserTree(), this,
                               &context->Logger());
  const long rc = context->ParseXMLFile(m_strLocation, &handler, &handler);
  if (rc != 0) return DKSiteCode(rc, XPLR_PAGE_PARSEPART);
  if (!m_pContent) m_pContent.reset(new (std::nothrow) CXPLContent());
  if (!m_pContent) return DKR_OUTOFMEMORY;
  if (!m_pContent->GetParent()) m_pContent->SetParent(this);
  if (!m_pPageRes.empty()) {
    // Locations climbing above the package root are refused here, before any reading.
    CUnicodeString folder;
    GetMaxPath(m_strLocation, folder);
    std::vector<CUnicodeString> kept;
    for (CUnicodeString loc : m_pPageRes) {
      if (loc.IsEmpty()) continue;
      if (RelToAbsLoc(loc, folder)) {
        kept.push_back(loc);
      } else {
        DKLogError("page resource location above the package root refused");
      }
    }
    m_pPageRes = kept;
  }
  return 0;
}

long CXPLPage::ParsePageRes(bool force) {
  if (!force && m_pResources) return 0;
  m_pOwnResources.reset();
  m_pResources = nullptr;
  CXPLResource* parent = m_pDoc ? m_pDoc->GetResourceCollection() : nullptr;
  if (m_pPageRes.empty()) {
    m_pResources = parent;
    return 0;
  }
  CUnicodeString folder;
  GetMaxPath(m_strLocation, folder);
  m_pOwnResources.reset(new (std::nothrow) CXPLResourceCollection(
      m_pDoc ? static_cast<CXPLObject*>(m_pDoc) : this, folder, parent));
  if (!m_pOwnResources) return DKR_OUTOFMEMORY;
  m_pResources = m_pOwnResources.get();
  return DKSiteCode(m_pOwnResources->Parse(&m_pPageRes), XPLR_PAGE_PARSERES);
}

long CXPLPage::RaiseTo(XPL_PAGE_PARSING_LEVEL level) {
  if (m_nLevel.load() < XPL_PAGE_PARSED_PART) {
    if (s_levelHook) s_levelHook(this, XPL_PAGE_PARSED_PART);
    const long rc = ParsePart();
    if (rc != 0) return rc;
    InheritTemplates(this, m_pDoc, m_nPageNumber);
    ParseTemplatePages();
    m_nLevel.store(XPL_PAGE_PARSED_PART);
  }
  if (level >= XPL_PAGE_PARSED_RESOURCES && m_nLevel.load() < XPL_PAGE_PARSED_RESOURCES) {
    if (s_levelHook) s_levelHook(this, XPL_PAGE_PARSED_RESOURCES);
    // A resource part that fails leaves its references unbound; one cut short by low memory
    // is read afresh by the next call.
    if (ParsePageRes(false) == DKR_OUTOFMEMORY) {
      m_pResources = nullptr;
      m_pOwnResources.reset();
      return DKR_OUTOFMEMORY;
    }
    CXPLParserContext* context = m_pDoc ? m_pDoc->GetParserContext() : nullptr;
    if (m_pContent) m_pContent->BindOnce(m_pResources, context ? &context->Logger() : nullptr);
    // The page's own operations name units as its references do; one missing keeps none.
    XPLBindActions(m_pActions.get(), m_pResources);
    m_nLevel.store(XPL_PAGE_PARSED_RESOURCES);
    // A verifying reader checks the animations at once (their targets are bound by now);
    // others build them when an animation is first drawn.
    if (context && context->IsVerify() && m_pTimeLine) XPLInitTimeLine(m_pTimeLine.get());
  }
  return 0;
}

long CXPLPage::Parse(XPL_PAGE_PARSING_LEVEL level) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  if (m_nLevel.load() >= level) return 0;
  std::lock_guard<std::mutex> guard(m_levelGuard);
  if (m_nLevel.load() >= level) return 0;
  return RaiseTo(std::min(level, static_cast<int>(XPL_PAGE_PARSED_RESOURCES)));
}

long CXPLPage::EnsureParsedLevel(XPL_PAGE_PARSING_LEVEL level) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  if (m_nLevel.load() >= level) return 0;
  if (level < XPL_PAGE_MEASURED) return Parse(level);
  std::lock_guard<std::mutex> guard(m_levelGuard);
  if (m_nLevel.load() >= XPL_PAGE_MEASURED) return 0;
  const long rc = RaiseTo(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_PAGE_PARSEBEFOREDRAW);
  if (s_levelHook) s_levelHook(this, XPL_PAGE_MEASURED);
  __DK_MATRIX identity;
  RenderTemplatePage(nullptr, identity, nullptr, 1, nullptr);
  if (m_pContent) m_pContent->Draw(nullptr, identity, m_pHidden.get(), false, nullptr);
  RenderTemplatePage(nullptr, identity, nullptr, 0, nullptr);
  m_nLevel.store(XPL_PAGE_MEASURED);
  return 0;
}

CUnicodeString CXPLPage::GetPartLocation() const {
  if (m_strLocation.IsEmpty() && m_pDoc) {
    if (const CUnicodeString* listed = m_pDoc->GetPageLoc(m_nPageNumber)) return *listed;
  }
  return m_strLocation;
}

long CXPLPage::GetReferendedLocs(std::vector<CUnicodeString>& locs) {
  const long rc = Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return rc;
  // The page's lists come before its document's public one, which the document lists itself.
  const CXPLResource* shared = m_pDoc ? m_pDoc->GetResourceCollection() : nullptr;
  for (CXPLResource* list = m_pResources; list && list != shared;
       list = list->GetParentResource())
    list->GetReferendedLocs(locs);
  const CUnicodeString own = GetPartLocation();
  if (!own.IsEmpty()) locs.push_back(own);
  return 0;
}

CXPLResource* CXPLPage::GetResource() {
  return Parse(XPL_PAGE_PARSED_RESOURCES) == 0 ? m_pResources : nullptr;
}

CXPLResourceCollection* CXPLPage::GetResCollection() {
  return dynamic_cast<CXPLResourceCollection*>(GetResource());
}

CXPLResourceCollection* CXPLPage::GetOwnResCollection() {
  CXPLResourceCollection* collection = GetResCollection();
  if (collection && m_pDoc && collection == m_pDoc->GetResourceCollection()) return nullptr;
  return collection;
}

IXEKResourceCollection* CXPLPage::GetResourceCollection() {
  CXPLResourceCollection* collection = GetResCollection();
  return collection ? static_cast<IXEKResourceCollection*>(
                          collection->QueryInterface(XEK_IID_IXEKResourceCollection))
                    : nullptr;
}

IXEKActions* CXPLPage::GetActions() {
  if (Parse(XPL_PAGE_PARSED_RESOURCES) != 0 || !m_pActions) return nullptr;
  return XPLActionsInterface(m_pActions.get());
}

CXPLContent* CXPLPage::GetContent() {
  return EnsureParsedLevel(XPL_PAGE_MEASURED) == 0 ? m_pContent.get() : nullptr;
}

long CXPLPage::GetPageBox(int type, __DK_BOX& box) {
  const __DK_BOX* found = nullptr;
  switch (type) {
    case 0: found = m_area.m_pPhysicalBox.get(); break;
    case 1: found = m_area.m_pApplicationBox.get(); break;
    case 2: found = m_area.m_pContentBox.get(); break;
    case 3: found = m_area.m_pBleedBox.get(); break;
    default: break;
  }
  if (type >= 0 && type <= 3 && !found) found = m_area.m_pPhysicalBox.get();
  if (found) {
    box = *found;
    return 0;
  }
  if (m_pTemplatePages) {
    for (const CXPLTemplatePage* tpl : *m_pTemplatePages) {
      // A template already being asked on this thread (one naming itself) answers nothing.
      if (std::find(t_templateWalk.begin(), t_templateWalk.end(), tpl) != t_templateWalk.end())
        continue;
      CXPLPage* page = TemplatePageObject(m_pDoc, tpl);
      if (!page || !HasAnyBox(page->m_area)) continue;
      t_templateWalk.push_back(tpl);
      const long rc = page->GetPageBox(type, box);
      t_templateWalk.pop_back();
      return DKSiteCode(rc, XPLR_PAGE_BOXBYTEMPLATE);
    }
  }
  if (!m_pDoc) return XPLR_PAGE_BOXBYDOCUMENT;
  return DKSiteCode(m_pDoc->GetPageBox(type, box), XPLR_PAGE_BOXBYDOCUMENT);
}

bool CXPLPage::InitTemplatePageVec() {
  if (!m_pTemplates) m_pTemplates.reset(new (std::nothrow) std::vector<long>());
  if (!m_pTemplatePages)
    m_pTemplatePages.reset(new (std::nothrow) std::vector<CXPLTemplatePage*>());
  return m_pTemplates && m_pTemplatePages;
}

void CXPLPage::SetTemplatePageVec(const std::vector<long>* ids, bool inherited) {
  if (!ids || !InitTemplatePageVec()) return;
  *m_pTemplates = *ids;
  m_pTemplatePages->clear();
  m_bInheritedTemplates = inherited;
}

void CXPLPage::ParseTemplatePages() {
  if (!m_pTemplates) return;
  if (!m_pTemplatePages)
    m_pTemplatePages.reset(new (std::nothrow) std::vector<CXPLTemplatePage*>());
  if (!m_pTemplatePages) return;
  m_pTemplatePages->clear();
  std::vector<long> kept;
  for (long id : *m_pTemplates) {
    CXPLTemplatePage* tpl = m_pDoc ? m_pDoc->InternalGetTemplatePageByID(id) : nullptr;
    if (!tpl) continue;
    kept.push_back(id);
    m_pTemplatePages->push_back(tpl);
  }
  *m_pTemplates = kept;
}

unsigned int CXPLPage::GetTemplatePageCount() const {
  return m_pTemplates ? static_cast<unsigned int>(m_pTemplates->size()) : 0;
}

CXPLTemplatePage* CXPLPage::GetTemplatePageObj(unsigned int i) const {
  if (!m_pTemplatePages || i >= GetTemplatePageCount() || i >= m_pTemplatePages->size())
    return nullptr;
  return (*m_pTemplatePages)[i];
}

IXEKTemplatePage* CXPLPage::GetTemplatePageByIndex(unsigned int i) const {
  return GetTemplatePageObj(i);
}

void CXPLPage::RenderTemplatePage(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                  __DK_ANIMRENDERINFO* anim, int zOrder,
                                  IXEKCoreDependency* dependency) {
  if (!m_pTemplatePages) return;
  // The measuring walk that precedes every drawing one cuts the same templates: only the
  // drawing walk reports them, once a draw.
  for (const CXPLTemplatePage* tpl : *m_pTemplatePages) {
    if (tpl->m_nZOrder != zOrder) continue;
    if (std::find(t_templateWalk.begin(), t_templateWalk.end(), tpl) != t_templateWalk.end()) {
      if (device) DKLogError("template page %ld is already being drawn; skipped", tpl->GetID());
      continue;
    }
    if (t_templateWalk.size() >= kMaxTemplateDepth) {
      if (device)
        DKLogError("template page %ld nested over %zu levels; skipped", tpl->GetID(),
                   kMaxTemplateDepth);
      continue;
    }
    CXPLPage* page = TemplatePageObject(m_pDoc, tpl);
    if (!page) continue;
    // A template has no time line of this page's: it draws its still state at any time.
    (void)anim;
    t_templateWalk.push_back(tpl);
    {
      CDKRWLock lock(page->m_hLock, DK_RWLOCK_WRITE);
      if (!lock.Failed()) page->Render(device, matrix, nullptr, dependency);
    }
    t_templateWalk.pop_back();
  }
}

long CXPLPage::Render(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                      __DK_ANIMRENDERINFO* anim, IXEKCoreDependency* dependency) {
  // Measured first under the level guard, as every other reader's measuring is: the walk
  // below then only reads the boxes, whoever raises the page beside it.
  const long rc = EnsureParsedLevel(XPL_PAGE_MEASURED);
  if (rc != 0) return DKSiteCode(rc, XPLR_PAGE_PARSEBEFOREDRAW);
  RenderTemplatePage(device, matrix, anim, 1, dependency);
  if ((device && device->IsPrinting()) || !anim) {
    if (m_pContent) m_pContent->Draw(device, matrix, m_pHidden.get(), false, dependency);
  } else if (anim->mode != 0) {
    // The still page under an animation: its animated references are the time line's.
    XPLInitTimeLine(m_pTimeLine.get());
    if (m_pContent) m_pContent->Draw(device, matrix, m_pHidden.get(), true, dependency);
  } else {
    XPLDrawTimeLineAt(m_pTimeLine.get(), anim->segment, anim->time, device, matrix,
                      m_pHidden.get());
  }
  RenderTemplatePage(device, matrix, anim, 0, dependency);
  return 0;
}

long CXPLPage::RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) {
  if (!m_pDoc) return DKR_FAILED;
  if (info) info->pageNum = static_cast<int32_t>(m_nPageNumber);
  return m_pDoc->RenderPage(info, dependency);
}

long CXPLPage::PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) {
  if (!m_pDoc) return DKR_FAILED;
  if (info) info->pageNum = static_cast<int32_t>(m_nPageNumber);
  return m_pDoc->PrintPage(info, print);
}

long CXPLPage::HideGraphicRef(IXEKGraphicRef* ref, bool onScreen, bool inPrint) {
  if (!onScreen && !inPrint) return DKR_INVALIDARG;
  if (!m_pHidden) m_pHidden.reset(new (std::nothrow) CXPLGraphicRefList());
  if (!m_pHidden) return DKR_OUTOFMEMORY;
  m_pHidden->AddGraphicRef(CXPLGraphicRef::FromInterface(ref), onScreen, inPrint);
  return 0;
}

void CXPLPage::UnhideAllGraphicRefs() {
  if (m_pHidden) m_pHidden->Clear();
}

void CXPLPage::SetPageChangeOpt(XPL_PAGECHANGE_TYPE bits, bool set) {
  if (set) {
    m_nChangeOpt |= bits;
  } else {
    m_nChangeOpt &= ~bits;
  }
}

long CXPLPage::RunScript(const void*, void*) { return DKR_NOTSUPPORTED; }

const wchar_t* CXPLPage::KeepText(const wchar_t* text) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return nullptr;
  m_pTextBuffer.reset();
  if (!text) return nullptr;
  m_pTextBuffer.reset(new (std::nothrow) std::vector<wchar_t>(text, text + std::wcslen(text) + 1));
  return m_pTextBuffer ? m_pTextBuffer->data() : nullptr;
}

long CXPLPage::FreeAllTempData() {
  // The tool takes the page lock itself for what it frees.
  {
    std::lock_guard<std::mutex> once(m_textToolGuard);
    if (m_pTextTool) m_pTextTool->FreeAllTempData();
  }
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  m_pTextBuffer.reset();
  std::lock_guard<std::mutex> guard(m_levelGuard);
  m_pDistiller.reset();
  return 0;
}

// ---- The text side, through the text layer's tool

IXPLPageTextTool* (*XPLMakePageTextTool)(CXPLPage* page) = [](CXPLPage*) {
  return static_cast<IXPLPageTextTool*>(nullptr);
};

IXPLPageTextTool* CXPLPage::TextTool() {
  std::lock_guard<std::mutex> once(m_textToolGuard);
  if (!m_pTextTool) m_pTextTool.reset(XPLMakePageTextTool(this));
  return m_pTextTool.get();
}

long CXPLPage::GetPageTextContent(const wchar_t*& text, int& length, bool newLines,
                                  XEK_TEXT_SELECTION_TYPE type) {
  text = nullptr;
  length = 0;
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageTextContent(text, length, newLines, type) : DKR_NOTSUPPORTED;
}

long CXPLPage::GetPageTextContentStream(__XEK_TEXTNODE*& head) {
  head = nullptr;
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageTextContentStream(head) : DKR_NOTSUPPORTED;
}

long CXPLPage::GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) {
  head = nullptr;
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageTextCodeContentStream(head) : DKR_NOTSUPPORTED;
}

long CXPLPage::GetPagePathContentStream(__XEK_PATHNODE*& head) {
  head = nullptr;
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPagePathContentStream(head) : DKR_NOTSUPPORTED;
}

long CXPLPage::GetPageImageContentStream(__XEK_IMAGENODE*& head) {
  head = nullptr;
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageImageContentStream(head) : DKR_NOTSUPPORTED;
}

IXEKTextEnumerator* CXPLPage::GetPageTextContentEnumerator() {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageTextContentEnumerator() : nullptr;
}

void CXPLPage::FreePageTextContentEnumerator(IXEKTextEnumerator* e) {
  if (!e) return;
  if (IXPLPageTextTool* tool = TextTool()) tool->FreePageTextContentEnumerator(e);
}

IXEKPathEnumerator* CXPLPage::GetPagePathContentEnumerator() {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPagePathContentEnumerator() : nullptr;
}

void CXPLPage::FreePagePathContentEnumerator(IXEKPathEnumerator* e) {
  if (!e) return;
  if (IXPLPageTextTool* tool = TextTool()) tool->FreePagePathContentEnumerator(e);
}

IXEKImageEnumerator* CXPLPage::GetPageImageContentEnumerator() {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageImageContentEnumerator() : nullptr;
}

void CXPLPage::FreePageImageContentEnumerator(IXEKImageEnumerator* e) {
  if (!e) return;
  if (IXPLPageTextTool* tool = TextTool()) tool->FreePageImageContentEnumerator(e);
}

IXEKGraphicRefEnumerator* CXPLPage::GetPageGraphicRefEnumerator(XEK_UNIT_TYPE type) {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageGraphicRefEnumerator(type) : nullptr;
}

IXEKGraphicRefEnumerator* CXPLPage::GetPageAnnotEnumerator() {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageAnnotEnumerator() : nullptr;
}

IXEKGraphicRefEnumerator* CXPLPage::GetPageCustomObjectEnumerator() {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageCustomObjectEnumerator() : nullptr;
}

void CXPLPage::FreePageGraphicRefEnumerator(IXEKGraphicRefEnumerator* e) {
  if (!e) return;
  if (IXPLPageTextTool* tool = TextTool()) tool->FreePageGraphicRefEnumerator(e);
}

long CXPLPage::GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) {
  IXPLPageTextTool* tool = TextTool();
  return tool ? tool->GetPageFontInfo(fonts, count) : DKR_NOTSUPPORTED;
}

void CXPLPage::FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) {
  if (!fonts) return;
  if (IXPLPageTextTool* tool = TextTool()) tool->FreePageFontInfo(fonts, count);
}

long CXPLPage::FindTextInPage(const __XEK_SEARCHOPTION& option, __XEK_SEARCHRESULT*& results,
                              unsigned int& count) {
  results = nullptr;
  count = 0;
  IXPLPageTextTool* tool = TextTool();
  // Without the text layer there is no text to search: the search fails.
  return tool ? tool->FindTextInPage(option, results, count) : XEK_FIND_FAILED;
}
