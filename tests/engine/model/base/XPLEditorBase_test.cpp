// The editor base: makers, change notices climbing a tree with part boundaries, the save
// batch that keeps flags until a commit, the move inside a child list and the page-range
// remap of a page copy.
#include "engine/model/base/XPLEditorBase.h"

#include "engine/model/base/CXPLIDBase.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A tree node whose kind says which editor it gets: a part of its own or a plain object.
class Node : public CXPLObject {
 public:
  explicit Node(XPL_OBJ_TYPE type) : m_type(type) {}
  XPL_OBJ_TYPE GetObjType() const override { return m_type; }
  // EditorOnce keeps the editor it makes, so later calls give the same pointer. The plain type
  // named here is used only when no maker is set for the node's kind.
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

 private:
  XPL_OBJ_TYPE m_type;
};

// Records the descendant notices that reach the top of the tree.
class TopEditor : public CXPLEditorObject {
 public:
  using CXPLEditorObject::CXPLEditorObject;
  // Neither override calls the base, so a notice ends here and is only counted.
  void OnDescendentChange() override { ++descendant; }
  void OnChildChange(CXPLObject*, XPL_MODIFY_TYPE) override { ++child; }
  int descendant = 0;
  int child = 0;
};

CXPLEditorObject* MakePart(CXPLObject* target) { return new CXPLPartEditorObject(target); }
CXPLEditorObject* MakeTop(CXPLObject* target) { return new TopEditor(target); }

// Builds the chain file, document, page, layer, unit, with part editors on document and page only.
// Makers and registry are set through free functions and outlive a test, so TearDown puts them
// back.
class EditorBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // document and page are parts; the file above them records what reaches it.
    XPLSetEditorMaker(XPL_OBJ_DOCUMENT, MakePart);
    XPLSetEditorMaker(XPL_OBJ_PAGE, MakePart);
    XPLSetEditorMaker(XPL_OBJ_KTVFFILE, MakeTop);
    XPLChangedLocRegistry registry;
    // The hooks forward to the part's own context, which is why the tests can read the outcome
    // from ChangedLocs().
    registry.add = [](CXPLParserContext* c, CXPLObject* o) { c->RegisterChangedLoc(o); };
    registry.remove = [](CXPLParserContext* c, CXPLObject* o) { c->UnregisterChangedLoc(o); };
    XPLSetChangedLocRegistry(registry);
    doc.SetParent(&file);
    page.SetParent(&doc);
    layer.SetParent(&page);
    unit.SetParent(&layer);
    // The nodes were linked before any had a context, so SetParent had none to pass down and each
    // is given it here.
    for (CXPLObject* o : std::initializer_list<CXPLObject*>{&file, &doc, &page, &layer, &unit})
      o->SetParserContext(&context);
  }
  void TearDown() override {
    XPLSetEditorMaker(XPL_OBJ_DOCUMENT, nullptr);
    XPLSetEditorMaker(XPL_OBJ_PAGE, nullptr);
    XPLSetEditorMaker(XPL_OBJ_KTVFFILE, nullptr);
    XPLSetChangedLocRegistry(XPLChangedLocRegistry());
  }
  // Valid only for document and page, whose maker builds a part editor; the unchecked cast would
  // be wrong for file, layer or unit. The call also makes the editor if there is none yet.
  const CXPLObjectInContainer& Flags(CXPLObject& o) {
    return static_cast<CXPLPartEditorObject*>(o.GetEditorObj())->Flags();
  }

  // Declared before the nodes, so it outlives them; each node points to it.
  CXPLParserContext context{L"/nonexistent"};
  Node file{XPL_OBJ_KTVFFILE}, doc{XPL_OBJ_DOCUMENT}, page{XPL_OBJ_PAGE};
  Node layer{XPL_OBJ_LAYER}, unit{XPL_OBJ_BASEUNIT};
};

}  // namespace

