// The list base over a real list handler and the loopback server: automatic refresh shows
// page 1, showing the load-more row asks for page 2, an empty answer shows the no-data
// background, a failure shows its text and closes the header, a pull past the threshold
// refreshes and one short of it does not; the manual load-more button.
#include "iphone/Classes/QXRefreshMoreView.h"

#include <sqlite3.h>
#include <tinyxml.h>

#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/clock.h"
#include "tests/iphone/Classes/uifoundtest.h"
#include "tests/libs/business_model/bmtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

struct TItem {
  std::string id;
  std::string title;
};

// A content list as the learning screens write them, without a cache table.
class ItemList : public QXHandler<TItem> {
 public:
  // Paging is set before the request is made, which then goes out as command 210 with pageno 1.
  // RequestMore later continues from there.
  bool RequestFirst() {
    SetPaging(1);
    return QXHandlerBase::Request(210, "categoryid=7");
  }

 protected:
  bool DoPutItem(TiXmlElement* e, sqlite3*, TItem& item) override {
    // Attribute answers null when the element does not have it, and a std::string must not be
    // built from null, so such a field becomes empty.
    item.id = e->Attribute("id") ? e->Attribute("id") : "";
    item.title = e->Attribute("title") ? e->Attribute("title") : "";
    return true;
  }
};

// A list screen following the list base's contract with its handler.
class ItemListView : public QXRefreshMoreView, public IMUpdateDataListener {
 public:
  // The handler reports to this view and hands the same pointer back as user data. The class has
  // two bases, so that pointer may only be cast back to ItemListView, the type it was stored from.
  explicit ItemListView(const Rect& frame, bool refresh = true) : QXRefreshMoreView(frame, refresh) {
    handler.SetListener(this);
    handler.SetUserData(this);
  }
  int numberOfRowsInSection(TableView&, int) override {
    // The load-more row is counted here, after the items, so 30 items of 31 give 31 rows and so do
    // all 31 items.
    return handler.GetItemCount() + (HasMore() ? 1 : 0);
  }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    int count = handler.GetItemCount();
    // The row after the last item belongs to the base. With no items, row 0 is not taken for it,
    // even if HasMore is still set.
    if (ip.row == count && count != 0) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
    TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("item");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "item");
    TItem item;
    handler.GetItem(ip.row, item);
    cell->textLabel()->setText(item.title);
    return cell;
  }
  double heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    return ip.row < handler.GetItemCount() ? 44 : QXRefreshMoreView::heightForRowAtIndexPath(tv, ip);
  }
  // A running request is cancelled before a new one starts, so a refresh replaces it instead of
  // being refused. The cache flag picks request type 2 or 0 and is cleared last, because it holds
  // for one refresh only; useCacheSeen notes it before that.
  void RefreshList() override {
    ++refreshes;
    useCacheSeen.push_back(isUseCache());
    if (handler.IsRunning()) handler.Cancel();
    handler.SetRequestType(isUseCache() ? 2 : 0);
    handler.RequestFirst();
    setIsUseCache(false);
  }
  bool RefreshMore() override {
    // Every ask is counted, including those refused because nothing more is left, so mores is not
    // the number of requests.
    ++mores;
    return HasMore() ? handler.RequestMore() : false;
  }
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override {
    EXPECT_EQ(userData, this);
    results.push_back(result);
    // HasMore has to be set before GetBrowserList, because the number of rows depends on it. Done
    // the other way round, the table would be judged by the state of the page before.
    setHasMore(!handler.IsEnd());
    GetBrowserList();
    tool::DisimissActivityIndicator();
    // Results 0 and 4 raise no notice; any other result shows its text.
    if (result != 0 && result != 4) tool::ShowError(result);
  }

  ItemList handler;
  std::vector<int> results;
  std::vector<bool> useCacheSeen;
  int refreshes = 0, mores = 0;
};

// Nothing but the base's load-more row.
class LoadMoreOnly : public QXRefreshMoreView {
 public:
  using QXRefreshMoreView::QXRefreshMoreView;
  int numberOfRowsInSection(TableView&, int) override { return rows; }
  // It counts the ask and answers false, so nothing is ever loaded and the row stays as it is.
  bool RefreshMore() override { return ++mores, false; }
  int rows = 1, mores = 0;
};

