// The comment screens painted to PNG and compared with the checked-in pictures: the comment
// list with head images and reply briefs, and one comment's replies with the input bar raised
// over the keyboard. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXCommentReplyControl.h"
#include "iphone/Classes/QXCommentTableViewCell.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXReplyTableViewCell.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

// Each test queues a canned server reply, drives the real screens through the navigation stack,
// waits until the replies and pictures have arrived, and then compares the whole navigation view
// with a picture. OpenList does the shared part: it serves the comment list, pushes the screen and
// returns it once it is idle and its head images are drawn. The replies test continues from that
// list, so the 244 reply has to be in place before it opens a comment. Painting before those waits
// end would make the picture depend on timing.
class CommentGoldenTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    nav_->navigationBar()->setTranslucent(false);  // as the application's own bar
  }
  // Builds the 240 reply with three different row shapes: c1 is liked and carries two nested
  // replies, c2 has one, c3 has none. The counters are independent of the nested items: c1 says
  // reply="5" but holds only two. The head images get different colours, so a picture in the wrong
  // row changes the golden.
  std::string Comments() {
    const std::string a = Png("a.png", Color::rgb255(40, 120, 200));
    const std::string b = Png("b.png", Color::rgb255(200, 80, 40));
    const std::string c = Png("c.png", Color::rgb255(60, 170, 90));
    return "<root no=\"240\" errno=\"0\" count=\"3\" totalcount=\"3\" pageno=\"1\">"
           "<item id=\"c1\" fullname=\"王小明\" headimage=\"" + a + "\" datetime=\"2026-12-01 10:00\" "
           "comment=\"这门课讲得很清楚，例子也很实用，推荐给新同事。\" pv=\"12\" reply=\"5\" isliked=\"1\">"
           "<item id=\"c1-1\" fullname=\"李华\" comment=\"同意，第三章尤其好。\" datetime=\"2026-12-01 11:20\"/>"
           "<item id=\"c1-2\" fullname=\"Bob\" comment=\"Thanks for sharing!\" datetime=\"2026-12-02 09:05\"/>"
           "</item>"
           "<item id=\"c2\" fullname=\"张伟\" headimage=\"" + b + "\" datetime=\"2026-12-02 14:30\" "
           "comment=\"视频有点卡。\" pv=\"0\" reply=\"1\">"
           "<item id=\"c2-1\" fullname=\"管理员\" comment=\"已经换了更快的服务器，请再试一次。\" "
           "datetime=\"2026-12-02 15:00\"/></item>"
           "<item id=\"c3\" fullname=\"Erin\" headimage=\"" + c + "\" datetime=\"2026-12-03 08:00\" "
           "comment=\"Short and clear.\" pv=\"3\" reply=\"0\"/>"
           "</root>";
  }
  // Counts the requests whose command equals no; each comparison adds 0 or 1.
  size_t Asked(const char* no) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  std::shared_ptr<QXInfoCommentControl> OpenList() {
    server_.SetReply("240", Comments());
    // Set before the screen is made, so that the value is there whenever the screen reads it.
    qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
    auto s = ViewController::make<QXInfoCommentControl>();
    s->setTitle("全部评论");
    s->setCourseID("k1", "course");
    nav_->pushViewController(s, false);
    // The request count is part of the condition because a screen that has not asked yet could
    // also look idle. It must be exactly 1, so a second 240 request makes the wait fail.
    EXPECT_TRUE(Wait([&] { return Asked("240") == 1 && !s->isReloading() && !s->listHandler()->IsRunning(); }));
    // Every head image fetched and drawn from the cache.
    EXPECT_TRUE(Wait([&] {
      // Layout runs on each pass so that the visible cells are current before their images are
      // checked. Cells of another class are skipped, and one comment cell without an image keeps
      // the wait going.
      s->TableViewList()->layoutIfNeeded();
      for (TableViewCell* c : s->TableViewList()->visibleCells()) {
        auto* cell = dynamic_cast<QXCommentTableViewCell*>(c);
        if (cell && !cell->LeftImageView->image()) return false;
      }
      return true;
    }));
    UITestDriver::advance(1);
    return s;
  }
};

TEST_F(CommentGoldenTest, CommentListMatchesItsGolden) {
  auto s = OpenList();
  // Only top-level items become rows: the reply holds three comments and three nested replies, and
  // the table shows 3.
  ASSERT_EQ(s->TableViewList()->numberOfRowsInSection(0), 3);
  ExpectMatchesGolden(*nav_->view(), "comment_list.png");
}

TEST_F(CommentGoldenTest, RepliesWithTheInputBarOpenMatchTheirGolden) {
  auto list = OpenList();
  const std::string d = Png("d.png", Color::rgb255(250, 150, 0));
  // Only r1 has a headimage, and r3 has an empty datetime and a longer text, so the picture also
  // covers rows with missing data.
  server_.SetReply("244",
                   "<root no=\"244\" errno=\"0\" count=\"3\" totalcount=\"3\" pageno=\"1\">"
                   "<item id=\"r1\" fullname=\"李华\" headimage=\"" + d + "\" comment=\"同意，第三章尤其好。\" "
                   "datetime=\"2026-12-01 11:20\"/>"
                   "<item id=\"r2\" fullname=\"Bob\" comment=\"Thanks for sharing!\" datetime=\"2026-12-02 09:05\"/>"
                   "<item id=\"r3\" fullname=\"赵敏\" comment=\"我也觉得很实用，特别是关于沟通的那一部分，"
                   "讲得很透彻。\" datetime=\"\"/></root>");
  // Opens the first comment, c1, which puts its replies screen on top of the stack.
  list->startcomment(0);
  UITestDriver::advance(1);
  auto* s = dynamic_cast<QXCommentReplyControl*>(nav_->topViewController());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Wait([&] { return Asked("244") == 1 && !s->replyHandler()->IsRunning(); }));
  ASSERT_TRUE(Wait([&] {
    s->replyList()->layoutIfNeeded();
    // The cell lookup may give null or another cell type at first; both count as not ready, and
    // the wait tries again.
    auto* cell = dynamic_cast<QXReplyTableViewCell*>(s->replyList()->cellForRowAtIndexPath({0, 1}));
    return cell && cell->LeftImageView->image();
  }));
  s->showInput();
  s->inputField()->setText("说点什么");
  UITestDriver::advance(1);
  // Three replies give 4 rows, so the list has one row besides the replies.
  ASSERT_EQ(s->replyList()->numberOfRowsInSection(0), 4);
  ExpectMatchesGolden(*nav_->view(), "comment_replies.png");
}

}  // namespace
