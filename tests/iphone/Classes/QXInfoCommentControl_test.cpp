// The comment list against the loopback server: when it loads, its rows and paging, a dead
// connection that must not kill pulling, the text limit, sending, liking and the input bar.
#include "iphone/Classes/QXInfoCommentControl.h"

#include "iphone/Classes/QXCommentTableViewCell.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::Fill;
using liststest::L;
using qx::ui::UITestDriver;

// Each test scripts the server's answers to command 240 first, then opens a screen and counts the
// requests that reached the server. Request and reply scripts outlive a screen, so tests that loop
// over cases clear them between rounds.
class CommentListTest : public liststest::ListsTest {
 protected:
  // Ids run from "c" plus from, so two calls can overlap on purpose: Items(0, 2) gives c0 and c1,
  // Items(1, 2) gives c1 and c2, which share c1. Every comment carries one nested reply.
  static std::string Items(int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) {
      std::string id = "c" + std::to_string(i);
      out += "<item id=\"" + id + "\" username=\"u" + std::to_string(i) + "\" fullname=\"用户" + std::to_string(i) +
             "\" comment=\"第" + std::to_string(i) + "条评论\" datetime=\"2026-12-01\" pv=\"2\" reply=\"1\">"
             "<item id=\"" + id + "-r\" fullname=\"回复人\" comment=\"同意\" datetime=\"2026-12-02\"/></item>";
    }
    return out;
  }
  /// A comment page: the handler pages by "count" and "totalcount".
  static std::string Comments(int total, int page, int from, int count) {
    // The count attribute is what this page carries and totalcount is what the server claims to
    // hold. Comments(45, 1, 0, 30) therefore promises 15 comments beyond the 30 it delivers.
    return "<root no=\"240\" errno=\"0\" count=\"" + std::to_string(count) + "\" totalcount=\"" +
           std::to_string(total) + "\" pageno=\"" + std::to_string(page) + "\">" + Items(from, count) + "</root>";
  }
  // The preference has to be settled before the push, because the screen reads it on its first
  // appearance. The other branch removes the key so that a value left by an earlier screen cannot
  // trigger a load.
  std::shared_ptr<QXInfoCommentControl> Open(bool askToLoad = true) {
    if (askToLoad) qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
    else qx::UserDefaults::Standard().Remove("CommentReplyAdd");
    auto s = qx::ui::ViewController::make<QXInfoCommentControl>();
    s->setCourseID("k1", "course");
    s->setCoursewareID("w1");
    TBrowserItem item;
    std::strcpy(item.id, "k1");
    // Starting value for the sending test, which expects 5 after one accepted comment.
    item.commentcount = 4;
    s->setBrowserItem(&item);
    nav_->pushViewController(s, false);
    Settle();
    return s;
  }
  // Counts since the last ClearRequests, so a test that wants the requests of one step clears the
  // log just before it.
  size_t Asked(const char* no) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  // The request count is needed because a list that has not asked yet is also idle. The two idle
  // checks are needed because the server logs a request before the screen has handled the reply.
  // More requests than asked for also pass, so tests that need an exact number check Asked
  // afterwards.
  bool Loaded(const std::shared_ptr<QXInfoCommentControl>& s, size_t requests) {
    return Wait([&] { return Asked("240") >= requests && !s->isReloading() && !s->listHandler()->IsRunning(); });
  }
  // A load-more row counts as a row here: 30 comments out of 45 give 31.
  static int Rows(const std::shared_ptr<QXInfoCommentControl>& s) {
    return s->TableViewList()->numberOfRowsInSection(0);
  }
};

