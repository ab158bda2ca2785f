// The replies screen against the loopback server, opened from a comment row as a user does:
// its rows and paging (also a server that never reaches its last page), sending with the
// courseware id and a text kept on failure, liking through its own handler, the input bar
// over the keyboard, and a screen closed before its answer.
#include "iphone/Classes/QXCommentReplyControl.h"

#include "iphone/Classes/QXCommentTableViewCell.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXReplyTableViewCell.h"
#include "libs/business_model/content/qxcomment.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::Fill;
using liststest::L;
using qx::ui::UITestDriver;

class CommentReplyTest : public liststest::ListsTest {
 protected:
  // Builds one page of replies numbered from `from`. The total is given apart from the number of
  // items, so a page can claim more than it brings: Replies(45, 1, 0, 30) holds r0 to r29 and
  // leaves 15 for page 2.
  static std::string Replies(int total, int page, int from, int count) {
    std::string items;
    for (int i = from; i < from + count; ++i)
      items += "<item id=\"r" + std::to_string(i) + "\" username=\"u" + std::to_string(i) + "\" fullname=\"答者" +
               std::to_string(i) + "\" comment=\"第" + std::to_string(i) + "条回复\" datetime=\"2026-12-03\"/>";
    return "<root no=\"244\" errno=\"0\" count=\"" + std::to_string(count) + "\" totalcount=\"" +
           std::to_string(total) + "\" pageno=\"" + std::to_string(page) + "\">" + items + "</root>";
  }
  // One comment with 4 likes. Its reply count of 45 differs from the total of 2 that most replies
  // here carry, so a label reading 2 must have been filled from the replies' own answer.
  static std::string OneComment(int liked) {
    return "<root no=\"240\" errno=\"0\" count=\"1\" totalcount=\"1\" pageno=\"1\">"
           "<item id=\"c7\" username=\"wang\" fullname=\"王小明\" comment=\"这门课很实用\" datetime=\"2026-12-01\" "
           "pv=\"4\" reply=\"45\" isliked=\"" + std::to_string(liked) + "\"/></root>";
  }
  // Counts the requests for one command since the last ClearRequests; each comparison adds 0 or 1.
  size_t Asked(const char* no) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  /// The comment list of a courseware item, then the replies of its first comment.
  QXCommentReplyControl* Open(const std::string& firstReplies, int liked = 0) {
    server_.SetReply("240", OneComment(liked));
    server_.SetReply("244", firstReplies);
    // This setting tells the list to load page 1 when it appears. The list removes it once used,
    // as the sending test checks at its end.
    qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
    list_ = qx::ui::ViewController::make<QXInfoCommentControl>();
    list_->setCourseID("k1", "course");
    list_->setCoursewareID("w1");
    nav_->pushViewController(list_, false);
    Settle();
    // The count must be exactly 1, so a test that opens the screen more than once has to clear the
    // requests before each Open. The checks here are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(Wait([&] { return Asked("240") == 1 && !list_->isReloading() && !list_->listHandler()->IsRunning(); }));
    // The row's comment button opens the replies, as a tap on the row does.
    list_->TableViewList()->layoutIfNeeded();
    auto* row = dynamic_cast<QXCommentTableViewCell*>(list_->TableViewList()->cellForRowAtIndexPath({0, 0}));
    EXPECT_NE(row, nullptr);
    if (!row) return nullptr;
    row->btnComment->sendActions(qx::ui::TouchUpInside);
    UITestDriver::advance(1);
    auto* s = dynamic_cast<QXCommentReplyControl*>(nav_->topViewController());
    EXPECT_NE(s, nullptr);
    if (s) {
      EXPECT_TRUE(Loaded(s, 1));
    }
    return s;
  }
  // True once at least this many reply requests were made and the handler is idle. Both parts are
  // needed: idle alone is also the state before a request has begun.
  bool Loaded(QXCommentReplyControl* s, size_t requests) {
    return Wait([&] { return Asked("244") >= requests && !s->replyHandler()->IsRunning(); });
  }
  // The count includes the head row with the comment and, when there is one, the load-more row, so
  // two replies give 3.
  static int Rows(QXCommentReplyControl* s) { return s->replyList()->numberOfRowsInSection(0); }
  static bool Waiting() { return tool::loadingView() != nullptr; }