// Ids and titles run from from to from + count - 1, so Items(30, 1) is the single item that
// completes a list of 31.
std::string Items(int from, int count) {
  std::string out;
  for (int i = from; i < from + count; ++i)
    out += "<item id=\"" + std::to_string(i) + "\" title=\"课程" + std::to_string(i) + "\"/>";
  return out;
}

class ListBaseTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    UseVirtualTime();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    // The settings object is shared by the whole process and some tests switch it to manual, so
    // every test starts by putting the automatic mode back.
    QXSettings::GetInstance()->SetAutoLoadMore(1);
    window = View::make<Window>();
    window->makeKeyAndVisible();
    list = std::make_shared<ItemListView>(Rect(0, 64, 320, 400));
    window->addSubview(list);
    UITestDriver::settle();
  }
  void TearDown() override {
    // The request is cancelled while the list it reports to still exists. Time then runs on so
    // that notices and animations end before the application and window are reset.
    list->handler.Cancel();
    list.reset();
    tool::DisimissActivityIndicator();
    UITestDriver::advance(2);
    Application::shared().reset();
    window.reset();
    ServerTest::TearDown();
  }
  // n is the total since the list was made, not since the last wait: the second answer is waited
  // for with 2.
  bool WaitAnswers(size_t n) {
    return UITestDriver::waitUntil([&] { return list->results.size() >= n; }, 20);
  }
  int Rows() { return list->tableviewlist()->numberOfRowsInSection(0); }
  // i counts from 0, and at() throws if that request was never made.
  std::string PageNo(size_t i) { return server.Requests().at(i).Param("pageno"); }

  std::shared_ptr<Window> window;
  std::shared_ptr<ItemListView> list;
};

TEST_F(ListBaseTest, AutomaticRefreshShowsPageOne) {
  // A total of 31 with 30 items leaves one to fetch, which is what makes HasMore true afterwards.
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\"", Items(0, 30)));
  list->automaticRefresh();
  // The header changes within the call, while the refresh itself waits for the event loop.
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Loading);
  EXPECT_TRUE(list->isReloading());
  EXPECT_EQ(list->refreshes, 0);  // queued, not called in place
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(list->refreshes, 1);
  EXPECT_EQ(list->results[0], 0);
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].Command(), "210");
  EXPECT_EQ(PageNo(0), "1");
  EXPECT_EQ(Rows(), 31);  // 30 items and the load-more row
  EXPECT_TRUE(list->HasMore());
  // The header closes with an animation, so the inset is 0 only after some time has passed.
  UITestDriver::advance(0.5);
  EXPECT_NE(UITestDriver::findText("课程0"), nullptr);
  EXPECT_TRUE(list->bgview()->isHidden());
  EXPECT_EQ(list->tableviewlist()->separatorStyle(), TableViewSeparatorStyle::SingleLine);
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Normal);
  EXPECT_FALSE(list->isReloading());
  EXPECT_EQ(list->tableviewlist()->contentInset().top, 0);
  EXPECT_EQ(tool::currentNotice(), nullptr);
}

TEST_F(ListBaseTest, ShowingTheLoadMoreRowAsksForPageTwo) {
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\"", Items(0, 30)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\"", Items(30, 1)));
  list->automaticRefresh();
  ASSERT_TRUE(WaitAnswers(1));
  UITestDriver::advance(0.5);
  // The table is 400 points high and shows about nine rows of 44, while row 30 starts at 1320.
  EXPECT_EQ(list->mores, 0);  // the last row is not in view yet
  // Page two is held back, or a quick answer replaces the load-more row before it is looked at.
  server.FailCommand("210", qx::test::Fault::Delay(1000));
  // Row 30 comes after items 0 to 29, so it is the load-more row, and bringing it into view is
  // what asks for the next page.
  list->tableviewlist()->scrollToRowAtIndexPath(IndexPath(0, 30), TableViewScrollPosition::Bottom, false);
  UITestDriver::settle();
  EXPECT_EQ(list->mores, 1);
  TableViewCell* more = list->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, 30));
  ASSERT_NE(more, nullptr);
  EXPECT_NE(more->viewWithTag(QXRefreshMoreView::kLoadMoreSpinnerTag), nullptr);
  ASSERT_TRUE(WaitAnswers(2));
  ASSERT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(PageNo(1), "2");
  EXPECT_FALSE(list->HasMore());
  // The count stays at 31, but the last row is now item 30 in place of the load-more row.
  EXPECT_EQ(Rows(), 31);  // 31 items, no load-more row
  UITestDriver::settle();
  // With the list at its end, settling the table again must not ask once more.
  EXPECT_EQ(list->mores, 1);
}

