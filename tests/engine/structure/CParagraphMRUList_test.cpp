// The paragraph cache: eviction order and its element total when a cached paragraph is
// rebuilt with another count, pinned paragraphs surviving a small limit, a paragraph larger
// than the limit, and the structure root's limit.
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLStructureRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// A paragraph of a given element count whose count can change as a rebuild would change it.
class CountedParagraph : public IXPLParagraph {
 public:
  explicit CountedParagraph(unsigned count) : m_nCount(count) {}
  const XPLDispPieceList* FullParseParagraph(CXPLPageProvider*, bool) override {
    // The list comes back whatever the cleared flag says, and the count is not restored; only
    // Rebuild undoes a clear in this fake.
    return &m_list;
  }
  const XPLDispPieceList* GetDispPieceList() override { return m_bCleared ? nullptr : &m_list; }
  // The count falls to 0 together with the pieces. A cache that read the count after this call
  // would subtract 0 and keep a total that is too high, which the totals below would show.
  long ClearDispPieceList() override {
    m_bCleared = true;
    m_nCount = 0;
    return 0;
  }
  unsigned GetElementCount() const override { return m_nCount; }
  bool StartsWithPage(long) const override { return false; }
  bool ContainsPage(long) const override { return false; }
  bool EndsWithPageBreak() const override { return false; }
  bool ContainsPage(long, __DK_POS, double&, unsigned&) const override { return false; }
  bool ContainsPage(CXPLPage*, long, long, const __DK_GREFELEMPOS&, unsigned&) const override {
    return false;
  }
  bool GetElemIndexForPage(long, unsigned&) const override { return false; }
  long GetFixedPosition(unsigned, long&, __DK_POS&) const override { return DKR_FAILED; }
  long GetFixedPosition(CXPLPageProvider*, unsigned, long&, __DK_GREFELEMPOS&) const override {
    return DKR_FAILED;
  }
  IXEKFragmentComponent* GetFragmentCompByElemIndex(unsigned) const override { return nullptr; }

  // Changes the count without telling the list, so until the next Touch the list can only know the
  // count it recorded earlier.
  void Rebuild(unsigned count) {
    m_nCount = count;
    m_bCleared = false;
  }
  bool Cleared() const { return m_bCleared; }

 private:
  XPLDispPieceList m_list;
  unsigned m_nCount;
  bool m_bCleared = false;
};

struct Step {
  // The index is read for kTouch and kRebuild, the value for kRebuild and kCleanUp; the table
  // fills the unused ones with 0.
  enum Kind { kTouch, kRebuild, kCleanUp, kPin, kUnpin } kind;
  unsigned paragraph;  // its index
  unsigned value;      // kRebuild: new count; kCleanUp: limit
};

struct Case {
  const char* name;
  std::vector<unsigned> counts;
  std::vector<Step> steps;
  std::vector<bool> cached;  // per paragraph, at the end
  uint32_t total;
};

