// The content page's links against the loopback server: media links and the player, item
// links of each kind (what the server is asked and which screen opens), refused ids, links in
// pages of another host, a second fetch while one runs, and a page closed under its fetch.
#include <memory>

#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "libs/network/urlload/urlprotocol.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using qx::test::Fault;
using qx::ui::WebNavigationType;

// Each test opens a content page with Open, follows links in it, and then checks the commands the
// server was asked and the screen on top of nav_.
class LinksTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Protocol registrations are kept per process, not per page. They are reset before and after
    // each test so that none carries over from a page opened elsewhere.
    qx::url::URLProtocolRegistry::resetForTesting();
  }
  void TearDown() override {
    ListsTest::TearDown();
    qx::url::URLProtocolRegistry::resetForTesting();
  }
  /// A news page at `url` (a page of this test server), pushed and loaded.
  std::shared_ptr<QXNewsInfoControl> Open(const std::string& url) {
    TBrowserItem r;
    std::snprintf(r.id, sizeof r.id, "%s", "n1");
    std::snprintf(r.flag, sizeof r.flag, "%s", "news");
    std::snprintf(r.title, sizeof r.title, "%s", "新闻");
    std::snprintf(r.url, sizeof r.url, "%s", url.c_str());
    auto s = qx::ui::ViewController::make<QXNewsInfoControl>();
    s->setTitle("新闻");
    s->setSflag("course");
    s->setInfo(&r, r.url);
    s->setClassid("c9");
    s->setCoursewareid("w9");
    nav_->pushViewController(s, false);
    Settle();
    EXPECT_TRUE(Wait([&] { return !s->webView->isLoading(); }));
    // The page's own loading has ended by now, so clearing the log here makes every later count
    // cover only what a link caused.
    server_.ClearRequests();
    return s;
  }
  std::string PageUrl() { return TextFile("page.html", "<title>页</title>正文"); }
  size_t Asked(const char* no) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  /// Runs the loop until the top screen is no longer `s` or the server was asked and the
  /// indicator has gone.
  void SettleFetch(QXNewsInfoControl* s) {
    // The result is ignored on purpose: a refused link leaves the page on top, so the wait simply
    // runs out and the caller checks what happened.
    Wait([&] { return nav_->topViewController() != s; }, 3);
    Settle();
  }
};

// The page's load decision is called directly instead of clicking, so the navigation type can be
// chosen and the answer checked. One page serves all the rows, because the true answers are never
// acted on.
TEST_F(LinksTest, MediaLinksOpenThePlayerUnderThePagesIds) {
  auto s = Open(PageUrl());
  const std::string base = server_.BaseUrl();
  struct Case {
    const char* name;
    std::string url;
    WebNavigationType type;
    bool player;
    bool loads;
  };
  // A media link is taken over only when it was clicked and its suffix is in small letters, or
  // when it carries the courseware marker. The ftp row gives neither a player nor a load, so a
  // refusal differs from handing the link to the web view.
  const Case kCases[] = {
      {"clicked mp4", base + "/files/a.mp4", WebNavigationType::LinkClicked, true, false},
      {"clicked 3mv", base + "/files/a.3mv", WebNavigationType::LinkClicked, true, false},
      {"courseware marker", base + "/x?flag=course&_cwid=7", WebNavigationType::LinkClicked, true, false},
      {"capital suffix", base + "/files/A.MP4", WebNavigationType::LinkClicked, false, true},
      {"not a click", base + "/files/a.mp4", WebNavigationType::Other, false, true},
      {"neither http nor https", "ftp://127.0.0.1/a.mp4", WebNavigationType::LinkClicked, false, false},
      {"plain link", base + "/files/b.html", WebNavigationType::LinkClicked, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.loads, s->shouldStartLoadWithRequest(*s->webView, c.url, c.type));
    Settle();
    auto* player = dynamic_cast<QXPlayerControl*>(nav_->topViewController());
    EXPECT_EQ(c.player, player != nullptr);
    if (player) {
      // rfind with position 0 gives 0 only if the player's address starts with the link, so the
      // player may add to the end of it but not change it.
      EXPECT_EQ(0u, player->url().rfind(c.url, 0)) << player->url();
      // The content page has to be on top again, or the next row would find this player and take
      // it for its own.
      nav_->popViewController(false);
      Settle();
    }
  }
}

