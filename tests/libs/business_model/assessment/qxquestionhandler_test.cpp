// Question records and the question handler without a server: copies, binding, answering
// rules per type, progress, moving, and the status entry.
#include "libs/business_model/assessment/qxquestionhandler.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/foundation/fileio.h"
#include "tests/libs/business_model/assessment/questionset.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::FilledHandler;
using assesstest::MixedSet;
using assesstest::Node;
using assesstest::StatusItem;

// Returns option ids, not positions. In the mixed set the ids start at 1, so a pick at index 1
// shows up here as 2.
std::vector<int> Selected(const TQuestion& q) {
  std::vector<int> out;
  for (int i = 0; i < q.OptionCount(); ++i)
    if (q.Options()->at(i).bcheck) out.push_back(q.Options()->at(i).id);
  return out;
}

// Options are reached through a pointer, so a copy that shared them would change its source. The
// copy constructor and assignment are checked separately, each by writing to the new object and
// reading the old one.
TEST(QuestionRecords, CopyOfANodeIsItsOwn) {
  TQuestion source = Node(MixedSet()[0]);
  ASSERT_EQ(source.OptionCount(), 3);
  TQuestion copy(source);
  copy.Options()->at(1).bcheck = 1;
  copy.m_item.answer = "changed";
  EXPECT_EQ(source.Options()->at(1).bcheck, 0);
  EXPECT_TRUE(source.m_item.answer.empty());

  TQuestion assigned;
  assigned = source;
  assigned.Options()->at(0).description = "other";
  EXPECT_EQ(source.Options()->at(0).description, "A 北京");
  EXPECT_EQ(assigned.OptionCount(), 3);
}

// The target starts with options of its own; they must go when a text question is assigned, or the
// old choices would show under the new question.
TEST(QuestionRecords, AssigningANodeWithoutOptionsEmptiesTheTarget) {
  TQuestion target = Node(MixedSet()[1]);
  TQuestion text = Node(MixedSet()[3]);
  EXPECT_FALSE(text.HasOptions());
  target = text;
  EXPECT_FALSE(target.HasOptions());
  EXPECT_EQ(target.OptionCount(), 0);
  EXPECT_EQ(TQuestion().OptionCount(), 0);
}

TEST(QuestionRecords, OptionKeysNeverCollide) {
  // Simply joined, both pairs would give "q123", so the key has to keep the id and the number
  // apart.
  EXPECT_NE(TOption::Key("q1", 23), TOption::Key("q12", 3));
  EXPECT_NE(TOption::Key("q#1", 2), TOption::Key("q", 12));
  EXPECT_EQ(TOption::Key("q7", 12), TOption::Key("q7", 12));
}

TEST(QuestionRecords, BindItemBindsEmptyTextNotNull) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // SQLite sizes the parameter list by the highest number used, so ?13 makes slots 1 to 13
  // bindable although only four of them appear. Result columns are counted from 0: column 1 is the
  // type of ?3 and column 3 is ?11.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1, typeof(?3), ?3, ?11, ?13", -1, &s, nullptr), SQLITE_OK);
  TQuestionItem item;
  item.id = "q1";
  item.right = 1;
  item.bindItem(s);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "q1");
  // A null would report its type as "null", so "text" proves that the empty string was bound as a
  // string.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "text");
  EXPECT_EQ(sqlite3_column_int(s, 3), 1);
  sqlite3_finalize(s);

  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1, ?2, ?3", -1, &s, nullptr), SQLITE_OK);
  TOption o;
  o.qid = "q1";
  o.id = 23;
  o.bindItem(s);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // The first slot takes the combined key, not the bare question id; the option's own number goes
  // into the third. The text is copied before the statement is finalized, which ends the life of
  // the column pointer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), TOption::Key("q1", 23));
  EXPECT_EQ(sqlite3_column_int(s, 2), 23);
  sqlite3_finalize(s);
  // Both statements are finalized by now; sqlite3_close refuses to close a connection that still
  // has open ones.
  sqlite3_close(db);
}

// One answering step on question `question` of the mixed set, then what the set looks like.
struct AnswerCase {
  const char* name;
  int question;
  std::vector<std::pair<int, int>> picks;  // SetAnswer(i, flag), in order
  const char* text;                        // SetAnswer(text) when not null
  std::vector<int> selected;               // option ids selected afterwards
  // The stored mark of the question, which is not the same as complete: multiple choice is
  // complete without it, and a cleared single choice keeps it.
  bool checked;
  bool complete;
  // In each row below this is 1 exactly when checked or complete is true.
  int done;
};

