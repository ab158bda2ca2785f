// The course detail screen against the loopback server: the bar after a reply, online and
// offline; the like shown at once and settled by its answer (kept, taken back, rolled back
// with the reason, or kept for a course liked before); a course gone from the server closing
// only a screen opened from a chat; the record read again when the screen comes back.
#include "iphone/Classes/QXCourseDetailControl.h"

#include "platform/analytics/analytics.h"
#include "tests/iphone/Classes/coursetest.h"

namespace {

using coursetest::WareRec;
using liststest::L;
using qx::ui::UITestDriver;

class CourseDetailTest : public coursetest::CourseTest {
 protected:
  static std::string Rating(int err) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"250\" errno=\"" + std::to_string(err) +
           "\" rating=\"1\"/>";
  }
  bool RatingAnswered(const std::shared_ptr<QXCourseDetailControl>& s, size_t asked) {
    return Wait([&] { return Asked("250") >= asked && !s->bitem->IsRunning(); });
  }
};

TEST_F(CourseDetailTest, TheBarFollowsTheCourseAndTheNetwork) {
  struct Case {
    const char* name;
    const char* attrs;
    bool offline;
    bool comment, down, share, liked;
  };
  const Case kCases[] = {
      {"all allowed", "enablecomment=\"1\" enabledownload=\"1\"", false, true, true, true, false},
      {"nothing allowed", "enablecomment=\"0\" enabledownload=\"0\"", false, false, false, true, false},
      {"rated before", "israted=\"1\" enablecomment=\"1\"", false, true, false, true, true},
      {"offline: only the favourite", "enablecomment=\"1\" enabledownload=\"1\"", true, false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("215", Course(std::string("id=\"k1\" title=\"A\" pv=\"3\" ") + c.attrs, Wares(1)));
    auto s = Open();
    EXPECT_EQ(s->title(), L("coursedetail"));
    if (c.offline) {
      QXGlobal::TheOne()->SetOffline(1);
      s->refreshBtnLike();
    }
    EXPECT_EQ(s->btncomment->isEnabled(), c.comment);
    EXPECT_EQ(s->btndown->isEnabled(), c.down);
    EXPECT_EQ(s->btnshare->isEnabled(), c.share);
    EXPECT_TRUE(s->btnfavorite->isEnabled());
    EXPECT_EQ(s->curview->btnlike->isSelected(), c.liked);
    if (c.offline || c.liked) {
      server_.ClearRequests();
      UITestDriver::tap(s->curview->btnlike.get());
      Settle();
      EXPECT_EQ(Asked("250"), 0u) << "a like that cannot count sends nothing";
      EXPECT_EQ(s->curview->lbllike->text(), "3");
    }
    if (c.offline) {
      UITestDriver::tap(s->btnfavorite.get());
      EXPECT_EQ(Notice(), L("favoritesuccess"));
      UITestDriver::advance(2);
    }
    QXGlobal::TheOne()->SetOffline(0);
    nav_->popViewController(false);
    Settle();
  }
}

TEST_F(CourseDetailTest, ALikeShowsAtOnceAndItsAnswerSettlesIt) {
  struct Case {
    const char* name;
    std::string reply;      // "" for a cut connection
    const char* countNow;   // while the answer is on its way
    const char* countThen;  // after it
    bool selectedThen;
    bool reasonShown;
  };
  const Case kCases[] = {
      {"accepted", Rating(0), "6", "6", true, false},
      {"liked before", Rating(-14), "6", "5", true, false},
      {"refused", Rating(-1), "6", "5", false, true},
      {"cut connection", "", "6", "5", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("215", Course("id=\"k1\" title=\"A\" pv=\"5\"", Wares(1)));
    auto s = Open();
    server_.ClearRequests();
    if (c.reply.empty()) {
      // On a fresh connection: a kept one, dropped, would be tried again by the transport, and
      // whether it is still kept depends on how long the machine took since the last answer.
      server_.CloseConnections();
      server_.FailCommand("250", qx::test::Fault::Drop());
    } else {
      server_.SetReply("250", c.reply);
    }
    // The tap runs the loop's due work, and on a busy machine the answer may already be due
    // then: what shows while it is on its way is read by a handler of ours that runs right
    // after the screen's, and the second tap comes from there too.
    bool selectedNow = false;
    std::string countShown;
    bool seen = false;
    ComplexButton* like = s->curview->btnlike.get();
    like->addTarget(&seen, qx::ui::TouchUpInside, [&](qx::ui::Control& button) {
      if (seen) return;
      seen = true;
      selectedNow = button.isSelected();
      countShown = s->curview->lbllike->text();
      s->gotoLike();  // a second tap sends nothing more
    });
    UITestDriver::tap(like);
    like->removeTarget(&seen);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(selectedNow);
    EXPECT_EQ(countShown, c.countNow);
    ASSERT_TRUE(RatingAnswered(s, 1));
    Settle();
    EXPECT_EQ(Asked("250"), 1u) << "one like, one request";
    EXPECT_EQ(server_.LastRequest().Param("no"), "250");
    EXPECT_EQ(s->curview->lbllike->text(), c.countThen);
    EXPECT_EQ(s->curview->btnlike->isSelected(), c.selectedThen);
    EXPECT_EQ(Notice() != "", c.reasonShown);
    if (!c.selectedThen) {
      // Rolled back: the user may try again.
      server_.ClearFaults();
      server_.SetReply("250", Rating(0));
      const size_t sent = Asked("250");
      UITestDriver::tap(s->curview->btnlike.get());
      ASSERT_TRUE(RatingAnswered(s, sent + 1));
      Settle();
      EXPECT_EQ(s->curview->lbllike->text(), "6");
      EXPECT_TRUE(s->curview->btnlike->isSelected());
    }
    UITestDriver::advance(2);
    nav_->popViewController(false);
    Settle();
    server_.ClearFaults();
  }
}

TEST_F(CourseDetailTest, ALikeNotAvailableOfflineTakesTheCountBackDown) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\" pv=\"5\"", Wares(1)));
  server_.FailCommand("250", qx::test::Fault::Silence());
  auto s = Open();
  UITestDriver::tap(s->curview->btnlike.get());
  EXPECT_EQ(s->curview->lbllike->text(), "6");
  // The answer a record gives when the client went offline meanwhile.
  s->OnRating(RESULT_OFFLINE);
  EXPECT_EQ(s->curview->lbllike->text(), "5");
  EXPECT_TRUE(s->curview->btnlike->isSelected());
  server_.ReleaseSilent();
}

