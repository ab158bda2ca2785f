// The label grid: rows grow it, wrapped texts make a row taller, taps reach the delegate only
// for tappable rows (the header is row 0), and a drag from one row to another taps nothing.
#include "platform/ui/widgets/labelgrid.h"

#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Builds a three-column grid in a window, adds rows, and checks its frame, its cell texts, its tap
// reports and its drawing. The fixture gives the grid a recording delegate, so a tap sent through
// the test driver comes back as a row number in a list the test compares. Layout is settled before
// tapping or rendering.
struct Clicks : LabelGridDelegate {
  std::vector<int> rows;
  void didClickLabelAtIndex(LabelGrid&, int row) override { rows.push_back(row); }
};

class LabelGridTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    grid = View::make<LabelGrid>(Rect(10, 20, 270, 100), std::vector<double>{90, 90, 90});
    grid->setDelegate(&clicks);
    window->addSubview(grid);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<LabelGrid> grid;
  Clicks clicks;
};

TEST_F(LabelGridTest, GrowsWithItsRowsAndEmpties) {
  grid->clear();
  EXPECT_EQ(0, grid->frame().height());
  grid->addRow({"时间", "课程", "讲师"}, false);
  EXPECT_EQ(LabelGrid::kMinRowHeight, grid->frame().height());
  grid->addRow({"09:00", "沟通"}, true);  // a short row leaves its last column empty
  EXPECT_EQ(2 * LabelGrid::kMinRowHeight, grid->frame().height());
  EXPECT_EQ("", grid->text(1, 2));
  EXPECT_EQ("沟通", grid->text(1, 1));
  // Two plain rows make 60, so one is 30 points tall; the origin and the width stay as given.
  EXPECT_EQ(Rect(10, 20, 270, 60), grid->frame());  // grows downwards only
  // The long cell has to wrap, so the total passes the 90 points that three plain rows would take.
  grid->addRow({std::string(30, 'x') + " " + std::string(30, 'y') + " " + std::string(30, 'z'), "", ""}, false);
  EXPECT_GT(grid->frame().height(), 3 * LabelGrid::kMinRowHeight);
  grid->clear();
  EXPECT_EQ(0, grid->rowCount());
  EXPECT_EQ(0, grid->frame().height());
}

TEST_F(LabelGridTest, TapsReportTappableRowsCountingTheHeaderAsZero) {
  grid->addRow({"时间", "课程", "讲师"}, false);
  grid->addRow({"09:00", "沟通", "张"}, true);
  grid->addRow({"10:00", "执行", "李"}, false);
  grid->addRow({"11:00", "决策", "王"}, true);
  UITestDriver::settle();
  struct Case { const char* name; double y; std::vector<int> expect; };
  // The y values sit mid-row: with 30-point rows, 45 falls in row 1 and 105 in row 3.
  const Case kCases[] = {
      {"header", 15, {}},
      {"first tappable", 45, {1}},
      {"not tappable", 75, {}},
      {"last", 105, {3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    clicks.rows.clear();
    UITestDriver::tapAt(grid.get(), Point(100, c.y));
    EXPECT_EQ(c.expect, clicks.rows);
  }
  clicks.rows.clear();
  // Both ends are tappable rows, 45 in row 1 and 45 + 60 = 105 in row 3, so the empty list cannot
  // come from a row that refuses taps.
  UITestDriver::drag(grid.get(), Point(100, 45), 0, 60, 0.2);
  EXPECT_TRUE(clicks.rows.empty());
  // Four rows end at 120, so 200 belongs to no row.
  EXPECT_EQ(-1, grid->rowAt(Point(100, 200)));
}

TEST_F(LabelGridTest, DrawsItsTextsIntoThePicture) {
  grid->addRow({"课程名称", "考试成绩", "积分"}, false);
  grid->addRow({"沟通", "5", "2"}, false);
  UITestDriver::settle();
  EXPECT_TRUE(RenderView(*window, 1));
  const std::string dump = DumpViewTree(*grid);
  EXPECT_NE(std::string::npos, dump.find("考试成绩")) << dump;
}

}  // namespace
}  // namespace qx::ui::test
