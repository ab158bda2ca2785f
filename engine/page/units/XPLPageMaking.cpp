// What the document asks of the page units: new page objects for its cache, the page tree's
// locations, ids, template lists and page sections, and the parts a page refers to.
#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"

#include <memory>
#include <new>

namespace xpl_page {
CXPLObject* XPLNewPage() { return new (std::nothrow) CXPLPage(); }

IXEKPage* XPLBindPage(CXPLDocument* doc, unsigned n, CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  if (!parsed) return nullptr;
  CXPLPage::BindToDocument(doc, n, parsed);
  return parsed;
}

CXPLObject* XPLPageOfInterface(IXEKPage* page) {
  return page ? CXPLPage::FromInterface(page) : nullptr;
}

unsigned XPLLocatePages(CXPLPages* pages, const CUnicodeString& base,
                        std::vector<CUnicodeString>& out) {
  out.assign(1, CUnicodeString());
  if (!pages) return 0;
  pages->PostParse();
  out.resize(pages->GetPageCount() + 1);
  pages->GetAllPageLoc(out, base);
  return pages->GetPageCount();
}

unsigned XPLPageNumByID(const CXPLPages* pages, long id) {
  return pages ? pages->GetPageNumByID(id) : 0;
}

long XPLPageIDByNum(const CXPLPages* pages, unsigned n) {
  return pages ? pages->GetPageIDByNum(n) : 0;
}

const std::vector<long>* XPLPageTemplateIDs(const CXPLPages* pages, unsigned n) {
  return pages ? pages->GetTemplateVecByPageNum(n) : nullptr;
}

unsigned XPLPageSectionCount(const CXPLPages* pages) {
  CXPLPageSections* sections = pages ? pages->GetSections() : nullptr;
  return sections ? sections->GetPageSectionCount() : 0;
}

long XPLPageSectionAt(const CXPLPages* pages, unsigned i, __XEK_PAGESECTION& out) {
  CXPLPageSections* sections = pages ? pages->GetSections() : nullptr;
  if (!sections) return XPLR_DOC_SECTION_NONE;
  const __XPL_PAGESECTION* section = sections->GetPageSection(i);
  if (!section) return XPLR_DOC_SECTION_INDEX;
  out.title = section->m_strTitle.GetBufferOrNull();
  out.firstPageSeq = section->m_nFirstSeq;
  out.lastPageSeq = section->m_nLastSeq;
  out.firstPageNumber = section->m_nFirstNumber;
  out.numberStyle = section->m_nNumberStyle;
  out.prefix = section->m_strPrefix.GetBufferOrNull();
  out.suffix = section->m_strSuffix.GetBufferOrNull();
  return 0;
}

long XPLTemplatePageID(const CXPLTemplatePage* page) { return page ? page->GetID() : 0; }

CUnicodeString* XPLTemplatePageLoc(CXPLTemplatePage* page) {
  return page ? &page->m_strBaseLoc : nullptr;
}

CXPLObject* XPLTemplatePageObject(CXPLTemplatePage* page) { return page; }

long XPLPageReferendedLocs(CXPLDocument* doc, unsigned n, CXPLObject* page,
                           const CUnicodeString& location, std::vector<CUnicodeString>& locs) {
  if (page) {
    auto* held = dynamic_cast<CXPLPage*>(page);
    if (!held) return DKR_INVALIDARG;
    // A page the table read may not have been handed out yet: it learns its document first.
    // A template's page belongs to its template, which bound it when it was read or made.
    if (n != 0) CXPLPage::BindToDocument(doc, n, held);
    return held->GetReferendedLocs(locs);
  }
  // Read on its own, so the walk neither fills the cache nor races what others fetch from it.
  std::unique_ptr<CXPLPage> read(new (std::nothrow) CXPLPage(doc, n, location));
  if (!read) return DKR_OUTOFMEMORY;
  return read->GetReferendedLocs(locs);
}

std::vector<CUnicodeString>* XPLPageResLocs(CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  return parsed && !parsed->m_pPageRes.empty() ? &parsed->m_pPageRes : nullptr;
}
}  // namespace xpl_page
