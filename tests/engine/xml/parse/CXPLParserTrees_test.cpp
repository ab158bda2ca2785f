// The trees manager: one object per (version, subset), later versions sharing 1.2's, one
// object when many threads ask at once; the node constructors' version rules and deprecated
// marks as a document meets them.
#include "engine/xml/parse/CXPLParserTrees.h"

#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks that a version and subset pair selects one shared trees object, and that the version
// limits given when a node is made decide how a document's elements and attributes are received.
// BuildDoc makes a small tree through a trees object; Codes runs a document over it and returns
// what was logged, in order. Objects from the manager outlive a test, so the thread and document
// tests each use a subset that no other test here asks for. Trees built on the stack show the
// exclusion rules without the manager.
TEST(CXPLParserTreesMgr, OneObjectPerPair) {
  CXPLParserTrees* full = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  ASSERT_NE(full, nullptr);
  struct Row {
    const char* name;
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    bool same;
  };
  const Row rows[] = {
      {"1.2 Full again", 0x102, KTVF_SUBSET_FULL, true},
      {"1.3 builds the 1.2 trees", 0x103, KTVF_SUBSET_FULL, true},
      {"2.0 builds the 1.2 trees", 0x200, KTVF_SUBSET_FULL, true},
      {"1.2 A is another", 0x102, KTVF_SUBSET_A, false},
      {"1.1 Full is another", 0x101, KTVF_SUBSET_FULL, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees == full, row.same);
    EXPECT_EQ(trees->Subset(), row.subset);
  }
  // The shared object reports the version it was built for: asking with 0x200 gives 0x102, so the
  // version a caller asked for can't be read back from it.
  EXPECT_EQ(CXPLParserTreesMgr::GetParserTrees(0x200, KTVF_SUBSET_FULL)->Version(), 0x102u);
}

TEST(CXPLParserTreesMgr, ThreadsAskingAtOnceGetOneObject) {
  constexpr int kThreads = 8;
  // Sized before any thread starts; each thread writes its own slot, so the vector needs no lock,
  // and it is read only after the joins.
  std::vector<CXPLParserTrees*> got(kThreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      // A start gate: each thread counts itself in and spins until all eight have, so the requests
      // overlap instead of running one after another.
      while (ready.load() < kThreads) {
      }
      // No other test here asks for this pair, so the first request for it falls inside the race.
      got[i] = CXPLParserTreesMgr::GetParserTrees(0x101, KTVF_SUBSET_M);
      got[i]->GetSharedNode(XPL_SHARED_LAYER, [](CXPLParserTrees& t) {
        return t.NewElem(L"Layer", XPL_OCCUR_ANY, KTVF_MASK_ALL, KTVF_VERSION_10,
                         KTVF_VERSION_NEVER);
      });
    });
  for (std::thread& t : threads) t.join();
  for (CXPLParserTrees* trees : got) EXPECT_EQ(trees, got[0]);
  // The node exists by now, so no builder is needed to get it.
  CXPLXMLElementParser* layer = got[0]->GetSharedNode(XPL_SHARED_LAYER, nullptr);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->RefCount(), 1);  // built by one thread, held by the trees object alone
}

// A small tree: Doc { Info { Title attr, Old attr deprecated from 1.1, New elem from 1.2,
// Color elem deprecated from 1.1 } }.
CXPLXMLElementParser* BuildDoc(CXPLParserTrees& t) {
  // The last two arguments are the version a node starts at and the one it is deprecated from;
  // KTVF_VERSION_NEVER leaves it current.
  CXPLXMLElementParser* doc =
      t.NewElem(L"Doc", XPL_OCCUR_ONCE, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  CXPLXMLElementParser* info =
      t.NewElem(L"Info", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER);
  info->AddAttribute(
      t.NewAttr(L"Title", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_NEVER));
  info->AddAttribute(
      t.NewAttr(L"Old", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_11));
  // In a 1.0 or 1.1 tree this gives a null node, and the document's New is then logged as
  // unexpected.
  info->AddChildElem(
      t.NewElem(L"New", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_12, KTVF_VERSION_NEVER));
  info->AddChildElem(
      t.NewElem(L"Color", XPL_OCCUR_OPTIONAL, KTVF_MASK_ALL, KTVF_VERSION_10, KTVF_VERSION_11));
  // The test document has no text inside Info, so none of the expected codes depend on this node.
  info->AddTextNode(t.NewText(KTVF_MASK_ALL, KTVF_VERSION_12, KTVF_VERSION_NEVER));
  doc->AddChildElem(info);
  return doc;
}

std::vector<long> Codes(CXPLXMLElementParser* root, const std::string& xml) {
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  // BuildDoc attaches no writers, so any address will do as the root object.
  int object = 0;
  CXPLParserSAXHandler handler(root, &object, &logger);
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  // Unexpected and deprecated nodes are logged without failing the parse, hence 0 even where codes
  // are expected.
  EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                         static_cast<unsigned>(xml.size())),
            0);
  std::vector<long> codes;
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    logger.GetLog(i, r);
    codes.push_back(r.code);
    CXPLParserLogger::FreeResult(r);
  }
  return codes;
}

