// CXPLParserTrees: the parser trees of one (format version, subset) pair, built on first use
// and shared by every document and part of that pair for the life of the process; and
// CXPLParserTreesMgr, which hands out one trees object per pair.
//
// Threads: the structure reader asks for its tree on a worker thread while the main thread may
// ask for others, so the manager's map and every root slot are filled under a lock; a tree,
// once returned, is never changed again and may be walked by any number of parses at once.
#pragma once
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parser/CXPLXMLNodeParser.h"

#include <map>
#include <mutex>

// The versions the trees tell apart; 1.3 and later build the 1.2 trees.
enum : KTVF_VERSION {
  KTVF_VERSION_10 = 0x100,
  KTVF_VERSION_11 = 0x101,
  KTVF_VERSION_12 = 0x102,
  KTVF_VERSION_NEVER = 0xffff,  // deprecated-from of a node that never is
};

// Subset masks of the node constructors.
enum : KTVF_SUBSET {
  KTVF_SUBSET_A = 1,
  KTVF_SUBSET_P = 2,
  KTVF_SUBSET_I = 4,
  KTVF_SUBSET_M = 8,
  KTVF_SUBSET_FULL = 16,
  KTVF_MASK_ALL = -1,
  KTVF_MASK_NOT_A = -2,
  KTVF_MASK_FULL = 16,
};

// The part kinds that have a tree.
enum XPL_PARSER_TREE_TYPE : int {
  XPL_TREE_MAINENTRY = 0,
  XPL_TREE_BINSIGNATURE,
  XPL_TREE_DOCUMENT,
  XPL_TREE_PAGE,
  XPL_TREE_RESOURCE,
  XPL_TREE_FORMS,
  XPL_TREE_STRUCTUREROOT,
  XPL_TREE_STYLETABLE,
  XPL_TREE_SIGNATURES,
  XPL_TREE_COUNT
};

// The sub-trees built once per trees object and added under many parents.
enum XPL_SHARED_NODE_TYPE : int { XPL_SHARED_ACTION = 0, XPL_SHARED_LAYER, XPL_SHARED_COUNT };

class CXPLParserTrees;

/// Builds a tree or shared sub-tree with the trees object's node constructors; may throw a
/// long (DKR_OUTOFMEMORY, or the node framework's code for an element with too many nodes).
typedef CXPLXMLElementParser* (*XPLParserTreeBuilder)(CXPLParserTrees& trees);

class CXPLParserTrees {
 public:
  CXPLParserTrees(KTVF_VERSION version, KTVF_SUBSET subset);
  ~CXPLParserTrees();
  CXPLParserTrees(const CXPLParserTrees&) = delete;
  CXPLParserTrees& operator=(const CXPLParserTrees&) = delete;

  KTVF_VERSION Version() const { return m_nVersion; }
  KTVF_SUBSET Subset() const { return m_nSubset; }

  /// The schema layer installs one builder per part kind at start-up; a kind without one
  /// gets the null element, whose empty name no document root matches.
  static void SetTreeBuilder(XPL_PARSER_TREE_TYPE type, XPLParserTreeBuilder builder);

  /// The root of the process-wide "__main" version tree, independent of version and subset.
  static CXPLXMLElementParser* GetMainEntryVersionParserTree();
  CXPLXMLElementParser* GetMainEntryParserTree() { return GetParserTree(XPL_TREE_MAINENTRY); }
  CXPLXMLElementParser* GetBinSignatureParserTree() { return GetParserTree(XPL_TREE_BINSIGNATURE); }
  CXPLXMLElementParser* GetDocumentParserTree() { return GetParserTree(XPL_TREE_DOCUMENT); }
  CXPLXMLElementParser* GetPageParserTree() { return GetParserTree(XPL_TREE_PAGE); }
  CXPLXMLElementParser* GetResourceParserTree() { return GetParserTree(XPL_TREE_RESOURCE); }
  CXPLXMLElementParser* GetFormsParserTree() { return GetParserTree(XPL_TREE_FORMS); }
  CXPLXMLElementParser* GetStructureRootParserTree() {
    return GetParserTree(XPL_TREE_STRUCTUREROOT);
  }
  CXPLXMLElementParser* GetStyleTableParserTree() { return GetParserTree(XPL_TREE_STYLETABLE); }
  /// The part listing a document's signature entries ("Signatures").
  CXPLXMLElementParser* GetSignaturesParserTree() { return GetParserTree(XPL_TREE_SIGNATURES); }

  /// Built on the first request, the same root afterwards; null only when building failed
  /// (the next request tries again).
  CXPLXMLElementParser* GetParserTree(XPL_PARSER_TREE_TYPE type);
  /// The shared sub-tree, built by the builder on the first call and held by one reference of
  /// the trees object's own, so it outlives the parents that share it. A null builder only
  /// looks.
  CXPLXMLElementParser* GetSharedNode(XPL_SHARED_NODE_TYPE type, XPLParserTreeBuilder builder);

  // Node constructors: the shared null parser of the kind when this object's version is below
  // the minimum, or its subset and the mask are both 0; marked deprecated from deprecatedFrom
  // on. Throw long 8 when memory runs out.
  CXPLXMLElementParser* NewElem(const wchar_t* name, int occurrence, KTVF_SUBSET mask,
                                KTVF_VERSION minimum, KTVF_VERSION deprecatedFrom);
  CXPLXMLAttributeParser* NewAttr(const wchar_t* name, int occurrence, KTVF_SUBSET mask,
                                  KTVF_VERSION minimum, KTVF_VERSION deprecatedFrom);
  CXPLXMLTextNodeParser* NewText(KTVF_SUBSET mask, KTVF_VERSION minimum,
                                 KTVF_VERSION deprecatedFrom);

 private:
  bool Excluded(KTVF_SUBSET mask, KTVF_VERSION minimum) const;

  KTVF_VERSION m_nVersion;
  KTVF_SUBSET m_nSubset;
  std::recursive_mutex m_lock;  // a root's builder asks for the shared sub-trees
  CXPLXMLElementParser* m_pRoots[XPL_TREE_COUNT] = {};
  CXPLXMLElementParser* m_pShared[XPL_SHARED_COUNT] = {};
};

class CXPLParserTreesMgr {
 public:
  struct VerionSpec {
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    bool operator<(const VerionSpec& other) const {
      return version != other.version ? version < other.version : subset < other.subset;
    }
  };

  CXPLParserTreesMgr() = default;
  ~CXPLParserTreesMgr();
  CXPLParserTreesMgr(const CXPLParserTreesMgr&) = delete;
  CXPLParserTreesMgr& operator=(const CXPLParserTreesMgr&) = delete;

  /// The one trees object of the pair (versions past 1.2 share the 1.2 object), made on the
  /// first request and kept until the process ends; null only when memory ran out.
  static CXPLParserTrees* GetParserTrees(KTVF_VERSION version, KTVF_SUBSET subset);

  static CXPLParserTreesMgr s_ParserTreesMgr;

 private:
  CXPLParserTrees* Get(KTVF_VERSION version, KTVF_SUBSET subset);

  std::mutex m_lock;
  std::map<VerionSpec, CXPLParserTrees*> m_mapTrees;
};