TEST_F(EditorBase, MakerIsAskedFirstAndPlainEditorKeptWithoutOne) {
  EXPECT_NE(nullptr, dynamic_cast<CXPLPartEditorObject*>(page.GetEditorObj()));
  CXPLEditorObject* plain = layer.GetEditorObj();
  // Compares the exact type, since a dynamic_cast to the base would accept a part editor too.
  EXPECT_EQ(typeid(CXPLEditorObject), typeid(*plain));
  EXPECT_EQ(page.GetEditorObj(), page.GetEditorObj());
  // The kind must be a usable slot: both the "none" kind and 64 are refused.
  EXPECT_FALSE(XPLSetEditorMaker(XPL_OBJ_NONE, MakePart));
  EXPECT_FALSE(XPLSetEditorMaker(64, MakePart));
}

TEST_F(EditorBase, DeepChangeMarksThePageOnceAndTheDocumentAsDependent) {
  // The change climbs from unit through layer to page, which is marked changed and listed. Beyond
  // that boundary the document only becomes dependent, and the file hears of a descendant.
  unit.GetEditorObj()->OnChange();
  EXPECT_TRUE(page.IsModified());
  EXPECT_TRUE(Flags(page).IsChanged());
  EXPECT_FALSE(Flags(doc).IsChanged());
  EXPECT_TRUE(Flags(doc).IsDepChanged());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(1u, context.ChangedLocs().size());
  EXPECT_EQ(1u, context.ChangedLocs().count(&page));
  auto* top = static_cast<TopEditor*>(file.GetEditorObj());
  EXPECT_EQ(1, top->descendant);
  EXPECT_EQ(0, top->child) << "a part boundary turns a child change into a dependency notice";

  // The page is already marked, so further changes below it stop there: the list keeps one entry
  // and the file's count stays 1.
  unit.GetEditorObj()->OnChange();
  layer.GetEditorObj()->OnChange(7);
  EXPECT_EQ(1u, context.ChangedLocs().size());
  EXPECT_EQ(1, top->descendant);
}

TEST_F(EditorBase, SavedPartClearsItsFlagsOnlyWhenChanged) {
  // Created and dependent do not amount to changed, so the first save leaves both set. After
  // OnChange the second save clears all three flags and takes the page off the list.
  page.GetEditorObj()->OnCreate();
  page.GetEditorObj()->OnDepChange();
  page.GetEditorObj()->OnSaveToContainer();
  EXPECT_TRUE(Flags(page).IsCreated()) << "not changed: nothing happens";
  EXPECT_TRUE(Flags(page).IsDepChanged());
  page.GetEditorObj()->OnChange();
  page.GetEditorObj()->OnSaveToContainer();
  EXPECT_FALSE(Flags(page).IsCreated());
  EXPECT_FALSE(Flags(page).IsChanged());
  EXPECT_FALSE(Flags(page).IsDepChanged());
  EXPECT_TRUE(context.ChangedLocs().empty());
}

// A part written during a save stays changed until the save commits.
TEST_F(EditorBase, SaveBatchKeepsFlagsUntilTheCommit) {
  // The failed round runs first and leaves the page changed, so the second round also shows that a
  // later commit clears what a failed one left.
  for (bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "failed");
    unit.GetEditorObj()->OnChange();
    XPLBeginSaveBatch(&context);
    page.GetEditorObj()->OnSaveToContainer();
    // The page has been written, but its flag must survive until the batch ends, or a failed save
    // would lose the change.
    EXPECT_TRUE(page.IsModified());
    XPLEndSaveBatch(&context, committed);
    EXPECT_EQ(!committed, page.IsModified());
    EXPECT_EQ(!committed, context.ChangedLocs().count(&page) == 1);
  }
  // A part freed before the commit leaves nothing for the commit to touch.
  XPLBeginSaveBatch(&context);
  {
    // Dies at the closing brace, while the batch is still open and after it was saved, so the
    // batch must have dropped its pointer by the commit.
    Node temporary{XPL_OBJ_PAGE};
    temporary.SetParserContext(&context);
    temporary.GetEditorObj()->OnChange();
    temporary.GetEditorObj()->OnSaveToContainer();
  }
  XPLEndSaveBatch(&context, true);
  EXPECT_FALSE(XPLInSaveBatch(&context));
}

