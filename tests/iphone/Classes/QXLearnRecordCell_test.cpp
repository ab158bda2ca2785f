// The learning-record row on its own: heights with and without the date header, the date
// as shown, and the bubble's layout.
#include "iphone/Classes/QXLearnRecordCell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/support/testenv.h"

namespace {

using namespace qx::ui;

class LearnRecordCellTest : public qx::test::LoopTest {};

// snprintf cuts a text that is too long for the record's fixed array and still ends it with a
// zero.
TClassItem Record(const char* title, const char* pubdate) {
  TClassItem item;
  std::snprintf(item.title, sizeof item.title, "%s", title);
  std::snprintf(item.pubdate, sizeof item.pubdate, "%s", pubdate);
  return item;
}

TEST_F(LearnRecordCellTest, HeightsFollowTheDateHeader) {
  // The text line takes at least 32 points. Where the font's line is no taller, a row is 32 + 16 =
  // 48 points, or 83 with the 35 of the date header.
  const double oneLine = std::max(32.0, Font::systemFont(16).lineHeight());
  TClassItem item = Record("安全", "2026-12-14 09:30");
  const std::string same = "2026-12-14 09:30", other = "2026-12-13 09:30";
  // pre is the date of the row above. Null marks the first row, which has nothing to compare with
  // and so shows its header.
  struct Case { const char* name; const std::string* pre; double height; bool header; };
  const Case kCases[] = {
      {"first row", nullptr, oneLine + 16 + 35, true},
      {"same date as before", &same, oneLine + 16, false},
      {"another date", &other, oneLine + 16 + 35, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.height, QXLearnRecordCell::GetCellHeight(&item, 320, c.pre));
    auto owner = std::make_shared<QXLearnRecordCell>(TableViewCellStyle::Subtitle, "id");
    QXLearnRecordCell& cell = *owner;
    cell.setFrame(Rect(0, 0, 320, c.height));
    // Takes the same previous date as the height did; with another one the cell could draw a
    // header it has no room for.
    cell.setcellinfo(&item, c.pre);
    cell.layoutIfNeeded();
    EXPECT_EQ(c.header, cell.isShowTimeItem());
    EXPECT_EQ(!c.header, cell.titleView->isHidden());
    Rect bubble = cell.popBackgroundView->frame();
    // The bubble starts below the 35-point header, or 5 points down without one.
    EXPECT_DOUBLE_EQ(c.header ? 35 : 5, bubble.y());
    EXPECT_DOUBLE_EQ(oneLine + 8, bubble.height()) << "a one-line title still gets a 40-point bubble";
    EXPECT_DOUBLE_EQ(35, bubble.x());
    EXPECT_DOUBLE_EQ(c.height, cell.leftLineImageView->frame().height());
    EXPECT_TRUE(cell.typeImageView->isHidden());
  }
  // A missing record takes no space and is not read.
  EXPECT_DOUBLE_EQ(0, QXLearnRecordCell::GetCellHeight(nullptr, 320, nullptr));
}

TEST_F(LearnRecordCellTest, ShownDates) {
  struct Case { const char* pubdate; const char* shown; };
  // A date longer than five characters loses its first five, the year and its separator: "123456"
  // leaves "6", while "12-01" has exactly five and stays whole. Characters are counted, not bytes,
  // so the three-byte 年 goes as one.
  const Case kCases[] = {
      {"2026-12-14 09:30", "12-14 09:30"}, {"12-01", "12-01"}, {"", ""},
      {"2026年12月14日", "12月14日"}, {"123456", "6"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pubdate);
    EXPECT_EQ(c.shown, QXLearnRecordCell::ShownDate(c.pubdate));
  }
}

}  // namespace
