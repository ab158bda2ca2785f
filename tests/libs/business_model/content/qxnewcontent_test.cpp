// New-content notices against the loopback server: every kind's record, the ids a notice may
// carry, and exactly one answer per accepted request.
#include "libs/business_model/content/qxnewcontent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Listeners;

// The handler is a shared singleton that outlives each test, while the listener is a member of the
// fixture. SetUp therefore attaches the listener anew and TearDown has to detach it.
class NewContentTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    n = QXGetNewContent::GetInstance();
    n->SetListener(&l);
  }
  void TearDown() override {
    // Cancel comes first so that a request left open by a test cannot report to a listener that is
    // about to be destroyed, or run on into the next test.
    n->Cancel();
    n->SetListener(nullptr);
    ServerTest::TearDown();
  }
  // A refused request fails here at once instead of waiting for a call that will not come. The
  // count is the total held in l.calls, not the number of new calls, so a test either clears the
  // list or adds to its size.
  bool Done(bool sent, size_t count = 1) { return sent && traintest::WaitCalls(l, count); }
  QXGetNewContent* n = nullptr;
  Listeners l;
};

TEST_F(NewContentTest, EveryKindGetsItsRecord) {
  ASSERT_TRUE(Done(n->Update()));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_FALSE(server.LastRequest().HasParam("cmdtype"));
  // The exam without an id is left out; the element not named "item" at the end is not read.
  const std::vector<int> kinds = {1, 2, 7, 8, 9, 10, 11, 12, 3, 0, 4, 5, 6, 0};
  ASSERT_EQ(n->GetItemCount(), static_cast<int>(kinds.size()));
  for (int i = 0; i < n->GetItemCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n->GetItemType(i), kinds[i]);
    EXPECT_EQ(n->GetBrowserItemModel(i), 0);
  }
  // Past either end the type reads 0, the same value as for the unknown kinds at 9 and 13. The
  // model reads -1 past the end but 0 for those two, so the model is what tells a bad index from
  // an unknown kind.
  EXPECT_EQ(n->GetItemType(n->GetItemCount()), 0);
  EXPECT_EQ(n->GetItemType(-1), 0);
  EXPECT_EQ(n->GetBrowserItemModel(n->GetItemCount()), -1);

  TClassItem course;
  ASSERT_TRUE(n->GetBrowserItem(0, course));  // the first child, whatever its name
  EXPECT_STREQ(course.title, "领导力");
  TBrowserItem news;
  ASSERT_TRUE(n->GetBrowserItem(1, news));
  EXPECT_STREQ(news.id, "n-1");
  TSurveyListItem survey;
  ASSERT_TRUE(n->GetSurveyItem(2, survey));
  EXPECT_STREQ(survey.id, "sv-1");
  EXPECT_EQ(survey.invitecount, 10);
  TTrainItemList train;
  ASSERT_TRUE(n->GetTrainItem(3, train));
  EXPECT_EQ(train.id, "");  // a class needs no id
  EXPECT_EQ(train.desc, "没有编号");
  TExamListItem exam;
  ASSERT_TRUE(n->GetExamItem(8, exam));
  EXPECT_EQ(exam.id, "e-1");
  EXPECT_EQ(exam.remaintime, 1800);
  EXPECT_EQ(exam.passmark, 60);
  ASSERT_TRUE(n->GetExamItem(9, exam));  // "train_exam": an exam record under kind 0
  EXPECT_EQ(exam.id, "e-2");
  TExerciseListItem exercise;
  ASSERT_TRUE(n->GetExerciseItem(10, exercise));
  EXPECT_EQ(exercise.questioncount, 20);
  TQAItem qa;
  ASSERT_TRUE(n->GetQuestionItem(12, qa));
  EXPECT_EQ(qa.questioner_icon, "http://img.example/b.png");
  EXPECT_EQ(qa.thumburl, "http://img.example/q_s.png");
  EXPECT_EQ(qa.answercount, 2);

  struct Wrong { const char* name; bool got; };
  TExamListItem e2;
  // The getters run while this table is being built, and the loop merely checks the stored answers
  // under their names. Index 14 is one past the last of the 14 items.
  const Wrong kWrong[] = {
      {"exam of a course", n->GetExamItem(0, e2)},
      {"survey of a class", n->GetSurveyItem(3, survey)},
      {"record of an unknown kind", n->GetTrainItem(13, train)},
      {"out of range", n->GetBrowserItem(14, news)},
  };
  for (const Wrong& w : kWrong) {
    SCOPED_TRACE(w.name);
    EXPECT_FALSE(w.got);
  }
}

