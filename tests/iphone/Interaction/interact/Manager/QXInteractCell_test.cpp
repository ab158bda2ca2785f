// The conversation cell: the unread badge's text and frame, the draft and its mark, the system
// conversation's look, the default pictures and the day text.
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/iphone/Interaction/interact/Manager/interact_testutil.h"

namespace {

using namespace qx::ui;
using qx::interact::test::At;
using qx::interact::test::InteractTest;

class InteractCellTest : public InteractTest {
 protected:
  // Builds a cell at its real size, 320 wide and one row high, before anything is set. The frame
  // checks below are in these coordinates.
  std::shared_ptr<QXInteractCell> Cell() {
    auto cell = View::make<QXInteractCell>(TableViewCellStyle::Default, "c");
    cell->setFrame(Rect(0, 0, 320, QXInteractCell::kRowHeight));
    return cell;
  }
};

TEST_F(InteractCellTest, BadgeHidesBelowOneAndCapsAt99) {
  struct Case {
    const char* name;
    int value;
    bool shown;
    const char* title;
    int kept;  // badgeValue afterwards
  };
  // Values below one hide the badge and leave badgeValue at the 7 set first. From 100 on the title
  // is capped at 99+, while badgeValue keeps the true number, such as 4321.
  const Case kCases[] = {
      {"zero", 0, false, "", 7},       {"negative", -1, false, "", 7}, {"one", 1, true, "1", 1},
      {"ninety-nine", 99, true, "99", 99}, {"hundred", 100, true, "99+", 100},
      {"thousands", 4321, true, "99+", 4321},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell();
    // A first value of 7 shows the badge, so the hidden rows prove that it is taken away again and
    // not merely absent from the start.
    cell->setBadgeValue(7);
    cell->setBadgeValue(c.value);
    EXPECT_EQ(cell->badgeView->isHidden(), !c.shown);
    EXPECT_EQ(cell->badgeValue, c.kept);
    if (!c.shown) continue;
    EXPECT_EQ(cell->badgeView->titleForState(StateNormal), c.title);
    // The badge is as wide as its title plus 10, so 99+ makes it wider than 1, yet its centre
    // stays at (57, 10.5). The radius of 9 is half the height of 18, which makes the ends round.
    const double measured = Font::systemFont(14).sizeOf(c.title, Size(30, 18)).width;
    const Rect f = cell->badgeView->frame();
    EXPECT_DOUBLE_EQ(f.width(), measured + 10);
    EXPECT_DOUBLE_EQ(f.height(), 18);
    EXPECT_DOUBLE_EQ(f.x() + f.width() / 2, 57);
    EXPECT_DOUBLE_EQ(f.y() + f.height() / 2, 10.5);
    EXPECT_DOUBLE_EQ(cell->badgeView->cornerRadius(), 9);
    EXPECT_DOUBLE_EQ(cell->badgeView->titleEdgeInsets().left, 2);
  }
}

TEST_F(InteractCellTest, BindingShowsDraftMessageAndPicture) {
  const double when = At(2026, 12, 14, 9, 5);
  struct Case {
    const char* name;
    QXDialogueItem* item;
    const char* second;
    bool mark;
    const char* picture;
    const char* title;
  };
  // The five blanks before the draft leave room for the draft mark in the same line. The system
  // row has a draft as well, but shows its last message.
  const Case kCases[] = {
      {"draft after five blanks", Dialogue("bob@localhost", "Bob", when, "hi", 0, "晚点说"),
       "     晚点说", true, "headbig.png", "Bob"},
      {"no draft: last message", Dialogue("cy@localhost", "Cy", when, "在吗"), "在吗", false,
       "headbig.png", "Cy"},
      {"system: warning, never a draft",
       Dialogue(qx::interact::test::kSystem, "系统消息", when, "邀请你加入", 2, "草稿"),
       "邀请你加入", false, "interact_message_warm.png", "系统消息"},
      {"room without picture", RoomDialogue("r1@conference.localhost", "读书会", when, "好"),
       "好", false, "interact_group_default_head.png", "读书会"},
  };
  Save();
  // One cell is bound to the rows in turn, next to a new one for each, as a table does when it
  // recycles cells. The mark set by the first row would stay visible in the second if binding did
  // not clear it.
  auto reused = Cell();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (auto cell : {Cell(), reused}) {
      cell->bindDialogueItem(*c.item);
      EXPECT_EQ(cell->titleLabel->text(), c.title);
      EXPECT_EQ(cell->DescLabel->text(), c.second);
      EXPECT_FALSE(cell->DescLabel->isHidden());
      EXPECT_DOUBLE_EQ(cell->titleLabel->frame().y(), 12);
      EXPECT_EQ(cell->draftImgView->isHidden(), !c.mark);
      EXPECT_EQ(cell->headButton->imageForState(StateNormal), Image::named(c.picture));
      EXPECT_EQ(cell->timeLabel->text(), "09:05");
    }
  }
  EXPECT_EQ(Image::named("interact_lastmsg_draft"), Cell()->draftImgView->image());
  ASSERT_TRUE(Image::named("interact_message_warm.png"));
  ASSERT_TRUE(Image::named("interact_group_default_head.png"));
}

TEST_F(InteractCellTest, UnreadAndDayTextFollowTheEntry) {
  struct Case {
    const char* name;
    double when;
    int unread;
    const char* time;
  };
  // The row names put the present at 10:00 on 14 December. Both rows of the 13th lie on the same
  // calendar day, yet 11:00 reads as yesterday and 09:00 as the weekday, so the border is 24 hours
  // back and not midnight.
  const Case kCases[] = {
      {"today", At(2026, 12, 14, 9, 5), 3, "09:05"},
      {"23 hours ago", At(2026, 12, 13, 11, 0), 0, "昨天"},
      {"25 hours ago", At(2026, 12, 13, 9, 0), 120, "星期日"},
      {"this year", At(2026, 3, 5, 8, 0), 1, "3-5"},
      {"last year", At(2025, 12, 31, 23, 0), -2, "2025-12-31"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXDialogueItem* d = Dialogue("bob@localhost", "Bob", c.when, "x", c.unread);
    auto cell = Cell();
    cell->bindDialogueItem(*d);
    EXPECT_EQ(cell->timeLabel->text(), c.time);
    EXPECT_EQ(cell->badgeView->isHidden(), c.unread < 1);
  }
}

TEST_F(InteractCellTest, SingleFormCentresTheTitle) {
  auto cell = Cell();
  cell->setSingleCell();
  EXPECT_TRUE(cell->DescLabel->isHidden());
  EXPECT_DOUBLE_EQ(cell->titleLabel->frame().y(), 22.5);
  // The second line's frame is taken while it is hidden and compared after the switch back, so
  // setDoubleCell has to restore the title's place without moving the second line.
  const Rect desc = cell->DescLabel->frame();
  cell->setDoubleCell();
  EXPECT_FALSE(cell->DescLabel->isHidden());
  EXPECT_DOUBLE_EQ(cell->titleLabel->frame().y(), 12);
  EXPECT_EQ(cell->DescLabel->frame(), desc);
}

}  // namespace