TEST(CParagraphMRUList, EvictionAndTotal) {
  using S = Step;
  // In the first case the touches leave the order 0, 2, 1 with a total of 120; limit 80 drops
  // paragraph 1, and a total equal to the limit stays. In the growing case the recorded total is
  // 30, and evicting paragraph 0 must take off its recorded 10, since taking off the new 100 would
  // wrap the unsigned total. The pin covers paragraphs touched after it was made: paragraph 2,
  // touched before it, still goes.
  const Case kCases[] = {
      {"least recent goes first", {40, 40, 40},
       {{S::kTouch, 0, 0}, {S::kTouch, 1, 0}, {S::kTouch, 2, 0}, {S::kTouch, 0, 0},
        {S::kCleanUp, 0, 80}},
       {true, false, true}, 80},
      {"count shrinks while cached: the total does not drift", {100, 40},
       {{S::kTouch, 0, 0}, {S::kRebuild, 0, 10}, {S::kCleanUp, 0, 50}, {S::kTouch, 1, 0},
        {S::kCleanUp, 0, 50}},
       {false, true}, 40},
      {"count grows while cached: the total does not wrap", {10, 10, 10},
       {{S::kTouch, 0, 0}, {S::kTouch, 1, 0}, {S::kTouch, 2, 0}, {S::kRebuild, 0, 100},
        {S::kCleanUp, 0, 25}},
       {false, true, true}, 20},
      {"touched again after a rebuild: the new count counts", {10, 10},
       {{S::kTouch, 0, 0}, {S::kTouch, 1, 0}, {S::kRebuild, 0, 100}, {S::kTouch, 0, 0},
        {S::kCleanUp, 0, 105}},
       {true, false}, 100},
      {"pinned range survives a small limit", {40, 40, 40},
       {{S::kTouch, 2, 0}, {S::kPin, 0, 0}, {S::kTouch, 0, 0}, {S::kCleanUp, 0, 50},
        {S::kTouch, 1, 0}, {S::kCleanUp, 0, 50}},
       {true, true, false}, 80},
      {"the pin gone, its paragraphs can go", {40, 40},
       {{S::kPin, 0, 0}, {S::kTouch, 0, 0}, {S::kTouch, 1, 0}, {S::kCleanUp, 0, 50},
        {S::kUnpin, 0, 0}, {S::kCleanUp, 0, 50}},
       {false, true}, 40},
      {"larger than the limit: kept until the next clean-up", {200, 5},
       {{S::kCleanUp, 0, 100}, {S::kTouch, 0, 0}, {S::kCleanUp, 0, 100}, {S::kTouch, 1, 0}},
       {false, true}, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the list, so the paragraphs outlive the raw pointers handed to Touch; the
    // pin, declared after the list, is gone before it.
    std::vector<std::unique_ptr<CountedParagraph>> paragraphs;
    for (unsigned count : c.counts) paragraphs.emplace_back(new CountedParagraph(count));
    CParagraphMRUList list;
    std::unique_ptr<CParagraphMRUList::Pin> pin;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case S::kTouch: list.Touch(paragraphs[step.paragraph].get()); break;
        case S::kRebuild: paragraphs[step.paragraph]->Rebuild(step.value); break;
        case S::kCleanUp: list.CleanUp(step.value); break;
        case S::kPin: pin.reset(new CParagraphMRUList::Pin(list)); break;
        case S::kUnpin: pin.reset(); break;
      }
    }
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.cached[i], list.Contains(paragraphs[i].get()));
      // Eviction must clear a paragraph and a cached one must keep its pieces, so the two flags
      // are opposites. This needs each paragraph of a case to be touched at least once, as one
      // never cached would not be cleared.
      EXPECT_EQ(!c.cached[i], paragraphs[i]->Cleared());
    }
    EXPECT_EQ(c.total, list.Total());
  }
}

TEST(CParagraphMRUList, NullIsIgnoredAndReleaseAllForgets) {
  CParagraphMRUList list;
  list.Touch(nullptr);
  EXPECT_EQ(0u, list.Size());
  CountedParagraph paragraph(7);
  list.Touch(&paragraph);
  list.ReleaseAll();
  EXPECT_EQ(0u, list.Size());
  EXPECT_EQ(0u, list.Total());
  // ReleaseAll only forgets the paragraphs; unlike an eviction it leaves their pieces alone.
  EXPECT_FALSE(paragraph.Cleared());
}

TEST(CXPLStructureRootCache, LimitIsTwiceTheLargerCountButNeverBelowTheFloor) {
  struct Row {
    const char* name;
    unsigned gathered, shown, limit;
  };
  // Twice 3000 is 6000, still below the floor; twice 50000 gives 100000. Twice 0xFFFFFFF0 would
  // wrap in 32 bits to 0xFFFFFFE0, so the limit has to stop at the largest value instead.
  const Row kRows[] = {
      {"nothing laid out", 0, 0, CXPLStructureRoot::kMinCacheElements},
      {"small layout", 1000, 3000, CXPLStructureRoot::kMinCacheElements},
      {"gathered decides", 50000, 1000, 100000},
      {"shown decides", 10, 40000, 80000},
      {"no wrap", 0xFFFFFFF0u, 0, 0xFFFFFFFFu},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CXPLStructureRoot root;
    root.SetLaidOutElementCounts(row.gathered, row.shown);
    EXPECT_EQ(row.limit, root.CacheLimit());
  }
}

}  // namespace
