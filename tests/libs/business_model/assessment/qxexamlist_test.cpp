// The exam list's single-exam request against the loopback server, and the list records'
// readers.
#include "libs/business_model/assessment/qxexamlist.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

struct Finish : IMUpdateDataListener {
  std::vector<int> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { results.push_back(r); }
};

TiXmlElement* Parse(TiXmlDocument& doc, const char* xml) {
  doc.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
  return doc.RootElement();
}

class ExamListTest : public bmtest::ServerTest {
 protected:
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  Finish finish;
};

TEST_F(ExamListTest, OneExamByIdComesWholeWithItsRemainingTime) {
  QXExamList list;
  list.SetListener(&finish);
  server.SetReply("712", Reply(712, 0, "", "<item id=\"E1&amp;x\" title=\"考试\" duration=\"30\" iscomplete=\"1\"/>"));
  ASSERT_TRUE(list.GetExamById("E1&x"));
  EXPECT_FALSE(list.GetExamById("E2")) << "busy";
  ASSERT_TRUE(Wait(1));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(server.LastRequest().Command(), "712");
  EXPECT_EQ(server.LastRequest().Param("id"), "E1&x");
  TExamListItem item;
  ASSERT_TRUE(list.GetItem(0, item));
  EXPECT_EQ(item.id, "E1&x");
  EXPECT_EQ(item.title, "考试");
  EXPECT_EQ(item.remaintime, 1800);
  EXPECT_EQ(item.iscomplete, 1);
}

TEST_F(ExamListTest, RefusedRequests) {
  QXExamList list;
  list.SetListener(&finish);
  EXPECT_FALSE(list.GetExamById(""));
  EXPECT_FALSE(list.GetExamById(nullptr));
  EXPECT_TRUE(finish.results.empty());
}

TEST(ListRecords, AbsentAttributesKeepFieldsAndSurveyTextsCutWhole) {
  TiXmlDocument doc;
  TiXmlElement* e = Parse(doc, "<item id=\"x1\" questioncount=\"5\" questioner_username=\"bob\"/>");
  TExerciseListItem ex;
  ex.title = "kept";
  ex = e;
  EXPECT_EQ(ex.id, "x1");
  EXPECT_EQ(ex.title, "kept");
  EXPECT_EQ(ex.questioncount, 5);
  TQAItem qa;
  qa = e;
  EXPECT_EQ(qa.questioner_fullname, "bob");

  std::string longTitle;
  for (int i = 0; i < 40; ++i) longTitle += "题";  // 120 bytes
  TiXmlDocument doc2;
  std::string xml = "<item id=\"s1\" title=\"" + longTitle + "\" invitecount=\"3\"/>";
  TSurveyListItem s;
  QXReadSurveyItem(Parse(doc2, xml.c_str()), s);
  EXPECT_STREQ(s.id, "s1");
  EXPECT_EQ(std::strlen(s.title), 99u);  // 33 whole characters
  EXPECT_EQ(s.invitecount, 3);
  EXPECT_EQ(s.desc[0], 0);
}

}  // namespace
