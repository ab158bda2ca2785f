// The page tree: indexing, locating, inserting, removing and writing, each as a walk with its
// own stack (sets nest as deep as a document says).
//
// The position index and the page count move together: whatever changes the one changes the
// other in the same call. A page inserted anywhere takes the template list in force at its
// place: the nearest enclosing set's own list, else the one its ancestors pass down.
#include "engine/page/units/CXPLPages.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKLog.h"
#include "engine/base/DKValueText.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <memory>
#include <new>
#include <utility>

namespace {

constexpr KTVF_VERSION kVersion11 = 0x101;
constexpr KTVF_VERSION kVersion12 = 0x102;

/// A set on a walk: the next child to visit and the template list in force below it.
struct Frame {
  CXPLPageSet* set;
  size_t next;
  // Borrowed from a set or from the caller of the walk; null when no set on the way down has a
  // list.
  const std::vector<long>* templates;
};

// Presence decides, not content: a set with an empty list of its own still hides the list of its
// ancestors.
const std::vector<long>* InForce(const CXPLPageSet* set, const std::vector<long>* inherited) {
  return set->m_pTemplates ? set->m_pTemplates.get() : inherited;
}

/// Visits every leaf depth-first with the template list in force.
template <typename Visit>
void WalkLeaves(CXPLPageSet* root, const std::vector<long>* inherited, Visit visit) {
  if (!root) return;
  std::vector<Frame> stack{{root, 0, InForce(root, inherited)}};
  while (!stack.empty()) {
    // This reference points into the stack, and a push may move the stack's storage. Whatever is
    // needed from top must be read before push_back, and top must not be used after it.
    Frame& top = stack.back();
    if (top.next >= top.set->m_pNodes.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the child is handled, so when a nested set is finished the walk
    // resumes at the sibling after it. That gives the leaves in page order.
    CXPLPageNode* node = top.set->m_pNodes[top.next++].get();
    if (!node) continue;
    if (node->GetType() == 0) {
      visit(static_cast<CXPLPageLeaf*>(node), top.templates);
    } else if (node->GetType() == 1) {
      auto* nested = static_cast<CXPLPageSet*>(node);
      stack.push_back({nested, 0, InForce(nested, top.templates)});
    }
  }
}

long WriteAttr(IEosXMLSAXWriter* w, const wchar_t* name, long value, long site) {
  if (w->WriteStartAttribute(name) != 0 || w->WriteValue(value) != 0 ||
      w->WriteEndAttribute() != 0)
    return site;
  return 0;
}

long WriteAttr(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& value,
               long site) {
  if (w->WriteStartAttribute(name) != 0 || w->WriteValue(value) != 0 ||
      w->WriteEndAttribute() != 0)
    return site;
  return 0;
}

/// A set's own attributes: "Count" and, when it has ids and the version knows it, "Template".
long WriteSetAttributes(IEosXMLSAXWriter* w, const CXPLPageSet* set, KTVF_VERSION version) {
  // The stored count is written as it stands and not worked out again, so m_nCount must be right
  // before writing starts.
  long rc = WriteAttr(w, C5XML_DOC_COUNT, static_cast<long>(set->m_nCount), XPLR_PAGES_SET_COUNT);
  if (rc != 0 || !set->m_pTemplates || set->m_pTemplates->empty() || version < kVersion11)
    return rc;
  CUnicodeString text;
  // From 1.2 on the attribute holds the whole list; 1.1 gets the first id alone. A set with
  // templates 4 and 7 is written with both at 0x102 but as "4" at 0x101.
  if (version >= kVersion12) {
    IDListToArray(*set->m_pTemplates, text);
    return WriteAttr(w, C5XML_DOC_TEMPLATE, text, XPLR_PAGES_SET_TEMPLATE);
  }
  text = CUnicodeString(std::to_wstring(set->m_pTemplates->front()).c_str());
  return WriteAttr(w, C5XML_DOC_TEMPLATE, text, XPLR_PAGES_SET_TEMPLATE11);
}

}  // namespace

// ---- Nodes

long CXPLPageLeaf::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  // 0 stands for no id, as in GetPageIDByNum, so such a page cannot be written.
  if (m_nID == 0) return XPLR_PAGES_LEAF_NOID;
  long rc = WriteAttr(writer, C5XML_ID, m_nID, XPLR_PAGES_LEAF_ID);
  if (rc != 0) return rc;
  if (m_strBaseLoc.IsEmpty()) return XPLR_PAGES_LEAF_NOLOC;
  // The location is made relative on a copy, so the leaf keeps its own text and can be written
  // again.
  CUnicodeString loc = m_strBaseLoc;
  writer->AbsToRelLoc(loc);
  return WriteAttr(writer, C5XML_BASELOC, loc, XPLR_PAGES_LEAF_LOC);
}

