// The contact detail: the owner's own record, empty numbers, the short number's message
// button, refused numbers that open nothing, recent contacts from every call button, and
// "发送消息" from a chat and from the address book.
#include "iphone/Classes/QXAddressInfoControl.h"

#include <sqlite3.h>

#include "iphone/Classes/Common/QXIndicators.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/qxdbhelper.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

// phonenumber is left unset, which gives the detail its empty landline row. The chat test compares
// uid, name, icon and jid again, so a value changed here has to change there too.
TContactsItem Colleague() {
  TContactsItem it;
  it.uid = "u5";
  it.name = "赵六";
  it.icon = "http://127.0.0.1:1/none.png";
  it.department = "研发部";
  it.mobilenumber = "13900000005";
  it.shortnumber = "6605";
  it.email = "zl@example.com";
  it.jid = "zl@example.com";
  return it;
}

class ContactDetailTest : public shell_test::MainFrameTest {
 protected:
  // Record and chat flag are set before the push, so the page already has them when its view
  // loads. getAddItem hands the record in. The push is not animated, and settling lets pending
  // layout finish before the caller looks at rows.
  std::shared_ptr<QXAddressInfoControl> Open(const TContactsItem& it, bool fromChat = false) {
    auto s = ViewController::make<QXAddressInfoControl>();
    s->setTitle(qx::LocalizedString("contacts"));
    s->setHidesBottomBarWhenPushed(true);
    s->getAddItem(it);
    s->setIsFromChat(fromChat);
    Nav()->pushViewController(s, false);
    UITestDriver::settle();
    return s;
  }
  // Asks the page for the row instead of the table, so the result does not depend on which rows
  // are on display. Hold the returned pointer for as long as views found in the cell are used.
  static TableViewCellPtr Cell(QXAddressInfoControl& s, int section, int row) {
    return s.cellForRowAtIndexPath(*s.ListTableView, IndexPath(section, row));
  }
  // Looks at direct subviews and keeps their order. On a number row, index 0 is the call button
  // and index 1 the message button, which the tap test relies on. The pointers are borrowed from
  // the cell.
  static std::vector<Button*> Buttons(View* cell) {
    std::vector<Button*> out;
    for (const auto& v : cell->subviews())
      if (auto* b = dynamic_cast<Button*>(v.get())) out.push_back(b);
    return out;
  }
  // The text must match exactly and belong to a label directly in the cell; whether that label is
  // hidden is not looked at.
  static bool Shows(View* cell, const std::string& text) {
    for (const auto& v : cell->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get()); l && l->text() == text) return true;
    return false;
  }
  // Counts the rows kept for one contact in the signed-in user's tables. A statement that cannot
  // be prepared, for example because the table does not exist yet, also gives 0, so 0 means
  // "nothing recorded" and not "query succeeded".
  static int RecentCount(const char* id) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM contacts_recent WHERE id=?", -1, &st,
                           nullptr) == SQLITE_OK) {
      // SQLITE_TRANSIENT makes SQLite take its own copy of the id, so the caller's string need not
      // outlive the statement.
      sqlite3_bind_text(st, 1, id, -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int(st, 0);
    }
    // Runs after a failed prepare as well; finalizing a null statement does nothing.
    sqlite3_finalize(st);
    return n < 0 ? 0 : n;
  }
  static std::string Notice() {
    View* n = tool::currentNotice();
    return n ? QXNoticeText(n) : "";
  }
};

// The same record is opened twice and just the signed-in jid changes, so the second section must
// depend on comparing that jid with the record's.
TEST_F(ContactDetailTest, TheOwnRecordHasNoSendSection) {
  ASSERT_TRUE(SignIn());
  QXSettings::GetInstance()->SetXMPPJid("zl@example.com");
  auto own = Open(Colleague());
  EXPECT_TRUE(own->isOwner());
  EXPECT_EQ(own->numberOfSectionsInTableView(*own->ListTableView), 1);
  QXSettings::GetInstance()->SetXMPPJid("other@example.com");
  auto other = Open(Colleague());
  EXPECT_FALSE(other->isOwner());
  EXPECT_EQ(other->numberOfSectionsInTableView(*other->ListTableView), 2);
}

TEST_F(ContactDetailTest, RowsShowTheRecordAndButtonsOnlyForNumbers) {
  ASSERT_TRUE(SignIn());
  auto s = Open(Colleague());
  struct Case {
    const char* name;
    int row;
    std::string value;
    size_t buttons;
  };
  // Row 0 is the name. The mail row has a value and still no buttons, so a filled row is not
  // enough: the row must hold a phone number.
  const Case kCases[] = {
      {"mobile", 1, "13900000005", 2},
      {"empty landline", 2, qx::LocalizedString("no_description"), 0},
      {"short number", 3, "6605", 2},
      {"mail", 4, "zl@example.com", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(*s, 0, c.row);
    EXPECT_TRUE(Shows(cell.get(), c.value));
    EXPECT_EQ(Buttons(cell.get()).size(), c.buttons);
  }
  EXPECT_TRUE(Shows(Cell(*s, 0, 0).get(), "赵六"));
}

TEST_F(ContactDetailTest, ShortNumberMessageOpensSmsAndRecordsTheContact) {
  ASSERT_TRUE(SignIn());
  auto s = Open(Colleague());
  EXPECT_EQ(RecentCount("u5"), 0) << "opening records nothing";
  // The tap needs a cell that is on screen, so the table is made to build its rows and is then
  // asked for its own cell, which is null for a row not on display.
  s->ListTableView->reloadData();
  UITestDriver::settle();
  TableViewCell* cell = s->ListTableView->cellForRowAtIndexPath(IndexPath(0, 3));
  ASSERT_NE(cell, nullptr);
  auto buttons = Buttons(cell);
  ASSERT_EQ(buttons.size(), 2u);
  UITestDriver::tap(buttons[1]);
  UITestDriver::advance(1);
  // Comparing the whole list also proves that one tap opened one address and nothing before it
  // did.
  EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"sms://6605"});
  EXPECT_EQ(RecentCount("u5"), 1);
  UITestDriver::tap(Buttons(s->ListTableView->cellForRowAtIndexPath(IndexPath(0, 1)))[0]);
  EXPECT_EQ(Application::shared().openedURLs().back(), "tel://13900000005");
}

