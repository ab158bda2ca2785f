// The survey list against the loopback server: the three requests, the records and refusals.
#include "libs/business_model/assessment/qxsurveylist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Listeners;

// Sends survey list requests through QXSurveyList to the loopback server and checks the request
// sent, the result code given to the listener and the records kept. A test sets the reply for a
// command number, makes the request, lets the loop run until the listener has its result, and then
// reads the items. Input refused locally and offline requests follow a shorter path, because
// neither waits for an answer from the server.
class SurveyListTest : public bmtest::ServerTest {
 protected:
  Listeners l;
};

TEST_F(SurveyListTest, RequestsAndTheirParameters) {
  struct Case {
    const char* name;
    const char* no;
    bool (*ask)(QXSurveyList&);
    const char* id;  // "id" sent, null when none
  };
  // Two of the ids hold an ampersand, one also a space and the other Chinese text, so they come
  // back equal only if they were escaped for sending.
  const Case kCases[] = {
      {"all", "300", [](QXSurveyList& s) { return s.GetList(); }, nullptr},
      {"training class", "2127", [](QXSurveyList& s) { return s.GetTrainSurveyList("T 1&x"); },
       "T 1&x"},
      {"by id", "301", [](QXSurveyList& s) { return s.GetSurveyById("调查&1"); }, "调查&1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Listeners rec;
    QXSurveyList list(&rec);
    server.SetReply(c.no, Reply(std::stoi(c.no), 0, "", "<item id=\"S1\" title=\"t\"/>"));
    ASSERT_TRUE(c.ask(list));
    // The loop has not run since the first request, so that one is still open and a second is
    // turned down. The single result checked below shows that the refused call reports nothing.
    EXPECT_FALSE(c.ask(list)) << "busy";
    ASSERT_TRUE(rec.Wait(1));
    EXPECT_EQ(rec.lists, std::vector<int>{0});
    const qx::test::RecordedRequest r = server.LastRequest();
    EXPECT_EQ(r.Command(), c.no);
    // The value check below takes an absent id and an empty one as equal; this one tells them
    // apart.
    EXPECT_EQ(r.HasParam("id"), c.id != nullptr);
    EXPECT_EQ(r.Param("id"), c.id ? c.id : "");
    ASSERT_EQ(list.GetItemCount(), 1);
  }
}

TEST_F(SurveyListTest, EmptyIdsAreRefusedLocally) {
  QXSurveyList list(&l);
  EXPECT_FALSE(list.GetSurveyById(""));
  EXPECT_FALSE(list.GetSurveyById(nullptr));
  EXPECT_FALSE(list.GetTrainSurveyList(""));
  // A refusal shows in the return value alone: no listener call and no request.
  EXPECT_EQ(l.Total(), 0u);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SurveyListTest, RecordsAreCutAtWholeCharacters) {
  std::string desc;
  for (int i = 0; i < 233; ++i) desc += "调";  // 699 bytes
  desc += "x";
  ASSERT_EQ(desc.size(), 700u);
  // The second item has no attributes and still counts as a record.
  server.SetReply("300", Reply(300, 0, "",
                               "<item id=\"S1\" invitecount=\"9\" completecount=\"x\" desc=\"" +
                                   desc + "\" expiredate=\"2026-12-31\"/><item/>"));
  QXSurveyList list(&l);
  ASSERT_TRUE(list.GetList());
  ASSERT_TRUE(l.Wait(1));
  ASSERT_EQ(list.GetItemCount(), 2);
  TSurveyListItem item;
  ASSERT_TRUE(list.GetItem(0, item));
  EXPECT_STREQ(item.id, "S1");
  EXPECT_STREQ(item.title, "");
  EXPECT_EQ(item.invitecount, 9);
  EXPECT_EQ(item.completecount, 0);
  // 597 is 199 times 3 bytes; a 200th character would end at byte 600.
  EXPECT_EQ(std::strlen(item.desc), 597u) << "199 whole characters";
  EXPECT_EQ(std::string(item.desc), desc.substr(0, 597));
  EXPECT_STREQ(item.expiredate, "2026-12-31");
  TSurveyListItem copy = item;
  // Comparing raw bytes also covers what lies behind each string's terminator.
  EXPECT_EQ(std::memcmp(&copy, &item, sizeof item), 0);
  EXPECT_FALSE(list.GetItem(2, item));
}

TEST_F(SurveyListTest, EmptyFailedAndOfflineReplies) {
  struct Case {
    const char* name;
    std::string body;
    int expect;
  };
  // The error and wrong-command replies both carry an item, so the code must come from the reply's
  // head, not from an item count.
  const Case kCases[] = {
      {"no items", Reply(300, 0), 4},
      {"server error", Reply(300, 2, "", "<item id=\"a\"/>"), -1},
      {"another command", Reply(301, 0, "", "<item id=\"a\"/>"), 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Listeners rec;
    QXSurveyList list(&rec);
    server.SetReply("300", c.body);
    ASSERT_TRUE(list.GetList());
    ASSERT_TRUE(rec.Wait(1));
    EXPECT_EQ(rec.lists, std::vector<int>{c.expect});
  }
  QXGlobal::TheOne()->SetOffline(1);
  QXSurveyList list(&l);
  ASSERT_TRUE(list.GetList());
  // No wait comes before this check, so offline the listener has to be called before GetList
  // returns.
  EXPECT_EQ(l.lists, std::vector<int>{8});
  EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