  // Kept by the fixture so that tests can still reach the list after the replies screen was pushed
  // over it or popped from it.
  std::shared_ptr<QXInfoCommentControl> list_;
};

TEST_F(CommentReplyTest, OpenedFromARowWithTheCommentAtTheTop) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sreplyid(), "c7");
  EXPECT_EQ(s->sid(), "k1");
  EXPECT_EQ(s->sflag(), "course");
  EXPECT_EQ(s->coursewareid(), "w1");
  EXPECT_EQ(s->title(), "王小明");
  EXPECT_EQ(std::string(s->comment().comment), "这门课很实用");
  EXPECT_EQ(s->likeCountLabel()->text(), "4");
  EXPECT_EQ(server_.LastRequest().Param("id"), "c7");
  EXPECT_EQ(server_.LastRequest().Param("pageno"), "1");
  EXPECT_EQ(Rows(s), 3) << "head and two replies, no load-more row";
  EXPECT_EQ(s->replyCountLabel()->text(), Fill(L("dreply"), "2"));
  UITestDriver::advance(1);
  EXPECT_FALSE(Waiting()) << "the answer takes the indicator down";

  auto* head = s->replyList()->cellForRowAtIndexPath({0, 0});
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(s->headView()->isDescendantOf(head));
  // The comment sits inside row 0 of the table, so the row must be exactly as high as the head
  // view or the first reply would overlap it or leave a gap.
  EXPECT_EQ(s->replyList()->rectForRowAtIndexPath({0, 0}).height(), s->headView()->frame().height());
  auto* reply = dynamic_cast<QXReplyTableViewCell*>(s->replyList()->cellForRowAtIndexPath({0, 1}));
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->lblcomment->text(), "答者0: 第0条回复");
  EXPECT_EQ(reply->lbltime->text(), "2026-12-03");
  // The row height comes from the same text the label shows, name included. Measuring the comment
  // without "答者0: " could come out a line short.
  EXPECT_FLOAT_EQ(static_cast<float>(reply->frame().height()),
                  QXReplyTableViewCell::calculateCellHeight("答者0: 第0条回复"));
}

