// The page part's tree per version, fed small pages through the real expat reader: codes
// logged, recursive page blocks, graphic references keeping their boundary, the time line.
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps page fragments in a minimal page, parses them with the tree for the row's version and
// subset, and checks the leading codes before looking into the filled page. The same fragment may
// be accepted by one version and refused by another, so several rows differ in little but the
// version. Checks mostly start from the first block of the first layer and go down through its
// units.
std::string Page(const std::string& blocks, const std::string& tail = "") {
  return "<Page><Content><Layer Type='Body'>" + blocks + "</Layer></Content>" + tail + "</Page>";
}

// Gives null when the content, the layer or the block is absent, and looks no further than the
// first of each.
CXPLPageBlock* FirstBlock(CXPLPage& page) {
  if (!page.m_pContent || page.m_pContent->m_pLayers.empty()) return nullptr;
  CXPLLayer* layer = page.m_pContent->m_pLayers.front().get();
  return layer->m_pBlocks.empty() ? nullptr : layer->m_pBlocks.front().get();
}

TEST(XPLPageTrees, Outcomes) {
  struct Row {
    const char* name;
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    std::string xml;
    std::vector<long> codes;
    std::function<void(CXPLPage&)> check;
  };
  // The block ids count the nesting level from 1 to 4, which lets the walk below compare each id
  // with its depth. The reference sits in the innermost block.
  const std::string kDeep =
      "<PageBlock ID='1'><PageBlock ID='2'><PageBlock ID='3'><PageBlock ID='4'>"
      "<PageObject ID='9' BaseRef='5'/></PageBlock></PageBlock></PageBlock></PageBlock>";
  // The reference rows show what each version requires: 1.0 wants a Boundary and accepts a missing
  // ID, while 1.1 wants an ID and accepts a missing Boundary.
  const std::vector<Row> rows = {
      {"page blocks four deep", 0x102, KTVF_SUBSET_FULL, Page(kDeep), {},
       [](CXPLPage& p) {
         CXPLPageBlock* block = FirstBlock(p);
         int depth = 0;
         while (block) {
           ++depth;
           EXPECT_EQ(depth, block->GetID());
           CXPLPageBlock* next = nullptr;
           // Units are held through a base pointer, so the cast tells a nested block from a
           // graphic reference, for which it gives null.
           if (block->m_pUnits) next = dynamic_cast<CXPLPageBlock*>(block->m_pUnits->front());
           // Reached only in the deepest block, whose first unit is the reference. Its parent must
           // be that block, not an outer one.
           if (!next && block->m_pUnits) {
             auto* ref = dynamic_cast<CXPLGraphicRef*>(block->m_pUnits->front());
             ASSERT_NE(nullptr, ref);
             EXPECT_EQ(5, ref->m_nRefID);
             EXPECT_EQ(block, ref->GetParent());
           }
           // Null after the innermost block, which ends the loop at a depth of 4.
           block = next;
         }
         // Also catches a page with no block at all, where the loop would not run and the depth
         // would stay 0.
         EXPECT_EQ(4, depth);
       }},
      {"1.0 graphic reference without boundary", 0x100, KTVF_SUBSET_FULL,
       Page("<PageBlock ID='1'><PageObject BaseRef='5'/></PageBlock>"),
       {XPL_LOG_MISSINGATTR}, nullptr},
      {"1.1 graphic reference without boundary", 0x101, KTVF_SUBSET_FULL,
       Page("<PageBlock ID='1'><PageObject ID='2' BaseRef='5'/></PageBlock>"), {}, nullptr},
      {"boundary is kept", 0x100, KTVF_SUBSET_FULL,
       Page("<PageBlock ID='1'><PageObject BaseRef='5' Boundary='1 2 30 40'>"
            "<Clips><Area PageObject='7'/></Clips></PageObject></PageBlock>"),
       {},
       [](CXPLPage& p) {
         auto* ref = dynamic_cast<CXPLGraphicRef*>(FirstBlock(p)->m_pUnits->front());
         ASSERT_NE(nullptr, ref);
         ASSERT_NE(nullptr, ref->m_pBoundary);
         // The third number of '1 2 30 40' is a width, not a right edge: the box runs from x0 = 1
         // to x1 = 31. Read as a corner it would give 29.
         EXPECT_EQ(30, ref->m_pBoundary->x1 - ref->m_pBoundary->x0);
         ASSERT_FALSE(ref->m_pClips.empty());
         EXPECT_EQ(7, ref->m_pClips.front()->m_pAreas.front().m_nPageObject);
       }},
      {"1.1 graphic reference without id", 0x101, KTVF_SUBSET_FULL,
       Page("<PageBlock ID='1'><PageObject BaseRef='5'/></PageBlock>"),
       {XPL_LOG_MISSINGATTR}, nullptr},
      {"clip without area", 0x102, KTVF_SUBSET_FULL,
       Page("<PageBlock ID='1'><PageObject ID='2' BaseRef='5'><Clips/></PageObject>"
            "</PageBlock>"),
       {XPL_LOG_MISSINGELEM}, nullptr},
      {"time line unknown in 1.1", 0x101, KTVF_SUBSET_FULL,
       Page("", "<TimeLine><Animation RefIDList='1' Trigger='Auto'/></TimeLine>"),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"time line in 1.2", 0x102, KTVF_SUBSET_FULL,
       Page("", "<TimeLine><Animation RefIDList='1 2' Trigger='Auto'>"
                "<SetAnimation AttributeName='Alpha' To='0'/>"
                "<MotionAnimation Path='M 0 0 L 1 1'/></Animation></TimeLine>"),
       {},
       [](CXPLPage& p) {
         ASSERT_NE(nullptr, p.m_pTimeLine);
         ASSERT_FALSE(p.m_pTimeLine->m_pAnimations.empty());
         CXPLAnimation* a = p.m_pTimeLine->m_pAnimations.front().get();
         ASSERT_NE(nullptr, a->m_pRefIDs);
         EXPECT_EQ(2u, a->m_pRefIDs->size());
         ASSERT_EQ(2u, a->m_pOps.size());
         // Operations of different kinds share one list in document order, so the set operation is
         // at 0 and the motion at 1.
         auto* set = dynamic_cast<CXPLSetAnimationOp*>(a->m_pOps[0].get());
         ASSERT_NE(nullptr, set);
         EXPECT_STREQ(L"Alpha", set->m_strAttrName.GetBuffer());
         EXPECT_NE(nullptr, dynamic_cast<CXPLMotionAnimationOp*>(a->m_pOps[1].get()));
       }},
      {"custom tag of a layer in subset A", 0x102, KTVF_SUBSET_A,
       "<Page><Content><Layer><CustomTag ID='3'/></Layer></Content></Page>", {},
       [](CXPLPage& p) {
         CXPLLayer* layer = p.m_pContent->m_pLayers.front().get();
         ASSERT_FALSE(layer->m_pTagPoints.empty());
         // The tag's ID attribute is a reference and is stored as such. The layer in this row has
         // no Type, and that is accepted.
         EXPECT_EQ(3, layer->m_pTagPoints.front()->m_nRefID);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    ASSERT_NE(nullptr, trees);
    // Declared before the parse, so it is destroyed after it.
    CXPLPage page;
    SchemaParse p(trees->GetPageParserTree(), &page, row.xml);
    p.ExpectLeadingCodes(row.codes);
    // Runs after the codes are compared, and also for rows that expect errors.
    if (row.check) row.check(page);
  }
}

}  // namespace
