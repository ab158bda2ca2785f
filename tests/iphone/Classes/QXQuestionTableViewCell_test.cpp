// The question row: heights as formulas over the measured text, picture fitting, the reward
// and solved mark, and the thumbnail that arrives late, once, or after its cell is gone.
#include "iphone/Classes/QXQuestionTableViewCell.h"

#include "libs/business_model/assessment/qxqalist.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/font.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::Font;
using qx::ui::Rect;
using qx::ui::Size;

class QuestionCellTest : public liststest::ListsTest {
 protected:
  static TQAItem Question(const std::string& text, const std::string& thumb = "") {
    TQAItem q;
    q.id = "Q1";
    q.question = text;
    q.questioner_fullname = "Alice";
    q.categorytitle = "HR";
    q.pubdate = "2026-12-01";
    q.thumburl = thumb;
    q.pv = 4;
    q.answercount = 2;
    return q;
  }
  // The expected text height is measured apart from the cell, word-wrapped at 15 points, so the
  // tests follow the font's metrics instead of fixed numbers.
  static double T(const std::string& text, double width) {
    return Font::systemFont(15).sizeOf(text, Size(width, 0), qx::ui::LineBreakMode::WordWrap).height;
  }
  // The height is asked with the same detail flag the cell gets, so the row is laid out at the
  // height its own formula gives. Callers may pass a temporary question, whose address is good
  // only until the calling expression ends.
  static std::shared_ptr<QXQuestionTableViewCell> Laid(const TQAItem& q, bool detail) {
    auto cell = std::make_shared<QXQuestionTableViewCell>(qx::ui::TableViewCellStyle::Subtitle, "q");
    cell->setHideimage(detail);
    cell->setcellinfo(&q, nullptr, nullptr);
    cell->setFrame(Rect(0, 0, 320, QXQuestionTableViewCell::GetCellHeight(&q, nullptr, nullptr, 320, detail)));
    cell->layoutIfNeeded();
    return cell;
  }
  /// Downloads a picture into the cache; answers its address.
  std::string Cached(const std::string& name, Size size) {
    const std::string url = Png(name, qx::ui::Color::red(), size);
    bool done = false;
    QXImageLoader::Shared().Download(url, [&](qx::ui::ImagePtr) { done = true; });
    // The callback writes to a local flag, and the caller's next layout has to find the picture in
    // the cache, so this must not return before the download is answered.
    EXPECT_TRUE(Wait([&] { return done; }));
    return url;
  }
};

TEST_F(QuestionCellTest, HeightsAreFormulasOverTheText) {
  std::string longText;
  for (int i = 0; i < 6; ++i) longText += "请假流程是怎样的，需要谁来批准？";
  struct Case {
    const char* name;
    std::string text;
    bool thumb;
    bool detail;
    double extra;
  };
  // extra is what the row adds to its text: 75 in the list and 85 in the detail form, with 75 more
  // for a thumbnail, which gives 150 and 160.
  const Case kCases[] = {
      {"list, no thumbnail", "How do I apply?", false, false, 75},
      {"list, thumbnail", "How do I apply?", true, false, 150},
      {"detail, no thumbnail", longText, false, true, 85},
      {"detail, thumbnail", longText, true, true, 160},
      {"list, wrapped text", longText, false, false, 75},
  };
  // Unless the long text takes more than twice the height of the short one, the wrapped cases
  // would prove no more than the one-line cases.
  ASSERT_GT(T(longText, 260), 2 * T("How do I apply?", 260));
  for (const Case& c : kCases) {
    const TQAItem q = Question(c.text, c.thumb ? "http://127.0.0.1:1/t.png" : "");
    // The detail form wraps its text at 300 points and the list at 260. A thumbnail counts by its
    // address alone, as no picture has been loaded here.
    EXPECT_FLOAT_EQ(QXQuestionTableViewCell::GetCellHeight(&q, nullptr, nullptr, 320, c.detail),
                    static_cast<float>(T(c.text, c.detail ? 300 : 260) + c.extra))
        << c.name;
  }
}

TEST_F(QuestionCellTest, PicturesFitTwoHundredTwentyBySeventyFive) {
  struct Case {
    const char* name;
    Size picture;
    Size laid;
  };
  // The smaller of 220/width and 75/height scales the picture, but never enlarges it. For 440x100
  // the ratios are 0.5 and 0.75, so it becomes 220x50 and its height is then raised to 75. For
  // 100x150 they are 2.2 and 0.5, giving 50x75. The 30x30 picture keeps its width and only its
  // height grows.
  const Case kCases[] = {
      {"wide: the width ratio wins, then raised to 75", Size(440, 100), Size(220, 75)},
      {"tall: the height ratio wins", Size(100, 150), Size(50, 75)},
      {"small: only raised", Size(30, 30), Size(30, 75)},
      {"none", Size(0, 0), Size(0, 0)},
  };
  for (const Case& c : kCases) EXPECT_EQ(QXQuestionTableViewCell::FitPicture(c.picture), c.laid) << c.name;
  const std::string url = Cached("wide.png", Size(440, 100));
  auto cell = Laid(Question("Where?", url), false);
  const double H = T("Where?", 260);
  EXPECT_EQ(cell->showImageView->frame(), Rect(50, 50 + H, 220, 75)) << "a cached picture is laid out at once";
  // The counts start 5 points below the picture, which ends at 50 + H + 75.
  EXPECT_DOUBLE_EQ(cell->lbpv->frame().y(), 55 + H + 75);
}

