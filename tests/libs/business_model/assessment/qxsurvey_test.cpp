// The survey handler against the loopback server: questions (310), the answering rules, the
// status file "survey.xml" across saves and reopening, and the commit (320) whose entry goes
// only when the server has taken the answers.
#include "libs/business_model/assessment/qxsurvey.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Count;
using assesstest::Listeners;
using assesstest::ReadFile;

// Six children give three questions. q1 counts as the first child although it is not named "item";
// the item without an id and the "other" element are passed over, leaving q2 and q3. The option
// under q3 is not kept, since type 4 is a text question.
const char kQuestions[] =
    "<question id=\"q1\" type=\"1\" question=\"Pick one\" category=\"c\">"
    "<option id=\"11\" description=\"a\"/><option id=\"12\" description=\"b\"/></question>"
    "<item type=\"2\" question=\"no id\"><option id=\"1\"/></item>"
    "<item id=\"q2\" type=\"2\"><choice id=\"20\"/><option id=\"21\"/><option id=\"22\"/>"
    "<other id=\"23\"/></item>"
    "<other id=\"q9\" type=\"1\"/>"
    "<item id=\"q3\" type=\"4\" question=\"Say\"><option id=\"31\"/></item>";

class SurveyTest : public bmtest::ServerTest {
 protected:
  // The name is joined directly to the user directory, so that path has to end with a separator.
  std::string StatusPath() { return QXGlobal::TheOne()->GetUserDir().Utf8() + "survey.xml"; }
  /// A survey opened on the standard questions.
  void Open(QXSurvey& s, const char* id = "S1") {
    server.SetReply("310", Reply(310, 0, "", kQuestions));
    // Waiting for one result more than before lets several surveys in one test share the same
    // listener.
    const size_t before = l.Total();
    ASSERT_TRUE(s.GetSurvey(id));
    ASSERT_TRUE(l.Wait(before + 1));
    ASSERT_EQ(l.lists.back(), 0);
  }
  // Lives in the fixture, so it outlasts the surveys that the tests create as locals and that
  // point to it.
  Listeners l;
};

TEST_F(SurveyTest, QuestionsAreReadFromTheFirstChildAndItemSiblings) {
  QXSurvey s(&l, &l);
  Open(s);
  const std::string query = server.LastRequest().query;
  EXPECT_NE(query.find("no=310&&surveyid=S1&"), std::string::npos) << query;
  ASSERT_EQ(s.GetItemCount(), 3);
  TSurveyItem q;
  ASSERT_TRUE(s.GetItem(0, q));
  EXPECT_EQ(q.id, "q1");
  EXPECT_EQ(q.question, "Pick one");
  EXPECT_EQ(q.category, "c");
  ASSERT_TRUE(s.GetItem(1, q));
  EXPECT_EQ(q.id, "q2");
  ASSERT_TRUE(s.GetItem(2, q));
  EXPECT_EQ(q.type, 4);
  EXPECT_FALSE(s.GetItem(3, q));

  // q2's options: its first child whatever its name, then "option" siblings.
  ASSERT_TRUE(s.Next());
  ASSERT_EQ(s.GetItemOptionCount(), 3);
  TSurveyOption o;
  ASSERT_TRUE(s.GetItemOption(0, o));
  EXPECT_EQ(o.id, 20);
  ASSERT_TRUE(s.GetItemOption(2, o));
  EXPECT_EQ(o.id, 22);
  EXPECT_FALSE(o.selected);
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.GetItemOptionCount(), 0) << "a text question has no options";
  // A text question counts as achieved before any answer has been given, unlike a choice question,
  // which needs a selected option.
  EXPECT_TRUE(s.GetCurIsAchieve());
  EXPECT_FALSE(s.Next());
  EXPECT_EQ(s.GetCurIndex(), 2);
}

