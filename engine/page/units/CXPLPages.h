// The page tree of a document: nested page sets whose leaves are the pages, with a position
// index and an id index over the leaves, the page sections, and the page provider that lends
// pages of a document by id or number and gives every one back at the end.
//
// Sets nest as deep as a document says (the part parser cuts at 256 levels), so every walk
// here keeps its own stack instead of recursing.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/units/CXPLPageSections.h"
#include "engine/storage/IEosContainer.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class CXPLDocument;
class CXPLObject;
class IEosXMLSAXWriter;

/// A node of the page tree: a page (0) or a set of pages (1).
class CXPLPageNode {
 public:
  virtual ~CXPLPageNode() = default;
  virtual int GetType() const = 0;
  /// The node's attributes and, for a set, its children (the caller writes its element).
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
};

/// One page: its id and the location of its part.
class CXPLPageLeaf : public CXPLPageNode {
 public:
  int GetType() const override { return 0; }
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  long m_nID = 0;                                 // "ID"
  CUnicodeString m_strBaseLoc;                    // "BaseLoc"; absolute once located
  unsigned int m_nPosition = 0;                   // page number, from 1
  const std::vector<long>* m_pTemplates = nullptr;  // borrowed from the nearest set with a list
};

/// A set of pages and nested sets sharing a template list.
class CXPLPageSet : public CXPLPageNode {
 public:
  CXPLPageSet() = default;
  ~CXPLPageSet() override;
  CXPLPageSet(const CXPLPageSet&) = delete;
  CXPLPageSet& operator=(const CXPLPageSet&) = delete;
  int GetType() const override { return 1; }  // a set (a kind, not a code)
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  /// Count becomes the pages of the children (nested sets are counted already); 0.
  long PostParse();
  /// Depth first from number `next`: each leaf's location made absolute against base (one
  /// climbing above the package root is refused, logged and left empty in locs), its
  /// position and the template list in force (its set's own, else inherited) set.
  long GetAllPageLoc(std::vector<CUnicodeString>& locs, const CUnicodeString& base,
                     const std::vector<long>* inherited, unsigned int& next);
  /// Appends the leaves depth-first and enters them by id (a later id wins).
  void CollectPageLeaf(std::vector<CXPLPageLeaf*>& leaves, std::map<long, CXPLPageLeaf*>& ids);
  /// Puts leaf at page n of this set: DKR_OK, DKR_INVALIDARG without a leaf, DKR_FAILED when
  /// n is past Count + 1 or not found (the leaf is freed then). The leaf takes the template
  /// list in force where it lands.
  long InsertPage(unsigned int n, std::unique_ptr<CXPLPageLeaf> leaf,
                  const std::vector<long>* inherited);
  /// Deletes page n of this set, out of ids too: DKR_OK, or DKR_FAILED when there is none.
  long RemovePage(unsigned int n, std::map<long, CXPLPageLeaf*>& ids);

  unsigned int m_nCount = 0;                       // "Count": leaves under the set, all levels
  std::unique_ptr<std::vector<long>> m_pTemplates;  // "Template" ids; null: inherited
  std::vector<std::unique_ptr<CXPLPageNode>> m_pNodes;  // in page order
};

/// The page tree, its indexes and the page sections of a document. The part parser fills
/// sections and root, then calls PostParse; after that the indexes and page count follow
/// every InsertPage and RemovePage.
struct CXPLPages {
  CXPLPages() = default;
  ~CXPLPages() = default;
  CXPLPages(const CXPLPages&) = delete;
  CXPLPages& operator=(const CXPLPages&) = delete;

  /// Counts the sets and indexes the tree once; 0.
  long PostParse();
  /// A new document's tree: an empty root with an empty template list; DKR_OUTOFMEMORY.
  long InitEmptyPages();
  /// Fills locs[1..count] with the pages' absolute part locations (locs grows when short).
  long GetAllPageLoc(std::vector<CUnicodeString>& locs, const CUnicodeString& base);

  unsigned int GetPageCount() const { return m_nPageCount; }
  /// 0 when no page has the id.
  unsigned int GetPageNumByID(long id) const;
  /// 0 for 0 or beyond the last page.
  long GetPageIDByNum(unsigned int n) const;
  /// The template ids in force for page n (borrowed), null when none or out of range.
  const std::vector<long>* GetTemplateVecByPageNum(unsigned int n) const;
  /// Page n's leaf (borrowed), null out of range.
  CXPLPageLeaf* GetPageLeaf(unsigned int n) const;
  /// Makes a page that becomes page n: DKR_OK, DKR_FAILED when n is not in 1..count + 1,
  /// DKR_OUTOFMEMORY.
  long InsertPage(unsigned int n, long id, const CUnicodeString& location);
  /// DKR_OK, or DKR_FAILED when there is no page n.
  long RemovePage(unsigned int n);
  /// "PageSections" (when the subset and version have them and there is a section) and the
  /// root "PageSet"; the caller writes "Pages" around them.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  CXPLPageSections* GetSections() const { return m_pSections.get(); }

  std::unique_ptr<CXPLPageSections> m_pSections;
  std::unique_ptr<CXPLPageSet> m_pPageSet;  // the root

 private:
  void Renumber(unsigned int from);

  std::vector<CXPLPageLeaf*> m_leaves;  // entry 0 null, entry n page n
  std::map<long, CXPLPageLeaf*> m_ids;
  unsigned int m_nPageCount = 0;        // kept with m_leaves
};

/// Lends pages of a document to the flow structure: each page fetched is held until the
/// provider is destroyed, then released once. An id asked again is answered from the
/// provider's own map, taking no lock of the document or the page, so flow layout can look
/// pages up under the font engine's lock once it has fetched them beforehand; an id that
/// named no page stays unanswered for the provider's life. One thread at a time.
class CXPLPageProvider {
 public:
  explicit CXPLPageProvider(CXPLDocument* doc) : m_pDoc(doc) {}
  ~CXPLPageProvider();
  CXPLPageProvider(const CXPLPageProvider&) = delete;
  CXPLPageProvider& operator=(const CXPLPageProvider&) = delete;

  /// The page with that id, null when none.
  CXPLObject* GetPageByID(long id);
  /// Page n, its id into id when given; null for 0 or a page that does not read.
  CXPLObject* GetPageByPageNum(unsigned int n, long* id);

 private:
  CXPLDocument* m_pDoc;
  std::set<unsigned int> m_fetched;
  std::map<long, CXPLObject*> m_byID;  // every id asked, null for one that named no page
};