TEST_F(QuestionCellTest, RewardAndSolvedMark) {
  struct Case {
    const char* name;
    int value;
    bool resolved;
    bool detail;
    bool reward;
    bool solved;
  };
  // The reward follows the value in both forms, while the solved mark needs a resolved question
  // and the list form.
  const Case kCases[] = {
      {"no reward", 0, false, false, false, false},
      {"reward, solved, list", 20, true, false, true, true},
      {"solved in the detail form", 5, true, true, true, false},
  };
  for (const Case& c : kCases) {
    TQAItem q = Question("How?");
    q.value = c.value;
    q.isresolved = c.resolved;
    auto cell = Laid(q, c.detail);
    EXPECT_EQ(!cell->valueImageView->isHidden(), c.reward) << c.name;
    EXPECT_EQ(!cell->lbvalue->isHidden(), c.reward) << c.name;
    if (!c.reward) {
      // A row without a reward gives the picture an empty frame as well as hiding it.
      EXPECT_EQ(cell->valueImageView->frame(), Rect()) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(cell->valueImageView->frame().x(), 278) << c.name;
      EXPECT_EQ(cell->lbvalue->text(), std::to_string(c.value)) << c.name;
    }
    EXPECT_EQ(!cell->lbsolve->isHidden(), c.solved) << c.name;
    // The mark's text is set in every case, so only its hidden flag tells the cases apart.
    EXPECT_EQ(cell->lbsolve->text(), "|  已解决") << c.name;
  }
}

TEST_F(QuestionCellTest, DetailFormMovesTheDateIntoTheCounts) {
  auto cell = Laid(Question("How?"), true);
  EXPECT_EQ(cell->lbpubdate->text(), "|  2026-12-01");
  EXPECT_TRUE(cell->lbname->isHidden());
  // Equal tops put the date on the same line as the view count.
  EXPECT_DOUBLE_EQ(cell->lbpubdate->frame().y(), cell->lbpv->frame().y());
  EXPECT_DOUBLE_EQ(cell->lbquestion->frame().x(), 10);
}

TEST_F(QuestionCellTest, LateThumbnailReloadsOnce) {
  const std::string url = Png("late.png", qx::ui::Color::blue(), Size(100, 150));
  server_.FailPath("/files/late.png", qx::test::Fault::Delay(200));
  int reloads = 0;
  qx::NotificationCenter::Default().AddObserver(this, QXQuestionTableViewCell::kReloadNotice,
                                                [&](const qx::Notification&) { ++reloads; });
  // The count is read before the cell is laid out, because that starts the download and a later
  // reading could already include its answer.
  const size_t before = QXImageLoader::Shared().answeredCount();
  auto cell = Laid(Question("Late?", url), false);
  EXPECT_EQ(reloads, 0);
  ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() > before; }));
  Settle();
  // The notice has to come once for the late picture, since each one makes its observers reload.
  EXPECT_EQ(reloads, 1);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->showImageView->frame().size, Size(50, 75));
  // The observer's lambda refers to the local counter, so it must be removed before the test
  // returns.
  qx::NotificationCenter::Default().RemoveObserver(this);
}

TEST_F(QuestionCellTest, CellGoneBeforeItsThumbnailIsLeftAlone) {
  const std::string url = Png("gone.png", qx::ui::Color::blue(), Size(40, 30));
  server_.FailPath("/files/gone.png", qx::test::Fault::Delay(200));
  int reloads = 0;
  qx::NotificationCenter::Default().AddObserver(this, QXQuestionTableViewCell::kReloadNotice,
                                                [&](const qx::Notification&) { ++reloads; });
  const size_t before = QXImageLoader::Shared().answeredCount();
  {
    // The cell dies at the end of this block, while the delayed download is still on its way.
    auto cell = Laid(Question("Gone?", url), false);
  }
  // Only after the answer has come does a count of zero mean that the notice was held back and is
  // not merely late.
  ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() > before; }));
  Settle();
  qx::NotificationCenter::Default().RemoveObserver(this);
  EXPECT_EQ(reloads, 0);
}

}  // namespace
