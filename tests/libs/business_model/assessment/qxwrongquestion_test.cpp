// The wrong-question book: right-answer texts, answer checks, the wrong-flag commit item and
// clearing a set's answers.
#include "libs/business_model/assessment/qxwrongquestion.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/assessment/questionset.h"

namespace {

using assesstest::FilledHandler;
using assesstest::MixedSet;
using assesstest::QuestionSpec;

// Checks the wrong-question handler on question sets put in directly, with no server involved. A
// test fills a FilledHandler, picks a question with SetCurIndex, sets answers or flags on it, and
// reads back the right-answer text, the checks, the commit body or the counts. Selection, recorded
// answer and wrong flag are separate states of a question, and several tests change one to see
// that another stays as it was.
struct RightCase {
  const char* name;
  QuestionSpec question;
  const char* expect;
};

TEST(WrongQuestion, RightAnswerTexts) {
  // In an option the first flag marks it as right. Choice questions give the first character of
  // each right option followed by a blank, in option order: "A x" and "C z" give "A C ".
  // True-or-false and text questions give their text whole, without a blank.
  const RightCase kCases[] = {
      {"single choice: letter and blank", {"a", 1, "?", {{1, "A x", false, false}, {2, "B y", true, false}}, ""}, "B "},
      {"multiple choice keeps every blank",
       {"b", 2, "?", {{1, "A x", true, false}, {2, "B y", false, false}, {3, "C z", true, false}}, ""},
       "A C "},
      {"Chinese options give whole characters",
       {"c", 2, "?", {{1, "甲 一", true, false}, {2, "乙 二", true, false}}, ""},
       "甲 乙 "},
      {"true or false gives the whole text", {"d", 3, "?", {{1, "正确", true, false}, {2, "错误", false, false}}, ""},
       "正确"},
      {"text question gives its model answer", {"e", 4, "?", {}, "模型答案"}, "模型答案"},
      {"a right option without text adds nothing",
       {"f", 2, "?", {{1, "", true, false}, {2, "B y", true, false}}, ""},
       "B "},
      {"no right option", {"g", 1, "?", {{1, "A", false, false}}, ""}, ""},
      {"four-byte first character", {"h", 1, "?", {{1, "😀 smile", true, false}}, ""}, "😀 "},
  };
  for (const RightCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FilledHandler h;
    h.Fill({c.question});
    EXPECT_STREQ(h.GetRightAnswer(), c.expect);
  }
  // A handler that was never filled gives an empty string; a null pointer would fail this
  // comparison.
  FilledHandler empty;
  EXPECT_STREQ(empty.GetRightAnswer(), "");
}

TEST(WrongQuestion, SelectionAndRecordedChecks) {
  struct Case {
    const char* name;
    std::vector<int> picks;  // option indexes set on the multiple-choice question
    bool right;
  };
  // Only the exact set of right options passes: 0 and 2 together do, but adding 1 to them spoils
  // the answer.
  const Case kCases[] = {
      {"all right options", {0, 2}, true},
      {"one right option missing", {0}, false},
      {"a wrong option as well", {0, 1, 2}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilledHandler h;
    h.Fill(MixedSet());
    h.SetCurIndex(1);
    // Read before any option is set, so the later comparison shows whether selecting has touched
    // the recorded answer.
    const bool recordedBefore = h.isMyAnswerRight();
    for (int i : c.picks) h.SetAnswer(i, 1);
    EXPECT_EQ(h.isOptionAnswerRight(), c.right);
    EXPECT_EQ(h.isOptionAnswerRight(1), c.right);
    EXPECT_EQ(h.isMyAnswerRight(), recordedBefore) << "the recorded answer does not follow the selection";
  }
  FilledHandler h;
  h.Fill(MixedSet());
  h.SetCurIndex(3);
  EXPECT_FALSE(h.isOptionAnswerRight()) << "a text question read from an exam has no options";
  // For this text question the two forms differ: without an index the check is false, with the
  // question's own index it is true.
  EXPECT_TRUE(h.isOptionAnswerRight(3));
  EXPECT_TRUE(h.isMyAnswerRight());
  EXPECT_FALSE(h.isOptionAnswerRight(4));
}

TEST(WrongQuestion, WrongFlagCommitLeavesOutUnchangedTextQuestions) {
  FilledHandler h;
  h.Fill(MixedSet());
  h.SetCurIndex(0);
  // SetAnswer counts options from 0 while their ids start at 1, so this selects the option with id
  // 2 in the body below.
  h.SetAnswer(1, 1);
  h.SetCurIndex(1);
  h.SetWrong(1);
  EXPECT_TRUE(h.isWrong());
  // The untouched choice question q3 is in the body, but the text question q4 is missing because
  // it has neither an answer nor a new flag.
  const std::string unchanged = assesstest::CanonicalText(h.CommitBody());
  EXPECT_EQ(unchanged,
            "body{"
            "item id=q1 iswrong=0 flag=2 type=1 correct=0{option id=1 selected=0{}option id=2 selected=1{}"
            "option id=3 selected=0{}}"
            "item id=q2 iswrong=1 flag=2 type=2 correct=0{option id=1 selected=0{}option id=2 selected=0{}"
            "option id=3 selected=0{}}"
            "item id=q3 iswrong=0 flag=2 type=3 correct=0{option id=1 selected=0{}option id=2 selected=0{}}"
            "}");
  h.SetCurIndex(3);
  // The wrong flag alone brings q4 into the body, with an empty answer.
  h.SetWrong(1);
  EXPECT_NE(assesstest::CanonicalText(h.CommitBody()).find("item id=q4 iswrong=1 flag=2 type=4 correct=0 answer={}"),
            std::string::npos);
}

TEST(WrongQuestion, ClearAnswerKeepsWrongFlagsAndCounts) {
  FilledHandler h;
  h.Fill(MixedSet());
  h.SetCurIndex(3);
  h.SetAnswer("text");
  h.SetWrong(1);
  h.setRight();
  ASSERT_EQ(h.GetDoneCount(), 1);
  ASSERT_TRUE(h.ClearAnswer());
  // Clearing also moves the current question, here from 3 back to 0.
  EXPECT_EQ(h.GetCurIndex(), 0);
  TQuestion q = h.Copy(3);
  EXPECT_TRUE(q.m_item.answer.empty());
  EXPECT_FALSE(q.m_item.checked);
  EXPECT_FALSE(q.m_item.right);
  EXPECT_TRUE(q.m_item.iswrong);
  // The right count stays at 1 although the question's own right flag is gone, whereas the done
  // count falls to 0.
  EXPECT_EQ(h.RightCount(), 1);
  EXPECT_EQ(h.GetDoneCount(), 0);

  FilledHandler empty;
  // With no questions the call fails, yet the index reads 0 afterwards.
  empty.SetCurIndex(2);
  EXPECT_FALSE(empty.ClearAnswer());
  EXPECT_EQ(empty.GetCurIndex(), 0);
  EXPECT_EQ(empty.GetWrongCount("anything"), 0);
}

}  // namespace