TEST_F(CourseDetailTest, AnEmptyReplyClosesOnlyAScreenOpenedFromAChat) {
  server_.SetReply("215", Course("id=\"gone\" title=\"\"", {}));
  struct Case {
    const char* name;
    bool fromInteract;
    bool stays;
  };
  const Case kCases[] = {{"from a list: stays", false, true}, {"from a chat: leaves", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = Open("gone", c.fromInteract);
    EXPECT_EQ(Notice() == "此课程不可用", !c.stays);
    EXPECT_EQ(nav_->topViewController() == s.get(), c.stays);
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
  }
}

TEST_F(CourseDetailTest, ComingBackReadsTheRecordAgain) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\" commentcount=\"2\"", Wares(1)));
  auto s = Open();
  auto other = qx::ui::ViewController::make<QXViewController>();
  nav_->pushViewController(other, false);
  Settle();
  // What a comment written meanwhile leaves in the content table.
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE courseAll SET commentcount = 3 WHERE id = 'k1'", nullptr, nullptr, nullptr));
  nav_->popViewController(false);
  Settle();
  EXPECT_EQ(s->bitem->commentcount, 3);
  EXPECT_EQ(s->curview->courseItem()->commentcount, 3);
}

TEST_F(CourseDetailTest, TheScreenTimesItsShowing) {
  auto& analytics = qx::analytics::Analytics::Shared();
  analytics.Reset();
  ASSERT_TRUE(analytics.StartWithAppKey("key", 0));
  server_.SetReply("215", Course("id=\"k1\" title=\"A\"", Wares(1)));
  auto s = Open();
  nav_->popViewController(false);
  Settle();
  const std::string log = qx::test::ReadFile(analytics.LogPath());
  EXPECT_NE(log.find(QXCourseDetailControl::kEvent), std::string::npos);
  analytics.Reset();
}

}  // namespace
