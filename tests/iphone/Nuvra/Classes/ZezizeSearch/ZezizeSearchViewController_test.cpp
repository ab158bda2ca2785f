// The search screen against the loopback platform, on the run loop's virtual clock: what a
// search asks and shows, its pages, the result bar's three seconds, the type list, further
// pages keeping the submitted key, an older search's late reply dropped, and the picture.
#include "iphone/Nuvra/Classes/ZezizeSearch/ZezizeSearchViewController.h"

#include <cstdlib>

#include "platform/foundation/clock.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Drives a search screen inside a navigation controller and reads the outcome from two sides: the
// requests the loopback server recorded and the state of the screen's own views. A test arms the
// server's replies first, then calls Show, Search and Settled in that order, since submitting a
// key starts the request. Virtual time is switched on in SetUp, so RunFor can step through the
// bar's delays. Asked and SearchesAsked read the whole record since the last ClearRequests, so
// their results grow over a test.
class SearchTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    UseVirtualTime();
  }
  std::shared_ptr<ZezizeSearchViewController> Show() {
    auto screen = std::make_shared<ZezizeSearchViewController>();
    nav_ = std::make_shared<NavigationController>(screen);
    nav_->navigationBar()->setTranslucent(false);
    window_->setRootViewController(nav_);
    UITestDriver::settle();
    return screen;
  }
  void Search(ZezizeSearchViewController& s, const std::string& key) {
    // The delegate method is called directly, so the field needs no focus; the screen takes the
    // key from the bar's text, which therefore has to be set first.
    s.searchBar()->setText(key);
    s.searchBarSearchButtonClicked(*s.searchBar());
  }
  bool Settled(ZezizeSearchViewController& s) {
    // A stopped spinner is the sign that the answer has been handled. A wait that runs out gives
    // false, and the views are still settled before the caller sees it.
    bool ok = RunUntil([&] { return !s.activityView()->isAnimating(); });
    UITestDriver::settle();
    return ok;
  }
  /// "key/type/page" of every search asked, in order.
  std::string Asked() const {
    std::string out;
    for (const RecordedRequest& r : platform_.Requests()) {
      // Requests for another api value are skipped, so they cannot disturb the order of the
      // searches.
      if (r.Param("api") != "metadatasearch") continue;
      // Two searches give "鲁迅/0/1 鲁迅/2/1". The blank goes in only once there is text before it, so
      // no search at all compares equal to "".
      out += (out.empty() ? "" : " ") + r.Param("key") + "/" + r.Param("type") + "/" + r.Param("page");
    }
    return out;
  }
  size_t SearchesAsked() const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const RecordedRequest& r : platform_.Requests()) n += r.Param("api") == "metadatasearch";
    return n;
  }
  double BarY(ZezizeSearchViewController& s) { return s.tipsBgView()->frame().origin.y; }
  double ListY(ZezizeSearchViewController& s) { return s.innerTableView()->frame().origin.y; }
  int Rows(ZezizeSearchViewController& s) { return s.innerTableView()->numberOfRowsInSection(0); }
  // The type number is also the index of its button, so it must lie in 0 to 4 for the five
  // entries.
  KVButton* Entry(ZezizeSearchViewController& s, int type) { return s.typeEntries()[size_t(type)].get(); }
};

TEST_F(SearchTest, NothingIsAskedBeforeASearchOrWithAnEmptyField) {
  auto s = Show();
  EXPECT_EQ("全面检索", s->searchBar()->placeholder());
  EXPECT_EQ(nav_->topViewController()->navigationItem().titleView().get(), s->searchBar());
  EXPECT_EQ(nullptr, UITestDriver::find("UISearchBarBackground")) << "the bar's own background is removed";
  EXPECT_EQ(s->view()->viewWithTag(ZezizeSearchViewController::kTipsTag), s->tipsBgView());
  EXPECT_EQ(s->view()->viewWithTag(ZezizeSearchViewController::kTypeListTag), s->typeView());
  Search(*s, "");
  // A second on the clock gives an unwanted request the chance to be recorded before the record is
  // read.
  RunLoop::Main().RunFor(1);
  EXPECT_EQ("", Asked());
  EXPECT_TRUE(s->innerTableView()->isHidden());
  // The hidden bar sits its own 22 points above the view's top edge; shown, it is at 0 and the
  // list starts at 22.
  EXPECT_EQ(-22, BarY(*s));
  EXPECT_FALSE(s->activityView()->isAnimating());
}

