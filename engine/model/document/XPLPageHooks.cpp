// The forwarders of the page functions CXPLDocument.h declares to the table the page units
// install.
#include "engine/model/document/XPLPageHooks.h"

#include "engine/model/document/CXPLDocument.h"

#include <atomic>

namespace {
std::atomic<const XPLPageHooks*> g_hooks{nullptr};
}  // namespace

void XPLSetPageHooks(const XPLPageHooks* hooks) { g_hooks.store(hooks); }

void XPLDeletePages(CXPLPages* pages) {
  const XPLPageHooks* hooks = g_hooks.load();
  if (pages && hooks) hooks->deletePages(pages);
}

void XPLDeleteTemplatePages(std::vector<CXPLTemplatePage*>* pages) {
  const XPLPageHooks* hooks = g_hooks.load();
  if (pages && hooks) hooks->deleteTemplatePages(pages);
}

CXPLObject* XPLNewPage() {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->newPage() : nullptr;
}

unsigned XPLLocatePages(CXPLPages* pages, const CUnicodeString& base,
                        std::vector<CUnicodeString>& out) {
  const XPLPageHooks* hooks = g_hooks.load();
  if (hooks) return hooks->locatePages(pages, base, out);
  out.assign(1, CUnicodeString());
  return 0;
}

unsigned XPLPageNumByID(const CXPLPages* pages, long id) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->pageNumByID(pages, id) : 0;
}

long XPLPageIDByNum(const CXPLPages* pages, unsigned n) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->pageIDByNum(pages, n) : 0;
}

const std::vector<long>* XPLPageTemplateIDs(const CXPLPages* pages, unsigned n) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->pageTemplateIDs(pages, n) : nullptr;
}

CXPLObject* XPLParseTemplatePage(CXPLTemplatePage* page, CXPLDocument* doc) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->parseTemplatePage(page, doc) : nullptr;
}

long XPLTemplatePageID(const CXPLTemplatePage* page) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->templatePageID(page) : 0;
}

CUnicodeString* XPLTemplatePageLoc(CXPLTemplatePage* page) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->templatePageLoc(page) : nullptr;
}

CXPLObject* XPLTemplatePageObject(CXPLTemplatePage* page) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->templatePageObject(page) : nullptr;
}

std::vector<CUnicodeString>* XPLPageResLocs(CXPLObject* page) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->pageResLocs(page) : nullptr;
}

long XPLRenderDocumentPage(CXPLDocument* doc, __DK_RENDERINFO* info, __DK_PRINTEXT* print,
                           IXEKCoreDependency* dependency, bool printing) {
  const XPLPageHooks* hooks = g_hooks.load();
  return hooks ? hooks->renderDocumentPage(doc, info, print, dependency, printing)
               : long{DKR_FAILED};
}