TEST_F(SurveyTest, ReplyResults) {
  struct Case {
    const char* name;
    std::string body;
    int expect;
  };
  // Only a reply that is valid but empty gives 4. The other failures share -1, and a missing errno
  // is one of them, not a success.
  const Case kCases[] = {
      {"no questions", Reply(310, 0), 4},
      {"server error", Reply(310, 3, "", kQuestions), -1},
      {"another command", Reply(311, 0, "", kQuestions), -1},
      {"no errno", "<root no=\"310\"><item id=\"a\"/></root>", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A listener for each case, declared before the survey that points to it, so the list holds
    // just this case's result.
    Listeners rec;
    QXSurvey s(&rec, &rec);
    server.SetReply("310", c.body);
    ASSERT_TRUE(s.GetSurvey("S1"));
    ASSERT_TRUE(rec.Wait(1));
    EXPECT_EQ(rec.lists, std::vector<int>{c.expect});
  }
  Listeners offline;
  QXSurvey s(&offline, &offline);
  QXGlobal::TheOne()->SetOffline(1);
  ASSERT_TRUE(s.GetSurvey("S1"));
  EXPECT_EQ(offline.lists, std::vector<int>{-1}) << "answered before returning";
}

TEST_F(SurveyTest, ChoosingFollowsTheQuestionType) {
  QXSurvey s(&l, &l);
  Open(s);
  TSurveyOption o;
  EXPECT_FALSE(s.GetCurIsAchieve());
  s.SetAnswer(1, 0);  // single choice: the flag is not used
  ASSERT_TRUE(s.GetItemOption(1, o));
  EXPECT_TRUE(o.selected);
  s.SetAnswer(0, 1);
  ASSERT_TRUE(s.GetItemOption(1, o));
  EXPECT_FALSE(o.selected) << "a single choice moves";
  EXPECT_TRUE(s.GetCurIsAchieve());
  // Outside the options a single choice loses its selection, whereas the multiple choice below
  // ignores such an index.
  s.SetAnswer(7, 1);
  EXPECT_FALSE(s.GetCurIsAchieve()) << "a choice outside the options selects none";

  ASSERT_TRUE(s.Next());
  // Traced: index 0 on, index 2 on, index 0 off, which leaves only index 2 selected.
  s.SetAnswer(0, 1);
  s.SetAnswer(2, 1);
  s.SetAnswer(0, 0);
  ASSERT_TRUE(s.GetItemOption(0, o));
  EXPECT_FALSE(o.selected);
  ASSERT_TRUE(s.GetItemOption(2, o));
  EXPECT_TRUE(o.selected);
  s.SetAnswer(9, 1);  // outside: nothing changes
  EXPECT_TRUE(s.GetCurIsAchieve());
  ASSERT_TRUE(s.Prev());
  EXPECT_FALSE(s.Prev());
}

TEST_F(SurveyTest, SavesReplaceTheSurveysItemsAndReopenAtTheLastState) {
  {
    // Destroyed at the end of the block, so whatever the survey reopened later shows can only come
    // from the file.
    QXSurvey s(&l, &l);
    Open(s);
    EXPECT_NE(ReadFile(StatusPath()).find("<survey"), std::string::npos) << "made on first open";
    // Three saves are made, at index 0, 1 and 2. Each has to replace the one before, and the last
    // also records the position.
    s.SetAnswer(0, 1);
    ASSERT_TRUE(s.SaveStatus());
    ASSERT_TRUE(s.Next());
    s.SetAnswer(1, 1);
    ASSERT_TRUE(s.SaveStatus());
    ASSERT_TRUE(s.Next());
    s.SetAnswer("最后的答案 & <more>");
    ASSERT_TRUE(s.SaveStatus());
  }
  {
    QXSurvey other(&l, &l);
    Open(other, "S2");
    ASSERT_TRUE(other.SaveStatus());
  }
  const std::string file = ReadFile(StatusPath());
  EXPECT_EQ(Count(file, "<question "), 2);
  // Two surveys with three questions each make 6. Had the three saves of S1 been appended, there
  // would be 12.
  EXPECT_EQ(Count(file, "<item "), 6) << "one item set for each survey\n" << file;

  QXSurvey s(&l, &l);
  Open(s);
  // Opening alone restores the saved state; LoadStatus is not called here.
  EXPECT_EQ(s.GetCurIndex(), 2);
  TSurveyItem q;
  ASSERT_TRUE(s.GetCurItem(q));
  EXPECT_EQ(q.answer, "最后的答案 & <more>");
  ASSERT_TRUE(s.Prev());
  TSurveyOption o;
  ASSERT_TRUE(s.GetItemOption(1, o));
  EXPECT_TRUE(o.selected);
  ASSERT_TRUE(s.Prev());
  ASSERT_TRUE(s.GetItemOption(0, o));
  EXPECT_TRUE(o.selected);
  ASSERT_TRUE(s.GetItemOption(1, o));
  EXPECT_FALSE(o.selected);
}

TEST_F(SurveyTest, StatusFileProblemsChangeNothing) {
  QXSurvey s(&l, &l);
  Open(s);
  const std::string path = StatusPath();
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // SaveStatus looks at the file.
    std::ofstream(path, std::ios::trunc) << "<survey><question id=\"S1\" index=\"7\">";
  }
  EXPECT_FALSE(s.SaveStatus()) << "a broken file is never overwritten";
  EXPECT_EQ(ReadFile(path), "<survey><question id=\"S1\" index=\"7\">");
  EXPECT_FALSE(s.LoadStatus());
  {
    // Two entries for S1 differ in their index, and the first also holds an item "zz" that names
    // no question. The first entry is the one used: its 7 is past the three questions and gives 0,
    // while the second would have given 2.
    std::ofstream(path, std::ios::trunc)
        << "<survey><question index=\"1\"/><question id=\"S1\" index=\"7\">"
           "<item id=\"q1\"><option id=\"12\" selected=\"1\"/></item><item id=\"zz\"/>"
           "</question><question id=\"S1\" index=\"2\"/></survey>";
  }
  ASSERT_TRUE(s.LoadStatus());
  EXPECT_EQ(s.GetCurIndex(), 0) << "an index past the questions opens the first";
  TSurveyOption o;
  ASSERT_TRUE(s.GetItemOption(1, o));
  EXPECT_TRUE(o.selected);
  ASSERT_TRUE(s.SaveStatus());
  EXPECT_EQ(Count(ReadFile(path), "<question id=\"S1\""), 1) << "a second entry is dropped";
  EXPECT_EQ(Count(ReadFile(path), "<question index=\"1\""), 1) << "an entry without id stays";
  // Deep nesting is refused before parsing.
  {
    std::ofstream out(path, std::ios::trunc);
    for (int i = 0; i < 50000; ++i) out << "<a>";
  }
  EXPECT_FALSE(s.LoadStatus());
  EXPECT_FALSE(s.SaveStatus());
}