TEST_F(ListBaseTest, TheLoadMoreCellCarriesOneIndicatorAndLabelWhenShownAgain) {
  // Without this RefreshMore would refuse, as no answer has come yet to set it.
  list->setHasMore(true);
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, QXRefreshMoreView::kLoadMoreIdentifier);
  // The same cell is configured twice, as happens when the table reuses it. The views are found
  // again by their tags, so they are not added a second time, though each call still asks for a
  // page.
  list->RequestMore(*cell);
  list->RequestMore(*cell);
  int spinners = 0, labels = 0;
  for (const auto& v : cell->contentView()->subviews()) {
    spinners += v->tag() == QXRefreshMoreView::kLoadMoreSpinnerTag;
    labels += v->tag() == QXRefreshMoreView::kLoadMoreLabelTag;
  }
  EXPECT_EQ(spinners, 1);
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(cell->contentView()->viewWithTag(QXRefreshMoreView::kLoadMoreSpinnerTag)->frame(),
            Rect(85, 12, 20, 20));
  EXPECT_EQ(cell->contentView()->viewWithTag(QXRefreshMoreView::kLoadMoreLabelTag)->displayText(), "加载更多");
  EXPECT_EQ(list->mores, 2);
  ASSERT_TRUE(WaitAnswers(0));
  list->handler.Cancel();
}

TEST_F(ListBaseTest, EmptyResultShowsTheNoDataBackground) {
  server.QueueReply("210", Reply(210, 0, "totalcount=\"0\""));
  list->automaticRefresh();
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(list->bgview()->isHidden());
  EXPECT_EQ(list->tableviewlist()->separatorStyle(), TableViewSeparatorStyle::None);
  UITestDriver::settle();
  View* text = UITestDriver::findText("暂无数据");
  ASSERT_NE(text, nullptr);
  // The text has to sit in the background view; the same words elsewhere would not show that the
  // background is up.
  EXPECT_TRUE(text->isDescendantOf(list->bgview()));
  EXPECT_TRUE(UITestDriver::isVisible(text));
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Normal);
}

TEST_F(ListBaseTest, FailureShowsItsTextAndClosesTheHeader) {
  server.FailCommand("210", qx::test::Fault::Status(500));
  list->automaticRefresh();
  ASSERT_TRUE(WaitAnswers(1));
  // 0 and 4 are the two results that raise no notice, so a failure has to be neither of them.
  EXPECT_NE(list->results[0], 0);
  EXPECT_NE(list->results[0], 4);
  ASSERT_NE(tool::currentNotice(), nullptr);
  EXPECT_EQ(tool::currentNotice()->displayText(), tool::ErrorText(list->results[0]));
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Normal);
  EXPECT_FALSE(list->isReloading());
  // The header's state is back to Normal at once, but the inset follows with an animation.
  UITestDriver::advance(0.5);
  EXPECT_EQ(list->tableviewlist()->contentInset().top, 0);
  // A new pull may start again.
  server.QueueReply("210", Reply(210, 0, "totalcount=\"1\"", Items(0, 1)));
  list->automaticRefresh();
  // The failure was used up by the first request, so the second one gets the queued reply, and the
  // header was free to start it.
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(list->results[1], 0);
  EXPECT_EQ(Rows(), 1);
}

