// Hit tests, rubber-band selection and id lookups of a page read from a real package: the
// topmost reference under a point, walking down the stack, annotations seen through plain
// units, tapped actions, box selection by type, the id map built once (also by eight threads)
// and refreshed only when cleared, and the block and layer of a reference.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLHitTest.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/support/testenv.h"
#include "tests/engine/page/units/unitsfixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the page's hit testing, selection and id lookup against tables of cases whose expected
// ids come from one generated package, which is made on first use and then shared by the tests.
// Page 1 holds the references and page 2 answers as an empty page. Each test builds its own page
// object through Fresh(), so its id map starts out unbuilt. BuildCount counts map builds through a
// static hook, and has to exist before the first lookup it should count.
const std::string& Book() {
  static const std::string book = units_test::FixturePackage("hittest_fixtures.py", "hittest.ktvf");
  return book;
}

// Atomic because the hook runs on whichever thread builds the map, and one test looks up ids from
// eight.
std::atomic<int> g_builds{0};
void CountBuild(const CXPLPage*) { ++g_builds; }

// Zeroes the counter and installs the hook for one scope; the destructor removes it so that later
// tests run unhooked. Hook and counter are shared by all pages, so two of these must not overlap.
struct BuildCount {
  BuildCount() {
    g_builds = 0;
    CXPLPage::s_idMapHook = &CountBuild;
  }
  ~BuildCount() { CXPLPage::s_idMapHook = nullptr; }
};

long IdOf(const CXPLGraphicRef* ref) { return ref ? ref->GetID() : 0; }

class HitTest : public units_test::PackageTest {
 protected:
  void SetUp() override {
    // A fatal failure inside OpenPackage returns only from that function. The wrapper ends SetUp
    // too, before doc_ is used.
    ASSERT_NO_FATAL_FAILURE(OpenPackage(Book()));
    ASSERT_EQ(2u, doc_->GetPageCount());
  }
  // Page numbers start at 1. The location is dereferenced unchecked, so n must be a page the
  // document has.
  std::unique_ptr<CXPLPage> Fresh(unsigned n) {
    return std::make_unique<CXPLPage>(doc_, n, *doc_->GetPageLoc(n));
  }
};

