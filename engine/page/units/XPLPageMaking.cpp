// What the document asks of the page units: new page objects for its cache and the page
// parts of the page tree in document order.
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"

#include <new>

namespace {

bool CollectLeaves(const CXPLPageSet* set, const CUnicodeString& base,
                   std::vector<CUnicodeString>& out, std::vector<long>& ids) {
  if (!set || !set->m_pNodes) return true;
  for (const CXPLPageNode* node : *set->m_pNodes) {
    if (const auto* leaf = dynamic_cast<const CXPLPageLeaf*>(node)) {
      CUnicodeString loc = leaf->m_strBaseLoc;
      if (!loc.IsEmpty() && !RelToAbsLoc(loc, base)) return false;
      out.push_back(loc);
      ids.push_back(leaf->m_nID);
    } else if (!CollectLeaves(dynamic_cast<const CXPLPageSet*>(node), base, out, ids)) {
      return false;
    }
  }
  return true;
}

}  // namespace

CXPLObject* XPLNewPage() { return new (std::nothrow) CXPLPage(); }

bool XPLCollectPageLocs(const CXPLPages* pages, const CUnicodeString& base,
                        std::vector<CUnicodeString>& out, std::vector<long>& ids) {
  out.clear();
  ids.clear();
  return !pages || CollectLeaves(pages->m_pPageSet, base, out, ids);
}

long XPLTemplatePageID(const CXPLTemplatePage* page) { return page ? page->GetID() : 0; }

CUnicodeString* XPLTemplatePageLoc(CXPLTemplatePage* page) {
  return page ? &page->m_strBaseLoc : nullptr;
}

CXPLObject* XPLTemplatePageObject(CXPLTemplatePage* page) { return page; }

std::vector<CUnicodeString>* XPLPageResLocs(CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  return parsed ? parsed->m_pPageRes : nullptr;
}
