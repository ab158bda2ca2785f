// The class search: keywords reach the server encoded and whole, the search key is the only
// way to search, a search still running and an offline client ask nothing, the results do not
// refresh by pulling, and the keyboard's cover takes the keyboard away.
#include "iphone/Classes/QXTrainSearchViewController.h"

#include "iphone/Classes/QXSearchTrainListView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/button.h"
#include "tests/iphone/Classes/traintest.h"

namespace traintest {
namespace {

using namespace qx::ui;

// Checks the shape of the bytes only: a lead byte that announces a length, then that many bytes
// less one of continuation. A keyword cut in the middle of a character fails, which is what the
// long case needs. An empty string is valid.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4.
    // The first byte of 培 is 0xE5, and 0xE5 >> 4 is 14, so three bytes are expected. Anything
    // else, such as a stray continuation byte, gives 0.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length test comes before the inner loop, so a character cut off by the end of the string
    // is refused without reading past it.
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

class TrainSearchTest : public TrainTest {
 protected:
  std::shared_ptr<QXTrainSearchViewController> Open() {
    auto screen = ViewController::make<QXTrainSearchViewController>();
    screen->setTitle("搜索");
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    return screen;
  }
  /// Types the keyword into the field and presses the search key.
  void Search(QXTrainSearchViewController& s, const std::string& keyword) {
    // The tap gives the field the focus, so the return key pressed below goes to it. setText then
    // replaces whatever an earlier search left there.
    UITestDriver::tap(s.searchField.get());
    s.searchField->setText(keyword);
    UITestDriver::pressReturn();
  }
  // The result of the wait is dropped, so a search that never ends shows up only in the checks
  // that follow the call.
  static void Finish(QXSearchTrainListView& v) {
    liststest::ListsTest::Wait([&] { return !v.handler()->IsRunning(); });
  }
};

TEST_F(TrainSearchTest, KeywordsReachTheServerEncodedAndWhole) {
  // 培训 is six bytes, so the loop stops after 50 rounds at exactly 300 bytes.
  std::string longKey;
  while (longKey.size() < 300) longKey += "培训";
  struct Case { const char* name; std::string key; };
  const Case kCases[] = {
      {"reserved characters", "安全 & x"},
      {"300 bytes of Chinese", longKey},
      {"empty", ""},
  };
  // One screen serves all the keywords, so each search has to finish before the next begins; a
  // search still running would swallow the key.
  auto screen = Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.SetReply("1020", Page(1020, 1, 1, Classes({{"c1", "安全培训"}})));
    Search(*screen, c.key);
    ASSERT_TRUE(WaitRequests("1020", 1));
    const auto req = Last("1020");
    const std::string got = req.Param("key");
    EXPECT_TRUE(ValidUtf8(got));
    EXPECT_EQ(c.key, got);
    // An absent parameter could read as empty too, so this is what proves that the empty keyword
    // was sent as a parameter.
    EXPECT_TRUE(req.HasParam("key"));
    // Looks at the raw query, where a space must not appear unencoded; the decoded value above
    // could not show that.
    EXPECT_EQ(std::string::npos, req.query.find(' '));
    if (c.key == "安全 & x") {
      EXPECT_FALSE(req.HasParam(" x"));  // the ampersand did not start a parameter
      EXPECT_NE(std::string::npos, req.query.find("%26"));
    }
    Finish(*screen->searchTrainListView);
    UITestDriver::advance(1);
    EXPECT_EQ(1, screen->searchTrainListView->numberOfRowsInSection(*screen->searchTrainListView->tableviewlist(), 0));
  }
}

TEST_F(TrainSearchTest, ASearchStillRunningAsksNothing) {
  auto screen = Open();
  server_.SetReply("1020", Page(1020, 1, 1, Classes({{"c1", "一"}})));
  // The first search is held open long enough for the second press of the key to fall within it.
  server_.FailCommand("1020", qx::test::Fault::Delay(300));
  Search(*screen, "甲");
  ASSERT_TRUE(WaitRequests("1020", 1));
  Search(*screen, "乙");
  Finish(*screen->searchTrainListView);
  UITestDriver::advance(1);
  EXPECT_EQ(1, Requests("1020"));
  // Together with the count of one, this shows that the second keyword neither replaced the first
  // nor was queued behind it.
  EXPECT_EQ("甲", Last("1020").Param("key"));
}

TEST_F(TrainSearchTest, OfflineTheKeyOnlyHidesTheKeyboard) {
  auto screen = Open();
  // The client's own offline flag and the reported network status are both set, so the two agree
  // that there is no connection.
  QXGlobal::TheOne()->SetOffline(1);
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  UITestDriver::tap(screen->searchField.get());
  EXPECT_TRUE(screen->searchField->isFirstResponder());
  EXPECT_FALSE(screen->backBtn->isHidden());
  screen->searchField->setText("安全");
  UITestDriver::pressReturn();
  UITestDriver::advance(1);
  EXPECT_FALSE(screen->searchField->isFirstResponder());
  EXPECT_TRUE(screen->backBtn->isHidden());
  EXPECT_EQ(0, Requests("1020"));
  // Going offline is silent here: no request and no message, only the keyboard and its cover going
  // away.
  EXPECT_EQ("", Notice());
}

TEST_F(TrainSearchTest, TypingAndTheCoverSearchNothing) {
  auto screen = Open();
  UITestDriver::tap(screen->searchField.get());
  // The text comes in through the keyboard rather than by setText, so a search started by typing
  // would be counted below.
  UITestDriver::type("安全");
  EXPECT_FALSE(screen->backBtn->isHidden());
  UITestDriver::tap(screen->backBtn.get());
  UITestDriver::advance(1);
  EXPECT_TRUE(screen->backBtn->isHidden());
  EXPECT_FALSE(screen->searchField->isFirstResponder());
  // The cover drops the focus but keeps what was typed.
  EXPECT_EQ("安全", screen->searchField->text());
  EXPECT_EQ(0, Requests("1020"));
}

TEST_F(TrainSearchTest, PullingTheResultsDownAsksNothing) {
  auto screen = Open();
  server_.SetReply("1020", Page(1020, 1, 1, Classes({{"c1", "一"}})));
  Search(*screen, "一");
  ASSERT_TRUE(WaitRequests("1020", 1));
  Finish(*screen->searchTrainListView);
  UITestDriver::advance(1);
  // There is no refresh header at all; the drag that follows checks that the gesture itself starts
  // nothing either.
  EXPECT_EQ(nullptr, screen->searchTrainListView->refreshHeader());
  UITestDriver::drag(screen->searchTrainListView->tableviewlist(), Point(160, 100), 0, 120, 0.4);
  UITestDriver::advance(2);
  EXPECT_EQ(1, Requests("1020"));
  EXPECT_EQ(0, Requests("1000"));
}

TEST_F(TrainSearchTest, NothingFoundShowsThePlaceholderWithoutANotice) {
  auto screen = Open();
  // A total of zero with no items is a good answer, so the placeholder appears and no message
  // does.
  server_.SetReply("1020", Page(1020, 0, 1, ""));
  Search(*screen, "无此班");
  ASSERT_TRUE(WaitRequests("1020", 1));
  Finish(*screen->searchTrainListView);
  EXPECT_EQ("", Notice());
  EXPECT_FALSE(screen->searchTrainListView->bgview()->isHidden());
}

}  // namespace
}  // namespace traintest
