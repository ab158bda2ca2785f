// What the page hooks do before the page units set them: a document without pages.
#include "engine/model/document/XPLPageHooks.h"

#include "engine/model/base/XPLResult.h"

// Each hook starts with a captureless lambda, which converts to a plain function pointer, so a
// caller can call through it without testing for null. The defaults that free pages do nothing.
void (*XPLDeletePages)(CXPLPages*) = [](CXPLPages*) {};
void (*XPLDeleteTemplatePages)(std::vector<CXPLTemplatePage*>*) =
    [](std::vector<CXPLTemplatePage*>*) {};
CXPLObject* (*XPLNewPage)() = []() -> CXPLObject* { return nullptr; };
IXEKPage* (*XPLBindPage)(CXPLDocument*, unsigned, CXPLObject*) =
    [](CXPLDocument*, unsigned, CXPLObject*) -> IXEKPage* { return nullptr; };
CXPLObject* (*XPLPageOfInterface)(IXEKPage*) = [](IXEKPage*) -> CXPLObject* { return nullptr; };
// The count is 0, yet out still gets one empty string: page numbers start at 1, so slot 0 belongs
// to no page and out holds count + 1 entries here as well.
unsigned (*XPLLocatePages)(CXPLPages*, const CUnicodeString&, std::vector<CUnicodeString>&) =
    [](CXPLPages*, const CUnicodeString&, std::vector<CUnicodeString>& out) {
      out.assign(1, CUnicodeString());
      return 0u;
    };
unsigned (*XPLPageNumByID)(const CXPLPages*, long) = [](const CXPLPages*, long) { return 0u; };
long (*XPLPageIDByNum)(const CXPLPages*, unsigned) = [](const CXPLPages*, unsigned) {
  return 0L;
};
const std::vector<long>* (*XPLPageTemplateIDs)(const CXPLPages*, unsigned) =
    [](const CXPLPages*, unsigned) -> const std::vector<long>* { return nullptr; };
unsigned (*XPLPageSectionCount)(const CXPLPages*) = [](const CXPLPages*) { return 0u; };
// The braces turn the code into a long, which fixes the lambda's return type; without an exact
// match the lambda would not convert to this pointer type. The section is left untouched.
long (*XPLPageSectionAt)(const CXPLPages*, unsigned, __XEK_PAGESECTION&) =
    [](const CXPLPages*, unsigned, __XEK_PAGESECTION&) { return long{XPLR_DOC_SECTION_NONE}; };
long (*XPLParseTemplatePage)(CXPLTemplatePage*, CXPLDocument*, CXPLObject*&) =
    [](CXPLTemplatePage*, CXPLDocument*, CXPLObject*& content) {
      // Cleared before the refusal, so a caller that passes in an old pointer does not go on using
      // it.
      content = nullptr;
      return long{DKR_NOTSUPPORTED};
    };
long (*XPLTemplatePageID)(const CXPLTemplatePage*) = [](const CXPLTemplatePage*) { return 0L; };
CUnicodeString* (*XPLTemplatePageLoc)(CXPLTemplatePage*) =
    [](CXPLTemplatePage*) -> CUnicodeString* { return nullptr; };
CXPLObject* (*XPLTemplatePageObject)(CXPLTemplatePage*) =
    [](CXPLTemplatePage*) -> CXPLObject* { return nullptr; };
std::vector<CUnicodeString>* (*XPLPageResLocs)(CXPLObject*) =
    [](CXPLObject*) -> std::vector<CUnicodeString>* { return nullptr; };
long (*XPLPageReferendedLocs)(CXPLDocument*, unsigned, CXPLObject*, const CUnicodeString&,
                              std::vector<CUnicodeString>&) =
    [](CXPLDocument*, unsigned, CXPLObject*, const CUnicodeString&,
       std::vector<CUnicodeString>&) { return long{DKR_NOTSUPPORTED}; };
// Answers with an error, not 0, so a request to draw or print is not taken for a drawn page.
long (*XPLRenderDocumentPage)(CXPLDocument*, __DK_RENDERINFO*, __DK_PRINTEXT*,
                              IXEKCoreDependency*, bool) =
    [](CXPLDocument*, __DK_RENDERINFO*, __DK_PRINTEXT*, IXEKCoreDependency*, bool) {
      return long{DKR_FAILED};
    };
