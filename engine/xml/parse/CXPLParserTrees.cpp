// Trees are built lazily and never torn down before the process ends; a node excluded by
// version is the shared null parser, so a builder never needs to test versions itself except
// for the occurrence changes its schema names.
#include "engine/xml/parse/CXPLParserTrees.h"

#include <atomic>
#include <new>

namespace {

std::atomic<XPLParserTreeBuilder> g_builders[XPL_TREE_COUNT];

// A root or shared node belongs to the trees object: its reference is dropped, never the
// process-wide null parser's. That parser may already be destroyed when the manager goes at
// exit (a root of a version without the tree), so it is told by its address, not asked.
void ReleaseOwned(CXPLXMLElementParser*& node) {
  CXPLXMLElementParser* null = XPLNullElementParser();
  if (node && node != null) CXPLXMLNodeParser::ReleaseRef(node);
  node = nullptr;
}

}  // namespace

CXPLParserTreesMgr CXPLParserTreesMgr::s_ParserTreesMgr;

// ---- CXPLParserTrees

CXPLParserTrees::CXPLParserTrees(KTVF_VERSION version, KTVF_SUBSET subset)
    : m_nVersion(version), m_nSubset(subset) {}

CXPLParserTrees::~CXPLParserTrees() {
  for (CXPLXMLElementParser*& root : m_pRoots) ReleaseOwned(root);
  for (CXPLXMLElementParser*& shared : m_pShared) ReleaseOwned(shared);
}

void CXPLParserTrees::SetTreeBuilder(XPL_PARSER_TREE_TYPE type, XPLParserTreeBuilder builder) {
  if (type >= 0 && type < XPL_TREE_COUNT) g_builders[type].store(builder);
}

CXPLXMLElementParser* CXPLParserTrees::GetMainEntryVersionParserTree() {
  return XPLMainVersionElementParser();
}

CXPLXMLElementParser* CXPLParserTrees::GetParserTree(XPL_PARSER_TREE_TYPE type) {
  if (type < 0 || type >= XPL_TREE_COUNT) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_pRoots[type]) return m_pRoots[type];
  XPLParserTreeBuilder builder = g_builders[type].load();
  if (!builder) return m_pRoots[type] = XPLNullElementParser();
  try {
    CXPLXMLElementParser* root = builder(*this);
    if (root && !root->IsNull()) root->AddRef();
    m_pRoots[type] = root;
  } catch (long) {
    m_pRoots[type] = nullptr;
  } catch (const std::bad_alloc&) {
    m_pRoots[type] = nullptr;
  }
  return m_pRoots[type];
}

CXPLXMLElementParser* CXPLParserTrees::GetSharedNode(XPL_SHARED_NODE_TYPE type,
                                                     XPLParserTreeBuilder builder) {
  if (type < 0 || type >= XPL_SHARED_COUNT) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_pShared[type] && builder) {
    CXPLXMLElementParser* node = builder(*this);  // a throw goes to the root's builder
    if (node && !node->IsNull()) node->AddRef();
    m_pShared[type] = node;
  }
  return m_pShared[type];
}

bool CXPLParserTrees::Excluded(KTVF_SUBSET mask, KTVF_VERSION minimum) const {
  return m_nVersion < minimum || (m_nSubset == 0 && mask == 0);
}

CXPLXMLElementParser* CXPLParserTrees::NewElem(const wchar_t* name, int occurrence,
                                               KTVF_SUBSET mask, KTVF_VERSION minimum,
                                               KTVF_VERSION deprecatedFrom) {
  if (Excluded(mask, minimum)) return XPLNullElementParser();
  CXPLXMLElementParser* node = new (std::nothrow) CXPLXMLElementParser(name, occurrence);
  if (!node) throw 8L;
  if (m_nVersion >= deprecatedFrom) node->SetDeprecated(true);
  return node;
}

CXPLXMLAttributeParser* CXPLParserTrees::NewAttr(const wchar_t* name, int occurrence,
                                                 KTVF_SUBSET mask, KTVF_VERSION minimum,
                                                 KTVF_VERSION deprecatedFrom) {
  if (Excluded(mask, minimum)) return XPLNullAttributeParser();
  CXPLXMLAttributeParser* node = new (std::nothrow) CXPLXMLAttributeParser(name, occurrence);
  if (!node) throw 8L;
  if (m_nVersion >= deprecatedFrom) node->SetDeprecated(true);
  return node;
}

CXPLXMLTextNodeParser* CXPLParserTrees::NewText(KTVF_SUBSET mask, KTVF_VERSION minimum,
                                                KTVF_VERSION deprecatedFrom) {
  if (Excluded(mask, minimum)) return XPLNullTextNodeParser();
  CXPLXMLTextNodeParser* node = new (std::nothrow) CXPLXMLTextNodeParser();
  if (!node) throw 8L;
  if (m_nVersion >= deprecatedFrom) node->SetDeprecated(true);
  return node;
}

// ---- CXPLParserTreesMgr

CXPLParserTreesMgr::~CXPLParserTreesMgr() {
  for (auto& entry : m_mapTrees) delete entry.second;
  m_mapTrees.clear();
}

CXPLParserTrees* CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION version, KTVF_SUBSET subset) {
  return s_ParserTreesMgr.Get(version, subset);
}

CXPLParserTrees* CXPLParserTreesMgr::Get(KTVF_VERSION version, KTVF_SUBSET subset) {
  // Nothing is added or deprecated after 1.2: later versions share its trees.
  if (version > KTVF_VERSION_12) version = KTVF_VERSION_12;
  std::lock_guard<std::mutex> guard(m_lock);
  VerionSpec key{version, subset};
  auto found = m_mapTrees.find(key);
  if (found != m_mapTrees.end()) return found->second;
  CXPLParserTrees* trees = new (std::nothrow) CXPLParserTrees(version, subset);
  if (!trees) return nullptr;
  try {
    m_mapTrees.emplace(key, trees);
  } catch (const std::bad_alloc&) {
    delete trees;
    return nullptr;
  }
  return trees;
}
