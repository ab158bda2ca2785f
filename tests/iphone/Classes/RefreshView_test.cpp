// The table's own pull-to-refresh header: the strict pull distance, nothing before the owner
// allows it, a cycle that calls the owner once on the main thread and closes itself, scroll
// events ignored while refreshing, the arrow's turn, the finished flag set from a worker, and
// the hidden variant kept through scrolling.
#include "iphone/Classes/RefreshView.h"

#include <thread>

#include "iphone/Classes/QXTableView.h"
#include "platform/foundation/runloop.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

struct Owner : QXRefreshTableViewDelegate {
  int reloads = 0;
  bool onMain = true;
  void willRershTableListView() override {
    ++reloads;
    onMain = onMain && qx::RunLoop::Main().IsMainThread();
  }
};

class RefreshViewTest : public UIFoundTest {
 protected:
  void SetUp() override {
    UIFoundTest::SetUp();
    table = View::make<QXTableView>(Rect(0, 64, 320, 400));
    table->setContentSize(Size(320, 800));
    header = View::make<RefreshView>(Rect(0, 123, 320, 60));
    header->setDelegate(&owner);
    window->addSubview(table);
    window->addSubview(header);
  }
  void Pull(double y) {
    table->setContentOffset(Point(0, y));
    header->scrollViewDidScroll(*table, false, false);
  }
  void Release(double y) {
    Pull(y);
    header->scrollViewDidEndDragging(*table, false);
  }
  bool Refreshing() { return QXSpinnerIsAnimatingProxy(); }
  bool QXSpinnerIsAnimatingProxy() { return !header->activeView()->isHidden(); }

  std::shared_ptr<QXTableView> table;
  std::shared_ptr<RefreshView> header;
  Owner owner;
};

TEST_F(RefreshViewTest, IsMadeAboveItsOwnTopEdgeAndCollapsesOntoTheTable) {
  EXPECT_EQ(header->frame(), Rect(0, -60, 320, 60));
  EXPECT_EQ(header->yorigin(), -60);
  EXPECT_EQ(header->PullValue(), 40);
  EXPECT_FALSE(header->isFinished());
  EXPECT_EQ(header->statusLabel()->text(), "下拉可以刷新");
  header->setTableViewList(table.get());
  EXPECT_EQ(header->frame(), Rect(0, 64, 320, 0));
}