TEST_F(SurveyTest, ADamagedFileKeepsTheNewAnswersAndIsSetAside) {
  QXSurvey s(&l, &l);
  Open(s);
  const std::string path = StatusPath();
  // Read leniently, but the attribute does not print back as XML that reads.
  const std::string damaged =
      "<answers><question id=\"S2\" index=\"1\"/><question id=\"S1\"d=\xDD/>"
      "<question id=\"S3\"e=\xDD/></answers>";
  {
    // Binary mode keeps the bytes exact for the comparison with the copy set aside.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
  }
  s.SetAnswer(1, 1);
  ASSERT_TRUE(s.Next());
  ASSERT_TRUE(s.Next());
  s.SetAnswer("kept");
  ASSERT_TRUE(s.SaveStatus());
  EXPECT_EQ(ReadFile(path + ".damaged"), damaged) << "the file as it was";
  const std::string file = ReadFile(path);
  EXPECT_EQ(Count(file, "<question id=\"S1\""), 1) << file;
  EXPECT_EQ(Count(file, "<question id=\"S2\""), 1) << "entries that read back stay\n" << file;
  EXPECT_EQ(Count(file, "S3"), 0) << file;
  // These are the three questions of S1; the S2 entry has no items.
  EXPECT_EQ(Count(file, "<item "), 3) << file;

  QXSurvey again(&l, &l);
  // The rewritten file must also load again, with the position and both answers given above.
  Open(again);
  EXPECT_EQ(again.GetCurIndex(), 2);
  TSurveyItem q;
  ASSERT_TRUE(again.GetCurItem(q));
  EXPECT_EQ(q.answer, "kept");
  ASSERT_TRUE(again.Prev());
  ASSERT_TRUE(again.Prev());
  TSurveyOption o;
  ASSERT_TRUE(again.GetItemOption(1, o));
  EXPECT_TRUE(o.selected);
}

