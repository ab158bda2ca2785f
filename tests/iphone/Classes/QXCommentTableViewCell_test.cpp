// The comment row: heights before any cell exists equal what the laid-out cell needs, the
// reply brief shows at most two replies with the total, and a reused cell keeps no old brief.
#include "iphone/Classes/QXCommentTableViewCell.h"

#include <cmath>
#include <cstring>

#include "libs/business_model/content/qxcomment.h"
#include "platform/ui/font.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::Font;
using qx::ui::Label;
using qx::ui::Rect;
using qx::ui::Size;
using qx::ui::View;

// Builds comment records in memory, sizes a row for them with the cell's static height functions
// and lays out a real cell at that height, so the precomputed numbers and the finished frames can
// be compared. The expected heights come from measuring the same text with the same fonts, not
// from stored pixel values. A second part fills one cell three times in a row, with fewer reply
// records each time, and checks that nothing of the earlier brief remains.
class CommentCellTest : public liststest::ListsTest {
 protected:
  // replies is how many reply records are attached, replyCount the total the record claims. Left
  // at -1, the total follows the records; Comment(text, 1, 9) gives one record and a total of 9,
  // which lets the two be told apart.
  static TCommentItem Comment(const char* text, int replies, int replyCount = -1) {
    TCommentItem c;
    std::strcpy(c.fullname, "王小明");
    std::strcpy(c.datetime, "2026-12-01 10:00");
    std::strncpy(c.comment, text, sizeof c.comment - 1);
    c.pv = 3;
    c.reply = replyCount < 0 ? replies : replyCount;
    for (int i = 0; i < replies; ++i) {
      TCommentItem r;
      std::snprintf(r.fullname, sizeof r.fullname, "回复者%d", i);
      std::snprintf(r.comment, sizeof r.comment, "第%d条回复：这门课讲得很清楚，例子也很实用。", i);
      std::strcpy(r.datetime, "2026-12-02");
      c.replies.push_back(r);
    }
    return c;
  }
  // Expected height of the comment text: 17 point, wrapped at 262 (320 less 58). Empty text counts
  // as 0, not as one blank line.
  static double T(const char* text) {
    return *text ? Font::systemFont(17).sizeOf(text, Size(320 - 58, 0)).height : 0;
  }
  // Expected height of one reply, measured on the string ReplyText builds, at 14 point and 230
  // wide. The index must be within the attached records, not within the claimed total.
  static double H(const TCommentItem& c, int i) {
    return Font::systemFont(14).sizeOf(QXCommentTableViewCell::ReplyText(c.replies[i]), Size(230, 0)).height;
  }
  // Makes a new cell, or refills the one passed in to imitate reuse. The frame takes its height
  // from GetCellHeight before layout, so a wrong precomputed height shows up as misplaced room
  // under the buttons.
  static std::shared_ptr<QXCommentTableViewCell> Laid(const TCommentItem& c,
                                                      std::shared_ptr<QXCommentTableViewCell> cell = nullptr) {
    if (!cell) cell = std::make_shared<QXCommentTableViewCell>(qx::ui::TableViewCellStyle::Default, "c");
    cell->setcellinfo(&c, nullptr);
    cell->setFrame(Rect(0, 0, 320, QXCommentTableViewCell::GetCellHeight(&c, nullptr, 320)));
    cell->layoutIfNeeded();
    return cell;
  }
  // Looks at direct subviews only, in subview order, and skips views that are not labels.
  static std::vector<std::string> Texts(View* v) {
    std::vector<std::string> out;
    for (const auto& s : v->subviews())
      if (auto* l = dynamic_cast<Label*>(s.get())) out.push_back(l->text());
    return out;
  }
};