TEST_F(CommentReplyTest, PagesAndTheLoadMoreRow) {
  struct Case {
    const char* name;
    bool automatic;
  };
  const Case kCases[] = {{"load-more button", false}, {"automatic: showing the row asks", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Open expects a single list request and the checks below count reply requests, so the last
    // case's requests have to go first.
    server_.ClearRequests();
    QXSettings::GetInstance()->SetAutoLoadMore(c.automatic ? 1 : 0);
    server_.ClearReplies();
    // Queued replies are served in turn before the standing one that Open sets, so the first
    // request gets page 1 and the second gets page 2.
    server_.QueueReply("244", Replies(45, 1, 0, 30));
    server_.QueueReply("244", Replies(45, 2, 30, 15));
    QXCommentReplyControl* s = Open(Replies(45, 1, 0, 30));
    ASSERT_NE(s, nullptr);
    if (!c.automatic) {
      EXPECT_EQ(Rows(s), 32) << "head, 30 replies, load-more";
      UITestDriver::advance(1);
      EXPECT_EQ(Asked("244"), 1u) << "nothing without a tap";
      s->listView()->RershTableList();
    } else {
      // Row 31 is the load-more row: 0 is the head and 1 to 30 are the replies. Scrolling alone
      // asks for nothing; the layout that follows builds the row, and showing it sends the
      // request.
      s->replyList()->scrollToRowAtIndexPath({0, 31}, qx::ui::TableViewScrollPosition::Bottom, false);
      s->replyList()->layoutIfNeeded();
    }
    ASSERT_TRUE(Loaded(s, 2));
    EXPECT_EQ(server_.LastRequest().Param("pageno"), "2");
    EXPECT_EQ(Rows(s), 46) << "head and 45 replies, no load-more row";
    EXPECT_EQ(s->replyCountLabel()->text(), Fill(L("dreply"), "45"));
    UITestDriver::advance(1);
    // A further second passes without a third request: with 45 of 45 replies held there is nothing
    // left to ask for.
    EXPECT_EQ(Asked("244"), 2u);
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(CommentReplyTest, PagingStopsWhenAPageBringsNothingNew) {
  QXSettings::GetInstance()->SetAutoLoadMore(1);
  struct Case {
    const char* name;
    std::string page2;
  };
  // All three claim a total of 61 but bring no new reply, so comparing the total with the rows
  // held would ask for ever. Paging has to stop on the missing new ids.
  const Case kCases[] = {
      {"every page echoes page 1", Replies(61, 1, 0, 2)},
      {"page 2 repeats the same replies", Replies(61, 2, 0, 2)},
      {"an empty page 2", "<root no=\"244\" errno=\"0\" count=\"0\" totalcount=\"61\" pageno=\"2\"/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.ClearReplies();
    server_.QueueReply("244", Replies(61, 1, 0, 2));
    server_.QueueReply("244", c.page2);
    QXCommentReplyControl* s = Open(Replies(61, 1, 0, 2));
    ASSERT_NE(s, nullptr);
    // With two replies the load-more row is in view from the start, so this layout is enough to
    // ask for page 2.
    s->replyList()->layoutIfNeeded();
    ASSERT_TRUE(Loaded(s, 2));
    // Each reload builds the visible rows again. If the load-more row were still there, every
    // round would send another request.
    for (int i = 0; i < 5; ++i) {
      s->replyList()->reloadData();
      s->replyList()->layoutIfNeeded();
      UITestDriver::advance(1);
    }
    EXPECT_EQ(Asked("244"), 2u) << "page 2 once, then no more";
    EXPECT_EQ(Rows(s), 3) << "each reply once, no load-more row";
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(CommentReplyTest, SendingKeepsTheTextUntilTheServerTakesIt) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2));
  ASSERT_NE(s, nullptr);
  // 200 characters of three bytes each, so a limit that counted bytes would refuse this text. It
  // is exactly at the limit and is accepted below; one more letter is over by 1, the number the
  // notice gives.
  std::string t200;
  for (int i = 0; i < 200; ++i) t200 += "字";
  struct Limit {
    const char* name;
    std::string text;
    std::string notice;
  };
  // Texts refused on the device. The placeholder counts as empty, and none of these cases may send
  // command 242.
  const Limit kLimits[] = {
      {"blanks and line breaks", " \n \r\n", L("commitempty")},
      {"the placeholder", L("replycommentunderlimit"), L("commitempty")},
      {"201 characters", t200 + "a", Fill(L("beyond_words"), "1")},
  };
  for (const Limit& c : kLimits) {
    SCOPED_TRACE(c.name);
    s->inputField()->setText(c.text);
    s->sendcomment();
    EXPECT_EQ(Notice(), c.notice);
    EXPECT_EQ(Asked("242"), 0u);
  }
  UITestDriver::advance(2);

  // Refused by the server: the text stays, the notice names a reply, the indicator goes.
  server_.SetReply("242", "<root no=\"242\" errno=\"5\"/>");
  s->inputField()->setText(t200);
  s->sendcomment();
  ASSERT_TRUE(Wait([&] { return Asked("242") == 1 && !s->replyHandler()->IsRunning(); }));
  EXPECT_EQ(Notice(), Fill(L("commitfailed"), L("replay")));
  EXPECT_EQ(s->inputField()->text(), t200);
  auto req = server_.LastRequest();
  EXPECT_EQ(req.Param("cwid"), "w1") << "a courseware comment's reply keeps its courseware";
  EXPECT_EQ(req.Param("replyid"), "c7");
  EXPECT_EQ(req.Param("id"), "k1");
  // The text travels as a part of the request body, while the ids are parameters.
  ASSERT_EQ(req.parts.size(), 1u);
  EXPECT_EQ(req.parts[0].name, "content");
  EXPECT_EQ(req.parts[0].content, t200);
  UITestDriver::advance(2);
  EXPECT_FALSE(Waiting());

  // Taken: the field empties, the list is told to reload, page 1 of the replies comes again.
  qx::UserDefaults::Standard().Remove("CommentReplyAdd");
  server_.SetReply("242", "<root no=\"242\" errno=\"0\"/>");
  server_.ClearRequests();
  // The field is not filled again: this sends the text that the refusal left in place.
  s->sendcomment();
  // One handler does both the send and the reload of page 1, so it may be idle between the two.
  // Waiting for the 244 request as well makes sure the reload has happened.
  ASSERT_TRUE(Wait([&] { return Asked("244") == 1 && !s->replyHandler()->IsRunning(); }));
  EXPECT_EQ(s->inputField()->text(), "");
  EXPECT_EQ(qx::UserDefaults::Standard().GetString("CommentReplyAdd"), "1");
  EXPECT_EQ(server_.LastRequest().Param("pageno"), "1");

  // Back on the list: it asks for page 1 once.
  server_.ClearRequests();
  nav_->popViewController(false);
  ASSERT_TRUE(Wait([&] { return Asked("240") == 1 && !list_->listHandler()->IsRunning(); }));
  UITestDriver::advance(1);
  EXPECT_EQ(Asked("240"), 1u);
  // The list has used the setting up, so appearing another time would not load again for the same
  // reply.
  EXPECT_EQ(qx::UserDefaults::Standard().GetString("CommentReplyAdd"), "");
}

TEST_F(CommentReplyTest, ASendRefusedWhileBusyHidesTheIndicator) {
  server_.FailCommand("244", qx::test::Fault::Silence());
  server_.SetReply("240", OneComment(0));
  server_.SetReply("244", Replies(2, 1, 0, 2));
  qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
  list_ = qx::ui::ViewController::make<QXInfoCommentControl>();
  list_->setCourseID("k1", "course");
  nav_->pushViewController(list_, false);
  ASSERT_TRUE(Wait([&] { return Asked("240") == 1 && !list_->listHandler()->IsRunning(); }));
  // The first replies never come: virtual time cannot pass while they are awaited, so the
  // indicator is read as it is told to go (fading from now on).
  list_->startcomment(0);
  Settle();
  auto* s = dynamic_cast<QXCommentReplyControl*>(nav_->topViewController());
  ASSERT_NE(s, nullptr);
  // The handler is still waiting for the replies, which is the condition for the refusal tested
  // here. If it were idle, the text would simply be sent.
  ASSERT_TRUE(s->replyHandler()->IsRunning());
  // The indicator may still exist while it fades, so an alpha of 0 counts as gone.
  auto shown = [] { return tool::loadingView() && tool::loadingView()->alpha() > 0; };
  EXPECT_TRUE(shown());
  s->inputField()->setText("好");
  s->sendcomment();
  Settle();
  EXPECT_FALSE(shown());
  EXPECT_EQ(s->inputField()->text(), "好");
  EXPECT_EQ(Asked("242"), 0u);
}

TEST_F(CommentReplyTest, LikeShowsAtOnceAndFailureRevertsIt) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2));
  ASSERT_NE(s, nullptr);

  // The offline setting is global, so it is put back right after the check; the cases below need
  // the server.
  QXGlobal::TheOne()->SetOffline(1);
  s->likeButton()->sendActions(qx::ui::TouchUpInside);
  EXPECT_FALSE(s->likeButton()->isSelected()) << "offline changes nothing";
  EXPECT_EQ(s->likeCountLabel()->text(), "4");
  QXGlobal::TheOne()->SetOffline(0);

  struct Case {
    const char* name;
    std::string reply;
    bool selected;
    std::string count;
    std::string notice;
  };
  // The refusals come first because an accepted like locks the button. Each of them must bring the
  // count back to 4, or the next case would start from 5.
  const Case kCases[] = {
      {"liked twice", "<root no=\"243\" errno=\"-14\"/>", false, "4", L("onlyloveonce")},
      {"another refusal", "<root no=\"243\" errno=\"5\"/>", false, "4", tool::ErrorText(5)},
      {"taken", "<root no=\"243\" errno=\"0\" pv=\"5\"/>", true, "5", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UITestDriver::advance(2);  // the last notice goes
    // Cleared for each case, so the value read afterwards shows whether this like told the list to
    // reload. Only the accepted one does.
    qx::UserDefaults::Standard().Remove("CommentReplyAdd");
    server_.SetReply("243", c.reply);
    s->likeButton()->sendActions(qx::ui::TouchUpInside);
    // Read before the answer is waited for: the button and the count go from 4 to 5 at once, and
    // the answer then confirms or reverts them.
    EXPECT_TRUE(s->likeButton()->isSelected());
    EXPECT_EQ(s->likeCountLabel()->text(), "5");
    ASSERT_TRUE(Wait([&] { return !s->likeHandler()->IsRunning(); }));
    Settle();
    EXPECT_EQ(s->likeButton()->isSelected(), c.selected);
    EXPECT_EQ(s->likeCountLabel()->text(), c.count);
    EXPECT_EQ(Notice(), c.notice);
    EXPECT_EQ(qx::UserDefaults::Standard().GetString("CommentReplyAdd"), c.selected ? "1" : "");
    auto req = server_.LastRequest();
    EXPECT_EQ(req.Param("replyid"), "c7");
    EXPECT_EQ(req.Param("cwid"), "w1");
  }
  // Liked: another tap sends nothing.
  server_.ClearRequests();
  s->likeButton()->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  EXPECT_EQ(Asked("243"), 0u);
}

TEST_F(CommentReplyTest, ACommentAlreadyLikedCannotBeLikedAgain) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2), 1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->likeButton()->isSelected());
  EXPECT_FALSE(s->likeButton()->isUserInteractionEnabled());
  // Called directly, past the button that no longer takes taps, to show that doLike itself refuses
  // a second like.
  s->doLike();
  UITestDriver::advance(1);
  EXPECT_EQ(Asked("243"), 0u);
  EXPECT_EQ(s->likeCountLabel()->text(), "4");
}