TEST_F(SurveyTest, ASaveThatWouldNotReadBackFailsAndKeepsTheFile) {
  QXSurvey s(&l, &l);
  Open(s);
  s.SetAnswer(0, 1);
  ASSERT_TRUE(s.SaveStatus());
  const std::string before = ReadFile(StatusPath());
  ASSERT_TRUE(s.Next());
  ASSERT_TRUE(s.Next());
  // The answer alone is as long as the limit, so with the XML around it the file would be too
  // large to load. The save has to notice this before the old file is replaced.
  s.SetAnswer(std::string(QXSurvey::kMaxStatusFile, 'a').c_str());  // past what is read
  EXPECT_FALSE(s.SaveStatus());
  EXPECT_EQ(ReadFile(StatusPath()), before);
  // Reopening shows that the earlier save is not only unchanged but still usable.
  QXSurvey again(&l, &l);
  Open(again);
  TSurveyOption o;
  ASSERT_TRUE(again.GetItemOption(0, o));
  EXPECT_TRUE(o.selected) << "the last save that read back is there";
}

TEST_F(SurveyTest, CommitPostsEveryOptionAndClearsTheEntryOnSuccess) {
  QXSurvey s(&l, &l);
  Open(s);
  s.SetAnswer(1, 1);
  ASSERT_TRUE(s.Next());
  s.SetAnswer(0, 1);
  ASSERT_TRUE(s.Next());
  s.SetAnswer("a <b> & c");
  ASSERT_TRUE(s.SaveStatus());
  server.SetReply("320", Reply(320, 0));
  s.CommitAnswer();
  // The result of opening is the first of the two.
  ASSERT_TRUE(l.Wait(2));
  EXPECT_EQ(l.simple, std::vector<int>{0});
  const qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_NE(r.query.find("no=320&&surveyid=S1&"), std::string::npos) << r.query;
  // Compared byte for byte, so the indentation counts as well. Each option is sent, unselected
  // ones with 0, so the server sees what was offered. A text question has an escaped answer
  // attribute instead of options, and question texts and categories are not sent.
  const char kBody[] =
      "<body>\n"
      "    <item id=\"q1\" type=\"1\">\n"
      "        <option id=\"11\" selected=\"0\" />\n"
      "        <option id=\"12\" selected=\"1\" />\n"
      "    </item>\n"
      "    <item id=\"q2\" type=\"2\">\n"
      "        <option id=\"20\" selected=\"1\" />\n"
      "        <option id=\"21\" selected=\"0\" />\n"
      "        <option id=\"22\" selected=\"0\" />\n"
      "    </item>\n"
      "    <item id=\"q3\" type=\"4\" answer=\"a &lt;b&gt; &amp; c\" />\n"
      "</body>\n";
  EXPECT_EQ(r.body, kBody);
  // Once the server has accepted the answers the saved entry is gone, so opening the survey again
  // starts afresh.
  EXPECT_EQ(Count(ReadFile(StatusPath()), "<question "), 0);
}

