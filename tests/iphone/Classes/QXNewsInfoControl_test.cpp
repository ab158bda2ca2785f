// The content page against the loopback server: which address a record loads (and the local
// courseware pages that must stay in their folder), the bar button and the count button, the
// comment rules and outcomes, likes, favourites, the cache registration of pages opened
// together, and the statements a finished page gets.
#include "iphone/Classes/QXNewsInfoControl.h"

#include <filesystem>

#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/VWCachingURLProtocol.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/network/urlload/urlloader.h"
#include "libs/network/urlload/urlprotocol.h"
#include "libs/tools/qxpath.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using qx::ui::UITestDriver;
using qx::test::Fault;
using qx::url::URLProtocolRegistry;

using liststest::Fill;

// The tests build a record with Record, show it with Open and then call the page's methods
// directly in place of taps. Most results are read from the server's request log, the notice text
// and the page's own views.
class NewsInfoTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    URLProtocolRegistry::resetForTesting();
    pageUrl_ = TextFile("news.html", "<title>新闻</title>新闻正文");
  }
  void TearDown() override {
    ListsTest::TearDown();
    URLProtocolRegistry::resetForTesting();
  }
  // The count of 3 is the starting point for the count button tests: "3" plus the word for
  // comments at first, "4" after one accepted comment. Model 0 goes with news and 1 with a
  // courseware; snprintf cuts a text that is too long for its field.
  static TBrowserItem Record(const char* id, const char* flag, int model, const std::string& url, bool comments = true) {
    TBrowserItem r;
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.flag, sizeof r.flag, "%s", flag);
    std::snprintf(r.title, sizeof r.title, "标题%s", id);
    std::snprintf(r.url, sizeof r.url, "%s", url.c_str());
    r.model = model;
    r.commentcount = 3;
    r.enablecomment = comments;
    return r;
  }
  // Returns without waiting for the page to load; tests that need its content call Loaded next.
  // The record's id also serves as the classid.
  std::shared_ptr<QXNewsInfoControl> Open(const TBrowserItem& record, const std::string& flag) {
    auto s = qx::ui::ViewController::make<QXNewsInfoControl>();
    s->setTitle("");
    s->setSflag(flag);
    s->setInfo(&record, record.url);
    s->setClassid(record.id);
    nav_->pushViewController(s, false);
    Settle();
    return s;
  }
  // Tells that loading has stopped, not that it worked, so tests that depend on the content also
  // compare the page text.
  static bool Loaded(const std::shared_ptr<QXNewsInfoControl>& s) {
    return Wait([&] { return !s->webView->isLoading(); });
  }
  size_t Asked(const char* no) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  /// Count buttons of content pages on the navigation bar.
  size_t CountButtons() const {
    // Looks two levels down, at the labels inside the bar's items, and recognises a count button
    // by the word for comments. A button left behind by another page is therefore counted too.
    size_t n = 0;
    for (const auto& v : nav_->navigationBar()->subviews()) {
      for (const auto& sub : v->subviews()) {
        auto* l = dynamic_cast<qx::ui::Label*>(sub.get());
        if (l && l->text().find(L("comment")) != std::string::npos) ++n;
      }
    }
    return n;
  }
  std::string pageUrl_;
};

