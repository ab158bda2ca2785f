// XPLPageHooks: what the document asks of the page units, which sit above the model: making
// and freeing pages and template pages, the page tree's lookups, drawing a page. The page units
// install the table at start (XPLRegisterPageUnits()); the free functions CXPLDocument.h
// declares forward to it.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <vector>

class CXPLDocument;
class CXPLObject;
struct CXPLPages;
class CXPLTemplatePage;
class IXEKCoreDependency;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;

struct XPLPageHooks {
  void (*deletePages)(CXPLPages*);
  void (*deleteTemplatePages)(std::vector<CXPLTemplatePage*>*);
  CXPLObject* (*newPage)();
  unsigned (*locatePages)(CXPLPages*, const CUnicodeString& base,
                          std::vector<CUnicodeString>& out);
  unsigned (*pageNumByID)(const CXPLPages*, long id);
  long (*pageIDByNum)(const CXPLPages*, unsigned n);
  const std::vector<long>* (*pageTemplateIDs)(const CXPLPages*, unsigned n);
  CXPLObject* (*parseTemplatePage)(CXPLTemplatePage*, CXPLDocument*);
  long (*templatePageID)(const CXPLTemplatePage*);
  CUnicodeString* (*templatePageLoc)(CXPLTemplatePage*);
  CXPLObject* (*templatePageObject)(CXPLTemplatePage*);
  std::vector<CUnicodeString>* (*pageResLocs)(CXPLObject*);
  long (*renderDocumentPage)(CXPLDocument*, __DK_RENDERINFO*, __DK_PRINTEXT*,
                             IXEKCoreDependency*, bool printing);
};

/// Installs the table (kept, not copied; null removes it). The parse trees install it with
/// themselves, before any page tree is read; without it a document has no pages to make,
/// find or draw.
void XPLSetPageHooks(const XPLPageHooks* hooks);
