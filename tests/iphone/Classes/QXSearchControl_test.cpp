// Searches against the loopback server: the key on the wire and in the history, category
// searches, paging, the result codes and the key coloured in the rows.
#include "iphone/Classes/QXSearchControl.h"

#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXNewsCell.h"
#include "iphone/Classes/QXSearchView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/button.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/iphone/Classes/searchtest.h"

namespace {

using liststest::L;
using namespace qx::ui;

std::string Items(const std::string& prefix, int from, int n, const std::string& title) {
  std::string out;
  for (int i = from; i < from + n; ++i)
    out += "<item id=\"" + prefix + std::to_string(i) + "\" model=\"0\" flag=\"course\" title=\"" + title + "\"/>";
  return out;
}

class SearchResultsTest : public searchtest::SearchTest {
 protected:
  /// Types the key into the search screen and presses search; answers the results screen.
  QXSearchControl* Type(const std::string& key) {
    // Typing goes to the focused field, so the field must take the focus first.
    EXPECT_TRUE(hot_->searchField()->becomeFirstResponder());
    UITestDriver::type(key);
    UITestDriver::pressReturn();
    UITestDriver::advance(1);
    return Results();
  }
  // The answer is null if another screen is on top, which is how a search that opened nothing
  // shows up.
  QXSearchControl* Results() { return dynamic_cast<QXSearchControl*>(nav_->topViewController()); }
  // requests is counted from the server's start. The handler is checked too, because a request is
  // recorded before its answer has been taken in.
  bool Answered(QXSearchControl* r, size_t requests) {
    return Wait([&] {
      return server_.RequestCount() >= requests && r->GetContenthandler() && !r->GetContenthandler()->IsRunning();
    });
  }
  /// Opens a results screen the way the home tab does, for a category or a key.
  QXSearchControl* OpenResults(const std::string& type, const std::string& key, const std::string& title,
                               bool category) {
    // Type, key and the category flag must be set before the push, since showing the screen starts
    // the search with them. results_ keeps the controller alive for the returned pointer.
    results_ = ViewController::make<QXSearchControl>();
    results_->setTitle(title);
    results_->setType(type);
    results_->setKey(key);
    results_->setIsCategorySearch(category);
    nav_->pushViewController(results_, false);
    Settle();
    return results_.get();
  }
  void TearDown() override {
    // As the pop may still be running, time moves on before the controller is released.
    if (nav_) nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    results_.reset();
    SearchTest::TearDown();
  }
  std::shared_ptr<QXSearchControl> results_;
};

TEST_F(SearchResultsTest, TypedKeyGoesOutEncodedAndHeadsTheHistory) {
  // The key is already in the history, in the middle, so the search has to move it to the front
  // and keep the list at three entries.
  SeedHistory({"older", "安全 & co?", "oldest"});
  OpenSearch("news");
  const size_t before = server_.RequestCount();
  QXSearchControl* r = Type("安全 & co?");
  ASSERT_NE(nullptr, r);
  ASSERT_TRUE(Answered(r, before + 1));
  qx::test::RecordedRequest req = server_.LastRequest();
  EXPECT_EQ("220", req.Command());
  EXPECT_EQ("news", req.Param("flag"));
  // Param answers the decoded value and query the raw text, so both the meaning and the encoding
  // are checked.
  EXPECT_EQ("安全 & co?", req.Param("key"));
  // These six bytes are the UTF-8 form of the key's first two characters.
  EXPECT_NE(std::string::npos, req.query.find("key=%E5%AE%89%E5%85%A8")) << req.query;
  // A bare ampersand would end the key early and begin another parameter.
  EXPECT_EQ(std::string::npos, req.query.find("& co")) << "the ampersand is encoded: " << req.query;
  EXPECT_FALSE(req.HasParam("categoryid"));
  EXPECT_EQ((std::vector<std::string>{"安全 & co?", "older", "oldest"}), HistoryFile()) << "moved, not doubled";
  EXPECT_EQ("安全 & co?", r->title());
  EXPECT_FALSE(r->isCategorySearch);
  // Back on the search screen the field is empty and the key is the first suggestion.
  nav_->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_EQ("", hot_->searchField()->text());
  // front() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(hot_->autoarray.empty());
  EXPECT_EQ("安全 & co?", hot_->autoarray.front());
}

TEST_F(SearchResultsTest, HotKeySearchesForItsKey) {
  OpenSearch("news");
  ASSERT_FALSE(hot_->hotkeyarray.empty());
  const std::string key = hot_->hotkeyarray[0].sTitle;
  View* first = nullptr;  // tag 0, which the key area itself carries too
  // The direct children are walked because viewWithTag(0) starts with the view it is called on and
  // would answer the area itself.
  for (const ViewPtr& v : hot_->curViewArea()->subviews())
    if (v->tag() == 0) first = v.get();
  ASSERT_NE(nullptr, first);
  UITestDriver::tap(first);
  UITestDriver::advance(1);
  QXSearchControl* r = Results();
  ASSERT_NE(nullptr, r);
  // Opening the search screen accounts for the first request, and the search is the second.
  ASSERT_TRUE(Answered(r, 2));
  EXPECT_EQ(key, server_.LastRequest().Param("key"));
  EXPECT_EQ(key, HistoryFile().front());
}

TEST_F(SearchResultsTest, CategorySearchSendsTheIdAndLeavesTheHistory) {
  SeedHistory({"kept"});
  server_.SetVariant("222", "widths");
  OpenSearch("course");
  View* button = hot_->blankView()->viewWithTag(2);
  ASSERT_NE(nullptr, button);
  // The tapped button's category goes out as its id, while its name becomes only the title of the
  // results.
  UITestDriver::tap(button);
  UITestDriver::advance(1);
  QXSearchControl* r = Results();
  ASSERT_NE(nullptr, r);
  ASSERT_TRUE(Answered(r, 2));
  qx::test::RecordedRequest req = server_.LastRequest();
  EXPECT_EQ("course", req.Param("flag"));
  EXPECT_EQ("K4", req.Param("categoryid"));
  // A category search sends an id in place of a key, and with no key there is nothing to add to
  // the history.
  EXPECT_FALSE(req.HasParam("key"));
  EXPECT_TRUE(r->isCategorySearch);
  EXPECT_EQ("财务管理", r->title());
  EXPECT_EQ((std::vector<std::string>{"kept"}), HistoryFile());
}

TEST_F(SearchResultsTest, ResultsPageOnWithTheSameParameters) {
  // 30 and 15 rows make up the total of 45, so the second page is the last.
  server_.QueueReply("220", Page(220, 45, 1, Items("a", 0, 30, "Java basics")));
  server_.QueueReply("220", Page(220, 45, 2, Items("a", 30, 15, "Java basics")));
  QXSearchControl* r = OpenResults("course", "java", "java", false);
  ASSERT_TRUE(Answered(r, 1));
  QXSearchView* list = r->searchview.get();
  EXPECT_TRUE(list->HasMore());
  EXPECT_EQ(31, list->tableviewlist()->numberOfRowsInSection(0)) << "the load-more row";
  // The next page is asked for directly, without scrolling, and has to repeat the flag and key of
  // the first.
  ASSERT_TRUE(list->RefreshMore());
  ASSERT_TRUE(Answered(r, 2));
  qx::test::RecordedRequest req = server_.LastRequest();
  EXPECT_EQ("2", req.Param("pageno"));
  EXPECT_EQ("java", req.Param("key"));
  EXPECT_EQ("course", req.Param("flag"));
  EXPECT_FALSE(list->HasMore());
  EXPECT_EQ(45, list->tableviewlist()->numberOfRowsInSection(0));
  // With all 45 rows loaded the list refuses to ask again.
  EXPECT_FALSE(list->RefreshMore());
}

TEST_F(SearchResultsTest, ResultCodes) {
  struct Case {
    const char* name;
    std::string reply;  // empty: the listener hears the code straight away
    int code;
    std::string notice;
  };
  // The server's -5 reaches the user as the text for -1, and an empty list is result 4, which
  // shows no notice.
  const Case kCases[] = {
      {"rows", Page(220, 1, 1, Items("a", 0, 1, "x")), 0, ""},
      {"empty reply", Page(220, 0, 1, ""), 4, ""},
      {"server error", Page(220, 0, 1, "", -5), -1, tool::ErrorText(-1)},
      {"offline", "", 8, QXSearchView::OfflineNotice()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A notice left by the case before would be read as this one's, so it is removed and given
    // time to go.
    tool::removeAllChildView();
    UITestDriver::advance(2);
    const size_t before = server_.RequestCount();
    if (!c.reply.empty()) server_.QueueReply("220", c.reply);
    QXSearchControl* r = OpenResults("news", "k", "k", false);
    // The real search has to be over before the code is given by hand, or its own finish could
    // come later and change what is shown.
    ASSERT_TRUE(Answered(r, before + 1));
    if (c.reply.empty()) {
      // The view is passed as the user data, so the result is handled as if its own request had
      // ended with this code.
      QXSearchUpdateDataListener listener;
      listener.OnUpdateDataFinish(r->searchview.get(), c.code);
    }
    UITestDriver::advance(0.5);  // the waiting view fades; the notice stays a second
    EXPECT_EQ(c.notice, Notice());
    EXPECT_EQ(nullptr, tool::loadingView());
    if (c.code == 4) {
      EXPECT_EQ(0, r->searchview->tableviewlist()->numberOfRowsInSection(0));
    }
    if (c.code == 0) {
      EXPECT_EQ(Color::rgb255(219, 219, 219), r->searchview->tableviewlist()->separatorColor());
    }
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    results_.reset();
  }
  // The notice is a text with a placeholder: the word for search must be in it and the placeholder
  // must be gone.
  EXPECT_NE(std::string::npos, QXSearchView::OfflineNotice().find(L("search")));
  EXPECT_EQ(std::string::npos, QXSearchView::OfflineNotice().find("%@"));
}

TEST_F(SearchResultsTest, MissingKeyStartsNothing) {
  const size_t before = server_.RequestCount();
  QXSearchControl* r = OpenResults("", "k", "k", false);
  UITestDriver::advance(1);
  // A null type or key must be turned away before the waiting view is put up, in both forms of
  // Search.
  r->searchview->Search(nullptr, "k");
  r->searchview->Search("news", nullptr);
  r->searchview->Search("news", nullptr, "t");
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, tool::loadingView());
  // One request is allowed for opening the screen itself.
  EXPECT_LE(server_.RequestCount(), before + 1);
}

TEST_F(SearchResultsTest, RowsColourTheKey) {
  const Color orange = Color::rgb255(255, 120, 0);
  // The reply mixes both kinds, because the flag of each item decides which class of cell its row
  // gets.
  server_.QueueReply("220", Page(220, 2, 1,
                                 "<item id=\"c0\" model=\"0\" flag=\"course\" title=\"Java and JAVA\"/>"
                                 "<item id=\"n0\" model=\"0\" flag=\"news\" title=\"java news\" brief=\"b\"/>"));
  QXSearchControl* r = OpenResults("course", "java", "java", false);
  ASSERT_TRUE(Answered(r, 1));
  QXTableView* table = r->searchview->tableviewlist();
  // Cells exist only once the table has been laid out.
  table->layoutIfNeeded();
  auto* course = dynamic_cast<QXClassTableViewCell*>(table->cellForRowAtIndexPath(IndexPath(0, 0)));
  auto* news = dynamic_cast<QXNewsCell*>(table->cellForRowAtIndexPath(IndexPath(0, 1)));
  ASSERT_NE(nullptr, course);
  ASSERT_NE(nullptr, news);
  // The key is matched without regard to case: "java" colours both "Java" and "JAVA" here, and the
  // one match in the news title.
  EXPECT_EQ(2u, ColourRuns(course->lbltitle->attriString(), orange).size());
  EXPECT_EQ(1u, ColourRuns(news->lbltitle->attriString(), orange).size());
}

TEST_F(SearchResultsTest, ListIsShorterByTheBars) {
  QXSearchControl* r = OpenResults("news", "k", "k", false);
  // Measured from the view as it was made, before the navigation controller fitted it.
  double expected = Screen::applicationFrame().height() - 44 - (Device::systemVersionNumber() >= 7.0 ? 20 : 0);
  EXPECT_DOUBLE_EQ(expected, r->searchview->frame().height());
  EXPECT_EQ(r->searchview->Contenthandler(), r->GetContenthandler());
}

}  // namespace
