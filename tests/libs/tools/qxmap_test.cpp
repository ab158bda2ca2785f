// QXMap: key order, insert versus insertMulti, unite, removal and copy-on-write.
#include "libs/tools/qxmap.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "libs/tools/qxstring.h"
#include "tests/libs/tools/qxstring_testutil.h"

namespace {

using Headers = QXMap<QXString, QXString>;
using Entries = std::vector<std::pair<std::string, std::string>>;

using qx::test::U8;

// Collects entries in iteration order as UTF-8 pairs, so one comparison checks order, values and
// repeated keys together.
Entries Dump(const Headers& m) {
  Entries out;
  for (Headers::const_iterator it = m.begin(); it != m.end(); ++it) out.push_back({U8(it.key()), U8(it.value())});
  return out;
}

TEST(QXMapTest, KeepsKeysInCodePointOrder) {
  Headers m;
  // Keys differing only in case are distinct, so all six stay. Capitals sort before small letters
  // ("H" is 0x48, "a" is 0x61), and the CJK key comes last.
  for (const char* k : {"host", "Host", "Content-Length", "accept", "你好", "Accept"}) m.insert(QXString(k), QXString(k));
  EXPECT_EQ(m.size(), 6);
  Entries e = Dump(m);
  std::vector<std::string> keys;
  for (auto& kv : e) keys.push_back(kv.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"Accept", "Content-Length", "Host", "accept", "host", "你好"}));
  EXPECT_TRUE(m.value(QXString("Host")) == QXString("Host"));
  // "HOST" matches neither "Host" nor "host", so the caller's default comes back.
  EXPECT_TRUE(m.value(QXString("HOST"), QXString("none")) == QXString("none"));
}

