// The reply row: its height from the text alone equals what the laid-out cell needs, and the
// time gives way to the state of a reply not yet taken by the server.
#include "iphone/Classes/QXReplyTableViewCell.h"

#include <cstring>

#include "libs/business_model/content/qxcomment.h"
#include "platform/ui/font.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using qx::ui::Rect;

class ReplyCellTest : public liststest::ListsTest {};

TEST_F(ReplyCellTest, HeightMatchesTheLaidOutCellAndTimeShowsTheState) {
  std::string longText;
  for (int i = 0; i < 8; ++i) longText += "这条回复很长，需要换行显示。";
  struct Case {
    const char* name;
    const char* fullname;
    std::string comment;
    const char* datetime;
    int state;
    std::string time;
  };
  const Case kCases[] = {
      {"short, with its time", "李华", "同意", "2026-12-02 09:05", QXReplyTableViewCell::kSent, "2026-12-02 09:05"},
      {"long text wraps", "Bob", longText, "2026-12-02", QXReplyTableViewCell::kSent, "2026-12-02"},
      {"no time yet", "赵敏", "好", "", QXReplyTableViewCell::kSent, L("justnow")},
      {"being sent", "赵敏", "好", "", QXReplyTableViewCell::kSending, L("sending")},
      {"refused", "赵敏", "好", "2026-12-02", QXReplyTableViewCell::kSendFailed, L("sendfail")},
  };
  auto cell = std::make_shared<QXReplyTableViewCell>(qx::ui::TableViewCellStyle::Default, "r");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TRepalymentItem r;
    std::strcpy(r.fullname, c.fullname);
    std::strncpy(r.comment, c.comment.c_str(), sizeof r.comment - 1);
    std::strcpy(r.datetime, c.datetime);
    cell->setcellinfo(&r, c.state);
    const std::string text = std::string(c.fullname) + ": " + r.comment;
    EXPECT_EQ(cell->lblcomment->text(), text);
    EXPECT_EQ(cell->lbltime->text(), c.time);
    const float h = QXReplyTableViewCell::calculateCellHeight(text);
    cell->setFrame(Rect(0, 0, 320, h));
    cell->layoutIfNeeded();
    const double th = qx::ui::Font::systemFont(16).sizeOf(text, qx::ui::Size(230, 0)).height;
    EXPECT_DOUBLE_EQ(cell->lblcomment->frame().height(), th);
    EXPECT_DOUBLE_EQ(cell->lbltime->frame().y(), 15 + th + 10);
    // The time's line ends a few points above the row's edge, whatever the text's height.
    EXPECT_NEAR(h - cell->lbltime->frame().maxY(), 13, 0.01);
  }
}

}  // namespace
