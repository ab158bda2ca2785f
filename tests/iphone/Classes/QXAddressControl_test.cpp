// The address book against the loopback server: the recent contacts on opening without a
// request, one quick search per keystroke with the one before cancelled, a failed search that
// leaves no stale rows, the covering button while the keyboard is up, and picker mode.
#include "iphone/Classes/QXAddressControl.h"

#include <sqlite3.h>

#include <chrono>

#include "iphone/Classes/QXAddressInfoControl.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "libs/business_model/qxdbhelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

std::string Reply410(const std::string& items, int err = 0) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"" +
         std::to_string(err) + "\">" + items + "</root>";
}

std::string Person(const char* id, const char* name, const char* mobile = "") {
  return std::string("<item id=\"") + id + "\" name=\"" + name + "\" mobilenumber=\"" + mobile +
         "\" organization=\"总部\" department=\"研发部\" jid=\"" + id + "@example.com\"/>";
}

class RecordingQuestion : public QXQuestionControl {
 public:
  void getExpertsName(const std::string& name, const std::string& id) override {
    experts.emplace_back(name, id);
  }
  std::vector<std::pair<std::string, std::string>> experts;
};

class AddressBookTest : public shell_test::MainFrameTest {
 protected:
  std::shared_ptr<QXAddressControl> Open(QXQuestionControl* question = nullptr) {
    auto screen = ViewController::make<QXAddressControl>();
    screen->setTitle("通讯录");
    screen->setHidesBottomBarWhenPushed(true);
    if (question) screen->setQuestionctrl(question);
    Nav()->pushViewController(screen, false);
    UITestDriver::settle();
    // The home tab's lists that signing in started take the shared indicator down when they
    // land; on a busy machine they land after the first keystroke and take the search's.
    qx::RunLoop& loop = qx::RunLoop::Main();
    UITestDriver::waitUntil([&] { return loop.RunPending() == 0 && !loop.HasExternalWork(); }, 10);
    return screen;
  }
  static void AddRecent(const char* id, const char* name) {
    TContactsItem item;
    item.uid = id;
    item.name = name;
    QXContacts().addRecentContact(item);
  }
  std::vector<std::string> Names(QXAddressControl& s) {
    std::vector<std::string> out;
    const int n = s.numberOfRowsInSection(*s.tableView, 0);
    for (int i = 0; i < n; ++i) {
      auto cell = std::dynamic_pointer_cast<QXTableViewCell>(
          s.cellForRowAtIndexPath(*s.tableView, IndexPath(0, i)));
      out.push_back(cell ? cell->TitelLabel()->text() : "?");
    }
    return out;
  }
  static std::vector<std::string> Keys(const std::vector<qx::test::RecordedRequest>& all) {
    std::vector<std::string> out;
    for (const auto& r : all)
      if (r.Command() == "410") out.push_back(r.Param("key"));
    return out;
  }
  std::vector<std::string> Keys() { return Keys(server_.Requests()); }
  /// Waits until the server has seen `n` searches. Counting every request would not do: what
  /// signing in started (the home tab's lists) may still land after the record was cleared.
  bool WaitForSearches(size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      // One snapshot for both counts, so a search landing in between is not waited past.
      const auto all = server_.Requests();
      if (Keys(all).size() >= n) return true;
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= left.zero()) return false;
      server_.WaitForRequests(all.size() + 1,
                              std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                  std::chrono::milliseconds(1));
    }
  }
  static std::string NewestRecent() {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    std::string id;
    if (sqlite3_prepare_v2(db, "SELECT id FROM contacts_recent ORDER BY _id DESC LIMIT 1", -1, &s,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      id = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return id;
  }
  static bool IndicatorShown() {
    View* v = tool::smallIndicator();
    return v && v->superview();
  }
  static void Focus(QXAddressControl& s) {
    s.searchField->becomeFirstResponder();
    UITestDriver::settle();
  }
};

TEST_F(AddressBookTest, OpensOnRecentContactsWithoutARequest) {
  ASSERT_TRUE(SignIn());
  AddRecent("r1", "旧同事");
  AddRecent("r2", "新同事");
  server_.ClearRequests();
  auto s = Open();
  EXPECT_TRUE(s->isShowingRecent());
  EXPECT_EQ(s->titleForHeaderInSection(*s->tableView, 0), qx::LocalizedString("recentcontacts"));
  EXPECT_EQ(Names(*s), (std::vector<std::string>{"新同事", "旧同事"}));
  UITestDriver::advance(1);
  EXPECT_TRUE(Keys().empty());
}

TEST_F(AddressBookTest, EachKeystrokeSearchesTheWholeTextAndCancelsTheLast) {
  ASSERT_TRUE(SignIn());
  AddRecent("r1", "旧同事");
  auto s = Open();
  Focus(*s);
  server_.ClearRequests();
  server_.FailCommand("410", qx::test::Fault::Silence());
  server_.SetReply("410", Reply410(Person("u9", "张三", "13900000009")));
  ASSERT_TRUE(UITestDriver::type("张"));
  // The search starts from the loop; the reply is held back, so the indicator stays up.
  EXPECT_TRUE(UITestDriver::waitUntil([&] { return IndicatorShown(); }, 5));
  // Only once the first search holds the silence may the second go: else it would be the one
  // held, and nothing would answer it for the transfer's whole time-out.
  ASSERT_TRUE(WaitForSearches(1));
  ASSERT_TRUE(UITestDriver::type("三"));
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return !IndicatorShown(); }, 20));
  server_.ReleaseSilent();
  UITestDriver::advance(1);
  ASSERT_TRUE(WaitForSearches(2));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"张", "张三"}));
  EXPECT_FALSE(s->isShowingRecent());
  EXPECT_EQ(s->titleForHeaderInSection(*s->tableView, 0), "");
  EXPECT_EQ(Names(*s), std::vector<std::string>{"张三"});
  auto cell = std::dynamic_pointer_cast<QXTableViewCell>(
      s->cellForRowAtIndexPath(*s->tableView, IndexPath(0, 0)));
  EXPECT_EQ(cell->PhoneLabel()->text(), "13900000009");
  EXPECT_EQ(cell->DescLabel()->text(), "总部 研发部");

  // Clearing the field goes back to the recent contacts without asking anybody.
  server_.ClearRequests();
  ASSERT_TRUE(UITestDriver::backspace(2));
  UITestDriver::advance(1);
  // The first backspace leaves "张", which may still be searched; the empty field asks nobody.
  for (const std::string& k : Keys()) EXPECT_EQ("张", k);
  EXPECT_TRUE(s->isShowingRecent());
  EXPECT_EQ(Names(*s), std::vector<std::string>{"旧同事"});
  EXPECT_FALSE(IndicatorShown());
}