TEST_F(ContactDetailTest, RefusedAndEmptyNumbersOpenNothing) {
  ASSERT_TRUE(SignIn());
  struct Case {
    const char* name;
    std::string mobile, landline;
    int action;  // 0 mobile call, 1 mobile message, 2 landline call
    const char* key;
  };
  // "12;rm" begins with valid digits, so testing just the start of a number would let it through.
  // The landline cases carry a mobile number made of digits, so their notice has to come from the
  // landline check.
  const Case kCases[] = {
      {"command after a separator", "12;rm", "", 0, "nophonenumber"},
      {"letters", "1390abc", "", 1, "nophonenumber"},
      {"another scheme", "https://x", "", 0, "nophonenumber"},
      {"empty mobile", "", "", 1, "nophonenumber"},
      {"empty landline", "139", "", 2, "nofixednumber"},
      {"landline with a newline", "139", "010\n1", 2, "nofixednumber"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Opened addresses add up over the test, so the size is taken afresh before the action of each
    // case.
    const size_t opened = Application::shared().openedURLs().size();
    TContactsItem it = Colleague();
    it.mobilenumber = c.mobile;
    it.phonenumber = c.landline;
    auto s = Open(it);
    auto button = Button::withType(ButtonType::Custom);
    // Tag 1 matches the mobile row. The short number stays 6605 in these cases, so an action that
    // read that row instead would open an address and fail the case.
    button->setTag(1);
    if (c.action == 0) s->MobileAction(*button);
    if (c.action == 1) s->MsgAction(*button);
    if (c.action == 2) s->PhoneAction();
    EXPECT_EQ(Application::shared().openedURLs().size(), opened);
    EXPECT_EQ(Notice(), qx::LocalizedString(c.key));
    // The count stays 1 through six cases because they share the uid: recording a contact again
    // does not add a second row.
    EXPECT_EQ(RecentCount("u5"), 1) << "recorded before the check";
  }
}

TEST_F(ContactDetailTest, SendMessagePopsToTheChatOrOpensOne) {
  ASSERT_TRUE(SignIn());
  // A plain screen stands in for the chat, so the pop has something recognisable to return to.
  auto below = ViewController::make<QXViewController>();
  Nav()->pushViewController(below, false);
  auto fromChat = Open(Colleague(), true);
  fromChat->sendMessageButtonPressed(nullptr);
  UITestDriver::advance(1);
  EXPECT_EQ(Nav()->topViewController(), below.get());

  auto s = Open(Colleague());
  // Section 1 is the send section, present because the record is not the signed-in user's own.
  // Selecting its row has to lead to a new chat on top, filled from the record.
  s->didSelectRowAtIndexPath(*s->ListTableView, IndexPath(1, 0));
  UITestDriver::advance(1);
  auto* chat = dynamic_cast<QXChatViewController*>(Nav()->topViewController());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->chatType, 0);
  EXPECT_EQ(chat->toJid, "zl@example.com");
  EXPECT_EQ(chat->toUid, "u5");
  EXPECT_EQ(chat->toName, "赵六");
  EXPECT_EQ(chat->icon, "http://127.0.0.1:1/none.png");
}

}  // namespace

namespace {

using namespace qx::ui;

class ContactManagerDetailTest : public shell_test::MainFrameTest {};

TEST_F(ContactManagerDetailTest, OpensOneDetailTitledWithTheNameFromAChat) {
  ASSERT_TRUE(SignIn());
  TContactsItem it;
  it.uid = "u9";
  it.name = "钱七";
  it.jid = "qq@example.com";
  const size_t depth = Nav()->viewControllers().size();
  // Without a navigation controller the call reports false. The depth taken before it is compared
  // at the end, so the refused calls must leave the stack alone and the accepted one adds exactly
  // one screen.
  EXPECT_FALSE(QXContactManager::showContactDetail(it, nullptr));
  ASSERT_TRUE(QXContactManager::showContactDetail(it, Nav()));
  UITestDriver::advance(1);
  auto* detail = TopAs<QXAddressInfoControl>();
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("钱七", detail->title());
  EXPECT_TRUE(detail->isFromChat());
  EXPECT_EQ("u9", detail->item().uid);
  EXPECT_FALSE(QXContactManager::showContactDetail(it, Nav())) << "no second detail on top";
  UITestDriver::advance(1);
  EXPECT_EQ(depth + 1, Nav()->viewControllers().size());
}

}  // namespace