TEST(MoveVectorItem, MovesOneItemAndRefusesBadIndexes) {
  struct Case { const char* name; unsigned from, to; long expect; const char* after; };
  // The target index is the item's place in the finished list. For 0 to 2, A is taken out, leaving
  // BCD, and put back at index 2, giving BCAD. Moving an item onto itself is refused, and a
  // refused move leaves the list untouched.
  const Case kCases[] = {
      {"0 to 2",        0, 2, DKR_OK,         "BCAD"},
      {"3 to 0",        3, 0, DKR_OK,         "DABC"},
      {"1 to 1",        1, 1, DKR_INVALIDARG, "ABCD"},
      {"from 4 of 4",   4, 0, DKR_INVALIDARG, "ABCD"},
      {"to 4 of 4",     0, 4, DKR_INVALIDARG, "ABCD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> items = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(c.expect, MoveVectorItem(&items, c.from, c.to));
    EXPECT_EQ(std::string(c.after), std::string(items.begin(), items.end()));
  }
  // A missing list has its own code, distinct from that of a bad index.
  EXPECT_EQ(DKR_FAILED, MoveVectorItem<int>(nullptr, 0, 1));
}

TEST(PageMove, PageRangeAndIdsRemap) {
  XPL_PAGERANGE range;
  range.m_nSourceFirst = 5;
  range.m_nTargetFirst = 10;
  range.m_nCount = 3;
  __XPLPAGEMOVEPARAM param;
  EXPECT_EQ(0u, param.MapPageIndex(7)) << "no range clears the reference";
  param.m_pPageRange = &range;
  struct Case { unsigned source, target; };
  // Three pages from 5 map to three from 10, so 7 becomes 10 + (7 - 5) = 12. Page 8 is one past
  // the range and 4 one before it; both give 0, which stands for no page.
  const Case kCases[] = {{7, 12}, {5, 10}, {8, 0}, {4, 0}, {0, 0}};
  for (const Case& c : kCases) EXPECT_EQ(c.target, param.MapPageIndex(c.source)) << c.source;

  CXPLIDBase ids(100);
  ASSERT_TRUE(ids.InitIDMapping());
  param.m_pTargetIDs = &ids;
  EXPECT_EQ(101, param.CollectID(7));
  EXPECT_EQ(101, param.CollectID(7));
  EXPECT_EQ(101, param.GetNewID(7));
  EXPECT_EQ(9, param.GetNewID(9)) << "an id never recorded stays";
  // The ratio is the first unit over the second, 0.1 / 0.2 = 0.5 in the last line. It stays 1 when
  // the flag is false or the second unit is too close to zero to divide by.
  EXPECT_DOUBLE_EQ(1.0, __XPLPAGEMOVEPARAM::UnitRatio(true, 0.1, 0.00001));
  EXPECT_DOUBLE_EQ(1.0, __XPLPAGEMOVEPARAM::UnitRatio(false, 0.1, 0.2));
  EXPECT_DOUBLE_EQ(0.5, __XPLPAGEMOVEPARAM::UnitRatio(true, 0.1, 0.2));
}

TEST_F(EditorBase, PlainMoveTakesTheTargetContextAndChanges) {
  CXPLParserContext target(L"/nonexistent");
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = &target;
  __XPLPAGEMOVEVAR var;
  // A move counts as a change: it climbs from the layer to the page as an edit would.
  EXPECT_EQ(0, layer.GetEditorObj()->DoChangeForMove(param, var));
  EXPECT_EQ(&target, layer.GetParserContext());
  EXPECT_TRUE(page.IsModified());
}
