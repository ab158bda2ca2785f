// The contact manager against the loopback server: the own profile asked for once and stored
// under the signed-in JID, blocks called once with failures where each operation sends them,
// refused requests that call nothing, and rows built from contact records.
#include "iphone/Interaction/QXContactManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXSearchModel.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

class ContactManagerTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    qx::ui::Application::shared().reset();
    window = qx::ui::View::make<qx::ui::Window>();
    window->makeKeyAndVisible();
    // The store is emptied before and after each case. A profile left behind would be found by the
    // next case, and the request it expects would never be sent.
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    QXSettings::GetInstance()->SetXMPPJid("alice@im.example");
  }
  void TearDown() override {
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    tool::DisimissActivityIndicator();
    qx::ui::Application::shared().reset();
    window.reset();
    ServerTest::TearDown();
  }
  // n is taken by reference because the callbacks raise it while the loop runs; a copy would never
  // reach count.
  bool WaitFor(const int& n, int count) {
    return qx::RunLoop::Main().RunUntil([&] { return n >= count; }, 10);
  }
  // Lets a stray second answer arrive, if there were one.
  void Settle() { qx::RunLoop::Main().RunFor(0.2); }
  static size_t Users() {
    auto all = QXCoreDataUtils::fetchManagedObjects(QXUserItem::Desc().name);
    // A fetch that gives no result counts as 0, just like an empty store.
    return all ? all->size() : 0;
  }
  static std::string Notice() {
    qx::ui::View* v = tool::currentNotice();
    // An empty string stands for no notice on screen.
    return v ? v->displayText() : "";
  }

  std::shared_ptr<qx::ui::Window> window;
};

TEST_F(ContactManagerTest, OwnProfileFetchedOnceUnderOwnJid) {
  XMPPChatMessageCoreDataStorage* store = XMPPChatMessageCoreDataStorage::sharedInstance();
  // The returned pointer is dropped at the end of this statement, so the request has to complete
  // without help from the caller.
  QXContactManager::manager()->doRequestOwnerUserInfo();  // nobody holds the manager
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return store->currUser() != nullptr; }, 10));
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.LastRequest().Command(), "401");
  EXPECT_EQ(server.LastRequest().Param("jid"), "alice@im.example");
  QXUserItem* me = store->currUser();
  EXPECT_EQ(me->jid(), "alice@im.example");  // not the record's own JID
  EXPECT_EQ(me->uid(), "u1");
  EXPECT_EQ(me->name(), "Alice Wang");
  EXPECT_EQ(Users(), 1u);
  // No pending changes means that the profile was saved and not merely inserted.
  EXPECT_FALSE(store->mainThreadManagedObjectContext()->HasChanges());

  // Forgetting the current user makes the second call look it up again. The same object and a
  // request count still at 1 show that the stored row was used.
  store->setCurrUser(nullptr);
  QXContactManager::manager()->doRequestOwnerUserInfo();
  EXPECT_EQ(store->currUser(), me);  // at once, from the store
  Settle();
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(Users(), 1u);
}

TEST_F(ContactManagerTest, EmptyProfileAnswerStoresNothing) {
  server.SetVariant("401", "empty");
  QXContactManager::manager()->doRequestOwnerUserInfo();
  // This only proves that the request arrived. The pause after it gives the answer time to be
  // handled, without which the checks for nothing stored would pass too early.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  Settle();
  EXPECT_EQ(XMPPChatMessageCoreDataStorage::sharedInstance()->currUser(), nullptr);
  EXPECT_EQ(Users(), 0u);
}

TEST_F(ContactManagerTest, BlocksByOperation) {
  struct Case {
    const char* name;
    const char* fault;  // command whose reply is refused, or ""
    bool members;
    int successes;
    std::vector<int> failures;
    bool errorText;
  };
  const Case kCases[] = {
      {"search answers", "", false, 1, {}, false},
      {"members answer", "", true, 1, {}, false},
      {"members fail: block only", "802", true, 0, {-1}, false},
      {"search fails: error text", "410", false, 0, {}, true},  // last: the text stays a while
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the refusal set by the previous row, which would otherwise still apply to this one.
    server.ClearReplies();
    // The fault text serves as both the command key and the reply's number: "802" becomes 802. The
    // server answers -3, while the failure block and the error text are both expected to carry -1.
    if (*c.fault) server.SetReply(c.fault, Reply(std::atoi(c.fault), -3));
    int successes = 0;
    std::vector<int> failures;
    int rows = 0;
    auto success = [&](QXContacts& contacts) {
      ++successes;
      rows = contacts.GetItemCount();
    };
    if (c.members) {
      QXContactManager::manager()->doRequestOccupantsList("g1", success,
                                                          [&](int code) { failures.push_back(code); });
    } else {
      // A quick search takes no failure block, so a refusal can be seen only in the notice.
      QXContactManager::manager()->doQuickSearch("王", success);
    }
    // Any one outcome ends the wait: a success, a failure code or a notice. A row that ends in the
    // wrong way therefore fails in the checks below and not by running out of time.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return successes + failures.size() > 0 || !Notice().empty(); }, 10));
    // A block called a second time would arrive here and make its count 2.
    Settle();
    EXPECT_EQ(successes, c.successes);
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(Notice(), c.errorText ? tool::ErrorText(-1) : "");
    if (successes) {
      EXPECT_GT(rows, 0);
    }
  }
}

TEST_F(ContactManagerTest, RefusedRequestsCallNothing) {
  int calls = 0;
  // An empty keyword and an empty group id are both refused, and neither the success nor the
  // failure block may run.
  QXContactManager::manager()->doQuickSearch("", [&](QXContacts&) { ++calls; });
  QXContactManager::manager()->doRequestOccupantsList("", [&](QXContacts&) { ++calls; },
                                                      [&](int) { ++calls; });
  // The manager is kept so that the request for more goes to the object that has just finished the
  // search for the same keyword.
  std::shared_ptr<QXContactManager> m = QXContactManager::manager();
  m->doQuickSearch("x", [&](QXContacts&) { ++calls; });
  ASSERT_TRUE(WaitFor(calls, 1));
  m->doQuickSearchMore("x", [&](QXContacts&) { ++calls; });  // a quick search has no next page
  Settle();
  // Of the four calls only the search for "x" goes through, which gives one callback and one
  // request.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(ContactManagerTest, RowsFromContactRecords) {
  std::vector<QXSearchModel> rows;
  QXContactManager::manager()->doQuickSearch("x", [&](QXContacts& contacts) {
    for (int i = 0; i < contacts.GetItemCount(); ++i) {
      // A fresh record for each row keeps fields of the previous contact from showing up in the
      // next one.
      TContactsItem item;
      contacts.GetItem(i, item);
      // The index becomes the row's no, so the second contact gets 1.
      rows.push_back(QXSearchModel::model().toCModel(item, i));
    }
  });
  // The block fills all rows in one run, so as soon as one row is there the list is complete.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !rows.empty(); }, 10));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, 0);
  EXPECT_EQ(rows[0].phoneNum, "010-2222");  // the office number, not the mobile
  EXPECT_EQ(rows[0].desc, "研发部");
  EXPECT_EQ(rows[0].manager, -1);
  EXPECT_EQ(rows[1].no, 1);
  EXPECT_EQ(rows[1].uid, "u3b");
}

}  // namespace