TEST_F(HitTest, TopThenDownTheStack) {
  auto page = Fresh(1);
  struct Case {
    const char* name;
    __DK_POS pos;
    long above;  // 0: none
    bool annotationsOnly;
    long expect;  // 0: none
  };
  // At (75, 50) the walk goes 12, then 11, then nothing. Reference 15 is drawn later but lies
  // elsewhere, so starting below it still gives 12.
  const Case kCases[] = {
      {"later reference on top", {75, 50}, 0, false, 12},
      {"next down is the earlier one", {75, 50}, 12, false, 11},
      {"nothing below the earlier one", {75, 50}, 11, false, 0},
      {"above not under the point: topmost before it", {75, 50}, 15, false, 12},
      {"only the earlier one under its left half", {25, 50}, 0, false, 11},
      {"plain unit over an annotation", {275, 50}, 0, false, 14},
      {"annotations only sees through it", {275, 50}, 0, true, 13},
      {"annotations only: a plain above stops nothing", {275, 50}, 14, true, 13},
      {"empty spot", {175, 50}, 0, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLGraphicRef* above = c.above ? page->GetGraphicRefByID(c.above) : nullptr;
    if (c.above) {
      ASSERT_NE(nullptr, above);
    }
    CXPLGraphicRef* got = c.above ? page->HitTestNext(c.pos, above, c.annotationsOnly)
                                  : page->HitTestTop(c.pos, c.annotationsOnly);
    EXPECT_EQ(c.expect, IdOf(got));
  }
}

TEST_F(HitTest, TopInfo) {
  auto page = Fresh(1);
  struct Case {
    const char* name;
    __DK_POS pos;
    bool hit;
    long id;
    bool annotation, action;
    int event;
  };
  // The event stays 3 where no action is found. Reference 23 is hit at both x 825 and x 875, but
  // has its action only at 825: the region limits the action, not the hit.
  const Case kCases[] = {
      {"a link's left-button action", {25, 50}, true, 11, false, true, 3},
      {"a plain unit over the link", {75, 50}, true, 12, false, false, 3},
      {"an event that is no pointer event: no action", {450, 50}, true, 15, false, false, 3},
      {"annotation and action both reported", {650, 50}, true, 16, true, true, 3},
      {"right-button link under a left-button one", {25, 250}, true, 18, false, true, 5},
      {"inside the action's region", {825, 50}, true, 23, false, true, 3},
      {"outside the action's region", {875, 50}, true, 23, false, false, 3},
      {"nothing", {175, 50}, false, 0, false, false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XEK_HITTESTINFO info;
    // A value no case expects, so a miss that wrote to the result would show.
    info.refID = -7;
    ASSERT_EQ(c.hit, page->HitTestTopInfo(c.pos, info));
    if (!c.hit) {
      EXPECT_EQ(-7, info.refID);  // untouched
      continue;
    }
    EXPECT_EQ(c.id, info.refID);
    EXPECT_EQ(XEK_UNIT_PATH, info.unitType);
    EXPECT_EQ(c.annotation, info.hasAnnotation);
    EXPECT_EQ(c.action, info.hasAction);
    EXPECT_EQ(c.event, info.event);
    if (!c.action) {
      EXPECT_EQ(1, info.operationType);
    }
    EXPECT_LE(info.boundary.x0, c.pos.x);
    EXPECT_GE(info.boundary.x1, c.pos.x);
  }
}

TEST_F(HitTest, SelectByBox) {
  auto page = Fresh(1);
  struct Case {
    const char* name;
    __DK_BOX box;
    int type;
    std::vector<long> expect;
  };
  // Corners may come in either order: (100, 100, 0, 0) selects as (0, 0, 100, 100) would. The id
  // 17 is listed twice because selection goes by reference and does not merge equal ids.
  const Case kCases[] = {
      {"reversed box inside", {100, 100, 0, 0}, XEK_GREF_SELECT_INSIDE, {11}},
      {"reversed box meeting", {100, 100, 0, 0}, XEK_GREF_SELECT_MEET, {11, 12}},
      {"touching edges meet", {150, 0, 200, 100}, XEK_GREF_SELECT_MEET, {12, 13}},
      {"touching edges are not inside", {150, 0, 200, 100}, XEK_GREF_SELECT_INSIDE, {}},
      {"any other type takes all in drawing order", {0, 0, 1, 1}, 7,
       {11, 12, 13, 14, 15, 16, 23, 18, 19, 17, 17, 21, 22}},
      {"clipped images by their clip boxes", {0, 600, 100, 700}, XEK_GREF_SELECT_INSIDE, {21}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLGraphicRef* stale[1] = {nullptr};
    CXPLGraphicRef** refs = stale;  // must be replaced
    // Starts wrong on purpose, like the list pointer, so the call must set both even when nothing
    // is selected.
    unsigned count = 99;
    ASSERT_EQ(0, page->SelectGraphicRef(c.box, c.type, refs, count));
    ASSERT_EQ(c.expect.size(), count);
    if (count == 0) {
      EXPECT_EQ(nullptr, refs);
    }
    std::vector<long> ids;
    for (unsigned i = 0; i < count; ++i) ids.push_back(IdOf(refs[i]));
    EXPECT_EQ(c.expect, ids);
    // Frees the list alone. The references stay with the page, and the next case selects from them
    // again.
    CXPLPage::FreeGraphicRefList(refs);
  }
  auto empty = Fresh(2);
  CXPLGraphicRef** refs = nullptr;
  unsigned count = 5;
  EXPECT_EQ(0, empty->SelectGraphicRef(__DK_BOX{0, 0, 1000, 1000}, 2, refs, count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, refs);
  EXPECT_EQ(nullptr, empty->HitTestTop(__DK_POS{1, 1}, false));
  CXPLPage::FreeGraphicRefList(static_cast<CXPLGraphicRef**>(nullptr));
}

TEST_F(HitTest, IdMapBuiltOnceAndRefreshedOnlyWhenCleared) {
  BuildCount builds;
  auto page = Fresh(1);
  EXPECT_EQ(nullptr, page->GetGraphicRefByID(0));
  EXPECT_EQ(nullptr, page->GetGraphicRefByID(-3));
  EXPECT_EQ(0, g_builds.load());  // no map for ids that cannot exist

  ASSERT_NE(nullptr, page->GetGraphicRefByID(11));
  // A miss does not rebuild the map: this lookup and the ones around it add up to one build.
  EXPECT_EQ(nullptr, page->GetGraphicRefByID(999));
  // Two references with id 17: the first drawn stays.
  CXPLGraphicRef* seventeen = page->GetGraphicRefByID(17);
  ASSERT_NE(nullptr, seventeen);
  // The top edge tells the two references with id 17 apart.
  EXPECT_EQ(400, seventeen->GetBoundary()->y0);
  EXPECT_EQ(1, g_builds.load());

  // A reference added to the content is found once the map is cleared.
  CXPLGraphicRef* model = page->GetGraphicRefByID(12);
  auto* added = new CXPLGraphicRef();
  added->SetID(999);
  // Borrows the unit of reference 12, because a reference without one is not answered, as the end
  // of this test shows.
  added->m_pUnit = model->m_pUnit;
  added->m_matrix = model->m_matrix;
  CXPLPageBlock* block = page->GetPageBlock(100);
  ASSERT_NE(nullptr, block);
  block->m_pUnits->push_back(added);
  // The map built earlier does not know the new reference. Clearing it makes the next lookup build
  // again, hence the count of 2.
  EXPECT_EQ(nullptr, page->GetGraphicRefByID(999));
  page->ClearCachedGRefIDMap();
  EXPECT_EQ(added, page->GetGraphicRefByID(999));
  EXPECT_EQ(2, g_builds.load());
  // An unbound reference is in the map but answers nothing.
  added->m_pUnit = nullptr;
  // The map was not cleared after the unit was removed, so the unit is checked at lookup, not only
  // when building.
  EXPECT_EQ(nullptr, page->GetGraphicRefByID(999));
}

// The page is untouched when the threads start, so they compete for the first build. Results are
// counted and checked after the join, and i is captured by value because the loop goes on changing
// it.
TEST_F(HitTest, EightThreadsBuildTheMapOnce) {
  BuildCount builds;
  auto page = Fresh(1);
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&page, &found, i] {
      if (page->HitTestTop(__DK_POS{75, 50}, false) && page->GetGraphicRefByID(11 + i % 2))
        ++found;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(8, found.load());
  EXPECT_EQ(1, g_builds.load());
}

TEST_F(HitTest, BlockAndLayerOfAReference) {
  auto page = Fresh(1);
  struct Case {
    const char* name;
    long ref;
    long block;
    int layer;
  };
  // Layers count from 0. A reference in a nested block reports that inner block, 101, with the
  // layer around it.
  const Case kCases[] = {
      {"first layer's block", 11, 100, 0},
      {"nested block", 19, 101, 0},
      {"second layer", 22, 200, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long block = -1;
    int layer = -1;
    ASSERT_EQ(0, page->GetGraphicRefPosition(page->GetGraphicRefByID(c.ref), block, layer));
    EXPECT_EQ(c.block, block);
    EXPECT_EQ(c.layer, layer);
  }
  CXPLGraphicRef stranger;
  long block = -1;
  int layer = -1;
  // Returns 0 although the reference is not on this page. Callers must preset both outputs and
  // test them, since the return value does not tell whether it was found.
  EXPECT_EQ(0, page->GetGraphicRefPosition(&stranger, block, layer));
  EXPECT_EQ(-1, block);
  EXPECT_EQ(-1, layer);

  EXPECT_EQ(page->GetGraphicRefByID(12),
            page->GetNextGraphicRefInBlock(page->GetGraphicRefByID(11)));
  // Reference 22 has nothing after it in its block.
  EXPECT_EQ(nullptr, page->GetNextGraphicRefInBlock(page->GetGraphicRefByID(22)));

  auto empty = Fresh(2);
  EXPECT_EQ(0, empty->GetGraphicRefPosition(&stranger, block, layer));
  EXPECT_EQ(-1, block);

  // A page whose part cannot be read has no references and no positions.
  CXPLPage missing(doc_, 2, CUnicodeString(L"/Doc_1/Pages/Missing.xml"));
  // An unreadable page gives an error here, where the empty page above gave 0; the outputs keep
  // their values in both.
  EXPECT_NE(0, missing.GetGraphicRefPosition(&stranger, block, layer));
  EXPECT_EQ(-1, block);
  EXPECT_EQ(nullptr, missing.HitTestTop(__DK_POS{75, 50}, false));
  EXPECT_EQ(nullptr, missing.GetGraphicRefByID(11));
  EXPECT_EQ(nullptr, missing.GetNextGraphicRefInBlock(&stranger));
  __XEK_HITTESTINFO info;
  EXPECT_FALSE(missing.HitTestTopInfo(__DK_POS{75, 50}, info));
}

}  // namespace