TEST_F(SurveyTest, AFailedCommitKeepsTheEntryAndReportsOnce) {
  QXSurvey s(&l, &l);
  Open(s);
  s.SetAnswer(0, 1);
  ASSERT_TRUE(s.SaveStatus());
  server.FailCommand("320", qx::test::Fault::Drop());
  // SaveStatus ran before this, so there is an entry in the file that a failed commit could lose.
  s.CommitAnswer();  // its failure comes through the run loop, not before
  EXPECT_TRUE(s.IsCommitting());
  EXPECT_FALSE(s.GetSurvey("S1")) << "the commit in flight is not dropped";
  s.CommitAnswer();  // busy: nothing
  ASSERT_TRUE(l.Wait(2));
  // Exactly one result: neither the refused GetSurvey nor the second CommitAnswer may add its own.
  EXPECT_EQ(l.simple, std::vector<int>{-1});
  EXPECT_EQ(Count(ReadFile(StatusPath()), "<question id=\"S1\""), 1);

  // The server answers this time but reports error 5. The listener still gets -1, and the entry
  // stays so that the answers can be sent again.
  server.SetReply("320", Reply(320, 5));
  s.CommitAnswer();
  ASSERT_TRUE(l.Wait(3));
  EXPECT_EQ(l.simple, (std::vector<int>{-1, -1}));
  EXPECT_EQ(Count(ReadFile(StatusPath()), "<question id=\"S1\""), 1);

  QXGlobal::TheOne()->SetOffline(1);
  s.CommitAnswer();
  EXPECT_EQ(l.simple, (std::vector<int>{-1, -1, -1})) << "offline answers before returning";
  EXPECT_EQ(Count(ReadFile(StatusPath()), "<question id=\"S1\""), 1);
}

TEST_F(SurveyTest, TextThatIsNotUtf8NeverReachesTheFile) {
  QXSurvey s(&l, &l);
  // Refused before a request is made, so the wait below needs to count only the second call.
  EXPECT_FALSE(s.GetSurvey("S\xd4\xd4"));
  server.SetReply("310", Reply(310, 0, "",
                               "<item id=\"ok\" type=\"4\"/><item id=\"bad\xd4\xd4" "x\" type=\"4\"/>"));
  ASSERT_TRUE(s.GetSurvey("S1"));
  ASSERT_TRUE(l.Wait(1));
  ASSERT_EQ(s.GetItemCount(), 1) << "a question whose id is not UTF-8 has none";
  s.SetAnswer("kept");
  // The refused text leaves the earlier answer in place instead of clearing it.
  s.SetAnswer("\xff\xfe");
  TSurveyItem q;
  ASSERT_TRUE(s.GetCurItem(q));
  EXPECT_EQ(q.answer, "kept");
  // A control character is valid UTF-8 and so is accepted, but it must then survive being written
  // as XML and read again.
  s.SetAnswer("\x01 control");
  ASSERT_TRUE(s.SaveStatus());
  // Saving starts by reading the existing file, so a second success shows that the first one wrote
  // something readable.
  ASSERT_TRUE(s.SaveStatus()) << "the file written reads back";
  QXSurvey again(&l, &l);
  ASSERT_TRUE(again.GetSurvey("S1"));
  ASSERT_TRUE(l.Wait(2));
  ASSERT_TRUE(again.GetCurItem(q));
  EXPECT_EQ(q.answer, "\x01 control");
}

TEST_F(SurveyTest, CommitBeforeAnySurveyDoesNothing) {
  QXSurvey s(&l, &l);
  // With no survey loaded there is nothing to send, and the call reports neither success nor
  // failure.
  s.CommitAnswer();
  EXPECT_EQ(l.Total(), 0u);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SurveyTest, IdsArriveWhole) {
  QXSurvey s(&l, &l);
  std::string id(200, 'x');
  // Sent unescaped, this would end the id at the & and add a second "no" parameter. The id must
  // arrive with all 207 characters and the command must still be 310.
  id += "&no=999";
  Open(s, id.c_str());
  EXPECT_EQ(server.LastRequest().Param("surveyid"), id);
  EXPECT_EQ(server.LastRequest().Command(), "310");
}

}  // namespace
