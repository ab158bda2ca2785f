// Auto-built paragraphs over pieces made in memory: starts of pieces, the nearest piece to a
// page point, the point of an element, and a paragraph whose pieces were cleared.
#include "engine/structure/CXPLAutoBuildParagraph.h"

#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

CXPLDispTextPiece* Text(const wchar_t* s) { return new CXPLDispTextPiece(s, false, 0); }

TEST(AutoBuildParagraph, NearestPieceAndPointsOfElements) {
  CXPLAutoBuildParagraph p;
  p.AppendDispPiece(Text(L"abc"), 7, __DK_BOX{0, 0, 100, 10});
  p.AppendDispPiece(new CXPLDispNewLine(false), 7, __DK_BOX{0, 20, 50, 70});
  p.AppendDispPiece(Text(L""), 7, __DK_BOX{0, 75, 10, 80});
  p.AppendDispPiece(Text(L"defgh"), 7, __DK_BOX{0, 100, 100, 150});
  ASSERT_EQ(9u, p.GetElementCount());

  double distance = -1;
  unsigned element = 99;
  EXPECT_TRUE(p.ContainsPage(7, __DK_POS{50, 45}, distance, element));  // right edge of 2nd
  EXPECT_EQ(0, distance);
  EXPECT_EQ(3u, element);
  EXPECT_TRUE(p.ContainsPage(7, __DK_POS{300, 104}, distance, element));
  EXPECT_EQ(4u, element);
  EXPECT_DOUBLE_EQ(std::hypot(300, 4), distance);
  EXPECT_FALSE(p.ContainsPage(8, __DK_POS{0, 0}, distance, element));
  distance = -1;
  EXPECT_FALSE(p.ContainsPage(0, __DK_POS{0, 0}, distance, element));
  EXPECT_EQ(-1, distance);
  element = 42;
  EXPECT_FALSE(p.GetElemIndexForPage(8, element));
  EXPECT_EQ(42u, element);

  struct {
    unsigned element;
    long page;
    double x, y;
  } const kPoints[] = {{3, 7, 0, 20}, {4, 7, 0, 100}, {6, 7, 0, 110}, {9, 0, 0, 0}};
  for (const auto& k : kPoints) {
    long page = -1;
    __DK_POS pos{-1, -1};
    EXPECT_EQ(0, p.GetFixedPosition(k.element, page, pos));
    EXPECT_EQ(k.page, page) << k.element;
    EXPECT_DOUBLE_EQ(k.x, pos.x) << k.element;
    EXPECT_DOUBLE_EQ(k.y, pos.y) << k.element;
  }

  p.ClearDispPieceList();
  EXPECT_EQ(nullptr, p.GetDispPieceList());
  EXPECT_EQ(0u, p.GetElementCount());
  // It still lies on its page, built or not.
  EXPECT_TRUE(p.ContainsPage(7));
  EXPECT_FALSE(p.ContainsPage(8));
  std::set<long> pages;
  p.CollectPageIDs(pages);
  EXPECT_EQ(std::set<long>{7}, pages);
  EXPECT_EQ(nullptr, p.FullParseParagraph(nullptr, true));

  // Only the builder can make them again: a paragraph with a rebuilder gets them back.
  p.SetRebuilder([](CXPLPageProvider*) {
    auto again = std::make_unique<CXPLAutoBuildParagraph>();
    again->AppendDispPiece(Text(L"xy"), 7, __DK_BOX{0, 0, 10, 10});
    return again;
  });
  EXPECT_EQ(nullptr, p.FullParseParagraph(nullptr, true));  // nothing to read the page with
  CXPLPageProvider provider(nullptr);
  ASSERT_NE(nullptr, p.FullParseParagraph(&provider, true));
  EXPECT_EQ(2u, p.GetElementCount());
  EXPECT_TRUE(p.ContainsPage(7));
}

TEST(AutoBuildParagraph, ANullPieceMakesTheListOnly) {
  CXPLAutoBuildParagraph p;
  EXPECT_EQ(nullptr, p.GetDispPieceList());
  p.AppendDispPiece(nullptr, 7, __DK_BOX{0, 0, 1, 1});
  ASSERT_NE(nullptr, p.GetDispPieceList());
  EXPECT_TRUE(p.GetDispPieceList()->empty());
  EXPECT_TRUE(p.GetRecords().empty());
  EXPECT_FALSE(p.ContainsPage(7));
}

}  // namespace