CXPLPageSet::~CXPLPageSet() {
  // Nested sets give their children up before they go, so a deep nest does not recurse
  // through the destructors.
  std::vector<std::unique_ptr<CXPLPageNode>> nodes = std::move(m_pNodes);
  while (!nodes.empty()) {
    std::unique_ptr<CXPLPageNode> node = std::move(nodes.back());
    nodes.pop_back();
    if (node && node->GetType() == 1) {
      auto* set = static_cast<CXPLPageSet*>(node.get());
      // The children leave before the node goes out of scope, so the nested destructor that runs
      // at the end of this turn finds an empty list and goes no deeper.
      for (std::unique_ptr<CXPLPageNode>& child : set->m_pNodes) nodes.push_back(std::move(child));
      set->m_pNodes.clear();
    }
  }
}

// Adds up direct children only and trusts the counts of nested sets, so those must be counted
// first. Two leaves and a nested set of 3 give 5.
long CXPLPageSet::PostParse() {
  unsigned int count = 0;
  for (const auto& node : m_pNodes) {
    if (!node) continue;
    if (node->GetType() == 0) ++count;
    else if (node->GetType() == 1) count += static_cast<const CXPLPageSet*>(node.get())->m_nCount;
  }
  m_nCount = count;
  return 0;
}

long CXPLPageSet::GetAllPageLoc(std::vector<CUnicodeString>& locs, const CUnicodeString& base,
                                const std::vector<long>* inherited, unsigned int& next) {
  WalkLeaves(this, inherited, [&](CXPLPageLeaf* leaf, const std::vector<long>* templates) {
    CUnicodeString loc = leaf->m_strBaseLoc;
    if (!loc.IsEmpty() && !RelToAbsLoc(loc, base)) {
      // A part above the package root is never opened: the page keeps no location.
      DKLogError("page %ld: part location above the package root refused", leaf->m_nID);
      loc.Empty();
    } else {
      leaf->m_strBaseLoc = loc;
    }
    // locs is indexed by page number and grows when the caller's vector is too short; slots of
    // pages not reached are left empty.
    if (locs.size() <= next) locs.resize(next + 1);
    locs[next] = loc;
    // The number is used for the slot first and advanced here. Since next is the caller's
    // variable, it ends one past the last page visited.
    leaf->m_nPosition = next++;
    // The list stays owned by its set, so replacing a set's list means the leaves' pointers have
    // to be assigned again.
    leaf->m_pTemplates = templates;
  });
  return 0;
}

void CXPLPageSet::CollectPageLeaf(std::vector<CXPLPageLeaf*>& leaves,
                                  std::map<long, CXPLPageLeaf*>& ids) {
  WalkLeaves(this, nullptr, [&](CXPLPageLeaf* leaf, const std::vector<long>*) {
    leaves.push_back(leaf);
    // With a repeated id the last page in order wins. CXPLPages::RemovePage searches from the back
    // to follow the same rule.
    ids[leaf->m_nID] = leaf;
  });
}

namespace {

// One step down the tree towards page n (1-based) of `set`: the nested set that holds it, with n
// made relative to that set, or null with *leaf at the page's own node (end() when n is past the
// set's pages).
CXPLPageSet* LocatePage(CXPLPageSet* set, unsigned int& n,
                        std::vector<std::unique_ptr<CXPLPageNode>>::iterator* leaf) {
  // Takes the pages before the target off n while passing them. With a leaf, a set of 3 and a
  // leaf, n = 3 drops to 2 after the first leaf and the nested set is returned, to be searched for
  // its page 2. With n = 5 it drops to 4, then to 1, and stops at the last leaf. *leaf is written
  // only when null is returned.
  auto it = set->m_pNodes.begin();
  for (; it != set->m_pNodes.end(); ++it) {
    CXPLPageNode* node = it->get();
    if (!node) continue;
    if (node->GetType() == 1) {
      auto* nested = static_cast<CXPLPageSet*>(node);
      // A nested set with a count of 0 is stepped over, as n is at least 1 for a valid page.
      if (nested->m_nCount >= n) return nested;
      n -= nested->m_nCount;
    } else if (node->GetType() == 0) {
      if (n == 1) break;
      --n;
    }
  }
  *leaf = it;
  return nullptr;
}

}  // namespace