TEST_F(RefreshViewTest, ReleaseMustPassThePullDistanceStrictly) {
  header->setTableViewList(table.get());
  header->setIsFinished(true);
  struct Case { const char* name; double y; bool refresh; };
  const Case kCases[] = {{"short", -20, false}, {"exactly P", -40, false}, {"P + 1", -41, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int before = owner.reloads;
    Release(c.y);
    EXPECT_EQ(header->isShoudRefresh(), c.refresh);
    EXPECT_EQ(Refreshing(), c.refresh);
    EXPECT_EQ(table->isScrollEnabled(), !c.refresh);
    EXPECT_EQ(header->frame().height(), -c.y);
    UITestDriver::advance(0.1);
    EXPECT_EQ(owner.reloads, before + (c.refresh ? 1 : 0));
    UITestDriver::advance(2);
  }
  EXPECT_TRUE(owner.onMain);
}

TEST_F(RefreshViewTest, CycleCallsTheOwnerOnceThenCloses) {
  header->setTableViewList(table.get());
  header->SetisFinished(3);  // the low bit
  Release(-60);
  EXPECT_EQ(header->statusLabel()->text(), "正在刷新...");
  EXPECT_TRUE(header->imgview()->isHidden());
  // Scroll events while refreshing change nothing.
  Rect strip = header->cview()->frame();
  Pull(-10);
  EXPECT_EQ(header->cview()->frame(), strip);
  EXPECT_EQ(header->statusLabel()->text(), "正在刷新...");
  // A second release during the refresh starts nothing more.
  header->scrollViewDidEndDragging(*table, false);
  UITestDriver::advance(0.3);
  EXPECT_EQ(owner.reloads, 1);
  EXPECT_FALSE(table->isScrollEnabled());
  UITestDriver::advance(0.3);  // 0.5 s after the reload call
  EXPECT_FALSE(header->isShoudRefresh());
  EXPECT_TRUE(table->isScrollEnabled());
  EXPECT_EQ(header->statusLabel()->text(), "下拉可以刷新");
  EXPECT_FALSE(Refreshing());
  UITestDriver::advance(0.6);
  EXPECT_EQ(header->frame().height(), 0);
  EXPECT_NEAR(header->arrowAngle(), 0, 1e-9);
  EXPECT_EQ(owner.reloads, 1);
  EXPECT_TRUE(header->isFinished());  // each completed cycle leaves it set
}

TEST_F(RefreshViewTest, NothingStartsBeforeTheOwnerAllowsIt) {
  header->setTableViewList(table.get());
  Release(-80);
  EXPECT_FALSE(Refreshing());
  EXPECT_TRUE(table->isScrollEnabled());
  UITestDriver::advance(2);
  EXPECT_EQ(owner.reloads, 0);
}

TEST_F(RefreshViewTest, ArrowTurnsWithThePullAndTheTextTellsAboutRelease) {
  header->setTableViewList(table.get());
  Pull(-20);
  EXPECT_NEAR(header->arrowAngle(), -1.57, 1e-6);
  EXPECT_EQ(header->statusLabel()->text(), "下拉可以刷新");
  EXPECT_EQ(header->frame().height(), 20);
  EXPECT_EQ(header->cview()->frame(), Rect(90, -60 + 20, 140, 40));
  Pull(-50);
  EXPECT_NEAR(header->arrowAngle(), -3.14, 1e-6);
  EXPECT_EQ(header->statusLabel()->text(), "松开立即刷新");
}

TEST_F(RefreshViewTest, FinishedFlagSetFromAWorkerIsSeenByThePolling) {
  header->setTableViewList(table.get());
  header->setIsFinished(false);
  header->UpdateUI();  // not finished: polls again in 0.2 s
  UITestDriver::advance(0.5);
  EXPECT_EQ(owner.reloads, 0);
  std::thread worker([h = header.get()] { h->setIsFinished(true); });
  worker.join();
  UITestDriver::advance(0.25);
  EXPECT_EQ(owner.reloads, 1);
  EXPECT_TRUE(owner.onMain);
  UITestDriver::advance(1);
  EXPECT_EQ(owner.reloads, 1);
}

TEST_F(RefreshViewTest, HiddenVariantHoldsThroughPullRefreshAndClose) {
  // The hidden variant keeps the strip a pull distance higher at every step; scrolling must
  // not switch the owner's choice back.
  struct Case { const char* name; bool hidden; Rect pulled, refreshing, closed; };
  const Case kCases[] = {
      {"normal", false, Rect(90, -40, 140, 40), Rect(90, -20, 140, 40), Rect(90, -60, 140, 40)},
      {"hidden", true, Rect(90, -80, 140, 40), Rect(90, -60, 140, 40), Rect(90, -100, 140, 40)},
  };
  header->setTableViewList(table.get());
  header->setIsFinished(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    header->setIsHidden(c.hidden);
    Pull(-20);
    EXPECT_EQ(header->isHidden(), c.hidden);
    EXPECT_EQ(header->cview()->frame(), c.pulled);
    Release(-60);
    EXPECT_EQ(header->isHidden(), c.hidden);
    EXPECT_EQ(header->cview()->frame(), c.refreshing);
    UITestDriver::advance(2);
    EXPECT_EQ(header->cview()->frame(), c.closed);
    EXPECT_EQ(owner.reloads, c.hidden ? 2 : 1);
  }
}

}  // namespace
}  // namespace uifound_test