TEST_F(AddressBookTest, AFailedSearchHidesTheIndicatorAndLeavesNoStaleRows) {
  struct Case {
    const char* name;
    bool fault;  // a transport fault rather than an error reply
  };
  const Case kCases[] = {{"error reply", false}, {"server error status", true}};
  ASSERT_TRUE(SignIn());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto s = Open();
    Focus(*s);
    server_.ClearReplies();
    server_.SetReply("410", Reply410(Person("u1", "王一") + Person("u2", "王二")));
    ASSERT_TRUE(UITestDriver::type("王"));
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return Names(*s).size() == 2; }, 20));
    if (c.fault)
      server_.FailCommand("410", qx::test::Fault::Status(500));
    else
      server_.SetReply("410", Reply410("", -1));
    ASSERT_TRUE(UITestDriver::type("x"));
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return tool::currentNotice() != nullptr; }, 20));
    EXPECT_FALSE(IndicatorShown());
    EXPECT_TRUE(Names(*s).empty());
    EXPECT_FALSE(s->bgview->isHidden()) << "the empty placeholder shows";
    Nav()->popViewController(false);
    UITestDriver::advance(2);
  }
}

TEST_F(AddressBookTest, ATapWhileTheKeyboardIsUpOnlyDismissesIt) {
  ASSERT_TRUE(SignIn());
  AddRecent("r1", "旧同事");
  auto s = Open();
  Focus(*s);
  ASSERT_TRUE(s->searchField->isFirstResponder());
  EXPECT_FALSE(s->backBtn->isHidden());
  UITestDriver::tapAt(s->view(), Point(100, 200));
  UITestDriver::advance(1);
  EXPECT_TRUE(s->backBtn->isHidden());
  EXPECT_FALSE(s->searchField->isFirstResponder());
  EXPECT_EQ(Nav()->topViewController(), s.get()) << "no detail was opened";

  // Now the row answers: the detail opens with the record.
  s->didSelectRowAtIndexPath(*s->tableView, IndexPath(0, 0));
  UITestDriver::advance(1);
  auto* info = dynamic_cast<QXAddressInfoControl*>(Nav()->topViewController());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->item().name, "旧同事");
  EXPECT_EQ(info->title(), qx::LocalizedString("contacts"));
}

TEST_F(AddressBookTest, PickerHandsTheExpertBackAndRecordsHimAsRecent) {
  ASSERT_TRUE(SignIn());
  auto question = ViewController::make<RecordingQuestion>();
  Nav()->pushViewController(question, false);
  auto s = Open(question.get());
  Focus(*s);
  server_.SetReply("410", Reply410(Person("u7", "李专家")));
  ASSERT_TRUE(UITestDriver::type("李"));
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return Names(*s).size() == 1; }, 20));
  s->hidKeyBoard();
  s->didSelectRowAtIndexPath(*s->tableView, IndexPath(0, 0));
  UITestDriver::advance(1);
  ASSERT_EQ(question->experts.size(), 1u);
  EXPECT_EQ(question->experts[0], (std::pair<std::string, std::string>{"李专家", "u7"}));
  EXPECT_EQ(Nav()->topViewController(), question.get());
  EXPECT_EQ(NewestRecent(), "u7");
}

}  // namespace