TEST_F(NewsInfoTest, AddressOfEachKindOfRecord) {
  const std::string folder = QXPath(QXPath::PATH_COURSEWARE).String().Utf8();
  std::filesystem::create_directories(folder + "cw1");
  qx::test::WriteFile(folder + "cw1/index.html", "<title>课件</title>");
  // The folder exists by now, so this is its real path with links resolved and no separator at the
  // end; the expected addresses add "/cw1" to it.
  const std::string root = std::filesystem::weakly_canonical(folder).string();
  struct Case {
    const char* name;
    const char* flag;
    int model;
    const char* id;
    const char* entry;  // null: a course record
    std::string expect;
  };
  // The page address has no query yet, so the session id starts one.
  const std::string withSid = pageUrl_ + "?sid=S1";
  // The limit for a start file is the courseware's own folder, not the folder of all courseware.
  // From cw1, "a/../../cw2/x" leads to cw2/x, which is still below the common root and yet gives
  // no address. "a/b.html" is accepted though no such file was written, so the address does not
  // depend on the file being there.
  const Case kCases[] = {
      {"news", "news", 0, "n1", nullptr, withSid},
      {"web courseware, not unpacked", "course", 1, "cw1", "", withSid},
      {"unpacked courseware", "course", 1, "cw1", "index.html", "file://" + root + "/cw1/index.html"},
      {"start file in a sub-folder", "course", 1, "cw1", "a/b.html", "file://" + root + "/cw1/a/b.html"},
      {"start file leading up", "course", 1, "cw1", "../x", ""},
      {"start file leading up inside", "course", 1, "cw1", "a/../../cw2/x", ""},
      {"absolute start file", "course", 1, "cw1", "/etc/x", ""},
      {"id with a separator", "course", 1, "a/b", "index.html", ""},
      {"id going up", "course", 1, "..", "index.html", ""},
      {"course record", "course", 0, "c1", nullptr, ""},
      {"model 0 that is not news", "kb", 0, "k1", nullptr, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TBrowserItem> r;
    // Null and "" mean different things: null builds a course record, while "" builds a courseware
    // that has no start file and so falls back to its web address.
    if (c.entry) {
      auto w = std::make_unique<TCoursewareItem>();
      std::snprintf(w->entryfilepath, sizeof w->entryfilepath, "%s", c.entry);
      r = std::move(w);
    } else {
      r = std::make_unique<TClassItem>();
    }
    *static_cast<TBrowserFields*>(r.get()) = Record(c.id, c.flag, c.model, pageUrl_);
    // The root is filled in only for file addresses and names the folder of all courseware, not
    // cw1; for web addresses and refusals it stays empty.
    std::string fileRoot;
    EXPECT_EQ(QXNewsInfoControl::PageAddress(*r, &fileRoot), c.expect);
    EXPECT_EQ(fileRoot, c.expect.rfind("file://", 0) == 0 ? root : "");
  }
}

TEST_F(NewsInfoTest, UnpackedCoursewareShowsItsFileAndNoLinkOutOfItsFolder) {
  const std::string folder = QXPath(QXPath::PATH_COURSEWARE).String().Utf8();
  std::filesystem::create_directories(folder + "cw1");
  qx::test::WriteFile(folder + "cw1/index.html", "<title>课件</title>课件正文");
  qx::test::TempDir outside;
  // The file really exists, so if its text does not appear the link was refused and not merely
  // broken.
  qx::test::WriteFile(outside / "x.html", "<title>外面</title>");
  TCoursewareItem ware;
  *static_cast<TBrowserFields*>(&ware) = Record("cw1", "course", 1, pageUrl_);
  std::snprintf(ware.entryfilepath, sizeof ware.entryfilepath, "index.html");
  auto s = Open(ware, "course");
  ASSERT_TRUE(Loaded(s));
  EXPECT_EQ(s->webView->pageText(), "课件正文");
  s->webView->clickLink("file://" + outside.path() + "/x.html");
  ASSERT_TRUE(Loaded(s));
  // A relative link is resolved against the page's own file address. Steps above the root have no
  // effect, so there only have to be enough of them to reach it.
  s->webView->clickLink("../../../../../../../../" + outside.path() + "/x.html");
  ASSERT_TRUE(Loaded(s));
  EXPECT_EQ(s->webView->pageText(), "课件正文") << "nothing outside the courseware folder is shown";
}

TEST_F(NewsInfoTest, NewsPageLoadsWithTheSessionIdAndGetsTheTwoStatements) {
  auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
  ASSERT_TRUE(Loaded(s));
  EXPECT_EQ(s->webView->pageText(), "新闻正文");
  // The page is the last thing requested, so its parameters can be read from the last request.
  EXPECT_EQ(server_.LastRequest().Param("sid"), "S1");
  // The whole list is compared: each statement runs once and in this order. The first stops text
  // from being selected, the second stops the menu that a long press brings up.
  EXPECT_EQ(s->webView->evaluatedScripts(),
            (std::vector<std::string>{"document.documentElement.style.webkitUserSelect='none';",
                                      "document.documentElement.style.webkitTouchCallout='none';"}));
}

TEST_F(NewsInfoTest, CourseRecordLoadsNothing) {
  // The log is cleared before the page opens, so a request made during opening would count as
  // well.
  server_.ClearRequests();
  // PageAddress gives an empty address for a course record, so the web view is never given one,
  // although the record's url is filled.
  auto s = Open(Record("c1", "course", 0, pageUrl_), "course");
  UITestDriver::advance(1);
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(s->webView->url(), "");
}

TEST_F(NewsInfoTest, RightBarButtonFollowsCommentsAndKind) {
  struct Case {
    const char* name;
    const char* flag;
    bool comments;
    bool button;
    bool opensInput;
  };
  const Case kCases[] = {
      {"comments disabled", "news", false, false, false},
      {"news: straight to the input bar", "news", true, true, true},
      {"courseware: the menu", "course", true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Building a std::string makes this a comparison of text; two char pointers would be compared
    // by address.
    auto s = Open(Record("n1", c.flag, c.flag == std::string("news") ? 0 : 1, pageUrl_, c.comments), c.flag);
    EXPECT_EQ(s->navigationItem().rightBarButtonItem() != nullptr, c.button);
    if (c.button) {
      s->showChoiceList();
      Settle();
      // The same call leads to the input bar for news and to the menu for a courseware. Both are
      // checked, so neither kind can open the two together.
      EXPECT_EQ(!s->inputView->isHidden(), c.opensInput);
      EXPECT_EQ(qx::ui::PopupMenu::current() != nullptr, !c.opensInput);
      // The open menu is found through a static call and not through the page, so one left open
      // would still be found in the next row.
      if (auto* m = qx::ui::PopupMenu::current()) m->dismiss();
    }
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(NewsInfoTest, FavouriteTwice) {
  auto s = Open(Record("w1", "course", 1, pageUrl_), "course");
  s->MyFavoriteFun();
  EXPECT_EQ(Notice(), L("favoritesuccess"));
  // The first notice has to go before the second call, so that the text read next belongs to that
  // call.
  UITestDriver::advance(2);
  s->MyFavoriteFun();
  EXPECT_EQ(Notice(), L("favoritehave"));
}

TEST_F(NewsInfoTest, OneCountButtonThatLeavesWithTheScreen) {
  auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
  // Several rounds are needed, as a button added on each return and not removed on leaving would
  // only then pile up.
  for (int i = 0; i < 5; ++i) {
    auto other = qx::ui::ViewController::make<QXViewController>();
    nav_->pushViewController(other, false);
    Settle();
    EXPECT_EQ(CountButtons(), 0u) << "not on another screen's bar";
    nav_->popViewController(false);
    Settle();
  }
  EXPECT_EQ(CountButtons(), 1u);
  ASSERT_TRUE(s->CommentCountLb);
  EXPECT_EQ(s->CommentCountLb->text(), "3" + L("comment"));
}

// The count's text lies inside its pill: the pill's inside shows at the text's four corners,
// the short "0评论" and a longer count alike.
TEST_F(NewsInfoTest, CountTextFitsInsideItsPill) {
  // The counts differ in length, so the text is checked at several widths.
  for (int count : {0, 12, 1234}) {
    SCOPED_TRACE(count);
    TBrowserItem r = Record("n1", "news", 0, pageUrl_);
    r.commentcount = count;
    auto s = Open(r, "news");
    ASSERT_TRUE(s->CommentCountBtn && s->CommentCountLb);
    // The image is drawn with two pixels to a point, which is why the coordinates below are
    // doubled: a corner at x = 10.5 is read at pixel 21.
    qx::ui::ImagePtr pill = qx::ui::RenderView(*s->CommentCountBtn, 2);
    ASSERT_TRUE(pill);
    const qx::ui::Rect text = s->CommentCountLb->frame();
    const double inset = 1.5;  // a glyph's side bearing
    for (double x : {text.x() + inset, text.maxX() - inset})
      for (double y : {text.y() + inset, text.maxY() - inset}) {
        const qx::ui::Color c = pill->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
        // Outside the rounded ends the image is transparent, so a corner of the text that sticks
        // out has an alpha near 0. The limit of 0.9 leaves room for smoothed edges.
        EXPECT_GT(c.a(), 0.9) << "(" << x << ", " << y << ") lies outside the pill";
      }
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(NewsInfoTest, ClosingOnePageKeepsTheCacheForTheOther) {
  auto first = Open(Record("n1", "news", 0, pageUrl_), "news");
  ASSERT_TRUE(Loaded(first));
  auto second = Open(Record("n2", "news", 0, TextFile("n2.html", "<title>二</title>")), "news");
  ASSERT_TRUE(Loaded(second));
  // Registrations are counted, not just switched on: each open page holds one.
  EXPECT_EQ(URLProtocolRegistry::registrationCount(VWCachingURLProtocol::Class()), 2);
  nav_->popViewController(false);
  // The pop drops the navigation stack's hold on the page and this drops the test's. Only when
  // both are gone does the page give its registration back.
  second.reset();
  Settle();
  EXPECT_EQ(URLProtocolRegistry::registrationCount(VWCachingURLProtocol::Class()), 1);
  QXGlobal::TheOne()->SetOffline(1);
  // Going offline before the reload makes the cache the only source. The text can appear only if
  // closing the second page left the first one's registration in place.
  first->webView->reload();
  ASSERT_TRUE(Loaded(first));
  EXPECT_EQ(first->webView->pageText(), "新闻正文") << "answered from the cache offline";
  // The setting belongs to the shared QXGlobal object and would otherwise stay on after this test.
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(NewsInfoTest, CommentRulesAndOutcomes) {
  auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
  server_.SetReply("241", "<root no=\"241\" errno=\"0\"/>");
  struct Case {
    const char* name;
    std::string text;
    std::string notice;
    bool sent;
  };
  // The notice names how far the text is over the limit: 201 characters against 200 gives "1".
  const std::string excess = Fill(L("surpass_words_number"), "1");
  // The limit counts characters, not bytes. 199 letters and "中" are 200 characters but 202 bytes
  // in UTF-8, and are accepted. A placeholder sent as text counts as empty, just like blanks and
  // line ends.
  const Case kCases[] = {
      {"blank and line ends", " \n\t \r\n", L("commitempty"), false},
      {"placeholder of comments", L("addcommentunderlimit"), L("commitempty"), false},
      {"placeholder of replies", L("replycommentunderlimit"), L("commitempty"), false},
      {"201 characters", std::string(200, 'a') + "中", excess, false},
      {"200 characters", std::string(199, 'a') + "中", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    // A notice from the row before has to go first, above all for the accepted comment, which
    // expects none.
    UITestDriver::advance(2);
    s->showInput();
    s->inputField->setText(c.text);
    s->sendcomment();
    EXPECT_EQ(Notice(), c.notice);
    if (c.sent) {
      // Both conditions are needed: the request must have reached the server, and the page must
      // have finished with the reply before the count and the field are read.
      ASSERT_TRUE(Wait([&] { return !s->m_CourseInfo->IsRunning() && Asked("241") == 1; }));
      Settle();
      ASSERT_NE(server_.LastRequest().FindPart("content"), nullptr);
      EXPECT_EQ(server_.LastRequest().FindPart("content")->content, c.text);
      // The page adds one to the count it was opened with, 3, without fetching a new number; the
      // reply contains none.
      EXPECT_EQ(s->CommentCountLb->text(), "4" + L("comment"));
      EXPECT_EQ(s->inputField->text(), "") << "emptied once the server took it";
    } else {
      EXPECT_EQ(Asked("241"), 0u);
      // A refused text stays in the field, so the user can shorten or correct it.
      EXPECT_EQ(s->inputField->text(), c.text);
      s->dismissKeyboard();
    }
  }
  // A failed comment keeps its text and says so.
  server_.FailCommand("241", Fault::Status(500));
  UITestDriver::advance(2);
  s->showInput();
  s->inputField->setText("第二条");
  s->sendcomment();
  // The log still holds the comment accepted above, so at least one is asked for instead of
  // exactly one. The end of the run is what this waits for.
  ASSERT_TRUE(Wait([&] { return Asked("241") >= 1 && !s->m_CourseInfo->IsRunning(); }));
  Settle();
  EXPECT_EQ(s->inputField->text(), "第二条");
  EXPECT_EQ(Notice(), Fill(L("commitfailed"), L("comment")));
  // A failure does not touch the count, which stays at the 4 reached by the accepted comment.
  EXPECT_EQ(s->CommentCountLb->text(), "4" + L("comment"));
}

TEST_F(NewsInfoTest, LikesOnceAndTakesBackAFailedOne) {
  struct Case {
    const char* name;
    bool fail;
    bool liked;
    size_t requests;  // after a second like
  };
  const Case kCases[] = {
      {"liked: a second like sends nothing", false, true, 1},
      {"failed: taken back, a second like is sent", true, false, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.ClearFaults();
    server_.SetReply("250", "<root no=\"250\" errno=\"0\" rating=\"8\"/>");
    if (c.fail) server_.FailCommand("250", Fault::Status(500));
    // Each row gets a new page for the same id. The second row's like is sent although the first
    // row's was accepted, so the liked state belongs to the open page.
    auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
    s->dolikeCourseware();
    // The like is shown before any reply has come; the failed row checks below that it is taken
    // back.
    EXPECT_TRUE(s->isLiked) << "shows at once";
    ASSERT_TRUE(Wait([&] { return Asked("250") == 1 && !s->m_CourseInfo->IsRunning(); }));
    Settle();
    EXPECT_EQ(s->isLiked, c.liked);
    // While isLiked is set this sends nothing and the total stays at 1. After a failure it is
    // unset again, so a second request goes out and the total is 2.
    s->dolikeCourseware();
    // The wait is for the end of the run and not for a request, because in the first row none is
    // sent.
    Wait([&] { return !s->m_CourseInfo->IsRunning(); });
    Settle();
    EXPECT_EQ(Asked("250"), c.requests);
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(NewsInfoTest, CommentListGetsTheItemByKind) {
  struct Case {
    const char* name;
    const char* flag;
    int model;
    const char* id;
    const char* type;
  };
  const Case kCases[] = {
      {"news: its own id", "news", 0, "n1", "news"},
      {"courseware of a course: the course id", "course", 1, "k9", "course"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Comments are switched off in the record. The list still opens, but must be told that nothing
    // can be added, which cannotComment shows.
    TBrowserItem r = Record("w1", c.flag, c.model, pageUrl_, false);
    auto s = qx::ui::ViewController::make<QXNewsInfoControl>();
    s->setSflag(c.flag);
    s->setInfo(&r, r.url);
    // In the courseware row the classid "k9" differs from the record's "w1", so the list's course
    // id shows which of the two was handed on. For news both are the same.
    s->setClassid(c.model ? "k9" : "w1");
    s->setCoursewareid("w1");
    nav_->pushViewController(s, false);
    Settle();
    s->gotoCommentList();
    UITestDriver::advance(1);
    auto* list = dynamic_cast<QXInfoCommentControl*>(nav_->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->courseId(), std::string(c.model ? "k9" : "w1"));
    EXPECT_EQ(list->type(), c.type);
    EXPECT_EQ(list->coursewareId(), "w1");
    EXPECT_TRUE(list->cannotComment());
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    EXPECT_EQ(CountButtons(), 0u) << "the count button stays with its page";
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(NewsInfoTest, ShareOpensTheChatShareScreen) {
  auto s = Open(Record("w1", "course", 1, pageUrl_), "course");
  s->gotoShare();
  UITestDriver::advance(1);
  // Either the page or its navigation controller may be the one that presents the screen; the test
  // accepts both.
  qx::ui::ViewController* shown = s->presentedViewController() ? s->presentedViewController()
                                                                : nav_->presentedViewController();
  // If nothing was presented, the cast of a null pointer gives null and the next check ends the
  // test.
  auto* nav = dynamic_cast<qx::ui::NavigationController*>(shown);
  ASSERT_NE(nav, nullptr);
  auto* share = dynamic_cast<QXInteractViewController*>(nav->topViewController());
  ASSERT_NE(share, nullptr);
  // The mode is asserted first because the next line reads through the shared item's pointer.
  ASSERT_TRUE(share->isShareMode());
  EXPECT_STREQ(share->sharedItem()->id, "w1");
  shown->dismissViewController(false);
  Settle();
}

TEST_F(NewsInfoTest, KeyboardMovesTheBarOnlyWhenTheUserOpenedIt) {
  auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
  // The bar has its resting place even while hidden, so both positions below can be measured
  // against it.
  const double rest = s->inputView->frame().y();
  // A keyboard that appears without showInput belongs to some other field, and the bar must ignore
  // it.
  s->keyboardWillShow(216);
  UITestDriver::advance(1);
  EXPECT_EQ(s->inputView->frame().y(), rest) << "not opened: not moved";
  s->showInput();
  s->keyboardWillShow(216);
  UITestDriver::advance(1);
  // y grows downwards, so the bar rises by exactly the keyboard's height.
  EXPECT_EQ(s->inputView->frame().y(), rest - 216);
  s->dismissKeyboard();
  UITestDriver::advance(1);
  EXPECT_TRUE(s->inputView->isHidden());
  // With this flag cleared the page is back in the state it had before showInput.
  EXPECT_FALSE(s->willShowInputView);
}

TEST_F(NewsInfoTest, ALateReplyFindsNoScreen) {
  // The reply is held back long enough for the page to be closed before it arrives.
  server_.FailCommand("250", Fault::Delay(300));
  auto s = Open(Record("n1", "news", 0, pageUrl_), "news");
  s->dolikeCourseware();
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::milliseconds(5000)) || Wait([&] { return Asked("250") == 1; }));
  nav_->popViewController(false);
  // The pop alone would not end the page while the test still holds it.
  s.reset();
  Settle();
  UITestDriver::advance(2);
  // The loop keeps running until the delayed reply has had its time to arrive. Neither a success
  // nor a failure may then be reported, as the page that sent the like is gone.
  Wait([] { return false; }, 0.5);
  EXPECT_EQ(Notice(), "");
}

}  // namespace