TEST(QuestionHandler, AnswerRulesPerType) {
  // Two rows traced. Multiple choice, "flag 0 removes": index 0 gives {1}, index 2 gives {1, 3},
  // index 0 with flag 0 leaves {3}. Single choice, out of range: index 0 selects option 1 and
  // marks the question, then index 7 clears the selection but not the mark, so it counts as done
  // yet is not complete.
  const AnswerCase kCases[] = {
      {"single: one option", 0, {{1, 1}}, nullptr, {2}, true, true, 1},
      {"single: flag is not used", 0, {{2, 0}}, nullptr, {3}, true, true, 1},
      {"single: a second pick replaces the first", 0, {{0, 1}, {2, 1}}, nullptr, {3}, true, true, 1},
      {"single: out of range clears, answered stays", 0, {{0, 1}, {7, 1}}, nullptr, {}, true, false, 1},
      {"single: negative index clears", 0, {{-1, 1}}, nullptr, {}, false, false, 0},
      {"multiple: picks add up", 1, {{0, 1}, {2, 1}}, nullptr, {1, 3}, false, true, 1},
      {"multiple: flag 0 removes", 1, {{0, 1}, {2, 1}, {0, 0}}, nullptr, {3}, false, true, 1},
      {"multiple: out of range changes nothing", 1, {{0, 1}, {3, 1}}, nullptr, {1}, false, true, 1},
      {"true/false: exclusive", 2, {{0, 1}, {1, 1}}, nullptr, {2}, true, true, 1},
      {"text: an answer", 3, {}, "因为", {}, true, true, 1},
      {"text: empty answer", 3, {}, "", {}, false, false, 0},
      {"text: bytes that are not UTF-8 are refused", 3, {}, "ok\xff", {}, false, false, 0},
      {"text: option picks do nothing", 3, {{0, 1}}, nullptr, {}, false, false, 0},
  };
  for (const AnswerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh handler for each case, so no answer or position carries over.
    FilledHandler h;
    h.Fill(MixedSet());
    h.SetCurIndex(c.question);
    for (auto [i, flag] : c.picks) h.SetAnswer(i, static_cast<signed char>(flag));
    if (c.text) h.SetAnswer(c.text);
    TQuestion q = h.Copy(c.question);
    EXPECT_EQ(Selected(q), c.selected);
    EXPECT_EQ(q.m_item.checked != 0, c.checked);
    EXPECT_EQ(h.IsQuestionComplete(c.question), c.complete);
    EXPECT_EQ(h.GetDoneCount(), c.done);
    // An answer must reach only the current question, so the other three have to stay incomplete.
    for (int other = 0; other < 4; ++other)
      if (other != c.question) { EXPECT_FALSE(h.IsQuestionComplete(other)); }
  }
}

TEST(QuestionHandler, ExerciseAnswerMarksOnlyMultipleChoice) {
  FilledHandler h;
  h.Fill(MixedSet());
  for (int i = 0; i < 4; ++i) {
    h.SetCurIndex(i);
    h.SetExerciseAnswer(1);
    // Index 1 is the multiple-choice question of the mixed set. The call sets its mark without
    // selecting an option, which is why it is counted as done below while it stays incomplete.
    EXPECT_EQ(h.Copy(i).m_item.checked != 0, i == 1) << i;
  }
  EXPECT_EQ(h.GetDoneCount(), 1);
  EXPECT_FALSE(h.IsQuestionComplete(1)) << "answered but nothing selected";
}

TEST(QuestionHandler, RightIsCountedOnce) {
  FilledHandler h;
  h.Fill(MixedSet());
  h.setRight();
  // The first call marks the current question as saved, so the second adds nothing. The mark
  // belongs to the question: after Next the new one is not saved yet.
  h.setRight();
  EXPECT_EQ(h.RightCount(), 1);
  EXPECT_TRUE(h.IsItemSaved());
  h.Next();
  EXPECT_FALSE(h.IsItemSaved());
  // An index past the four questions must not let setRight count again.
  h.SetCurIndex(9);
  h.setRight();
  EXPECT_EQ(h.RightCount(), 1);
}

TEST(QuestionHandler, MovingAtTheEnds) {
  FilledHandler one;
  one.Add(Node(MixedSet()[0]));
  // With one question both ends are the same place, and a refused move leaves the index at 0.
  EXPECT_FALSE(one.Next());
  EXPECT_EQ(one.GetCurIndex(), 0);
  EXPECT_FALSE(one.Prev());

  FilledHandler h;
  h.Fill(MixedSet());
  EXPECT_TRUE(h.Next());
  EXPECT_TRUE(h.Next());
  EXPECT_TRUE(h.Next());
  // Three moves lead from index 0 to 3, the last of four questions. The fourth is refused without
  // wrapping around.
  EXPECT_FALSE(h.Next());
  EXPECT_EQ(h.GetCurIndex(), 3);
  EXPECT_EQ(h.GetItemOptionCount(), 0);
  // A negative index is taken as 0, so q1 becomes current; its three options answer to indexes 0
  // to 2 only.
  h.SetCurIndex(-1);
  TQuestionItem item;
  ASSERT_TRUE(h.GetCurItem(item));
  EXPECT_EQ(h.GetCurIndex(), 0);
  EXPECT_EQ(item.id, "q1");
  TOption o;
  EXPECT_TRUE(h.GetItemOption(2, o));
  EXPECT_EQ(o.description, "C 广州");
  EXPECT_FALSE(h.GetItemOption(3, o));
  EXPECT_FALSE(h.GetItemOption(-1, o));

  FilledHandler empty;
  // With no questions there is no valid index at all, so each call here has to cope without a
  // current question.
  empty.SetCurIndex(-1);
  EXPECT_FALSE(empty.GetCurItem(item));
  EXPECT_FALSE(empty.Next());
  empty.SetAnswer("x");  // nothing to change, nothing broken
  EXPECT_EQ(empty.GetDoneCount(), 0);
}