TEST_F(LinksTest, ItemLinksFetchByIdAndOpenTheirScreen) {
  // Only the exam list gets a reply of its own here; its item has the id 42 that the first link
  // asks for.
  server_.SetReply("712", Page(712, 1, 1, "<item id=\"42\" title=\"链接考试\" iscomplete=\"0\" "
                                          "requirecount=\"2\" uncompletecount=\"2\" duration=\"10\"/>"));
  struct Case {
    const char* name;
    const char* href;
    const char* no;  // the command asked, "" for none
    const char* id;
    const char* screen;  // class name on top afterwards; "" for the page itself
    const char* type;    // the introduction page's kind
  };
  // The id is what reaches the server, whatever surrounds it: "id=42&x=1" sends 42, and the survey
  // link's "sid=S1" arrives as the parameter id with S1. The encoded id decodes to "1&no=730",
  // which would read as a second parameter in a request, so nothing is asked.
  const Case kCases[] = {
      {"exam, capital scheme and host", "RVQ://GOTOEXAM?id=42&x=1", "712", "42", "QXIntrodocutionViewController", "exam"},
      {"practice", "rvq://gotoExercise?id=P1", "713", "P1", "QXIntrodocutionViewController", "practice"},
      {"survey", "rvq://gotoSurvey?sid=S1", "301", "S1", "QXIntrodocutionViewController", "survey"},
      {"question", "rvq://gotoQA?id=Q1", "912", "Q1", "QXQuestionDetailControl", ""},
      {"news", "rvq://gotoNews?id=news-1", "218", "news-1", "QXNewsInfoControl", ""},
      {"course, without a fetch", "rvq://gotoClass?id=C1", "", "", "QXCourseDetailControl", ""},
      {"id smuggling a parameter", "rvq://gotoExam?id=1%26no%3D730", "", "", "", ""},
      {"id too long", "rvq://gotoExam?id=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", "", "", ""},
      {"no id", "rvq://gotoExam", "", "", "", ""},
      {"unknown host", "rvq://gotoShop?id=1", "", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = Open(PageUrl());
    // False means the web view does not load the link itself. That holds for the refused links
    // too.
    EXPECT_FALSE(s->webView->clickLink(c.href));
    SettleFetch(s.get());
    if (*c.no) {
      // Exactly one request is required before its id is compared; with none, the loop below would
      // check nothing and pass.
      ASSERT_EQ(1u, Asked(c.no));
      for (const auto& r : server_.Requests())
        if (r.Command() == c.no) { EXPECT_EQ(c.id, r.Param("id")); }
    } else {
      // The course detail asks for its own data; no item is fetched by id.
      for (const char* no : {"217", "218", "712", "713", "301", "912", "730"}) {
        // 730 is in the list because of the row whose id carries "no=730": that command must not
        // be asked either.
        EXPECT_EQ(0u, Asked(no)) << no;
      }
    }
    qx::ui::ViewController* top = nav_->topViewController();
    EXPECT_EQ(*c.screen ? c.screen : "QXNewsInfoControl", std::string(top->className()));
    // The class name is not enough here, since a news link opens another screen of the same class;
    // the pointer shows that this very page is still on top.
    if (*c.screen == 0) { EXPECT_EQ(s.get(), top); }
    if (auto* intro = dynamic_cast<QXIntrodocutionViewController*>(top)) {
      EXPECT_EQ(c.type, intro->itemDic["type"]);
      EXPECT_EQ(c.id, intro->itemDic["id"]);
    }
    if (std::string(c.screen) == "QXQuestionDetailControl") {
      // This value is kept in the standard user defaults, not on the screen, so it outlasts the
      // question page.
      EXPECT_EQ("1", qx::UserDefaults::Standard().GetString("isFirstResponder"));
    }
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(LinksTest, EmptyRepliesOpenNothing) {
  struct Case {
    const char* name;
    const char* no;
    const char* href;
  };
  const Case kCases[] = {
      {"exam", "712", "rvq://gotoExam?id=42"},
      {"practice", "713", "rvq://gotoExercise?id=P9"},
      {"survey", "301", "rvq://gotoSurvey?id=S9"},
      {"question", "912", "rvq://gotoQA?id=Q9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The reply is a valid list without items, so the fetch succeeds and there is still nothing to
    // open.
    server_.SetReply(c.no, Page(std::atoi(c.no), 0, 1, ""));
    auto s = Open(PageUrl());
    s->webView->clickLink(c.href);
    // Seeing the request first proves that the link was followed; otherwise a link that did
    // nothing would pass as well.
    ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
    // There is no event to wait for when nothing should happen, so the condition is never true and
    // the whole time is used.
    Wait([] { return false; }, 1);
    Settle();
    EXPECT_EQ(s.get(), nav_->topViewController());
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(LinksTest, LinksInPagesOfAnotherHostDoNothing) {
  // The same server under another name: the page is not the learning server's.
  std::string url = PageUrl();
  url.replace(url.find("127.0.0.1"), 9, "localhost");
  auto s = Open(url);
  // The course link opens its screen without fetching an item, so an empty request log would not
  // prove that it was refused. The top screen is checked as well.
  for (const char* href : {"rvq://gotoExam?id=42", "rvq://gotoClass?id=C1"}) {
    SCOPED_TRACE(href);
    EXPECT_FALSE(s->webView->clickLink(href));
    Wait([] { return false; }, 1);
    Settle();
    EXPECT_EQ(0u, server_.RequestCount());
    EXPECT_EQ(s.get(), nav_->topViewController());
  }
}

TEST_F(LinksTest, ASecondFetchWhileOneRunsIsRefused) {
  server_.SetReply("712", Page(712, 1, 1, "<item id=\"42\" title=\"链接考试\" duration=\"10\"/>"));
  // The delay keeps the first fetch running while the second link is clicked.
  server_.FailCommand("712", Fault::Delay(300));
  auto s = Open(PageUrl());
  s->webView->clickLink("rvq://gotoExam?id=42");
  s->webView->clickLink("rvq://gotoExam?id=43");
  ASSERT_TRUE(Wait([&] { return nav_->topViewController() != s.get(); }));
  Settle();
  // One request, and 42 on the screen below, show that the second link is dropped: it neither
  // replaces the first nor waits for its turn.
  EXPECT_EQ(1u, Asked("712"));
  auto* intro = dynamic_cast<QXIntrodocutionViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, intro);
  EXPECT_EQ("42", intro->itemDic["id"]);
  // The list handed on is the page's own: it outlives the content page while in use.
  ASSERT_NE(nullptr, intro->m_pExamList);
  // The two are compared by address, so a copy of the list would fail.
  EXPECT_EQ(s->m_pExamlist.get(), intro->m_pExamList);
}

TEST_F(LinksTest, APageClosedBeforeItsFetchReturnsIsNeverCalled) {
  struct Case {
    const char* name;
    const char* no;
    const char* href;
  };
  const Case kCases[] = {
      {"exam", "712", "rvq://gotoExam?id=42"},
      {"practice", "713", "rvq://gotoExercise?id=P1"},
      {"survey", "301", "rvq://gotoSurvey?id=S1"},
      {"question", "912", "rvq://gotoQA?id=Q1"},
      {"news", "218", "rvq://gotoNews?id=news-1"},
      {"courseware", "217", "rvq://gotoCourseware?id=byid-1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.FailCommand(c.no, Fault::Delay(200));
    {
      // The block ends the test's own hold on the page. After the pop and the closing brace
      // nothing here keeps it alive, and the delayed reply arrives when the page is gone.
      auto s = Open(PageUrl());
      s->webView->clickLink(c.href);
      // The page may be closed only once the fetch has started, or there would be no reply on its
      // way.
      ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
      nav_->popToRootViewController(false);
      Settle();
    }
    // This wait outlasts the delay, so the reply comes in while the loop runs. A callback into the
    // closed page would show up here, as would a screen opened by it.
    Wait([] { return false; }, 1);
    Settle();
    EXPECT_EQ(host_.get(), nav_->topViewController());
    // The delay is tied to this row's command and is removed before the next row sets its own.
    server_.ClearFaults();
  }
}

}  // namespace
