// QXList: growth rule, slot layout at both ends, copy-on-write isolation and element lifetime.
#include "libs/tools/qxlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/tools/qxstring.h"

namespace {

// Counts live copies, so leaks and double destruction show.
struct Counted {
  static int live;
  static int copies;
  int v;
  explicit Counted(int x) : v(x) { ++live; }
  // With a copy constructor declared there is no implicit move, so moving a Counted counts as a
  // copy as well.
  Counted(const Counted& o) : v(o.v) { ++live; ++copies; }
  // Assignment neither creates nor ends an object, so the live count stays as it is.
  Counted& operator=(const Counted& o) { v = o.v; return *this; }
  ~Counted() { --live; }
  bool operator==(const Counted& o) const { return v == o.v; }
};
int Counted::live = 0;
int Counted::copies = 0;

class QXListTest : public ::testing::Test {
 protected:
  void SetUp() override { Counted::live = Counted::copies = 0; }
  // Runs after the test body has ended and its lists are gone. A positive count means a leak, a
  // negative one a double destruction.
  void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

std::vector<int> Values(const QXList<Counted>& l) {
  std::vector<int> out;
  for (int i = 0; i < l.size(); ++i) out.push_back(l.at(i).v);
  return out;
}

TEST_F(QXListTest, GrowthRuleGivesTheStatedCapacities) {
  struct Case { int alloc; int extra; int expect; };
  // The sum of both numbers is rounded up and the extra taken off again: 4 + 20 = 24 goes to 32
  // and leaves 12, 44 + 20 = 64 is kept and leaves 44, 48 + 20 = 68 goes to 128 and leaves 108.
  // The last row stops at the largest int.
  const Case kCases[] = {
      {0, 0, 0},      {4, 20, 12},   {16, 20, 20},     {44, 20, 44},
      {48, 20, 108},  {4076, 20, 4076}, {4080, 20, 8172}, {0x3FFFFFFF, 0, 2147483647},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.alloc << "+" << c.extra);
    EXPECT_EQ(MListData::allocmore(c.alloc, c.extra), c.expect);
  }