TEST_F(CommentReplyTest, InputBarRidesAboveTheKeyboard) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2));
  ASSERT_NE(s, nullptr);
  // The bar's y with the keyboard down: a screen 480 high gives 371. With the keyboard up the bar
  // rises by exactly the keyboard's height.
  const double rest = qx::ui::Screen::bounds().height() - 20 - 44 - 45;
  EXPECT_TRUE(s->inputView()->isHidden());
  s->showInput();
  UITestDriver::advance(1);
  ASSERT_FALSE(s->inputView()->isHidden());
  EXPECT_TRUE(s->inputField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(s->inputView()->frame().y(), rest - qx::ui::KeyboardFrame().height());
  EXPECT_FALSE(s->backBtn()->isHidden());
  // The button lies behind the bar while typing; a tap on it ends the editing, lowers the bar and
  // hides the button again.
  s->backBtn()->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  EXPECT_TRUE(s->backBtn()->isHidden());
  EXPECT_FALSE(s->inputField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(s->inputView()->frame().y(), rest);
}

TEST_F(CommentReplyTest, ScreenClosedBeforeItsAnswerRunsClean) {
  QXCommentReplyControl* s = Open(Replies(2, 1, 0, 2));
  ASSERT_NE(s, nullptr);
  // Set after Open, so the first replies arrive normally and just the two requests below are left
  // hanging.
  server_.FailCommand("244", qx::test::Fault::Silence());
  server_.FailCommand("243", qx::test::Fault::Silence());
  s->refreshCommentList();
  s->doLike();
  ASSERT_TRUE(s->replyHandler()->IsRunning());
  ASSERT_TRUE(s->likeHandler()->IsRunning());
  // The pop may destroy the screen, so s must not be used from here on; the last check goes
  // through nav_ and list_ instead.
  nav_->popViewController(false);
  Settle();
  // The held requests are let go only now, with the screen closed, so that whatever they still
  // deliver arrives with no screen to take it.
  server_.ReleaseSilent();
  UITestDriver::advance(2);
  Settle();
  EXPECT_EQ(nav_->topViewController(), list_.get());
}

}  // namespace