TEST_F(SearchTest, TheKeyboardCatcherEndsEditingAndThePlaceholderComesBack) {
  auto s = Show();
  UITestDriver::tap(s->searchBar()->searchField());
  ASSERT_TRUE(s->searchBar()->searchField()->isFirstResponder());
  UITestDriver::type("半截");
  // Two characters were typed, so two deletions leave the field empty, which is the state the
  // placeholder check needs.
  UITestDriver::backspace(2);
  // Blanking the placeholder first proves that ending the edit writes it again; otherwise the
  // check would pass on the text set at the start.
  s->searchBar()->setPlaceholder("");
  UITestDriver::tapAt(s->view(), Point(40, 300));  // empty ground: the catcher under the list
  EXPECT_FALSE(s->searchBar()->searchField()->isFirstResponder());
  EXPECT_EQ("全面检索", s->searchBar()->placeholder()) << "an empty field shows the type again";
  EXPECT_EQ("", Asked());

  // A root controller cannot be popped, so a second screen goes on top to give the back button
  // something to do.
  auto pushed = std::make_shared<ZezizeSearchViewController>();
  nav_->pushViewController(pushed, false);
  UITestDriver::settle();
  nav_->topViewController()->navigationItem().leftBarButtonItem()->trigger();
  UITestDriver::advance(1);
  EXPECT_EQ(s.get(), nav_->topViewController()) << "the back button pops";
}

TEST_F(SearchTest, TwentyFiveResultsComeInThreePagesAndNoMore) {
  // The queued replies are used up in order, one per request: records 1 to 10, 11 to 20 and 21 to
  // 25 of 25, hence three pages.
  platform_.QueueReply("nuvra/metadatasearch", PageXml(1, 10, 25));
  platform_.QueueReply("nuvra/metadatasearch", PageXml(11, 10, 25));
  platform_.QueueReply("nuvra/metadatasearch", PageXml(21, 5, 25));
  auto s = Show();
  UITestDriver::tap(s->searchBar()->searchField());
  // This key goes in through the keyboard and the return key, not through Search, and holds
  // characters that would split or change a query if sent unescaped.
  UITestDriver::type("图书馆 & C++");
  UITestDriver::pressReturn();
  ASSERT_TRUE(Settled(*s));
  EXPECT_EQ("一共找到25条结果", s->searchResultLabel()->text());
  EXPECT_EQ(0, BarY(*s));
  EXPECT_EQ(22, ListY(*s));
  EXPECT_FALSE(s->innerTableView()->isHidden());
  EXPECT_EQ(10, Rows(*s));
  EXPECT_EQ(3, s->totalPage());
  for (int rows : {20, 25}) {
    PullPastEnd(*s);
    // Both conditions are needed: the rows show that the page arrived, the stopped spinner that
    // the load is over before the next pull.
    ASSERT_TRUE(RunUntil([&] { return Rows(*s) == rows && !s->activityView()->isAnimating(); }));
    UITestDriver::settle();
  }
  // A fourth pull with 25 of 25 loaded must send nothing; the second that follows would let a
  // stray request show up in Asked.
  PullPastEnd(*s);
  RunLoop::Main().RunFor(1);
  EXPECT_EQ("图书馆 & C++/0/1 图书馆 & C++/0/2 图书馆 & C++/0/3", Asked()) << "the key is one query value";
  EXPECT_EQ(25, s->currentCount());
  EXPECT_EQ(25u, s->items().size());
  // currentPage is the page to ask for next, so after three loaded pages it stands at 4, one past
  // totalPage.
  EXPECT_EQ(4, s->currentPage());
}

TEST_F(SearchTest, NothingFoundEmptiesTheListAndSaysSo) {
  struct Case { const char* name; std::function<void(TestServer&)> arm; };
  const Case kCases[] = {
      {"no result", [](TestServer& t) { t.QueueReply("nuvra/metadatasearch", "<Result Code=\"0\"><TotalCount>0</TotalCount><Records/></Result>"); }},
      {"server error", [](TestServer& t) { t.FailCommand("nuvra/metadatasearch", Fault::Status(500)); }},
      {"not XML", [](TestServer& t) { t.QueueReply("nuvra/metadatasearch", "<Result"); }},
  };
  auto s = Show();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The list is filled with three rows first, because an empty list after the second search
    // proves something only if it held rows before.
    platform_.QueueReply("nuvra/metadatasearch", PageXml(1, 3, 3));
    Search(*s, "先有");
    ASSERT_TRUE(Settled(*s));
    ASSERT_EQ(3, Rows(*s));
    // Arming waits until the first search has settled, or the fault would strike that search
    // instead of the second.
    c.arm(platform_);
    Search(*s, "没有");
    ASSERT_TRUE(Settled(*s));
    EXPECT_EQ("很抱歉没有找到相关的结果", s->searchResultLabel()->text());
    EXPECT_EQ(0, Rows(*s));
    EXPECT_TRUE(s->items().empty());
    EXPECT_EQ(0, BarY(*s));
    EXPECT_TRUE(ModalChoiceView::visible().empty()) << "a search shows no alert";
    // The screen is shared by the cases, so the bar's timed hide gets time to run before the next
    // case begins.
    RunLoop::Main().RunFor(4);
  }
}