long CXPLPageSet::InsertPage(unsigned int n, std::unique_ptr<CXPLPageLeaf> leaf,
                             const std::vector<long>* inherited) {
  if (!leaf) return DKR_INVALIDARG;
  // Collected on the way down so that the counts change only after the insert has succeeded; a
  // refused insert leaves the tree as it was.
  std::vector<CXPLPageSet*> path;  // every set the leaf lands under, outermost first
  CXPLPageSet* set = this;
  const std::vector<long>* templates = inherited;
  for (;;) {
    // Worked out again at each level, so the nearest set that has a list decides for the new leaf.
    templates = InForce(set, templates);
    path.push_back(set);
    std::vector<std::unique_ptr<CXPLPageNode>>::iterator at;
    // An empty set takes the leaf whatever n is; CXPLPages::InsertPage has already limited n to 1
    // when the tree has no pages.
    if (set->m_pNodes.empty()) {
      at = set->m_pNodes.end();
    } else if (n > set->m_nCount) {
      // Just past the last page means append; anything further would leave a gap. Only the
      // starting set gets here, because a nested set is entered only when its count covers n. So a
      // page placed right after a nested set's last page joins the outer set: with a set of 3
      // followed by a leaf, n = 4 lands between the two.
      if (n != set->m_nCount + 1) return DKR_FAILED;
      at = set->m_pNodes.end();
    } else if (CXPLPageSet* into = LocatePage(set, n, &at)) {
      set = into;
      continue;
    } else if (at == set->m_pNodes.end()) {
      return DKR_FAILED;
    }
    leaf->m_pTemplates = templates;
    // The leaf goes before the page that held number n, which becomes n + 1. The insert
    // invalidates at, so it must not be used afterwards.
    set->m_pNodes.insert(at, std::move(leaf));
    for (CXPLPageSet* s : path) ++s->m_nCount;
    return 0;
  }
}

long CXPLPageSet::RemovePage(unsigned int n, std::map<long, CXPLPageLeaf*>& ids) {
  std::vector<CXPLPageSet*> path;
  CXPLPageSet* set = this;
  for (;;) {
    // Checked again at every level, with n by then relative to that set.
    if (set->m_pNodes.empty() || n == 0 || set->m_nCount < n) return DKR_FAILED;
    path.push_back(set);
    std::vector<std::unique_ptr<CXPLPageNode>>::iterator at;
    if (CXPLPageSet* into = LocatePage(set, n, &at)) {
      set = into;
      continue;
    }
    if (at == set->m_pNodes.end()) return DKR_FAILED;
    // The cast holds because LocatePage stops only at nodes of type 0.
    auto* leaf = static_cast<CXPLPageLeaf*>(at->get());
    // The index entry has to go while the leaf still exists: erasing the node destroys it, and its
    // id is read here.
    auto found = ids.find(leaf->m_nID);
    // A duplicate id indexes another leaf: that entry stays.
    if (found != ids.end() && found->second == leaf) ids.erase(found);
    // A nested set that loses its last page stays in the tree with a count of 0.
    set->m_pNodes.erase(at);
    for (CXPLPageSet* s : path) --s->m_nCount;
    return 0;
  }
}

long CXPLPageSet::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  // Attributes must follow the opening of the element and precede its children. The element of
  // this set itself is opened and closed by the caller; only nested ones are handled below.
  long rc = WriteSetAttributes(writer, this, version);
  if (rc != 0) return rc;
  // No template lists are passed down, because each set writes only a list of its own.
  std::vector<Frame> stack{{this, 0, nullptr}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.set->m_pNodes.size()) {
      stack.pop_back();
      // An empty stack means the starting set has just finished, and its end element is the
      // caller's to write.
      if (!stack.empty()) {
        rc = writer->WriteEndElement(C5XML_DOC_PAGESET);
        if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SUBSET_END);
      }
      continue;
    }
    CXPLPageNode* node = top.set->m_pNodes[top.next++].get();
    if (!node) continue;
    if (node->GetType() == 0) {
      rc = writer->WriteStartElement(C5XML_DOC_PAGE);
      if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_PAGE_START);
      rc = node->Write(writer, subset, version);
      if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_PAGE_WRITE);
      rc = writer->WriteEndElement(C5XML_DOC_PAGE);
      if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_PAGE_END);
    } else if (node->GetType() == 1) {
      // Nested sets go on the stack and are not written through their own Write, which would
      // recurse as deep as the nesting.
      auto* nested = static_cast<CXPLPageSet*>(node);
      rc = writer->WriteStartElement(C5XML_DOC_PAGESET);
      if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SUBSET_START);
      rc = WriteSetAttributes(writer, nested, version);
      if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SUBSET_WRITE);
      stack.push_back({nested, 0, nullptr});
    }
  }
  return 0;
}