TEST_F(ListBaseTest, APullPastTheThresholdRefreshesAndOneShortDoesNot) {
  server.SetReply("210", Reply(210, 0, "totalcount=\"2\"", Items(0, 2)));
  QXTableView* table = list->tableviewlist();
  // The finger moves the content 1:1 once the pan has begun; find how far a drag moves it.
  double maxPull = 0;
  // The probe takes the list's place as delegate to measure the pull and passes both scroll calls
  // on, so the list still sees the drag. It lives on the stack, and the list must be put back as
  // delegate before the test ends.
  struct Probe : TableViewDelegate {
    QXRefreshMoreView* list;
    double* maxPull;
    // Pulling down makes the offset negative, so its negation is the pull. The largest value is
    // kept because the content springs back after release.
    void scrollViewDidScroll(ScrollView& sv) override {
      *maxPull = std::max(*maxPull, -sv.contentOffset().y);
      list->scrollViewDidScroll(sv);
    }
    void scrollViewDidEndDragging(ScrollView& sv, bool d) override { list->scrollViewDidEndDragging(sv, d); }
  } probe;
  probe.list = list.get();
  probe.maxPull = &maxPull;
  table->setDelegate(&probe);
  // A drag of 60 stays short of 65 whether or not the start distance counts, so measuring cannot
  // set off a refresh.
  UITestDriver::drag(table, Point(160, 50), 0, 60, 0.3);
  UITestDriver::advance(1);
  // If a drag of 60 moved the content by 50, the lag is 10, and drags of 74 and 80 then pull it by
  // 64 and 70, one on either side of the threshold.
  double lag = 60 - maxPull;  // the pan's start distance, if it is not counted
  table->setDelegate(list.get());
  EXPECT_EQ(list->refreshes, 0);
  EXPECT_EQ(server.RequestCount(), 0u);

  // One short of 65.
  UITestDriver::drag(table, Point(160, 50), 0, 64 + lag, 0.3);
  UITestDriver::advance(1);
  EXPECT_EQ(list->refreshes, 0);
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Normal);

  // Past it.
  UITestDriver::drag(table, Point(160, 50), 0, 70 + lag, 0.3);
  // Letting go past 65 puts the header into Loading before any answer has arrived.
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Loading);
  ASSERT_TRUE(WaitAnswers(1));
  EXPECT_EQ(list->refreshes, 1);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(Rows(), 2);
  UITestDriver::advance(1);
  EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(ListBaseTest, AutomaticRefreshWithoutAHeaderOnlyMovesTheOffset) {
  auto plain = std::make_shared<ItemListView>(Rect(0, 0, 320, 300), false);
  window->addSubview(plain);
  plain->automaticRefreshUseCache(true);
  // The offset goes to the pull distance of 65, but without a header no refresh follows and the
  // wish to use the cache is not kept.
  EXPECT_EQ(plain->tableviewlist()->contentOffset().y, -65);
  EXPECT_FALSE(plain->isUseCache());
  UITestDriver::advance(1);
  EXPECT_EQ(plain->refreshes, 0);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(ListBaseTest, ManualModeShowsAButtonThatLoadsTheNextPage) {
  // The list was already made in automatic mode, so the setting has to be read when the row is
  // shown and not when the list is built.
  QXSettings::GetInstance()->SetAutoLoadMore(0);
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\"", Items(0, 30)));
  server.QueueReply("210", Reply(210, 0, "totalcount=\"31\"", Items(30, 1)));
  list->automaticRefresh();
  ASSERT_TRUE(WaitAnswers(1));
  list->tableviewlist()->scrollToRowAtIndexPath(IndexPath(0, 30), TableViewScrollPosition::Bottom, false);
  UITestDriver::settle();
  EXPECT_EQ(list->mores, 0);  // showing the row asks for nothing in this mode
  ASSERT_NE(list->btnMore(), nullptr);
  EXPECT_NE(UITestDriver::findText("加载更多"), nullptr);
  // The tap calls RefreshMore directly, so the count is up before any answer comes.
  UITestDriver::tap(list->btnMore());
  EXPECT_EQ(list->mores, 1);
  ASSERT_TRUE(WaitAnswers(2));
  EXPECT_EQ(PageNo(1), "2");
}

