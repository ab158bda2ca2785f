/*
 * Connects the document layer to the page units by storing the addresses of the xpl_page functions
 * in the global function pointers of XPLPageHooks.h. The document can then call upwards through
 * those pointers without naming the page layer's functions. The functions are declared again by
 * hand below, and one guarded pass assigns them all, so a new hook needs both a declaration and an
 * assignment here.
 */
#include "engine/page/units/XPLRegisterPageUnits.h"

#include "engine/model/document/XPLPageHooks.h"

#include <mutex>

// Defined beside the page classes.
namespace xpl_page {
// These must repeat the parameter lists of the definitions exactly. A changed parameter type would
// declare a separate overload that has no body, which shows up only when the program is linked.
void XPLDeletePages(CXPLPages* pages);
void XPLDeleteTemplatePages(std::vector<CXPLTemplatePage*>* pages);
CXPLObject* XPLNewPage();
IXEKPage* XPLBindPage(CXPLDocument* doc, unsigned n, CXPLObject* page);
CXPLObject* XPLPageOfInterface(IXEKPage* page);
unsigned XPLLocatePages(CXPLPages* pages, const CUnicodeString& base,
                        std::vector<CUnicodeString>& out);
unsigned XPLPageNumByID(const CXPLPages* pages, long id);
long XPLPageIDByNum(const CXPLPages* pages, unsigned n);
const std::vector<long>* XPLPageTemplateIDs(const CXPLPages* pages, unsigned n);
unsigned XPLPageSectionCount(const CXPLPages* pages);
long XPLPageSectionAt(const CXPLPages* pages, unsigned i, __XEK_PAGESECTION& out);
long XPLParseTemplatePage(CXPLTemplatePage* page, CXPLDocument* doc, CXPLObject*& content);
long XPLTemplatePageID(const CXPLTemplatePage* page);
CUnicodeString* XPLTemplatePageLoc(CXPLTemplatePage* page);
CXPLObject* XPLTemplatePageObject(CXPLTemplatePage* page);
std::vector<CUnicodeString>* XPLPageResLocs(CXPLObject* page);
long XPLPageReferendedLocs(CXPLDocument* doc, unsigned n, CXPLObject* page,
                           const CUnicodeString& location, std::vector<CUnicodeString>& locs);
long XPLRenderDocumentPage(CXPLDocument* doc, __DK_RENDERINFO* info, __DK_PRINTEXT* print,
                           IXEKCoreDependency* dependency, bool printing);
}  // namespace xpl_page

void XPLRegisterPageUnits() {
  // Once, so that documents already reading the hooks on other threads never see them written.
  static std::once_flag once;
  // A second thread arriving during the first call waits here until the assignments are done, so
  // every caller that returns finds the full set of hooks. Each name exists twice: the leading ::
  // picks the global pointer and p:: the function, which keeps a hook from being assigned to
  // itself.
  std::call_once(once, [] {
    namespace p = xpl_page;
    ::XPLDeletePages = p::XPLDeletePages;
    ::XPLDeleteTemplatePages = p::XPLDeleteTemplatePages;
    ::XPLNewPage = p::XPLNewPage;
    ::XPLBindPage = p::XPLBindPage;
    ::XPLPageOfInterface = p::XPLPageOfInterface;
    ::XPLLocatePages = p::XPLLocatePages;
    ::XPLPageNumByID = p::XPLPageNumByID;
    ::XPLPageIDByNum = p::XPLPageIDByNum;
    ::XPLPageTemplateIDs = p::XPLPageTemplateIDs;
    ::XPLPageSectionCount = p::XPLPageSectionCount;
    ::XPLPageSectionAt = p::XPLPageSectionAt;
    ::XPLParseTemplatePage = p::XPLParseTemplatePage;
    ::XPLTemplatePageID = p::XPLTemplatePageID;
    ::XPLTemplatePageLoc = p::XPLTemplatePageLoc;
    ::XPLTemplatePageObject = p::XPLTemplatePageObject;
    ::XPLPageResLocs = p::XPLPageResLocs;
    ::XPLPageReferendedLocs = p::XPLPageReferendedLocs;
    ::XPLRenderDocumentPage = p::XPLRenderDocumentPage;
  });
}
