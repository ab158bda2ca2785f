#include "engine/page/units/XPLRegisterPageUnits.h"

#include "engine/model/document/XPLPageHooks.h"

// Defined beside the page classes.
namespace xpl_page {
void XPLDeletePages(CXPLPages* pages);
void XPLDeleteTemplatePages(std::vector<CXPLTemplatePage*>* pages);
CXPLObject* XPLNewPage();
unsigned XPLLocatePages(CXPLPages* pages, const CUnicodeString& base,
                        std::vector<CUnicodeString>& out);
unsigned XPLPageNumByID(const CXPLPages* pages, long id);
long XPLPageIDByNum(const CXPLPages* pages, unsigned n);
const std::vector<long>* XPLPageTemplateIDs(const CXPLPages* pages, unsigned n);
CXPLObject* XPLParseTemplatePage(CXPLTemplatePage* page, CXPLDocument* doc);
long XPLTemplatePageID(const CXPLTemplatePage* page);
CUnicodeString* XPLTemplatePageLoc(CXPLTemplatePage* page);
CXPLObject* XPLTemplatePageObject(CXPLTemplatePage* page);
std::vector<CUnicodeString>* XPLPageResLocs(CXPLObject* page);
long XPLRenderDocumentPage(CXPLDocument* doc, __DK_RENDERINFO* info, __DK_PRINTEXT* print,
                           IXEKCoreDependency* dependency, bool printing);
}  // namespace xpl_page

void XPLRegisterPageUnits() {
  namespace p = xpl_page;
  static const XPLPageHooks kHooks = {
      p::XPLDeletePages,       p::XPLDeleteTemplatePages, p::XPLNewPage,
      p::XPLLocatePages,       p::XPLPageNumByID,         p::XPLPageIDByNum,
      p::XPLPageTemplateIDs,   p::XPLParseTemplatePage,   p::XPLTemplatePageID,
      p::XPLTemplatePageLoc,   p::XPLTemplatePageObject,  p::XPLPageResLocs,
      p::XPLRenderDocumentPage,
  };
  XPLSetPageHooks(&kHooks);
}