class StatusTest : public bmtest::ServerTest {
 protected:
  // A failed assertion in here leaves only this helper; the calling test goes on, already marked
  // as failed.
  void Write(const std::string& text) {
    ASSERT_TRUE(qx::WriteFileAtomically(QXQuestionhandler::StatusPath(), text));
  }
};

// One status entry applied to the mixed set.
struct EntryCase {
  const char* name;
  int index;
  std::vector<StatusItem> items;
  // The stored index is used only when it names one of the four questions: 2 stays 2, while 4 and
  // -3 both become 0.
  int expectIndex;
  // Option ids, not positions, with one list for each of the four questions.
  std::vector<std::vector<int>> selected;  // per question
  std::string textAnswer;
  int done;
};

TEST_F(StatusTest, EntryRestoresAnswersAndPosition) {
  // In the first row q1 gets option 2 and q4 gets its text, so two questions are done. In the
  // fourth, "nope" is passed over and the item after it is still applied to q2.
  const EntryCase kCases[] = {
      {"index in range", 2, {{"q1", 1, "", {2}, {1}}, {"q4", 0, "我的答案", {}, {}}}, 2, {{2}, {}, {}, {}}, "我的答案", 2},
      {"index equal to the count gives 0", 4, {}, 0, {{}, {}, {}, {}}, "", 0},
      {"negative index gives 0", -3, {}, 0, {{}, {}, {}, {}}, "", 0},
      {"item naming no question is skipped", 1, {{"nope", 1, "", {1}, {}}, {"q2", 0, "", {1, 3}, {}}}, 1,
       {{}, {1, 3}, {}, {}}, "", 1},
      {"unknown option ids are skipped", 0, {{"q3", 0, "", {9}, {}}}, 0, {{}, {}, {}, {}}, "", 0},
  };
  for (const EntryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The entry of another set comes first and also names q1. Reading it by mistake would show as
    // 9 right answers instead of 5 and as option 3 selected.
    Write(assesstest::StatusFile({assesstest::StatusEntry("other", 3, 9, {{"q1", 1, "", {3}, {}}}),
                                  assesstest::StatusEntry("E1", c.index, 5, c.items)}));
    FilledHandler h;
    // The questions must be in place before LoadStatus, because saved answers are matched to them
    // by id; the set id chooses the entry in the file.
    h.Fill(MixedSet());
    h.SetSet("E1");
    ASSERT_TRUE(h.LoadStatus());
    EXPECT_EQ(h.GetCurIndex(), c.expectIndex);
    EXPECT_EQ(h.RightCount(), 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Selected(h.Copy(i)), c.selected[i]) << i;
    EXPECT_EQ(h.Copy(3).m_item.answer, c.textAnswer);
    EXPECT_EQ(h.GetDoneCount(), c.done);
  }
}

TEST_F(StatusTest, MissingOrBrokenFilesChangeNothing) {
  FilledHandler h;
  h.Fill(MixedSet());
  h.SetSet("E1");
  // Away from 0, so that a failed load which resets the position would be noticed.
  h.SetCurIndex(2);
  EXPECT_FALSE(h.LoadStatus()) << "no file";
  EXPECT_FALSE(h.ClearStatus());
  // The last text is well-formed XML, but its question has no id and so is no entry for E1. The
  // other three do not hold a complete document.
  const char* kBroken[] = {"", "<status><question id=\"E1\"", "not xml", "<status><question index=\"1\"/></status>"};
  for (const char* text : kBroken) {
    SCOPED_TRACE(text);
    Write(text);
    EXPECT_FALSE(h.LoadStatus());
    EXPECT_FALSE(h.ClearStatus());
    EXPECT_EQ(h.GetCurIndex(), 2);
    std::string kept;
    ASSERT_TRUE(qx::ReadWholeFile(QXQuestionhandler::StatusPath(), &kept));
    // A ClearStatus that fails must leave the file byte for byte as it was, even when it cannot be
    // read as XML.
    EXPECT_EQ(kept, text);
  }
}

TEST_F(StatusTest, ClearStatusRemovesOnlyThisSet) {
  Write(assesstest::StatusFile({assesstest::StatusEntry("E1", 1, 0, {}), assesstest::StatusEntry("E2", 2, 0, {})}));
  FilledHandler h;
  h.Fill(MixedSet());
  h.SetSet("E1");
  ASSERT_TRUE(h.ClearStatus());
  EXPECT_FALSE(h.LoadStatus());
  h.SetSet("E2");
  EXPECT_TRUE(h.LoadStatus());
  // Index 2 is the one stored for E2, so removing E1 left its neighbour's content intact.
  EXPECT_EQ(h.GetCurIndex(), 2);
}

}  // namespace