// ---- The tree

long CXPLPages::PostParse() {
  // The placeholder in slot 0 makes the list non-empty after the first run, so even a tree without
  // pages is indexed only once.
  if (!m_leaves.empty()) return 0;
  if (m_pPageSet) {
    // Counts bottom-up, so a tree not built by the parser is counted as well: sets are
    // listed parents first, then counted in reverse.
    std::vector<CXPLPageSet*> sets{m_pPageSet.get()};
    // Goes by index because the list grows while it is read and a push may move its storage, which
    // would break iterators.
    for (size_t i = 0; i < sets.size(); ++i)
      for (const auto& node : sets[i]->m_pNodes)
        if (node && node->GetType() == 1) sets.push_back(static_cast<CXPLPageSet*>(node.get()));
    // Every nested set stands after its parent in the list, so going backwards counts it before
    // the parent adds it up.
    for (size_t i = sets.size(); i-- > 0;) sets[i]->PostParse();
  }
  m_leaves.reserve((m_pPageSet ? m_pPageSet->m_nCount : 0) + 1);
  // A null in slot 0 makes a page's index equal to its number; loops over the leaves must start at
  // 1.
  m_leaves.push_back(nullptr);
  if (m_pPageSet) m_pPageSet->CollectPageLeaf(m_leaves, m_ids);
  Renumber(1);
  // Template lists are in force from indexing on, not only once located.
  WalkLeaves(m_pPageSet.get(), nullptr,
             [](CXPLPageLeaf* leaf, const std::vector<long>* t) { leaf->m_pTemplates = t; });
  return 0;
}

long CXPLPages::InitEmptyPages() {
  // An existing root is kept as it is and only indexed.
  if (!m_pPageSet) {
    std::unique_ptr<CXPLPageSet> root(new (std::nothrow) CXPLPageSet());
    if (!root) return DKR_OUTOFMEMORY;
    root->m_pTemplates.reset(new (std::nothrow) std::vector<long>());
    if (!root->m_pTemplates) return DKR_OUTOFMEMORY;
    // Handed over only once both allocations have succeeded, so running out of memory leaves no
    // half-made root.
    m_pPageSet = std::move(root);
  }
  return PostParse();
}

long CXPLPages::GetAllPageLoc(std::vector<CUnicodeString>& locs, const CUnicodeString& base) {
  unsigned int next = 1;
  if (locs.size() < m_leaves.size()) locs.resize(m_leaves.size());
  return m_pPageSet ? m_pPageSet->GetAllPageLoc(locs, base, nullptr, next) : 0;
}

unsigned int CXPLPages::GetPageNumByID(long id) const {
  auto found = m_ids.find(id);
  // Page numbers start at 1, so 0 tells the caller that the id is unknown.
  return found != m_ids.end() ? found->second->m_nPosition : 0;
}

CXPLPageLeaf* CXPLPages::GetPageLeaf(unsigned int n) const {
  // The lower bound keeps out the placeholder in slot 0. Before indexing the list is empty and
  // every number gives null.
  return n >= 1 && n < m_leaves.size() ? m_leaves[n] : nullptr;
}

long CXPLPages::GetPageIDByNum(unsigned int n) const {
  const CXPLPageLeaf* leaf = GetPageLeaf(n);
  return leaf ? leaf->m_nID : 0;
}

const std::vector<long>* CXPLPages::GetTemplateVecByPageNum(unsigned int n) const {
  const CXPLPageLeaf* leaf = GetPageLeaf(n);
  return leaf ? leaf->m_pTemplates : nullptr;
}

long CXPLPages::InsertPage(unsigned int n, long id, const CUnicodeString& location) {
  // The limit below relies on m_nPageCount, which is set only by indexing.
  if (m_leaves.empty()) PostParse();
  // One past the end is allowed and appends: with 4 pages, n may be 1 to 5.
  if (!m_pPageSet || n == 0 || n > m_nPageCount + 1) return DKR_FAILED;
  std::unique_ptr<CXPLPageLeaf> made(new (std::nothrow) CXPLPageLeaf());
  if (!made) return DKR_OUTOFMEMORY;
  // Kept as a plain pointer because made is moved into the tree, which owns the leaf from then on;
  // m_leaves and m_ids only borrow it.
  CXPLPageLeaf* leaf = made.get();
  leaf->m_nID = id;
  leaf->m_strBaseLoc = location;
  leaf->m_nPosition = n;
  // The tree goes first, as it is the step that can refuse; on failure the index and the count are
  // still unchanged.
  const long rc = m_pPageSet->InsertPage(n, std::move(made), nullptr);
  if (rc != 0) return rc;
  m_leaves.insert(m_leaves.begin() + n, leaf);
  Renumber(n);
  m_ids[id] = leaf;
  return 0;
}

