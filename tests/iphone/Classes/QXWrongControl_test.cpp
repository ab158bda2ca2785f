// The wrong-question categories against the loopback server: rows only for categories with
// wrong questions, the highlighted count, opening a category's review, the refresh after a
// commit there, and offline.
#include "iphone/Classes/QXWrongControl.h"

#include "libs/business_model/assessment/qxquestioncategory.h"
#include "libs/business_model/qxglobal.h"
#include "tests/iphone/Classes/examliststest.h"

namespace exam_test {
namespace {

using namespace qx::ui;

// PA has no wrong questions, so it gives no row. PB has 3, all in its child PB1, and PC has 12.
// Two rows are expected, B and C: the child neither becomes a row nor adds to the count.
const char kTree[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"700\" errno=\"0\">"
    "<item id=\"PA\" title=\"A\" questioncount=\"10\" uncompletecount=\"0\" wrongcount=\"0\"/>"
    "<item id=\"PB\" title=\"B\" questioncount=\"10\" uncompletecount=\"0\" wrongcount=\"3\">"
    "<item id=\"PB1\" title=\"B1\" questioncount=\"5\" uncompletecount=\"0\" wrongcount=\"3\"/>"
    "</item>"
    "<item id=\"PC\" title=\"C\" questioncount=\"30\" uncompletecount=\"2\" wrongcount=\"12\"/>"
    "</root>";

using WrongTest = ExamListTest;

TEST_F(WrongTest, OnlyCategoriesWithWrongQuestionsAreRows) {
  server_.SetReply("700", kTree);
  auto list = Place<QXWrongControl>();
  EXPECT_EQ(0, list->nWrongPractice());
  // hasCounted tells a zero that means no answer yet from a zero that was really counted.
  EXPECT_FALSE(list->hasCounted());
  ASSERT_TRUE(Settled(*list));
  EXPECT_EQ(1, Requests("700"));
  ASSERT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_EQ(2, list->nWrongPractice());
  EXPECT_TRUE(list->hasCounted());
  struct Case { const char* name; int row; const char* title; std::string count; };
  const Case kCases[] = {{"B", 0, "B", "3"}, {"C", 1, "C", "12"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.title, Text(*list, c.row, QXExamAreaList::kTitleTag));
    EXPECT_EQ(QXExamAreaList::Format("exam_wrongquestions_detail", {c.count}),
              Text(*list, c.row, QXExamAreaList::kStatusTag));
    // The highlight starts at position 3 of the localized text and is as long as the number: {3,
    // 1} for 3 and {3, 2} for 12. A change of wording before the number moves the start.
    const std::vector<QXTextRange> expect = {{3, c.count.size()}};
    EXPECT_EQ(expect, Highlighted(*list, c.row));
  }
}

TEST_F(WrongTest, ARowOpensItsCategoryForReviewAndACommitRefreshes) {
  server_.SetReply("700", kTree);
  auto list = Place<QXWrongControl>();
  ASSERT_TRUE(Settled(*list));
  // Row 1 is PC, although it is third in the answer, because rows are numbered after the
  // categories without wrong questions are left out.
  list->didSelectRowAtIndexPath(*list->table(), IndexPath(0, 1));
  UITestDriver::settle();
  // The navigation controller owns the screen; this pointer is good only while the screen stays on
  // the stack.
  auto* review = dynamic_cast<QXExamInfoControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, review);
  EXPECT_EQ("C", review->title());
  EXPECT_EQ("wrong", review->m_model);
  EXPECT_EQ("start", review->m_oper);
  EXPECT_STREQ("PC", review->m_surveyid);
  // The delegate is cast to the list's own type before the comparison, so both sides are pointers
  // of the same class.
  EXPECT_EQ(list.get(), static_cast<QXWrongControl*>(review->delegate));
  EXPECT_TRUE(review->hidesBottomBarWhenPushed());

  const int before = Requests("700");
  // Called on the list directly, as its delegate role allows, so no exam has to be committed to
  // see the refresh.
  list->willRershTableListView();
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return Requests("700") > before; }, 10));
  // The refresh must not leave the list marked as reloading.
  EXPECT_FALSE(list->reloading());
}

TEST_F(WrongTest, OfflineSaysTheReviewNeedsTheNetwork) {
  // Set before the list is placed, so that even its first load finds the client offline.
  QXGlobal::TheOne()->SetOffline(1);
  auto list = Place<QXWrongControl>();
  ASSERT_TRUE(Answered(*list));
  EXPECT_EQ(0, Requests("700"));
  EXPECT_EQ(QXExamAreaList::Format("notsupportoffline", {L("wrongquestion")}), Notice());
  EXPECT_EQ(0, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_FALSE(list->placeholder()->isHidden());
  // The list is empty, yet it does not count as counted, so its zero cannot be taken for a real
  // result.
  EXPECT_FALSE(list->hasCounted());
}

}  // namespace
}  // namespace exam_test
