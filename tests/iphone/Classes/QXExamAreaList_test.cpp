// Every highlighted line of the exam area formatted from the shipped strings table with
// sample numbers: each highlighted range covers exactly its number, whatever its width.
#include "iphone/Classes/QXExamAreaList.h"

#include <gtest/gtest.h>

#include "iphone/Classes/QXCardViewController.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXWrongControl.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/utf8.h"

namespace {

std::string Utf8(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) qx::AppendUtf8(&out, static_cast<uint32_t>(c));
  return out;
}

/// The characters of `text` within `r`.
std::string Slice(const std::string& text, QXTextRange r) {
  // The range counts characters, not bytes, so the text is cut through its decoded characters;
  // Chinese text cut by byte offsets would split in the wrong place.
  QXAttributedText t(text);
  // Checked first because substr throws for a start past the end and silently shortens a range
  // that runs over it; the marker text makes either case fail the comparison visibly.
  if (r.end() > t.length()) return "<past the end>";
  return Utf8(t.chars().substr(r.location, r.length));
}

// Reports false for a position past the end, so a number that closes the text needs no special
// case in the caller.
bool IsDigitAt(const std::string& text, size_t at) {
  QXAttributedText t(text);
  return at < t.length() && t.chars()[at] >= U'0' && t.chars()[at] <= U'9';
}

// Builds an item from only the fields these cases vary. A score of -1 stands for an exam not yet
// marked, while 0 is a real score and must be shown as such.
TExamListItem Exam(int complete, int score, int require, int taken) {
  TExamListItem e;
  e.iscomplete = static_cast<int8_t>(complete);
  e.testscores = score;
  e.requirecount = require;
  e.usercompletecount = taken;
  e.completetime = "2026-12-10 09:30";
  return e;
}

TEST(ExamAreaStrings, EveryHighlightCoversExactlyItsNumber) {
  struct Case {
    const char* name;
    QXExamAreaList::StatusLine line;
    std::vector<std::string> numbers;  // what each range must hold, in order
  };
  const auto card = QXCardViewController::ExamHeader(12, 5, 95);
  const auto wideCard = QXCardViewController::ExamHeader(200, 123, 45);
  const auto practice = QXCardViewController::PracticeHeader(3, 2);
  const auto widePractice = QXCardViewController::PracticeHeader(150, 149);
  // The practice lines highlight three values: total, done and a percentage rounded down, so 2 of
  // 3 gives 66 and 149 of 150 gives 99, not 100. The attempts and card lines highlight a single
  // number, so 120 / 7 must mark only the 7.
  const Case kCases[] = {
      {"score 85", QXMyExamControl::Status(Exam(1, 85, 3, 1)), {"85"}},
      {"score 100", QXMyExamControl::Status(Exam(1, 100, 3, 1)), {"100"}},
      {"score 0", QXMyExamControl::Status(Exam(1, 0, 3, 1)), {"0"}},
      {"not yet marked", QXMyExamControl::Status(Exam(1, -1, 3, 1)),
       {qx::LocalizedString("未阅卷")}},
      {"attempts 120 / 7", QXMyExamControl::Status(Exam(0, -1, 120, 7)), {"7"}},
      {"attempts 1 / 0", QXMyExamControl::Status(Exam(0, -1, 1, 0)), {"0"}},
      {"attempts 99999 / 12345", QXMyExamControl::Status(Exam(0, -1, 99999, 12345)), {"12345"}},
      {"wrong 3", QXWrongControl::Status(3), {"3"}},
      {"wrong 12", QXWrongControl::Status(12), {"12"}},
      {"wrong 1000", QXWrongControl::Status(1000), {"1000"}},
      {"card 12 / 5", {card.text, card.numbers}, {"5"}},
      {"card 200 / 123", {wideCard.text, wideCard.numbers}, {"123"}},
      {"practice 3 / 2", {practice.text, practice.numbers}, {"3", "2", "66"}},
      {"practice 150 / 149", {widePractice.text, widePractice.numbers}, {"150", "149", "99"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.line.text);
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(c.numbers.size(), c.line.numbers.size());
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      const QXTextRange r = c.line.numbers[i];
      EXPECT_EQ(c.numbers[i], Slice(c.line.text, r));
      // Exactly the number: no digit just before or just after it.
      if (r.location > 0) {
        EXPECT_FALSE(IsDigitAt(c.line.text, r.location - 1));
      }
      // Catches a range that is too short: marking only "12" of "123" would leave a digit right
      // behind it.
      EXPECT_FALSE(IsDigitAt(c.line.text, r.end()));
    }
  }
}

// Arguments replace placeholders from left to right. A placeholder without an argument stays as it
// is, and an argument that itself contains %d is inserted as plain text and not expanded again.
TEST(ExamAreaStrings, FormatFillsInOrderAndLeavesTheRest) {
  struct Case { const char* name; std::string got, expect; };
  const Case kCases[] = {
      {"two numbers", QXExamAreaList::Format("exam_exercise_detail", {"20", "15"}),
       "共20题，已做15题"},
      {"missing argument", QXExamAreaList::Format("exam_exercise_detail", {"20"}),
       "共20题，已做%d题"},
      {"argument holding a format", QXExamAreaList::Format("exam_wrongquestions_detail", {"%d"}),
       "错题共%d道"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.got);
  }
}

}  // namespace