long CXPLPages::RemovePage(unsigned int n) {
  if (m_leaves.empty()) PostParse();
  if (!m_pPageSet || n == 0 || n >= m_leaves.size()) return DKR_FAILED;
  // Read before the removal, which destroys the leaf.
  const long id = m_leaves[n]->m_nID;
  const long rc = m_pPageSet->RemovePage(n, m_ids);
  if (rc != 0) return rc;
  // This slot now points to a destroyed leaf, so it must go before Renumber writes through the
  // pointers from n on.
  m_leaves.erase(m_leaves.begin() + n);
  Renumber(n);
  // Another page with the same id takes its place in the index (the last one, as indexing
  // would choose).
  if (m_ids.count(id) == 0)
    for (size_t i = m_leaves.size(); i-- > 1;)
      if (m_leaves[i]->m_nID == id) {
        m_ids[id] = m_leaves[i];
        break;
      }
  return 0;
}

void CXPLPages::Renumber(unsigned int from) {
  // from must be at least 1, since slot 0 is null. Pages before it keep their numbers.
  for (size_t i = from; i < m_leaves.size(); ++i) m_leaves[i]->m_nPosition = static_cast<unsigned>(i);
  m_nPageCount = m_leaves.empty() ? 0 : static_cast<unsigned int>(m_leaves.size() - 1);
}

long CXPLPages::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  long rc = 0;
  // These are the cases in which CXPLPageSections::Write would return a nonzero code. Testing them
  // here leaves the element out and keeps a document without sections from failing to write.
  if (subset != 1 && version > 0x100 && m_pSections && m_pSections->GetPageSectionCount() > 0) {
    rc = writer->WriteStartElement(C5XML_DOC_PAGESECTIONS);
    if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SECTIONS_START);
    rc = m_pSections->Write(writer, subset, version);
    if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SECTIONS_WRITE);
    rc = writer->WriteEndElement(C5XML_DOC_PAGESECTIONS);
    if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_SECTIONS_END);
  }
  if (!m_pPageSet) return XPLR_PAGES_NOROOT;
  rc = writer->WriteStartElement(C5XML_DOC_PAGESET);
  if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_ROOT_START);
  rc = m_pPageSet->Write(writer, subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_PAGES_ROOT_WRITE);
  rc = writer->WriteEndElement(C5XML_DOC_PAGESET);
  return rc != 0 ? DKSiteCode(rc, XPLR_PAGES_ROOT_END) : 0;
}

// ---- Page provider

CXPLObject* CXPLPageProvider::GetPageByID(long id) {
  const auto known = m_byID.find(id);
  // A miss is remembered too: a null stored for an id is returned at once, so a page that could
  // not be fetched is not asked for again by this provider.
  if (known != m_byID.end()) return known->second;
  CXPLObject* page = nullptr;
  const unsigned int n = m_pDoc ? m_pDoc->GetPageNumByID(id) : 0;
  if (n != 0) {
    page = m_pDoc->GetPage(n, false);
    if (page) {
      // Recorded so that the destructor gives back each page fetched here.
      m_fetched.insert(n);
      CXPLPage::BindToDocument(m_pDoc, n, page);
    }
  }
  m_byID.emplace(id, page);
  return page;
}

CXPLObject* CXPLPageProvider::GetPageByPageNum(unsigned int n, long* id) {
  if (n == 0 || !m_pDoc) return nullptr;
  // The id is given even when the page itself cannot be fetched, but *id is left untouched when n
  // is 0 or there is no document.
  if (id) *id = m_pDoc->GetPageIDByNum(n);
  CXPLObject* page = m_pDoc->GetPage(n, false);
  if (page) {
    m_fetched.insert(n);
    CXPLPage::BindToDocument(m_pDoc, n, page);
  }
  return page;
}

CXPLPageProvider::~CXPLPageProvider() {
  if (!m_pDoc) return;
  // Pages are given back by number, with the same flag they were fetched with, so the document's
  // pages should keep their numbers while a provider is alive.
  for (unsigned int n : m_fetched) m_pDoc->ReleasePage(n, false);
}