TEST_F(CommentCellTest, HeightsBeforeAnyCellMatchTheRule) {
  const char* shortText = "讲得好";
  std::string longText;
  // Twelve repeats come to 540 bytes in UTF-8. The record's comment buffer has to hold them whole,
  // because the expected row height measures this string while the label is compared with the
  // record's copy.
  for (int i = 0; i < 12; ++i) longText += "这一段评论很长，需要换行显示。";
  const TCommentItem none = Comment(shortText, 0, 7);
  const TCommentItem one = Comment(shortText, 1);
  const TCommentItem two = Comment(longText.c_str(), 2);
  const TCommentItem five = Comment(shortText, 5);
  const TCommentItem empty = Comment("", 0);
  ASSERT_GT(T(longText.c_str()), 2 * T(shortText)) << "the long text wraps";
  struct Case {
    const char* name;
    const TCommentItem* item;
    double brief;
    double height;
  };
  // The row is floor(text + 48 + brief) + 20. The brief is 0 without records, 46 plus the text for
  // one, and 80 plus both texts for two or more. Empty text without replies gives 48 + 20 = 68.
  const Case kCases[] = {
      {"no reply records, whatever the count", &none, 0, std::floor(T(shortText) + 48) + 20},
      {"one reply adds 46 and its text", &one, 46 + H(one, 0), std::floor(T(shortText) + 48 + 46 + H(one, 0)) + 20},
      {"two replies", &two, 80 + H(two, 0) + H(two, 1),
       std::floor(T(longText.c_str()) + 48 + 80 + H(two, 0) + H(two, 1)) + 20},
      {"five replies measure two", &five, 80 + H(five, 0) + H(five, 1),
       std::floor(T(shortText) + 48 + 80 + H(five, 0) + H(five, 1)) + 20},
      {"empty text", &empty, 0, 68},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(QXCommentTableViewCell::calculateReplyBriefViewHeight(c.item), static_cast<float>(c.brief));
    EXPECT_FLOAT_EQ(QXCommentTableViewCell::GetCellHeight(c.item, nullptr, 320), static_cast<float>(c.height));

    auto cell = Laid(*c.item);
    const double th = cell->lblcomment->frame().height();
    EXPECT_DOUBLE_EQ(th, T(c.item->comment));
    // For empty text without a brief this puts the buttons at 40.
    EXPECT_DOUBLE_EQ(cell->btnLike->frame().y(), 40 + th + c.brief) << "buttons 10 below the text or brief";
    // The row holds the buttons with a few points to spare and no more.
    const double spare = cell->frame().height() - cell->btnLike->frame().maxY();
    // From the button top to the row's bottom there are 28 points less the fraction floor dropped,
    // so the spare room varies by up to one point between texts.
    EXPECT_GE(spare, 4);
    EXPECT_LT(spare, 6);
    EXPECT_EQ(cell->viewWithTag(QXCommentTableViewCell::kBriefTag) != nullptr, c.brief > 0);
  }
  EXPECT_EQ(QXCommentTableViewCell::GetCellHeight(nullptr, nullptr, 320), 0);
}

TEST_F(CommentCellTest, BriefShowsTwoRepliesTheTotalAndIsNotKeptOnReuse) {
  const TCommentItem five = Comment("好", 5);
  auto cell = Laid(five);
  View* brief = cell->viewWithTag(QXCommentTableViewCell::kBriefTag);
  ASSERT_NE(brief, nullptr);
  // The total comes first and says 5, though only two replies follow, each with its date after it.
  const std::vector<std::string> expect = {"5条回复", QXCommentTableViewCell::ReplyText(five.replies[0]),
                                           "2026-12-02", QXCommentTableViewCell::ReplyText(five.replies[1]),
                                           "2026-12-02"};
  EXPECT_EQ(Texts(brief), expect);
  EXPECT_NE(brief->viewWithTag(1), nullptr) << "the divider between the two";
  EXPECT_EQ(brief->frame().x(), 60);
  EXPECT_DOUBLE_EQ(brief->frame().y(), 35 + cell->lblcomment->frame().height());

  const TCommentItem one = Comment("一条", 1, 9);
  Laid(one, cell);
  // Looked up again, as refilling the cell may have replaced the view found before.
  brief = cell->viewWithTag(QXCommentTableViewCell::kBriefTag);
  ASSERT_NE(brief, nullptr);
  EXPECT_EQ(Texts(brief).front(), "9条回复") << "the count is the record's, not the records sent";
  EXPECT_EQ(brief->viewWithTag(1), nullptr) << "one reply: no divider";
  int briefs = 0;
  // viewWithTag answers a single view, so a leftover second brief would only show by counting.
  for (const auto& v : cell->subviews()) briefs += v->tag() == QXCommentTableViewCell::kBriefTag;
  EXPECT_EQ(briefs, 1);

  // A total of 4 with no records removes the brief, yet the count label still shows 4.
  Laid(Comment("没有回复", 0, 4), cell);
  EXPECT_EQ(cell->viewWithTag(QXCommentTableViewCell::kBriefTag), nullptr);
  EXPECT_EQ(cell->replyBriefView, nullptr);
  EXPECT_EQ(cell->lblpv->text(), "3");
  EXPECT_EQ(cell->lblreplycount->text(), "4");
}

}  // namespace
