// The enterprise list: records in document order, and every ending of a request answered
// exactly once with a code that tells a failure from an empty list.
#include "libs/business_model/account/qxcustomerlist.h"

#include <string>

#include "tests/libs/business_model/account/accounttest.h"

namespace {

using accounttest::UpdateListener;
using qx::test::Fault;

// Checks how the enterprise list is requested from the centre server, read into records and turned
// into a stored choice. GetList empties the list and sends command 9; the reply refills it and the
// listener hears one code: 0 with records, 4 for none, 8 when offline and -1 for the failures
// tried here. SetServerUrl then writes the chosen enterprise into the shared settings, which the
// last test reads back.
class AccountCustomerList : public accounttest::ServerTest {};

// Collects the ids by index, checking on the way that each index below the count can be read and
// that its item starts unselected.
std::vector<std::string> Ids(const QXCustomerList& list) {
  std::vector<std::string> ids;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    TCustomerListItem item;
    EXPECT_TRUE(list.GetItem(i, item));
    ids.push_back(item.id);
    EXPECT_EQ(item.selected, 0);
  }
  return ids;
}

TEST_F(AccountCustomerList, ThreeEnterprisesInDocumentOrder) {
  UpdateListener l;
  QXCustomerList list(&l);
  int data = 0;
  list.SetUserData(&data);
  // Set only so that the empty sid checked below means the session was left out.
  QXGlobal::TheOne()->SetSessionID(QXString("S9"));
  list.GetList();
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, 0);
  EXPECT_EQ(l.results[0].userData, &data);
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"demo", "acme", "north"}));
  TCustomerListItem item;
  ASSERT_TRUE(list.GetItem(0, item));
  EXPECT_STREQ(item.name, "演示企业");
  EXPECT_EQ(std::string(item.server), server.BaseUrl() + "/mlearn/api");
  auto req = server.LastRequest();
  EXPECT_EQ(req.path, "/center");
  EXPECT_EQ(req.Command(), "9");
  EXPECT_EQ(req.Param("sid"), "");
  // Three items make 0 to 2 the valid indexes, so -1 and 3 are the nearest ones outside.
  EXPECT_FALSE(list.GetItem(-1, item));
  EXPECT_FALSE(list.GetItem(3, item));
}

TEST_F(AccountCustomerList, EveryEndingIsAnsweredOnce) {
  struct Case {
    const char* name;
    const char* variant;
    std::string reply;
    Fault fault;
    int expect;
    std::vector<std::string> ids;
  };
  const Case kCases[] = {
      {"first child of another name counts", "mixed", "", {}, 0, {"first", "second"}},
      {"no enterprise", "empty", "", {}, 4, {}},
      {"server refusal -21", "refused", "", {}, -1, {}},
      {"reply to another command", "", Reply(8, 0, "", "<item id='x'/>"), {}, -1, {}},
      {"not XML", "", "", Fault::Body("<root no='9'"), -1, {}},
      {"root without no", "", "", Fault::Body("<root errno='0'/>"), -1, {}},
      {"root without errno", "", "", Fault::Body("<root no='9'/>"), -1, {}},
      {"HTTP 500", "", "", Fault::Status(500), -1, {}},
      {"connection dropped", "", "", Fault::Drop(), -1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearReplies();
    server.ClearFaults();
    // Set on each pass, even to an empty name, so that the previous row's variant does not carry
    // over.
    server.SetVariant("9", c.variant);
    if (!c.reply.empty()) server.SetReply("9", c.reply);
    // The fault counts only in rows with neither variant nor reply. "HTTP 500" is such a row;
    // "reply to another command" has a reply and skips this.
    if (c.variant[0] == '\0' && c.reply.empty()) server.FailCommand("9", c.fault);
    UpdateListener l;
    QXCustomerList list(&l);
    list.GetList();
    ASSERT_TRUE(Wait(l.results, 1));
    Settle();
    ASSERT_EQ(l.results.size(), 1u);
    EXPECT_EQ(l.results[0].result, c.expect);
    EXPECT_EQ(Ids(list), c.ids);
  }
}

TEST_F(AccountCustomerList, OfflineAnswersEight) {
  QXGlobal::TheOne()->SetOffline(1);
  UpdateListener l;
  QXCustomerList list(&l);
  list.GetList();
  ASSERT_TRUE(Wait(l.results, 1));
  EXPECT_EQ(l.results[0].result, 8);
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AccountCustomerList, AnotherRequestEmptiesTheList) {
  UpdateListener l;
  QXCustomerList list(&l);
  list.GetList();
  ASSERT_TRUE(Wait(l.results, 1));
  ASSERT_EQ(list.GetItemCount(), 3);
  server.SetVariant("9", "refused");
  list.GetList();
  // Read before the loop runs again, so it is GetList itself that emptied the three items, not the
  // refusal.
  EXPECT_EQ(list.GetItemCount(), 0);
  // The same listener still holds the first result, hence a count of 2.
  ASSERT_TRUE(Wait(l.results, 2));
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(AccountCustomerList, StoringTheChoice) {
  UpdateListener l;
  QXCustomerList list(&l);
  QXSettings* s = QXSettings::GetInstance();
  s->SetServerUrl("http://before.test/api");
  // A null address stores the customer and keeps the server address as it was.
  EXPECT_TRUE(list.SetServerUrl("north", nullptr));
  EXPECT_STREQ(s->GetCustomer(), "north");
  EXPECT_STREQ(s->GetServerUrl(), "http://before.test/api");
  EXPECT_FALSE(list.SetServerUrl("evil", "javascript:alert(1)"));
  // A refused address must leave the customer alone too, or the settings would pair one enterprise
  // with another's server.
  EXPECT_STREQ(s->GetCustomer(), "north");
  EXPECT_STREQ(s->GetServerUrl(), "http://before.test/api");
  EXPECT_TRUE(list.SetServerUrl("acme", "https://acme.example.test/api"));
  EXPECT_STREQ(s->GetCustomer(), "acme");
  EXPECT_STREQ(s->GetServerUrl(), "https://acme.example.test/api");
  EXPECT_EQ(s->GetSelServer(), 1);
}

}  // namespace
