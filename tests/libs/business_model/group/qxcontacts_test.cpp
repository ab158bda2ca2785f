// The contacts handler against the loopback server: records from reply elements, parameters
// that stay one value, whole member lists over several pages with their room links, the
// offline member answer, and the recent contacts on the device.
#include "libs/business_model/group/qxcontacts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

// Runs contact searches, member list loads and the recent contacts against replies written as XML
// text, either the server's own or ones queued by the test. The builders here make those replies,
// and the fixture owns one contacts handler whose result codes collect in a shared vector. Tests
// start a request, run the loop until a new code is there, then compare the handler's items with
// the recorded requests and with counts read by direct SQL. Two tests need no server: they check
// how a record is filled from an element and how a keyword is cut.
std::string ReplyXml(int no, int err, const std::string& attrs = "",
                     const std::string& children = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(no) +
         "\" errno=\"" + std::to_string(err) + "\" " + attrs + ">" + children + "</root>";
}

// Makes members numbered from first to first + count - 1: page 2 with first 30 and count 30 holds
// m30 to m59. The total is independent of the count, so one page can announce more to come, and a
// count of 0 gives a reply without items. The manager flag cycles through 0, 1 and 2.
std::string MemberPage(int page, int total, int first, int count) {
  std::string items;
  for (int i = first; i < first + count; ++i) {
    std::string id = "m" + std::to_string(i);
    items += "<item id=\"" + id + "\" name=\"Member " + std::to_string(i) + "\" jid=\"" + id +
             "@example.com\" ismanager=\"" + std::to_string(i % 3) + "\"/>";
  }
  return ReplyXml(802, 0,
                  "totalcount=\"" + std::to_string(total) + "\" pageno=\"" + std::to_string(page) + "\"",
                  items);
}