TEST_F(ListBaseTest, ARefreshWithTheCacheWhileOneRunsEndsItAndStartsAnother) {
  // A server that never answers keeps the first request running, which is the state the second
  // refresh has to deal with.
  server.FailCommand("210", qx::test::Fault::Silence());
  list->automaticRefresh();
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return server.RequestCount() == 1; }, 20));
  ASSERT_EQ(list->refreshes, 1);
  // The header is already Loading at this point, and the second refresh has to start all the same.
  list->automaticRefreshUseCache(true);
  EXPECT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Loading);
  EXPECT_TRUE(list->isReloading());
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return server.RequestCount() == 2; }, 20));
  // The first refresh ran without the cache and the second with it, each seen once.
  EXPECT_EQ(list->useCacheSeen, (std::vector<bool>{false, true}));
  EXPECT_FALSE(list->isUseCache());  // used once
}

TEST_F(ListBaseTest, ALoadMoreCellReusedAcrossModesShowsOnlyTheCurrentModesViews) {
  auto more = std::make_shared<LoadMoreOnly>(Rect(0, 0, 320, 200), false);
  window->addSubview(more);
  QXTableView* table = more->tableviewlist();
  auto count = [](View* cell, const char* cls) { return CountClass(*cell, cls); };
  // Only direct children of the content view are counted, as that is where the tagged views are
  // put. The cast requires a table view cell.
  auto tagged = [](View* cell, int tag) {
    int n = 0;
    for (const auto& v : static_cast<TableViewCell*>(cell)->contentView()->subviews()) n += v->tag() == tag;
    return n;
  };
  struct Case { const char* name; int autoMode; };
  // autoMode is the setting and also the expected number of spinners and labels; the visible
  // buttons are 1 minus it. The order covers each change of mode and each mode twice in a row.
  const Case kCases[] = {{"automatic", 1}, {"manual", 0}, {"manual again", 0},
                         {"automatic again", 1}, {"automatic, third", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings::GetInstance()->SetAutoLoadMore(c.autoMode);
    table->reloadData();
    UITestDriver::settle();
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(tagged(cell, QXRefreshMoreView::kLoadMoreSpinnerTag), c.autoMode);
    EXPECT_EQ(tagged(cell, QXRefreshMoreView::kLoadMoreLabelTag), c.autoMode);
    int visibleButtons = 0;
    for (View* b : UITestDriver::findAll("Button")) visibleButtons += b->isDescendantOf(cell) && UITestDriver::isVisible(b);
    EXPECT_EQ(visibleButtons, 1 - c.autoMode);
    // A button left over from manual mode may stay in the cell if it is hidden, but a second one
    // may never be added.
    EXPECT_LE(count(cell, "Button"), 1);
    if (!c.autoMode) {
      // Centred in the 30-point row, its text centred on the button's height.
      Button* button = more->btnMore();
      ASSERT_NE(button, nullptr);
      // 160 is half the width of 320, and half the row height is 15.
      EXPECT_EQ(button->center(), Point(160, QXRefreshMoreView::kRowHeight / 2));
      ASSERT_EQ(button->subviews().size(), 1u);
      EXPECT_DOUBLE_EQ(button->subviews()[0]->center().y, QXRefreshMoreView::kRowHeight / 2);
      EXPECT_EQ(button->subviews()[0]->displayText(), "加载更多");
    }
  }
  // The first, fourth and fifth cases are automatic; the manual ones ask for nothing by being
  // shown.
  EXPECT_EQ(more->mores, 3);  // once per automatic configuration
}

TEST_F(ListBaseTest, TheLoadMoreRowAloneHidesTheNoDataBackground) {
  auto more = std::make_shared<LoadMoreOnly>(Rect(0, 0, 320, 200), false);
  window->addSubview(more);
  more->rows = 0;
  // The background depends on the table's row count alone, and the load-more row counts as a row.
  more->GetBrowserList();
  EXPECT_FALSE(more->bgview()->isHidden());
  more->rows = 1;
  more->GetBrowserList();
  EXPECT_TRUE(more->bgview()->isHidden());
  EXPECT_EQ(more->tableviewlist()->separatorStyle(), TableViewSeparatorStyle::SingleLine);
}

}  // namespace
}  // namespace uifound_test