TEST_F(SearchTest, TheBarHidesThreeSecondsAfterItsSlideIn) {
  // SetReply answers repeated searches alike, where a queued reply would serve one of the three
  // made here.
  platform_.SetReply("nuvra/metadatasearch", PageXml(1, 3, 3));
  auto s = Show();
  Search(*s, "书");
  // Settled is avoided because its extra settling step would come between the answer and the
  // timing measured below.
  ASSERT_TRUE(RunUntil([&] { return !s->activityView()->isAnimating(); }));
  const double shown = Clock::Now();
  EXPECT_EQ(0, BarY(*s));
  // The hide is due three seconds after the slide ends. This stops 0.05 s short of it, and the
  // next 0.1 s carries the clock 0.05 s past it.
  RunLoop::Main().RunFor(ZezizeSearchViewController::kSlideSeconds + 2.95);
  EXPECT_EQ(0, BarY(*s)) << "still up " << Clock::Now() - shown << " s after the answer";
  RunLoop::Main().RunFor(0.1);
  EXPECT_EQ(-22, BarY(*s));
  EXPECT_EQ(0, ListY(*s));

  // Kept as it was: an earlier show's hide is not cancelled by a later one.
  Search(*s, "书");
  ASSERT_TRUE(RunUntil([&] { return !s->activityView()->isAnimating(); }));
  RunLoop::Main().RunFor(1);
  Search(*s, "书");
  ASSERT_TRUE(RunUntil([&] { return !s->activityView()->isAnimating(); }));
  EXPECT_EQ(0, BarY(*s));
  // With the second before it, this is about 3.5 s after the first show but only about 2.5 s after
  // the second, so the hide seen here belongs to the first.
  RunLoop::Main().RunFor(2.5);
  EXPECT_EQ(-22, BarY(*s)) << "the first show's hide took the second bar down early";
}

TEST_F(SearchTest, TheTypeList) {
  platform_.SetReply("nuvra/metadatasearch", PageXml(1, 3, 3));
  auto s = Show();
  ASSERT_EQ(5u, s->typeEntries().size());
  const char* kLabels[] = {"全面检索", "书名检索", "作者检索", "出版社检索", "摘要检索"};
  // Entries are 44 points apart and 42 high, which leaves a gap of 2 between neighbours.
  const double kY[] = {0, 44, 88, 132, 176};
  for (int t = 0; t < 5; ++t) {
    SCOPED_TRACE(kLabels[t]);
    EXPECT_EQ(kLabels[t], Entry(*s, t)->currentTitle());
    EXPECT_EQ(Rect(0, kY[t], 130, 42), Entry(*s, t)->frame());
    EXPECT_EQ(t == 0, Entry(*s, t)->isSelected()) << "everything is chosen at first";
  }
  EXPECT_TRUE(s->typeView()->isHidden());
  nav_->topViewController()->navigationItem().rightBarButtonItem()->trigger();
  EXPECT_FALSE(s->typeView()->isHidden());
  EXPECT_EQ(s->view()->subviews().back().get(), s->typeView()) << "brought to the front";

  struct Step { const char* name; const char* field; int type; const char* asked; int rows; };
  // The steps build on one another and the request record is not cleared, so an unchanged "asked"
  // text means the step sent nothing.
  const Step kSteps[] = {
      {"another type with text searches it from page 1", "鲁迅", 2, "鲁迅/0/1 鲁迅/2/1", 3},
      {"the current type only hides the list", "鲁迅", 2, "鲁迅/0/1 鲁迅/2/1", 3},
      {"another type with an empty field empties the list", "", 3, "鲁迅/0/1 鲁迅/2/1", 0},
  };
  Search(*s, "鲁迅");
  ASSERT_TRUE(Settled(*s));
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    s->searchBar()->setText(step.field);
    // Choosing an entry hides the list, so it is opened again for each step.
    s->listButtionClick();
    UITestDriver::tap(Entry(*s, step.type));
    EXPECT_TRUE(s->typeView()->isHidden());
    ASSERT_TRUE(Settled(*s));
    // Where no search started, Settled returns at once; this half second would expose one sent by
    // mistake.
    RunLoop::Main().RunFor(0.5);
    EXPECT_EQ(step.asked, Asked());
    EXPECT_EQ(step.rows, Rows(*s));
    EXPECT_EQ(step.type, s->searchType());
    EXPECT_EQ(kLabels[step.type], s->tips());
    for (int t = 0; t < 5; ++t) EXPECT_EQ(t == step.type, Entry(*s, t)->isSelected()) << t;
  }
  EXPECT_EQ("出版社检索", s->searchBar()->placeholder());
}