TEST_F(NewContentTest, ANoticeSendsItsKeysWhole) {
  // A type of 200 characters would come back shortened if the request were put together in a
  // smaller fixed buffer.
  const std::string type(200, 't');
  ASSERT_TRUE(Done(n->GetNewContent("k-1,k-2", type.c_str())));
  qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.Param("cmdkeys"), "k-1,k-2");
  EXPECT_EQ(r.Param("cmdtype"), type);
}

TEST_F(NewContentTest, KeysThatAreNoPlainIdAreNeverSent) {
  ASSERT_TRUE(Done(n->Update()));
  // The items of the good reply have to survive a refusal, so a key must be checked before the old
  // items are dropped.
  const int held = n->GetItemCount();
  const std::string tooLong(65, 'k');
  // The keys fail in different ways: a second parameter smuggled in, a space, a path, and a length
  // of 65 characters.
  for (const char* keys : {"k-1&cmdtype=qa", "k 1", "../k", tooLong.c_str()}) {
    SCOPED_TRACE(keys);
    size_t requests = server.RequestCount();
    EXPECT_FALSE(n->GetNewContent(keys, "course"));
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_EQ(n->GetItemCount(), held);
  }
  // The one call is the answer to the opening Update. A refusal shows in the return value and is
  // not reported to the listener.
  EXPECT_EQ(l.calls.size(), 1u);
}

TEST_F(NewContentTest, ASecondRequestInFlightIsRefused) {
  ASSERT_TRUE(Done(n->Update()));
  l.calls.clear();
  // There is no wait between these calls, so k-1 is still open when the other two are tried.
  ASSERT_TRUE(n->GetNewContent("k-1", "course"));
  EXPECT_TRUE(n->IsRunning());
  EXPECT_FALSE(n->GetNewContent("k-2", "news"));
  EXPECT_FALSE(n->Update());
  ASSERT_TRUE(traintest::WaitCalls(l, 1));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  // The two requests are the opening Update and k-1, so neither refused call reached the server.
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.LastRequest().Param("cmdkeys"), "k-1");
}

TEST_F(NewContentTest, FailuresLeaveNoItems) {
  struct Case { const char* name; std::string body; bool drop; std::string expect; };
  // A proper reply without items has a code of its own, 4. The other cases report -1, even the
  // reply to command 231 that does carry an item.
  const Case kCases[] = {
      {"server error", Reply(230, -1), false, "update:-1"},
      {"another command", Reply(231, 0, "", "<item tx_type='news' id='n'/>"), false, "update:-1"},
      {"no items", Reply(230, 0), false, "update:4"},
      {"dropped connection", "", true, "update:-1"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server.ClearReplies();
    // A good Update fills the list first, so the zero count at the end shows that the failure
    // emptied it. From the second case on, l.calls still holds the previous answer, hence size
    // plus one.
    ASSERT_TRUE(Done(n->Update(), l.calls.size() + 1));
    l.calls.clear();
    if (k.drop) server.FailCommand("230", qx::test::Fault::Drop());
    else server.SetReply("230", k.body);
    ASSERT_TRUE(Done(n->GetNewContent("k-1", "news")));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
    EXPECT_EQ(n->GetItemCount(), 0);
  }
}

}  // namespace