class ContactsTest : public bmtest::ServerTest {
 protected:
  // Counts the results held in total, not new ones, so callers clear the vector or add to its
  // earlier size.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  // Gives 99, a code no test here expects, when the request is refused or nothing arrives in time.
  // The size is noted before the start, so an answer given inside the call counts as well.
  template <typename F>
  int Run(F start) {
    size_t before = finish.results.size();
    if (!start() || !Wait(before + 1)) return 99;
    return finish.results.back();
  }
  static sqlite3* Db() { return QXDBHelper::GetInstance(1)->GetConnection(); }
  // A missing table makes the prepare fail and gives -1, which keeps it apart from a table with 0
  // rows.
  static int Count(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(Db(), sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return -1;
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  // Lets the loop run on so that a second report, if any, would arrive.
  void Settle() { qx::RunLoop::Main().RunFor(0.2); }
  std::vector<std::string> Uids() {
    std::vector<std::string> out;
    for (int i = 0; i < contacts.GetItemCount(); ++i) {
      TContactsItem item;
      contacts.GetItem(i, item);
      out.push_back(item.uid);
    }
    return out;
  }

  // Declared before the handler that receives its address, so it is built first and destroyed
  // last.
  Finish finish;
  QXContacts contacts{&finish};
};

TEST(ContactsItem, FieldsFromReplyElements) {
  struct Case {
    const char* name;
    const char* xml;
    const char* uid;
    int ismanager;
  };
  // The id wins over the uid whichever is written first. The manager flag is taken only if the
  // whole text is a number that fits an int: "2x" is not read as 2, and without a usable value the
  // flag is -1.
  const Case kCases[] = {
      {"uid only", "<item uid='a'/>", "a", -1},
      {"id over uid", "<item uid='a' id='b' ismanager='2'/>", "b", 2},
      {"id before uid in the text", "<item id='b' uid='a'/>", "b", -1},
      {"manager not a number", "<item id='c' ismanager='x2'/>", "c", -1},
      {"manager with trailing text", "<item id='c' ismanager='2x'/>", "c", -1},
      {"manager out of range", "<item id='c' ismanager='99999999999'/>", "c", -1},
      {"owner", "<item id='d' ismanager='5'/>", "d", 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument doc;
    doc.Parse(c.xml);
    // The assignment below dereferences the root, so a text that did not parse has to stop the
    // test here.
    ASSERT_NE(doc.RootElement(), nullptr);
    TContactsItem item;
    item = *doc.RootElement();
    EXPECT_EQ(item.uid, c.uid);
    EXPECT_EQ(item.ismanager, c.ismanager);
  }
}

TEST(ContactsItem, KeywordCutAtWholeCharacters) {
  struct Case {
    const char* name;
    std::string keyword;
    size_t chars;  // whole characters kept
    size_t bytes;  // of the encoded key
  };
  const std::string han = "中";  // %E4%B8%AD: 9 bytes encoded
  std::string many;
  for (int i = 0; i < 40; ++i) many += han;
  std::string mixed = std::string(250, 'a') + han + "b";
  // With 9 bytes per Chinese character, 28 of them make 252 and a 29th would make 261, over 255.
  // In the mixed case 250 + 9 is 259, so the key stops at 250 and the "b" behind is not pulled
  // forward. Exactly 255 bytes stay whole.
  const Case kCases[] = {
      {"short ascii", "abc", 3, 3},
      {"chinese over the limit", many, 28, 252},
      {"an escape would straddle the limit", mixed, 250, 250},
      {"exactly the limit", std::string(255, 'z'), 255, 255},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string key = QXContacts::EncodedKeyword(c.keyword.c_str());
    EXPECT_EQ(key.size(), c.bytes);
    EXPECT_LE(key.size(), QXContacts::kMaxKeyBytes);
    // An escape is a percent sign and two digits, so a percent sign in the last two bytes would
    // mean one was cut apart. The size test keeps the subtraction from wrapping around for keys
    // shorter than 2.
    EXPECT_EQ(key.find('%', key.size() >= 2 ? key.size() - 2 : 0), std::string::npos);
  }
}

TEST_F(ContactsTest, ValuesArriveAsOneParameter) {
  struct Case {
    const char* name;
    // A plain function pointer cannot carry captures, so each lambda is handed the fixture's
    // handler as an argument.
    bool (*start)(QXContacts&);
    const char* no;
    const char* param;
    const char* value;
  };
  const Case kCases[] = {
      {"paged search", [](QXContacts& c) { return c.Search("a&b 中"); }, "410", "key", "a&b 中"},
      {"quick search", [](QXContacts& c) { return c.QuickSearch("x=1&sid=y"); }, "410", "key",
       "x=1&sid=y"},
      {"person by jid", [](QXContacts& c) { return c.RequestByJid("a&b@x.com"); }, "401", "jid",
       "a&b@x.com"},
      {"members", [](QXContacts& c) { return c.RequestOccupantsList("g1&sid=evil"); }, "802",
       "id", "g1&sid=evil"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run([&] { return c.start(contacts); }), 0);
    qx::test::RecordedRequest req = server.LastRequest();
    EXPECT_EQ(req.Command(), c.no);
    EXPECT_EQ(req.Param(c.param), c.value);
    // The request may lack a sid or carry the session's own S1. Had "x=1&sid=y" been split, the
    // value y would show up here.
    EXPECT_FALSE(req.HasParam("sid") && req.Param("sid") != "S1");
  }
}

TEST_F(ContactsTest, SearchResultsAreReadNeverStored) {
  ASSERT_EQ(Run([&] { return contacts.Search("wang"); }), 0);
  EXPECT_EQ(Uids(), (std::vector<std::string>{"u2", "u3b"}));
  EXPECT_EQ(server.LastRequest().Param("pageno"), "1");
  EXPECT_EQ(server.LastRequest().Param("pagesize"), "30");
  TContactsItem first;
  ASSERT_TRUE(contacts.GetItem(0, first));
  EXPECT_EQ(first.phonenumber, "010-2222");
  // Asks for the table itself, not its rows: an online search must not even have created it.
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name='contacts_member'"), 0);

  // A paged search with more to come, then a quick one: nothing more to load.
  server.QueueReply("410", ReplyXml(410, 0, "totalcount=\"75\" pageno=\"1\"", "<item id=\"p1\"/>"));
  ASSERT_EQ(Run([&] { return contacts.Search("many"); }), 0);
  // Of 75 matches one page of 30 was asked for, so more must be offered.
  EXPECT_FALSE(contacts.IsEnd());
  ASSERT_EQ(Run([&] { return contacts.QuickSearch("wang"); }), 0);
  EXPECT_FALSE(server.LastRequest().HasParam("pageno"));
  // The quick search sends no page number and has to wipe the paging state left by the 75 matches.
  // Otherwise RequestMore would continue the older search.
  EXPECT_TRUE(contacts.IsEnd());
  EXPECT_FALSE(contacts.RequestMore());
}

TEST_F(ContactsTest, EmptyQuickSearchCancelsAndSendsNothing) {
  server.FailCommand("410", qx::test::Fault::Delay(300));
  ASSERT_TRUE(contacts.Search("slow"));
  EXPECT_FALSE(contacts.Search("again"));  // refused while the first runs
  // Makes sure the search has reached the server before it is cancelled, so that the count of 1
  // below is certain.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  // The return value false means nothing was sent, yet the call still has an effect: it stops the
  // running search.
  EXPECT_FALSE(contacts.QuickSearch(""));
  EXPECT_FALSE(contacts.IsRunning());
  Settle();
  EXPECT_TRUE(finish.results.empty());
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ContactsTest, WholeRoomOverThreePagesReportsOnce) {
  server.QueueReply("802", MemberPage(1, 75, 0, 30));
  server.QueueReply("802", MemberPage(2, 75, 30, 30));
  server.QueueReply("802", MemberPage(3, 75, 60, 15));
  // The pages hold 30, 30 and 15 members, 75 together. Run returns at the first report, and the
  // loop then runs on so that a report for each page would be caught.
  ASSERT_EQ(Run([&] { return contacts.RequestOccupantsList("g1"); }), 0);
  Settle();
  EXPECT_EQ(finish.results.size(), 1u);
  std::vector<qx::test::RecordedRequest> reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reqs[i].Param("id"), "g1");
    EXPECT_EQ(reqs[i].Param("pageno"), std::to_string(i + 1));
  }
  EXPECT_EQ(contacts.GetItemCount(), 75);
  EXPECT_TRUE(contacts.IsEnd());
  // Links between room and member and the persons themselves lie in separate tables, each with 75
  // rows after this load.
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_groupmember WHERE id='g1'"), 75);
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_member"), 75);

  // m0 has left: the next load drops the link, the person's row stays.
  server.QueueReply("802", MemberPage(1, 2, 1, 2));
  // The new reply is m1 and m2 with a total of 2. The room's links shrink from 75 to 2, so a full
  // load replaces the links and does not merge them.
  ASSERT_EQ(Run([&] { return contacts.RequestOccupantsList("g1"); }), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_groupmember WHERE id='g1'"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_groupmember WHERE mid='m0'"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_member WHERE id='m0'"), 1);

  // Offline the room's cached members come back once, whole, without manager flags.
  finish.results.clear();
  QXGlobal::TheOne()->SetOffline(1);
  // A new handler has no items of its own, so the two it shows must come from the tables.
  QXContacts offline(&finish);
  server.ClearRequests();
  ASSERT_TRUE(offline.RequestOccupantsList("g1"));
  Settle();
  ASSERT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(offline.GetItemCount(), 2);
  TContactsItem cached;
  ASSERT_TRUE(offline.GetItem(0, cached));
  // Online m1 and m2 came with the flags 1 and 2, so -1 shows the flag is not brought back from
  // the cache.
  EXPECT_EQ(cached.ismanager, -1);
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(offline.IsEnd());
  // The offline switch belongs to a global object and would outlast this handler.
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(ContactsTest, MemberFailuresAndEmptyRooms) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    int result;
    int items;
    int links;
  };
  // A refusal on page 2 reports -1 but keeps the 30 members and links of page 1. When page 1 comes
  // again although 75 are announced, the load ends with 0 and 30 members, neither asking forever
  // nor adding them twice.
  const Case kCases[] = {
      {"no members", {MemberPage(1, 0, 0, 0)}, 4, 0, 0},
      {"server refuses", {ReplyXml(802, -3)}, -1, 0, 0},
      {"second page refused", {MemberPage(1, 40, 0, 30), ReplyXml(802, -3)}, -1,
       30, 30},
      {"reply of another command", {ReplyXml(410, 0)}, 7, 0, 0},
      {"server answers page 1 again", {MemberPage(1, 75, 0, 30), MemberPage(1, 75, 0, 30)}, 0,
       30, 30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    QXContacts members(&finish);
    for (const std::string& p : c.pages) server.QueueReply("802", p);
    ASSERT_TRUE(members.RequestOccupantsList("g2"));
    ASSERT_TRUE(Wait(1));
    Settle();
    EXPECT_EQ(finish.results, std::vector<int>{c.result});
    EXPECT_EQ(members.GetItemCount(), c.items);
    EXPECT_EQ(Count("SELECT count(*) FROM contacts_groupmember WHERE id='g2'"), c.links);
    server.ClearReplies();
    // Links left by one case would be counted in the next, since the cases use the same room id.
    QXDBHelper::Exec(Db(), "DELETE FROM contacts_groupmember");
  }
  EXPECT_FALSE(contacts.RequestOccupantsList(""));
  EXPECT_FALSE(contacts.RequestOccupantsList(nullptr));
  // An id of 256 bytes is refused just like an empty or null one, before any request.
  EXPECT_FALSE(contacts.RequestOccupantsList(std::string(256, 'g').c_str()));
}

TEST_F(ContactsTest, RecentContactsNewestFirstOneRowEach) {
  ASSERT_EQ(Run([&] { return contacts.Search("wang"); }), 0);
  TContactsItem a, b;
  ASSERT_TRUE(contacts.GetItem(0, a));
  ASSERT_TRUE(contacts.GetItem(1, b));
  for (int i = 0; i < 40; ++i) {
    TContactsItem filler;
    filler.uid = "f" + std::to_string(i);
    ASSERT_TRUE(contacts.addRecentContact(filler));
  }
  ASSERT_TRUE(contacts.addRecentContact(a));
  ASSERT_TRUE(contacts.addRecentContact(b));
  a.name = "Renamed";
  // The third call concerns u2 again, under a new name. It must move u2 ahead of u3b and update
  // its row, so the total is 40 + 2 and not 43.
  ASSERT_TRUE(contacts.addRecentContact(a));
  finish.results.clear();
  ASSERT_TRUE(contacts.getRecentContacts());
  EXPECT_EQ(finish.results, std::vector<int>{0});  // before it returned
  std::vector<std::string> uids = Uids();
  ASSERT_EQ(uids.size(), 42u);
  EXPECT_EQ(uids[0], "u2");
  EXPECT_EQ(uids[1], "u3b");
  TContactsItem top;
  ASSERT_TRUE(contacts.GetItem(0, top));
  EXPECT_EQ(top.name, "Renamed");
  EXPECT_EQ(top.ismanager, -1);
  EXPECT_EQ(Count("SELECT count(*) FROM contacts_recent WHERE id='u2'"), 1);

  QXContacts silent;  // without a listener it still reads
  EXPECT_TRUE(silent.getRecentContacts());
  EXPECT_EQ(silent.GetItemCount(), 42);
}

}  // namespace