TEST_F(SearchTest, AFurtherPageKeepsTheSubmittedKeyAndType) {
  platform_.QueueReply("nuvra/metadatasearch", PageXml(1, 10, 25));
  platform_.QueueReply("nuvra/metadatasearch", PageXml(11, 10, 25));
  auto s = Show();
  s->listButtionClick();
  // The type is chosen while the field is empty, so this alone sends no search, as the two entries
  // in Asked confirm.
  UITestDriver::tap(Entry(*s, 1));
  Search(*s, "红楼梦");
  ASSERT_TRUE(Settled(*s));
  s->searchBar()->setText("西游记");  // edited, not submitted
  PullPastEnd(*s);
  ASSERT_TRUE(RunUntil([&] { return Rows(*s) == 20 && !s->activityView()->isAnimating(); }));
  EXPECT_EQ("红楼梦/1/1 红楼梦/1/2", Asked());
  // Index 10 is the first record of the second page, so the page was appended behind the first ten
  // and did not replace them.
  EXPECT_EQ("M0011", s->items()[10].identifier);
}

TEST_F(SearchTest, AnOlderSearchsLateReplyChangesNothing) {
  struct Case { const char* name; bool furtherPage; };
  const Case kCases[] = {{"first page of an older search", false}, {"further page of an older search", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The counts awaited below start from zero in each case.
    platform_.ClearRequests();
    auto s = Show();
    if (c.furtherPage) {
      platform_.QueueReply("nuvra/metadatasearch", PageXml(1, 10, 25));
      Search(*s, "旧");
      ASSERT_TRUE(Settled(*s));
    }
    // The late answer is a well-formed page, so nothing but its age can be the reason for dropping
    // it.
    Fault late = Fault::Body(PageXml(c.furtherPage ? 11 : 1, 10, 25));
    late.delay_ms = 600;
    platform_.FailCommand("nuvra/metadatasearch", late);
    if (c.furtherPage) {
      PullPastEnd(*s);
    } else {
      Search(*s, "旧");
    }
    const size_t older = c.furtherPage ? 2 : 1;
    // The older request must have reached the server before the next reply is queued, or the two
    // searches could receive each other's answers.
    ASSERT_TRUE(RunUntil([&] { return SearchesAsked() == older; }));
    platform_.QueueReply("nuvra/metadatasearch", PageXml(501, 3, 3));
    Search(*s, "新");
    const size_t searches = c.furtherPage ? 3 : 2;
    ASSERT_TRUE(RunUntil([&] { return SearchesAsked() == searches && !s->activityView()->isAnimating(); }));
    // Two seconds outlast the 600 ms delay, so the old page has had its chance to alter the list.
    RunLoop::Main().RunFor(2);  // the late reply has come and gone
    EXPECT_EQ(3, Rows(*s));
    EXPECT_EQ(3, s->totalCount());
    EXPECT_EQ(3u, s->items().size());
    // The new records are numbered from 501 and the old ones from 1 or 11, so a mix-up shows in
    // the identifier.
    EXPECT_EQ("M0501", s->items().front().identifier);
    EXPECT_EQ(2, s->currentPage());
    EXPECT_EQ("一共找到3条结果", s->searchResultLabel()->text());
    window_->setRootViewController(nullptr);
    UITestDriver::settle();
  }
}

// A suite of its own, so its process has no cover fetch of another test still under way.
class SearchGoldenTest : public SearchTest {};

TEST_F(SearchGoldenTest, TheSearchScreenMatchesItsPicture) {
  Clock::SetVirtual(false);  // the covers come over the wire with their own time-outs
  ServeBooks(3);
  platform_.SetReply("nuvra/metadatasearch", PageXml(1, 3, 3));
  auto s = Show();
  Search(*s, "图书馆");
  ASSERT_TRUE(Settled(*s));
  for (int r = 0; r < 3; ++r) {
    auto* row = dynamic_cast<bookItemCell*>(s->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(r, 0)));
    ASSERT_NE(nullptr, row);
    // The picture depends on the covers, so it waits for every row's own spinner to stop.
    ASSERT_TRUE(RunUntil([&] { return !row->activityView()->isAnimating(); }));
  }
  s->listButtionClick();
  UITestDriver::settle();
  const std::string golden = SourceDir() + "/tests/golden/library_search.png";
  // Any value other than "1" leaves the stored picture alone. With "1" it is rewritten first and
  // the comparison below then runs against the new one.
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(RenderViewToPng(*nav_->view(), golden, 1));
  }
  TempDir dir;
  ASSERT_TRUE(RenderViewToPng(*nav_->view(), dir / "now.png", 1));
  PngDiff d = ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
}

}  // namespace
}  // namespace qx::test
