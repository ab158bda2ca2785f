// XPLPageHooks: what the document asks of the page units, which sit above the model: making
// and freeing pages and template pages, the page tree's lookups, drawing a page. The page units
// set these at start (XPLRegisterPageUnits()); until then a document has no pages to make,
// find or draw.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <vector>

class CXPLDocument;
class CXPLObject;
struct CXPLPages;
class CXPLTemplatePage;
class IXEKCoreDependency;
class IXEKPage;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;
struct __XEK_PAGESECTION;

extern void (*XPLDeletePages)(CXPLPages* pages);
extern void (*XPLDeleteTemplatePages)(std::vector<CXPLTemplatePage*>* pages);
/// A new, empty page object (deleted through CXPLObject), or null without memory.
extern CXPLObject* (*XPLNewPage)();
/// Tells page n of the table, as the cache read it, its document, number and resources (a
/// page bound already is left as it is), and gives its IXEKPage part.
extern IXEKPage* (*XPLBindPage)(CXPLDocument* doc, unsigned n, CXPLObject* page);
/// The page object behind an IXEKPage part; null for null.
extern CXPLObject* (*XPLPageOfInterface)(IXEKPage* page);
/// Indexes the page tree and fills out[1..count] with the page part locations made absolute
/// against base (one climbing above the package root is refused and left empty); the page
/// count.
extern unsigned (*XPLLocatePages)(CXPLPages* pages, const CUnicodeString& base,
                                  std::vector<CUnicodeString>& out);
/// Lookups in the indexed page tree: 0 or null for an id or number without a page.
extern unsigned (*XPLPageNumByID)(const CXPLPages* pages, long id);
extern long (*XPLPageIDByNum)(const CXPLPages* pages, unsigned n);
extern const std::vector<long>* (*XPLPageTemplateIDs)(const CXPLPages* pages, unsigned n);
/// The page tree's sections: their count (0 without a tree or sections), and section i with
/// its texts pointing into the tree: 0, XPLR_DOC_SECTION_NONE without a tree or sections,
/// XPLR_DOC_SECTION_INDEX without a section at i.
extern unsigned (*XPLPageSectionCount)(const CXPLPages* pages);
extern long (*XPLPageSectionAt)(const CXPLPages* pages, unsigned i, __XEK_PAGESECTION& out);
/// Reads a template page's own page (it owns it): 0 with the page in content, else the read's
/// code with content null.
extern long (*XPLParseTemplatePage)(CXPLTemplatePage* page, CXPLDocument* doc,
                                    CXPLObject*& content);
/// A template page's unit id, its part location (filled by the parser), and the template as
/// the object clients get (IXEKTemplatePage).
extern long (*XPLTemplatePageID)(const CXPLTemplatePage* page);
extern CUnicodeString* (*XPLTemplatePageLoc)(CXPLTemplatePage* page);
extern CXPLObject* (*XPLTemplatePageObject)(CXPLTemplatePage* page);
/// The page's own resource part locations as its part gives them (null without any).
extern std::vector<CUnicodeString>* (*XPLPageResLocs)(CXPLObject* page);
/// Appends the package parts a page refers to (its resource parts with what their units
/// name, then its own part), the page read to level 2 first: page, when given, is page n of
/// the document's table, which the caller keeps from being trimmed; otherwise a throw-away
/// page of number n (0 for a template page's part) is read from location and freed. 0, or
/// the read's code.
extern long (*XPLPageReferendedLocs)(CXPLDocument* doc, unsigned n, CXPLObject* page,
                                     const CUnicodeString& location,
                                     std::vector<CUnicodeString>& locs);
/// Draws a page on a device made for the request (printing: with the print setting, or one
/// of 0, 1, 1 when null).
extern long (*XPLRenderDocumentPage)(CXPLDocument* doc, __DK_RENDERINFO* info,
                                     __DK_PRINTEXT* print, IXEKCoreDependency* dependency,
                                     bool printing);
