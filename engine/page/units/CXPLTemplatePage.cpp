// Template pages: a page part drawn behind or in front of the pages that name it. The template
// owns the page its part reads into; the document reads it once, on first request.
#include "engine/model/document/CXPLDocument.h"
#include "engine/base/DKResult.h"
#include "engine/page/units/CXPLPageContent.h"

#include <new>

CXPLTemplatePage::~CXPLTemplatePage() = default;

long CXPLTemplatePage::Parse(CXPLDocument* doc) {
  if (m_pPage) return 0;
  if (!doc) return DKR_INVALIDARG;
  long rc = SetParent(doc);
  if (rc != 0) return DKSiteCode(rc, XPLR_TEMPLATE_PARENT);
  m_pPage.reset(new (std::nothrow) CXPLPage(doc, 0, m_strBaseLoc));
  if (!m_pPage) return DKR_OUTOFMEMORY;
  rc = m_pPage->Parse(XPL_PAGE_PARSED_RESOURCES);
  return rc != 0 ? DKSiteCode(rc, XPLR_TEMPLATE_PARSE) : 0;
}

const wchar_t* CXPLTemplatePage::GetName() const { return m_strName.GetBufferOrNull(); }

namespace xpl_page {
long XPLParseTemplatePage(CXPLTemplatePage* page, CXPLDocument* doc, CXPLObject*& content) {
  content = nullptr;
  if (!page) return DKR_INVALIDARG;
  const long rc = page->Parse(doc);
  if (rc == DKR_OK) content = page->GetPageObj();
  return rc;
}
}  // namespace xpl_page
