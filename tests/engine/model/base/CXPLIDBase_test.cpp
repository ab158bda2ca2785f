// Unit-id renumbering: a copied unit and every reference to it get the same new id.
#include "engine/model/base/CXPLIDBase.h"

#include <gtest/gtest.h>

TEST(CXPLIDBase, WithoutAMappingIdsStay) {
  CXPLIDBase ids(100);
  EXPECT_EQ(10, ids.CollectID(10));
  EXPECT_EQ(10, ids.GetNewID(10));
  EXPECT_EQ(100, ids.m_nMaxID);
}

TEST(CXPLIDBase, CollectingTheSameIdTwiceGivesTheRecordedId) {
  CXPLIDBase ids(100);
  ASSERT_TRUE(ids.InitIDMapping());
  EXPECT_EQ(101, ids.CollectID(10));
  EXPECT_EQ(101, ids.CollectID(10));
  EXPECT_EQ(101, ids.m_nMaxID);  // nothing handed out that no unit owns
  EXPECT_EQ(101, ids.GetNewID(10));
  EXPECT_EQ(11, ids.GetNewID(11));
  EXPECT_EQ(102, ids.CollectID(11));
  EXPECT_EQ(102, ids.GetNewID(11));
  EXPECT_EQ(100, ids.BaseID());
}

TEST(CXPLIDBase, AFreshMappingForgetsTheLastCopy) {
  CXPLIDBase ids(5);
  ASSERT_TRUE(ids.InitIDMapping());
  EXPECT_EQ(6, ids.CollectID(1));
  ASSERT_TRUE(ids.InitIDMapping());
  EXPECT_EQ(1, ids.GetNewID(1));
  EXPECT_EQ(7, ids.CollectID(1));  // ids keep growing across copies
}

TEST(CXPLIDBase, NegativeAndHugeOldIdsAreKeysNotIndexes) {
  CXPLIDBase ids(0);
  ASSERT_TRUE(ids.InitIDMapping());
  const long kOld[] = {-1, -2147483647L - 1, 2147483647L};
  long expect = 1;
  for (long old : kOld) {
    SCOPED_TRACE(old);
    EXPECT_EQ(expect, ids.CollectID(old));
    EXPECT_EQ(expect, ids.GetNewID(old));
    ++expect;
  }
}

// 0 names no unit: it keeps 0, takes no id and records nothing, so a reference of 0 read
// after it still names nothing.
TEST(CXPLIDBase, ZeroIsNoUnitAndIsNotCollected) {
  CXPLIDBase ids(100);
  ASSERT_TRUE(ids.InitIDMapping());
  EXPECT_EQ(0, ids.CollectID(0));
  EXPECT_EQ(100, ids.m_nMaxID);
  EXPECT_EQ(0, ids.GetNewID(0));
  EXPECT_EQ(101, ids.CollectID(7));
  EXPECT_EQ(0, ids.CollectID(0));
  EXPECT_EQ(101, ids.m_nMaxID);
}