TEST(QXMapTest, InsertReplacesAndInsertMultiAddsInFront) {
  struct Case { const char* name; bool multi; int size; Entries expect; };
  // Both rows start from a=1, b=x. insert overwrites a and keeps two entries; insertMulti puts a=2
  // ahead of a=1 and makes three.
  const Case kCases[] = {
      {"insert replaces", false, 2, {{"a", "2"}, {"b", "x"}}},
      {"insertMulti adds first", true, 3, {{"a", "2"}, {"a", "1"}, {"b", "x"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Headers m;
    m.insert(QXString("a"), QXString("1"));
    m.insert(QXString("b"), QXString("x"));
    const QXString key("a"), value("2");
    if (c.multi) m.insertMulti(key, value);
    else m.insert(key, value);
    EXPECT_TRUE(key == L"a" && value == L"2");  // named strings are copied, not taken
    EXPECT_EQ(m.size(), c.size);
    EXPECT_EQ(Dump(m), c.expect);
    EXPECT_TRUE(m.value(QXString("a")) == QXString("2"));  // the first of equal keys
    // The key "b" occurs once in either row, so insert replaces its value and the size stays as it
    // was.
    m.insert(QXString("b"), QXString("y"));  // a replaced value taken from a temporary
    EXPECT_EQ(m.size(), c.size);
    EXPECT_TRUE(m.value(QXString("b")) == QXString("y"));
  }
}

TEST(QXMapTest, UniteKeepsBothAndPutsTheOthersFirst) {
  Headers mine, other;
  mine.insert(QXString("a"), QXString("mine"));
  mine.insert(QXString("c"), QXString("mine"));
  other.insert(QXString("a"), QXString("other"));
  other.insert(QXString("b"), QXString("other"));
  mine.unite(other);
  // For the shared key "a" the entry from other stands first, so a plain value("a") would now find
  // that one.
  EXPECT_EQ(Dump(mine), (Entries{{"a", "other"}, {"a", "mine"}, {"b", "other"}, {"c", "mine"}}));
  EXPECT_EQ(Dump(other), (Entries{{"a", "other"}, {"b", "other"}}));
  Headers self;
  self.insertMulti(QXString("k"), QXString("1"));
  self.insertMulti(QXString("k"), QXString("2"));
  // Before the call the map holds 2, 1, newest first. Uniting it with itself must add those two
  // entries once and stop, not go on walking the entries it is adding.
  self.unite(self);
  EXPECT_EQ(Dump(self), (Entries{{"k", "2"}, {"k", "1"}, {"k", "2"}, {"k", "1"}}));
}

TEST(QXMapTest, CopiesAreIsolatedOnWrite) {
  // The lambdas capture nothing, so they convert to this plain function pointer.
  struct Case { const char* name; void (*change)(Headers&); Entries after; };
  const Case kCases[] = {
      {"insert", [](Headers& m) { m.insert(QXString("z"), QXString("9")); }, {{"k1", "v1"}, {"k2", "v2"}, {"z", "9"}}},
      {"replace", [](Headers& m) { m.insert(QXString("k1"), QXString("new")); }, {{"k1", "new"}, {"k2", "v2"}}},
      {"clear", [](Headers& m) { m.clear(); }, {}},
      {"remove", [](Headers& m) { EXPECT_EQ(m.remove(QXString("k1")), 1); }, {{"k2", "v2"}}},
      {"subscript", [](Headers& m) { m[QXString("k2")] = QXString("s"); }, {{"k1", "v1"}, {"k2", "s"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Headers m;
    m.insert(QXString("k1"), QXString("v1"));
    m.insert(QXString("k2"), QXString("v2"));
    Headers copy(m);
    Headers assigned;
    // Assignment is covered next to copy construction: changing copy must leave both the source
    // and this second sharer as they were.
    assigned = m;
    c.change(copy);
    EXPECT_EQ(Dump(copy), c.after);
    EXPECT_EQ(Dump(m), (Entries{{"k1", "v1"}, {"k2", "v2"}}));
    EXPECT_EQ(Dump(assigned), (Entries{{"k1", "v1"}, {"k2", "v2"}}));
  }
}

TEST(QXMapTest, ManyEntriesStayOrderedThroughRemovalsAndCopies) {
  // 7919 and 5000 have no common factor, so (i * 7919) % 5000 yields each key from 0 to 4999
  // exactly once, and the largest product, 39587081, fits an int.
  QXMap<int, int> m;
  // A fixed scrambled order exercises every level of the skip list.
  for (int i = 0; i < 5000; ++i) m.insert((i * 7919) % 5000, i);
  EXPECT_EQ(m.size(), 5000);
  for (int i = 0; i < 5000; i += 2) EXPECT_EQ(m.remove(i), 1);
  // Key 2 went in the loop above, so removing it again reports 0.
  EXPECT_EQ(m.remove(2), 0);
  QXMap<int, int> copy = m;
  // The copy is taken after the removals, so this insert has to separate it from a map that has
  // already been thinned out.
  copy.insert(-1, 0);
  int expect = 1, n = 0;
  // The even keys are gone, so the walk must meet 1, 3, 5 and so on up to 4999, which makes 2500
  // entries.
  for (QXMap<int, int>::const_iterator it = m.begin(); it != m.end(); ++it, expect += 2, ++n) {
    ASSERT_EQ(it.key(), expect);
  }
  EXPECT_EQ(n, 2500);
  EXPECT_EQ(copy.size(), 2501);
  EXPECT_TRUE(copy.contains(-1));
  EXPECT_FALSE(m.contains(-1));
  // 39587081 % 5000 is 2081, an odd key that survived the removals and still holds the i it was
  // inserted with.
  EXPECT_EQ(m.value(4999 * 7919 % 5000), 4999);
}

TEST(QXMapTest, RemoveTakesEveryEqualKey) {
  Headers m;
  m.insertMulti(QXString("Set-Cookie"), QXString("a"));
  m.insertMulti(QXString("Set-Cookie"), QXString("b"));
  m.insert(QXString("X"), QXString("y"));
  // remove returns how many entries it took, here both cookies, and leaves the other key in place.
  EXPECT_EQ(m.remove(QXString("Set-Cookie")), 2);
  EXPECT_EQ(Dump(m), (Entries{{"X", "y"}}));
  EXPECT_TRUE(Headers().isEmpty());
}

}  // namespace
