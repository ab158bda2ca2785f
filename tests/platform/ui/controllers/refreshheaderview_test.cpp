// Pull-to-refresh: the 65-point threshold (64 does nothing, 65 refreshes), the 60-point inset
// while loading, no second trigger while loading, and closing on finished loading.
#include "platform/ui/controllers/refreshheaderview.h"

#include "platform/ui/controllers/tableview.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Plays the part of a screen with a refreshable table: it feeds the table, passes its scroll
// events to the header and answers the header's questions. A release past the threshold makes the
// header call back, which counts the trigger and raises the loading flag; the header then reads
// that flag to refuse another one. The flag stays up until a test lowers it and reports the end of
// loading. One test sets offsets and calls the header directly, the other drags with a finger.
class List : public TableViewDataSource, public TableViewDelegate, public RefreshHeaderDelegate {
 public:
  std::shared_ptr<RefreshHeaderView> header;
  bool loading = false;
  int triggers = 0;
  int numberOfRowsInSection(TableView&, int) override { return 30; }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath&) override {
    return tv.dequeueReusableCell("c", IndexPath());
  }
  void scrollViewDidScroll(ScrollView& sv) override { header->refreshScrollViewDidScroll(sv); }
  void scrollViewDidEndDragging(ScrollView& sv, bool) override { header->refreshScrollViewDidEndDragging(sv); }
  void refreshHeaderDidTriggerRefresh(RefreshHeaderView&) override {
    ++triggers;
    loading = true;
  }
  bool refreshHeaderDataSourceIsLoading(RefreshHeaderView&) override { return loading; }
};

class RefreshTest : public ControllerTest {
 protected:
  void SetUp() override {
    // The base comes first, as it provides the window the table is added to.
    ControllerTest::SetUp();
    table = std::make_shared<TableView>(Rect(0, 0, 320, 500));
    // Lies directly above the first row, from -500 to 0, so it comes into view only when the table
    // is pulled down. It is created before the table gets its delegate, because the scroll
    // callbacks use it without a null check.
    list.header = std::make_shared<RefreshHeaderView>(Rect(0, -500, 320, 500));
    list.header->setDelegate(&list);
    table->addSubview(list.header);
    table->setDataSource(&list);
    table->setDelegate(&list);
    window->addSubview(table);
    table->reloadData();
    UITestDriver::settle();
  }
  List list;
  std::shared_ptr<TableView> table;
};

TEST_F(RefreshTest, ReleaseTriggersFromSixtyFivePointsOn) {
  struct Case {
    const char* name;
    double pulled;
    bool triggers;
  };
  const Case kCases[] = {{"64 points", 64, false}, {"65 points", 65, true}, {"90 points", 90, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one table and list, so the counter and the flag start afresh.
    list.triggers = 0;
    list.loading = false;
    // Pulling down makes the offset negative: 65 points pulled is y = -65.
    table->setContentOffset(Point(0, -c.pulled));
    EXPECT_EQ(list.header->refreshScrollViewDidEndDragging(*table), c.triggers);
    EXPECT_EQ(list.triggers, c.triggers ? 1 : 0);
    EXPECT_EQ(list.header->state(), c.triggers ? RefreshHeaderView::State::Loading : RefreshHeaderView::State::Normal);
    EXPECT_EQ(table->contentInset().top, c.triggers ? 60 : 0);
    if (c.triggers) {
      // While loading, a further release does not trigger again.
      table->setContentOffset(Point(0, -100));
      // An offset of -100 is well past the threshold, so the loading flag is what holds the second
      // trigger back.
      EXPECT_FALSE(list.header->refreshScrollViewDidEndDragging(*table));
      EXPECT_EQ(list.triggers, 1);
      list.loading = false;
      // Closing is animated, so the inset and the offset are checked after the clock has moved.
      list.header->refreshScrollViewDataSourceDidFinishedLoading(*table);
      UITestDriver::advance(1);
      EXPECT_EQ(table->contentInset().top, 0);
      EXPECT_EQ(list.header->state(), RefreshHeaderView::State::Normal);
      EXPECT_EQ(table->contentOffset().y, 0);
    }
    // Needed after the 64-point case, where no refresh closes and the offset set by hand would
    // stay.
    table->setContentOffset(Point(0, 0));
  }
}

TEST_F(RefreshTest, AFingerPullShowsPullingThenLoadingWithTheHeaderInView) {
  UITestDriver::drag(table.get(), Point(160, 100), 0, 80, 0.3, 0.1);
  EXPECT_EQ(list.triggers, 1);
  EXPECT_EQ(list.header->state(), RefreshHeaderView::State::Loading);
  UITestDriver::advance(1);
  // The resting offset matches the 60-point inset, so the header stays in view while loading.
  EXPECT_EQ(table->contentOffset().y, -60) << "the table settles with the header showing";

  list.triggers = 0;
  list.loading = false;
  // Ends the first refresh and lets the table close, so the second drag starts from the top.
  list.header->refreshScrollViewDataSourceDidFinishedLoading(*table);
  UITestDriver::advance(1);
  // 50 points stay under the threshold: nothing is triggered and the table returns to 0.
  UITestDriver::drag(table.get(), Point(160, 100), 0, 50, 0.3, 0.1);
  UITestDriver::advance(1);
  EXPECT_EQ(list.triggers, 0);
  EXPECT_EQ(table->contentOffset().y, 0);
}

}  // namespace
}  // namespace qx::ui::test