TEST_F(CommentListTest, FirstAppearanceLoadsOnlyWhenAsked) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  struct Case {
    const char* name;
    bool ask;
    size_t requests;
  };
  const Case kCases[] = {{"key set: page 1", true, 1}, {"no key: nothing until a pull", false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    auto s = Open(c.ask);
    // With zero expected requests Loaded could be true at once and would prove nothing, so that
    // case relies on the pause below.
    if (c.requests) {
      ASSERT_TRUE(Loaded(s, c.requests));
    }
    // Gives a late or repeated request a second to show up before the exact count is taken.
    UITestDriver::advance(1);
    EXPECT_EQ(Asked("240"), c.requests);
    // In the first case the screen itself has used up the key, so the next appearance would not
    // load again. In the second case Open had already removed it.
    EXPECT_EQ(qx::UserDefaults::Standard().GetString("CommentReplyAdd"), "");
    if (c.requests) {
      EXPECT_EQ(server_.LastRequest().Param("pageno"), "1");
      EXPECT_EQ(server_.LastRequest().Param("cwid"), "w1");
      EXPECT_EQ(Rows(s), 2);
    }
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(CommentListTest, RowsPlaceholderAndLoadMore) {
  struct Case {
    const char* name;
    std::string body;
    int rows;
    bool placeholder;
  };
  const Case kCases[] = {
      {"empty list", Page(240, 0, 1, ""), 0, true},
      {"30 of 30: no load-more row", Comments(30, 1, 0, 30), 30, false},
      {"30 of 45: a load-more row", Comments(45, 1, 0, 30), 31, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.SetReply("240", c.body);
    auto s = Open();
    ASSERT_TRUE(Loaded(s, 1));
    EXPECT_EQ(Rows(s), c.rows);
    // The background view is visible just when the list has no comments.
    EXPECT_EQ(!s->listView()->bgview()->isHidden(), c.placeholder);
    if (c.placeholder) {
      // Joins the labels that sit directly in the background view; a label nested deeper would be
      // missed and the comparison would fail.
      std::string shown;
      for (const auto& v : s->listView()->bgview()->subviews())
        if (auto* l = dynamic_cast<qx::ui::Label*>(v.get())) shown += l->text();
      EXPECT_EQ(shown, L("saysomething"));
    }
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(CommentListTest, CutConnectionEndsTheRefreshAndAPullAsksAgain) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  // The drop hits the first request and the scripted reply serves the second. A dropped request is
  // still logged, which is why Loaded can wait for it.
  server_.FailCommand("240", qx::test::Fault::Drop());
  auto s = Open();
  ASSERT_TRUE(Loaded(s, 1));
  EXPECT_FALSE(s->isReloading());
  EXPECT_EQ(Rows(s), 0);
  // If the failed load had left the reloading state or the handler busy, this pull would send
  // nothing and the wait for a second request would time out.
  s->AutoFresh();
  ASSERT_TRUE(Loaded(s, 2)) << "a second pull sends a new request";
  EXPECT_EQ(Rows(s), 2);
}

TEST_F(CommentListTest, PagingStopsWhenAPageBringsNothingNew) {
  // With this setting the load-more row sends the next request when it is laid out, without a tap.
  QXSettings::GetInstance()->SetAutoLoadMore(1);
  struct Case {
    const char* name;
    std::string page2;
    int rows;
  };
  // The total of 61 is far above the rows held, so the totals alone would keep paging going
  // forever. What ends it is a page without an unknown id. In the last case page 2 holds c1 and
  // c2; c1 is already listed, so c2 makes the third row.
  const Case kCases[] = {
      {"every page echoes page 1", Comments(61, 1, 0, 2), 2},
      {"page 2 repeats the same comments", Comments(61, 2, 0, 2), 2},
      {"an empty page 2", Page(240, 61, 2, ""), 2},
      {"page 2 adds one new among old ones", Comments(61, 2, 1, 2), 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.ClearReplies();
    server_.QueueReply("240", Comments(61, 1, 0, 2));
    server_.QueueReply("240", c.page2);
    // Page 3 repeats c0 and c1. It is used in the last case, where page 2 brought something new,
    // and ends the paging there.
    server_.QueueReply("240", Comments(61, 3, 0, 2));
    auto s = Open();
    ASSERT_TRUE(Loaded(s, 1));
    s->TableViewList()->layoutIfNeeded();  // the load-more row asks by itself
    ASSERT_TRUE(Loaded(s, 2));
    // Every reload and layout is another chance for a leftover load-more row to ask again, so five
    // rounds without further requests show that paging has stopped.
    for (int i = 0; i < 5; ++i) {
      s->TableViewList()->reloadData();
      s->TableViewList()->layoutIfNeeded();
      UITestDriver::advance(1);
    }
    // Two rows mean page 2 brought nothing, so requests end at 2. Three rows mean page 2 added c2,
    // so page 3 is asked for as well and requests end at 3.
    const size_t asked = c.rows == 2 ? 2 : 3;  // a page with something new may be followed
    EXPECT_EQ(Asked("240"), asked);
    EXPECT_EQ(Rows(s), c.rows) << "each comment once, no load-more row";
    // A pull starts the paging again.
    server_.ClearRequests();
    // Cases that stop after page 2 leave the third queued reply unused; without this call the pull
    // would receive it as its page 1.
    server_.ClearReplies();
    server_.SetReply("240", Comments(61, 1, 0, 2));
    s->AutoFresh();
    ASSERT_TRUE(Loaded(s, 2)) << "page 1, then the load-more row asks for page 2 again";
    EXPECT_EQ(server_.Requests().back().Param("pageno"), "2");
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(CommentListTest, OfflineAnswerReloadsHalfASecondLater) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  auto s = Open();
  ASSERT_TRUE(Loaded(s, 1));
  UITestDriver::advance(2);
  QXGlobal::TheOne()->SetOffline(1);
  s->AutoFresh();
  Settle();
  EXPECT_EQ(Notice(), tool::ErrorText(8));
  EXPECT_TRUE(s->isReloading());
  // 0.4 and then 0.2 seconds bracket the half-second delay: still reloading at 0.4, finished at
  // 0.6.
  UITestDriver::advance(0.4);
  EXPECT_TRUE(s->isReloading());
  UITestDriver::advance(0.2);
  EXPECT_FALSE(s->isReloading());
  EXPECT_EQ(Rows(s), 2) << "what the list held";
  QXGlobal::TheOne()->SetOffline(0);
  // Closed while the reload waits: the timer goes with the screen.
  s->AutoFresh();
  QXGlobal::TheOne()->SetOffline(1);
  Settle();
  QXGlobal::TheOne()->SetOffline(0);
  nav_->popViewController(false);
  // Drops the test's own reference, so the screen can be destroyed before the clock passes the
  // moment the timer would have fired. Nothing is asserted afterwards; the test passes by not
  // crashing.
  s.reset();
  Settle();
  UITestDriver::advance(1);
}

TEST_F(CommentListTest, TextLimitsAndSending) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  auto s = Open();
  ASSERT_TRUE(Loaded(s, 1));
  std::string t200, t201;
  // Each of these characters takes three bytes in UTF-8, so 200 of them are 600 bytes. That this
  // text is sent shows the limit counts characters, not bytes.
  for (int i = 0; i < 200; ++i) t200 += "字";
  t201 = t200 + " ";
  struct Case {
    const char* name;
    std::string text;
    std::string notice;  // empty: sent
  };
  // The last case shows that the length is measured before trimming: 200 characters and a blank
  // are 201, and the notice reports 1 too many. The placeholder text counts as no input.
  const Case kCases[] = {
      {"only blanks", " \n\t ", L("commitempty")},
      {"the placeholder", L("addcommentunderlimit"), L("commitempty")},
      {"201 with a trailing blank", t201, Fill(L("surpass_words_number"), "1")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s->inputField()->setText(c.text);
    s->sendcomment();
    EXPECT_EQ(Notice(), c.notice);
    EXPECT_EQ(Asked("241"), 0u);
  }

  UITestDriver::advance(2);  // the last notice goes
  // A refused post keeps the text and names the kind.
  server_.SetReply("241", "<root no=\"241\" errno=\"5\"/>");
  s->inputField()->setText(t200);
  s->sendcomment();
  // The request is logged before its answer reaches the screen, so the notice has to be awaited
  // too.
  ASSERT_TRUE(Wait([&] { return Asked("241") == 1 && !Notice().empty(); }));
  EXPECT_EQ(Notice(), Fill(L("commitfailed"), L("comment")));
  EXPECT_EQ(s->inputField()->text(), t200);
  auto req = server_.LastRequest();
  ASSERT_EQ(req.parts.size(), 1u);
  EXPECT_EQ(req.parts[0].name, "content");
  EXPECT_EQ(req.parts[0].content, t200);

  // Accepted: the field empties, the record counts one more, page 1 comes again.
  server_.SetReply("241", "<root no=\"241\" errno=\"0\"/>");
  server_.ClearRequests();
  // Sends the text that the refused post left in the field.
  s->sendcomment();
  ASSERT_TRUE(Wait([&] { return Asked("240") == 1 && !s->isReloading(); }));
  EXPECT_EQ(s->inputField()->text(), "");
  // 4 from Open plus this comment; the refused post before it did not count.
  EXPECT_EQ(s->browserItem()->commentcount, 5);
  EXPECT_EQ(server_.LastRequest().Param("pageno"), "1");
}

TEST_F(CommentListTest, LikeShowsAtOnceAndFailureRevertsIt) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  auto s = Open();
  ASSERT_TRUE(Loaded(s, 1));
  // Fetches the cell anew on each call, so a check after a reply reads what the table shows then,
  // not a cell held from before.
  auto cellAt = [&](int row) {
    return dynamic_cast<QXCommentTableViewCell*>(s->TableViewList()->cellForRowAtIndexPath({0, row}));
  };
  ASSERT_NE(cellAt(0), nullptr);

  QXGlobal::TheOne()->SetOffline(1);
  s->doLike(0);
  EXPECT_FALSE(cellAt(0)->btnLike->isSelected()) << "offline changes nothing";
  EXPECT_EQ(cellAt(0)->lblpv->text(), "2");
  EXPECT_EQ(Asked("243"), 0u);
  QXGlobal::TheOne()->SetOffline(0);

  struct Case {
    const char* name;
    std::string reply;
    bool selected;
    std::string pv;
    std::string notice;
  };
  // Error -14 has a notice of its own, other codes use the general error text. Both cases must end
  // at "2" again, since the second one starts from what the first left behind.
  const Case kCases[] = {
      {"liked twice", "<root no=\"243\" errno=\"-14\"/>", false, "2", L("onlyloveonce")},
      {"another refusal", "<root no=\"243\" errno=\"5\"/>", false, "2", tool::ErrorText(5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("243", c.reply);
    s->doLike(0);
    // No wait has run since doLike, so the selected state and the step from 2 to 3 come from the
    // screen itself and not from the answer.
    EXPECT_TRUE(cellAt(0)->btnLike->isSelected());
    EXPECT_EQ(cellAt(0)->lblpv->text(), "3");
    ASSERT_TRUE(Wait([&] { return !s->listHandler()->IsRunning() && !Notice().empty(); }));
    EXPECT_EQ(cellAt(0)->btnLike->isSelected(), c.selected);
    EXPECT_EQ(cellAt(0)->lblpv->text(), c.pv);
    EXPECT_EQ(Notice(), c.notice);
    EXPECT_EQ(server_.LastRequest().Param("replyid"), "c0");
    EXPECT_EQ(server_.LastRequest().Param("cwid"), "w1");
  }
}

TEST_F(CommentListTest, InputBarRidesAboveTheKeyboard) {
  auto s = Open(false);
  // The bar's top edge while the keyboard is down. The same value is expected again after closing,
  // so the bar must return exactly, not just move down.
  const double rest = qx::ui::Screen::bounds().height() - 20 - 44 - 45;
  s->showInput();
  UITestDriver::advance(1);
  ASSERT_FALSE(s->inputView()->isHidden());
  EXPECT_TRUE(s->inputField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(s->inputView()->frame().y(), rest - qx::ui::KeyboardFrame().height());
  EXPECT_FALSE(s->backBtn()->isHidden());
  s->backBtn()->sendActions(qx::ui::TouchUpInside);  // the cover button
  UITestDriver::advance(1);
  EXPECT_TRUE(s->backBtn()->isHidden());
  EXPECT_FALSE(s->inputField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(s->inputView()->frame().y(), rest);
}

TEST_F(CommentListTest, ScreenClosedBeforeItsReplyRunsClean) {
  server_.SetReply("240", Comments(2, 1, 0, 2));
  // Holds the answer back so that it arrives when the screen has already been popped.
  server_.FailCommand("240", qx::test::Fault::Delay(200));
  {
    auto s = Open();
    // Waits until the server has the request; popping earlier might leave no reply under way to
    // test.
    ASSERT_TRUE(Wait([&] { return Asked("240") == 1; }));
    nav_->popViewController(false);
  }
  Settle();
  UITestDriver::advance(2);
  Settle();
}

}  // namespace
