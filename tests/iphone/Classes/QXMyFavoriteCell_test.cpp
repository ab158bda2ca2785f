// The favourites row on its own: its height by title and its layout.
#include "iphone/Classes/QXMyFavoriteCell.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/support/testenv.h"

namespace {

using namespace qx::ui;

// Checks the row's computed height against the frames it really lays out. The first test calls the
// static height method on bare items. The second gives a cell the height that method returns,
// fills it from a courseware record and reads the frames of its labels and image back. Both rest
// on one sum: 8 points above the title, the title's own height, then 25 for the date line.
class MyFavoriteCellTest : public qx::test::LoopTest {};

TEST_F(MyFavoriteCellTest, HeightIsTheTitleUpToSixtyPointsAndTheDateLine) {
  const double line = Font::systemFont(16).lineHeight();
  struct Case { const char* name; const char* title; double height; };
  // The title's part stops at 60 points, so the long title gives 8 + 60 + 25 = 93 whatever the
  // font's line height, and an empty title adds nothing and leaves 33.
  const Case kCases[] = {
      {"one line", "领导力基础", 8 + line + 25},
      {"empty", "", 8 + 0 + 25},
      {"past three lines", "WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW", 93},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TClassItem item;
    std::snprintf(item.title, sizeof item.title, "%s", c.title);
    EXPECT_DOUBLE_EQ(c.height, QXMyFavoriteCell::GetCellHeight(&item, 0));
  }
}

TEST_F(MyFavoriteCellTest, LayoutAndFill) {
  auto owner = std::make_shared<QXMyFavoriteCell>(TableViewCellStyle::Subtitle, "favoritecell");
  QXMyFavoriteCell& cell = *owner;
  TCoursewareItem ware;
  std::snprintf(ware.title, sizeof ware.title, "%s", "第一课");
  std::snprintf(ware.pubdate, sizeof ware.pubdate, "%s", "2026-12-01 10:00");
  ware.model = 1;
  // The frame must be set before the layout pass, because the title's width of 300 is the cell's
  // 320 less 10 on each side.
  cell.setFrame(Rect(0, 0, 320, QXMyFavoriteCell::GetCellHeight(&ware, 320)));
  cell.setcellinfo(&ware);
  cell.layoutIfNeeded();
  EXPECT_EQ("第一课", cell.lbltitle->text());
  EXPECT_EQ("2026-12-01 10:00", cell.lbltime->text()) << "the stored text, unchanged";
  EXPECT_TRUE(cell.typeImageView->isHidden()) << "a courseware";
  const double line = Font::systemFont(16).lineHeight();
  EXPECT_EQ(Rect(10, 8, 300, line), cell.lbltitle->frame());
  EXPECT_DOUBLE_EQ(8 + line, cell.lbltime->frame().y());
  EXPECT_DOUBLE_EQ(25, cell.lbltime->frame().height());
  EXPECT_DOUBLE_EQ(cell.lbltime->frame().maxX() + 15, cell.typeImageView->frame().x());
}

}  // namespace