  QXList<int*> l;
  EXPECT_EQ(l.size(), 0);
  EXPECT_EQ(l.capacity(), 0);
  std::vector<int> seen;
  int x = 0;
  for (int i = 0; i < 4091; ++i) {
    l.append(&x);
    if (seen.empty() || seen.back() != l.capacity()) seen.push_back(l.capacity());
  }
  // These match the rule at 4 units per slot and 20 extra. The first element gives 4 + 20, so 12
  // units or 3 slots; the twelfth gives 48 + 20, so 108 units or 27 slots. The loop count fills
  // the last capacity exactly.
  const std::vector<int> expect = {3, 5, 7, 9, 11, 27, 59, 123, 251, 507, 1019, 2043, 4091};
  EXPECT_EQ(seen, expect);
}

TEST_F(QXListTest, PrependUsesSlotsAtTheFront) {
  QXList<Counted> l;
  for (int i = 1; i <= 3; ++i) l.append(Counted(i));
  EXPECT_EQ(l.capacity(), 3);
  EXPECT_EQ(l.firstSlot(), 0);
  l.prepend(Counted(0));
  EXPECT_EQ(l.capacity(), 5);
  EXPECT_EQ(l.firstSlot(), 1);  // old elements moved to slots 2..4
  EXPECT_EQ(Values(l), (std::vector<int>{0, 1, 2, 3}));
  // Slot 0 was left free by the prepend before, so this one neither grows the block nor moves an
  // element.
  l.push_front(Counted(-1));
  EXPECT_EQ(l.firstSlot(), 0);
  EXPECT_EQ(l.capacity(), 5);
  EXPECT_EQ(Values(l), (std::vector<int>{-1, 0, 1, 2, 3}));
}

TEST_F(QXListTest, AppendMovesDownInsteadOfGrowing) {
  QXList<Counted> l;
  for (int i = 0; i < 9; ++i) l.append(Counted(i));
  EXPECT_EQ(l.capacity(), 9);
  for (int i = 0; i < 7; ++i) l.removeAt(0);  // begin moves to 7 > 2 * 9 / 3
  EXPECT_EQ(l.firstSlot(), 7);
  // The two elements left sit in slots 7 and 8, so the end of the block is reached although most
  // of it is free. Moving them to slots 2 and 3 leaves room on both sides, and the new element
  // takes slot 4.
  l.append(Counted(9));
  EXPECT_EQ(l.capacity(), 9);
  EXPECT_EQ(l.firstSlot(), 2);
  EXPECT_EQ(Values(l), (std::vector<int>{7, 8, 9}));
}

TEST_F(QXListTest, RemoveAtIgnoresOutOfRangeAndMovesTheShorterSide) {
  QXList<Counted> l;
  for (int i = 0; i < 5; ++i) l.append(Counted(i));
  l.removeAt(-1);
  l.removeAt(l.size());
  EXPECT_EQ(Values(l), (std::vector<int>{0, 1, 2, 3, 4}));
  // One element lies before index 1 and three behind it, so element 0 moves up a slot and slot 0
  // falls free.
  l.removeAt(1);  // front side shorter: begin advances
  EXPECT_EQ(l.firstSlot(), 1);
  // The list is now 0, 2, 3, 4, so this removes the 3. Two elements lie before it and one behind,
  // so the 4 moves down and the front stays.
  l.removeAt(2);  // back side shorter
  EXPECT_EQ(l.firstSlot(), 1);
  EXPECT_EQ(Values(l), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(Counted::live, 3);
}

TEST_F(QXListTest, CopiesShareUntilOneSideChanges) {
  struct Case { const char* name; void (*change)(QXList<Counted>&); std::vector<int> after; };
  // The write cases change an element through a reference or an iterator, so the non-const at()
  // and begin() must separate the list before they hand one out. "l += l" must take the old length
  // as its limit, or it would chase its own growing end.
  const Case kCases[] = {
      {"append", [](QXList<Counted>& l) { l.append(Counted(9)); }, {1, 2, 3, 9}},
      {"prepend", [](QXList<Counted>& l) { l.prepend(Counted(0)); }, {0, 1, 2, 3}},
      {"removeAt", [](QXList<Counted>& l) { l.removeAt(1); }, {1, 3}},
      {"clear", [](QXList<Counted>& l) { l.clear(); }, {}},
      {"at write", [](QXList<Counted>& l) { l.at(0).v = 7; }, {7, 2, 3}},
      {"iterator write", [](QXList<Counted>& l) { (*l.begin()).v = 5; }, {5, 2, 3}},
      {"append list", [](QXList<Counted>& l) { l += l; }, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      QXList<Counted> original;
      for (int i = 1; i <= 3; ++i) original.append(Counted(i));
      // Filling the list copied the temporaries, so the count starts again here and covers just
      // the sharing.
      Counted::copies = 0;
      QXList<Counted> copy(original);
      QXList<Counted> assigned;
      assigned = original;
      EXPECT_EQ(Counted::copies, 0);  // sharing copies nothing
      c.change(copy);
      EXPECT_EQ(Values(copy), c.after);
      EXPECT_EQ(Values(original), (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(Values(assigned), (std::vector<int>{1, 2, 3}));
    }
    // Checked outside the inner scope, when all three lists are gone: a block that was shared must
    // be destroyed once, not once for each list.
    EXPECT_EQ(Counted::live, 0);
  }
}

TEST_F(QXListTest, PointerListsNeverDeleteTheirTargets) {
  // Both live on the stack, so a list that deleted its pointers would destroy them a second time.
  Counted a(1), b(2);
  {
    QXList<Counted*> l;
    l.append(&a);
    l.append(&b);
    QXList<Counted*> c = l;
    c.removeAt(0);
    c.clear();
    // Removing and clearing in the copy must not reach the list it came from, which still holds
    // both pointers.
    EXPECT_EQ(l.at(1), &b);
  }
  EXPECT_EQ(Counted::live, 2);
  QXList<const char*> names;
  names.append("x");
  EXPECT_STREQ(names.at(0), "x");
}

// A pointer element lives in its slot, so the reference handed in points into the very block
// that appending grows or shifts.
TEST_F(QXListTest, PointerListTakesItsOwnElementWhileTheBlockMoves) {
  int v[3] = {0, 1, 2};
  struct Case { const char* name; void (*change)(QXList<int*>&); std::vector<int> after; };
  // The expected values are indexes into v, so {2, 0, 1, 2} means that the pointer to v[2] now
  // stands in front as well. The value has to be taken out of its slot before the block moves.
  const Case kCases[] = {
      {"append grows the block", [](QXList<int*>& l) { l.append(l.at(1)); }, {0, 1, 2, 1}},
      {"push_back of the last", [](QXList<int*>& l) { l.push_back(l[2]); }, {0, 1, 2, 2}},
      {"prepend grows and shifts", [](QXList<int*>& l) { l.prepend(l.at(2)); }, {2, 0, 1, 2}},
      {"push_front of the first", [](QXList<int*>& l) { l.push_front(l[0]); }, {0, 0, 1, 2}},
      {"through a const view", [](QXList<int*>& l) {
         const QXList<int*>& view = l;
         l.prepend(view.at(1));
       }, {1, 0, 1, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXList<int*> l;
    for (int& x : v) l.append(&x);
    ASSERT_EQ(l.capacity(), 3);  // full: the next element moves the block
    c.change(l);
    std::vector<int> got;
    for (int i = 0; i < l.size(); ++i) {
      int which = -1;  // compared, never followed: a stale slot may hold anything
      for (int k = 0; k < 3; ++k)
        if (l.at(i) == &v[k]) which = k;
      got.push_back(which);
    }
    EXPECT_EQ(got, c.after);
  }
}

TEST_F(QXListTest, IndexOfCountsNegativeFromTheEnd) {
  QXList<Counted> l;
  for (int v : {5, 6, 5, 7}) l.append(Counted(v));
  struct Case { const char* name; int value; int from; int expect; };
  // A start of -1 means the last element, so 7 is found there and 5 is not. A start too far below
  // zero counts as 0, and a start equal to the size finds nothing.
  const Case kCases[] = {
      {"first", 5, 0, 0},        {"after first", 5, 1, 2},  {"last only hit", 7, -1, 3},
      {"last only miss", 5, -1, -1}, {"at size", 7, 4, -1}, {"far negative", 6, -99, 1},
      {"absent", 8, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(l.indexOf(Counted(c.value), c.from), c.expect);
  }
}

TEST_F(QXListTest, RecordsOfStringsSurviveCopiesAndIteration) {
  QXList<QXString> l;
  l.append(QXString("你好"));
  l.append(QXString("😀"));
  QXList<QXString> copy = l;
  int n = 0;
  // begin() on the copy must give it a block of its own, or the "!" would turn up in the first
  // list too.
  for (QXList<QXString>::iterator it = copy.begin(); it != copy.end(); it++) {
    *it += L"!";
    ++n;
  }
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(l.at(0) == QXString("你好"));
  EXPECT_TRUE(copy.at(1) == QXString("😀!"));
  const QXList<QXString>& cl = l;
  int m = 0;
  for (const QXString& s : cl) m += s.GetLength();
  // Two characters and one: the length counts characters, not UTF-8 bytes (10) or UTF-16 units
  // (4). Had the appended "!" leaked in, it would be 5.
  EXPECT_EQ(m, 3);
}

}  // namespace