TEST(CXPLParserTrees, VersionRulesAsADocumentMeetsThem) {
  // Must come before the first GetDocumentParserTree, which builds the tree once and keeps it.
  CXPLParserTrees::SetTreeBuilder(XPL_TREE_DOCUMENT, &BuildDoc);
  const std::string xml = "<Doc><Info Title='t' Old='o'><New/><Color/></Info></Doc>";
  struct Row {
    const char* name;
    KTVF_VERSION version;
    std::vector<long> codes;
  };
  // Codes follow document order: at 1.1 Old warns with Info's start tag, then New is unexpected,
  // then Color warns. At 1.2 New is accepted, which leaves the two warnings.
  const Row rows[] = {
      {"1.0: nothing deprecated, New unknown", 0x100, {XPL_LOG_UNEXPECTEDELEM}},
      {"1.1: deprecated attribute and element warn", 0x101,
       {XPL_LOG_DEPRECATEDATTR, XPL_LOG_UNEXPECTEDELEM, XPL_LOG_DEPRECATEDELEM}},
      {"1.2: New known", 0x102, {XPL_LOG_DEPRECATEDATTR, XPL_LOG_DEPRECATEDELEM}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, KTVF_SUBSET_P);
    CXPLXMLElementParser* root = trees->GetDocumentParserTree();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(trees->GetDocumentParserTree(), root);  // built once
    EXPECT_EQ(Codes(root, xml), row.codes);
  }
}

TEST(CXPLParserTrees, ExclusionRules) {
  // Made directly, so that one of them can have subset 0.
  CXPLParserTrees v10(0x100, KTVF_SUBSET_FULL);
  CXPLParserTrees none(0x102, 0);
  struct Row {
    const char* name;
    CXPLParserTrees* trees;
    KTVF_SUBSET mask;
    KTVF_VERSION minimum;
    bool null;
  };
  const Row rows[] = {
      {"below the minimum version", &v10, KTVF_MASK_ALL, KTVF_VERSION_11, true},
      {"at the minimum version", &v10, KTVF_MASK_ALL, KTVF_VERSION_10, false},
      {"no subset and no mask", &none, 0, KTVF_VERSION_10, true},
      {"no subset, any mask", &none, KTVF_MASK_NOT_A, KTVF_VERSION_10, false},
      {"a subset outside the mask is still built", &v10, KTVF_SUBSET_A, KTVF_VERSION_10, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLXMLElementParser* e =
        row.trees->NewElem(L"E", XPL_OCCUR_ONCE, row.mask, row.minimum, KTVF_VERSION_NEVER);
    CXPLXMLAttributeParser* a =
        row.trees->NewAttr(L"A", XPL_OCCUR_ONCE, row.mask, row.minimum, KTVF_VERSION_NEVER);
    CXPLXMLTextNodeParser* x = row.trees->NewText(row.mask, row.minimum, KTVF_VERSION_NEVER);
    EXPECT_EQ(e->IsNull(), row.null);
    EXPECT_EQ(a->IsNull(), row.null);
    EXPECT_EQ(x->IsNull(), row.null);
    // Real nodes were never added to a tree, so the test must delete them; a null node is not the
    // caller's to delete.
    if (!row.null) {
      delete e;
      delete a;
      delete x;
    }
  }
}

// With no builder set for a kind, the result is still a non-null pointer, so callers must ask
// IsNull. Starting an element on such a root throws, here even without a logger.
TEST(CXPLParserTrees, KindWithoutBuilderIsTheNullRoot) {
  CXPLParserTrees trees(0x102, KTVF_SUBSET_FULL);
  CXPLXMLElementParser* root = trees.GetStyleTableParserTree();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->IsNull());
  int object = 0;
  CXPLParserSAXHandler handler(root, &object, nullptr);
  EXPECT_THROW(handler.StartElement(L"StyleTable"), CXPLParseAbort);
  EXPECT_EQ(CXPLParserTrees::GetMainEntryVersionParserTree()->Name(), std::wstring(L"__main"));
}

}  // namespace
