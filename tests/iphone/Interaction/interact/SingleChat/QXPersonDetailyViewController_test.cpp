// The person card against the loopback server: an unknown person whose profile request fails,
// a stored profile kept when it fails, the stored profile shown first and the server's stored
// once per JID however often the card opens, the user's own card without "发送消息", that row
// popping back to a chat or pushing a new one, numbers that get buttons only when they are
// plain dialled numbers, and a golden.
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

constexpr const char* kMe = "alice@localhost";
constexpr const char* kCarol = "carol@localhost";

// The fallback is an empty string, so a test that compares a label with this must first check that
// the result isn't empty.
std::string Text(const char* key) { return qx::Bundle::Main().LocalizedString(key, ""); }

// A 401 answer with one person in it. `attrs` is pasted as it stands into the item element, so it
// must be whole attributes, such as mobilenumber="13800000009", and none that the item already
// has. The uid "u9" is in no record the tests store themselves, so seeing it proves that this
// answer was taken in.
std::string Profile(const std::string& attrs) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"401\" errno=\"0\" totalcount=\"1\" "
         "pageno=\"1\"><item uid=\"u9\" name=\"Carol Xu\" department=\"研发部\" position=\"工程师\" "
         "email=\"carol@example.com\" jid=\"carol@localhost\" " + attrs + "/></root>";
}

// Each test gets a root screen on a navigation stack in a visible window. The usual path is to set
// the 401 reply, push a card for a JID, let its request be answered, then look in three places:
// the cells the card builds, the card's tContactsItem and the QXUserItem records in the main
// context. `server` and the request log come from the base fixture.
class PersonDetailTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The storage, application, screen and device objects are shared by the whole process. Records
    // or opened URLs from an earlier test would carry over and upset the counts below.
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    QXSettings::GetInstance()->SetXMPPJid(kMe);
    root = ViewController::make<QXViewController>();
    nav = ViewController::make<QXNavigationController>(root);
    window = View::make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The root is on screen before a test pushes anything, so a stack size of 1 means the root
    // alone.
    UITestDriver::settle();
  }
  void TearDown() override {
    // The window lets go of the stack before the fixture drops its own references, and the base
    // fixture is torn down last, after the screens. The check covers a window that was never made.
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    root.reset();
    window.reset();
    tool::DisimissActivityIndicator();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    ServerTest::TearDown();
  }
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  // Reads every user record and filters here, so duplicates of one JID are all counted, where a
  // single-object fetch would hide them. A failed fetch gives an empty list. The pointers belong
  // to the context and aren't the caller's to free.
  static std::vector<QXUserItem*> Stored(const std::string& jid) {
    std::vector<QXUserItem*> out;
    if (auto all = QXCoreDataUtils::fetchManagedObjects(QXUserItem::Desc().name))
      for (auto* o : *all)
        if (auto* u = static_cast<QXUserItem*>(o); u->jid() == jid) out.push_back(u);
    return out;
  }
  /// Pushes the card for `jid` and waits until its profile request has been answered.
  std::shared_ptr<QXPersonDetailyViewController> Open(const std::string& jid, bool fromChat) {
    auto card = ViewController::make<QXPersonDetailyViewController>();
    card->setJid(jid);
    card->setTitle("Carol");
    card->setIsFromChat(fromChat);
    // Counted before the push, because the push starts the request. If one earlier card has
    // already asked, the wait below is for request 2 and can't be met by the old one.
    const size_t before = server.RequestCount();
    nav->pushViewController(card, false);
    UITestDriver::settle();
    if (jid != "") {
      // This only shows that the server has been asked, so the main loop still has to run before
      // the card holds the answer. It's an EXPECT because a fatal assertion can't be used in a
      // function that returns a value.
      EXPECT_TRUE(server.WaitForRequests(before + 1, std::chrono::seconds(5)));
      qx::RunLoop::Main().RunFor(0.3);  // the answer reaches the main loop
    }
    UITestDriver::settle();
    return card;
  }
  // Asks the card as data source, so the row needn't be visible. Only labels directly in the
  // content view count, in subview order: row 0 has the department at 0 and the position at 1,
  // while rows 1 to 3 have their value at 1. Too few labels give "<missing>", which fails a
  // comparison instead of reading past the end.
  std::string LabelAt(QXPersonDetailyViewController& card, int row, int index) {
    TableViewCellPtr cell = card.cellForRowAtIndexPath(*card.thetableView, IndexPath(0, row));
    std::vector<Label*> labels;
    for (const ViewPtr& v : cell->contentView()->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get())) labels.push_back(l);
    return index < static_cast<int>(labels.size()) ? labels[index]->text() : "<missing>";
  }
  // Walks the cell as LabelAt does and skips buttons whose tag is 0. Tags come in subview order,
  // so comparing with {sms, call} checks the order too.
  std::vector<int> ButtonTags(QXPersonDetailyViewController& card, int row) {
    TableViewCellPtr cell = card.cellForRowAtIndexPath(*card.thetableView, IndexPath(0, row));
    std::vector<int> tags;
    for (const ViewPtr& v : cell->contentView()->subviews())
      if (auto* b = dynamic_cast<Button*>(v.get()); b && b->tag()) tags.push_back(b->tag());
    return tags;
  }

  std::shared_ptr<ViewController> root;
  std::shared_ptr<QXNavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(PersonDetailTest, UnknownPersonWhoseRequestFailsShowsNothingToDial) {
  server.SetReply("401", Reply(401, -3));
  auto card = Open(kCarol, true);
  EXPECT_EQ(server.LastRequest().Param("jid"), kCarol);
  TableViewCellPtr head = card->cellForRowAtIndexPath(*card->thetableView, IndexPath(0, 0));
  Button* picture = nullptr;
  // Keeps the last button found, which is the picture as long as the head row has no other button
  // after it.
  for (const ViewPtr& v : head->contentView()->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get())) picture = b;
  ASSERT_NE(nullptr, picture);
  EXPECT_EQ(Image::named("headbig.png"), picture->imageForState(StateNormal));
  const std::string none = Text("none");
  // If the look-up came back empty, blank labels would pass the five comparisons below.
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none, LabelAt(*card, 0, 0));  // department
  EXPECT_EQ(none, LabelAt(*card, 0, 1));  // position
  EXPECT_EQ(none, LabelAt(*card, 1, 1));  // e-mail
  EXPECT_EQ(none, LabelAt(*card, 2, 1));  // mobile
  EXPECT_EQ(none, LabelAt(*card, 3, 1));  // landline
  EXPECT_TRUE(ButtonTags(*card, 2).empty());
  EXPECT_TRUE(ButtonTags(*card, 3).empty());
  // A failure mustn't leave a blank record behind, or the next opening would find it as a stored
  // profile.
  EXPECT_TRUE(Stored(kCarol).empty());
}

TEST_F(PersonDetailTest, FailedRequestKeepsTheStoredProfile) {
  auto* stored = Ctx()->Insert<QXUserItem>();
  stored->setJid(kCarol);
  stored->setName("Carol");
  stored->setSDep("市场部");
  stored->setSMobilenumber("13900000000");
  std::string error;
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  server.SetReply("401", Reply(401, -3));
  // A record handed over gives only its address: what shows comes from the store.
  TContactsItem given;
  given.jid = kCarol;
  given.department = "不该显示";
  // Built by hand instead of through Open, since the address has to arrive by setTContactsItem and
  // not by setJid.
  auto card = ViewController::make<QXPersonDetailyViewController>();
  card->setTContactsItem(given);
  EXPECT_EQ(kCarol, card->jid);
  nav->pushViewController(card, false);
  UITestDriver::settle();
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  qx::RunLoop::Main().RunFor(0.3);
  UITestDriver::settle();
  EXPECT_EQ("市场部", LabelAt(*card, 0, 0));
  EXPECT_EQ("13900000000", LabelAt(*card, 2, 1));
  EXPECT_EQ((std::vector<int>{QXPersonDetailyViewController::kSmsTag,
                              QXPersonDetailyViewController::kCallTag}),
            ButtonTags(*card, 2));
  EXPECT_EQ(1u, Stored(kCarol).size());
}

TEST_F(PersonDetailTest, OneStoredProfilePerJidHoweverOftenTheCardOpens) {
  // A stored profile shows until the server answers, then is updated in place.
  // Two copies, as older versions left them: the one a look-up finds first shows.
  for (const char* dep : {"旧部门", "更旧的部门"}) {
    auto* old = Ctx()->Insert<QXUserItem>();
    old->setJid(kCarol);
    old->setName("Carol (old)");
    old->setSDep(dep);
  }
  std::string error;
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  server.SetReply("401", Profile("mobilenumber=\"13800000009\""));
  // Holds the answer back so that the stored profile is still what shows after the first settle.
  // Open can't be used for this card, because it waits for the answer.
  server.FailCommand("401", qx::test::Fault::Delay(400));
  auto card = ViewController::make<QXPersonDetailyViewController>();
  card->setJid(kCarol);
  nav->pushViewController(card, false);
  UITestDriver::settle();
  EXPECT_EQ("旧部门", LabelAt(*card, 0, 0)) << "the stored profile first";
  // The stored copies have no uid, so "u9" marks the moment the answer replaces them.
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return card->tContactsItem.uid == "u9"; }, 10));
  // Starting from two copies, every further opening must find and leave exactly one: neither a
  // leftover duplicate nor a new record.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    nav->popToRootViewController(false);
    UITestDriver::settle();
    card = Open(kCarol, false);
    // Open runs the loop for a fixed time only, which may be shorter than the delay, so the answer
    // is awaited by its content.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return card->tContactsItem.uid == "u9"; }, 10));
    std::vector<QXUserItem*> stored = Stored(kCarol);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("u9", stored[0]->uid());
    EXPECT_EQ("Carol Xu", stored[0]->name());
    EXPECT_EQ("研发部", stored[0]->sDep());
    EXPECT_EQ("13800000009", stored[0]->sMobilenumber());
    EXPECT_EQ("研发部", LabelAt(*card, 0, 0));
    // The update has been saved, not just made in the context.
    EXPECT_FALSE(Ctx()->HasChanges());
  }
  // What the card stored is what a later look-up by that JID finds.
  auto* found = static_cast<QXUserItem*>(
      QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {kCarol}));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ("Carol Xu", found->name());
}

TEST_F(PersonDetailTest, AnAnswerAboutSomeoneElseIsNeitherShownNorStored) {
  auto* old = Ctx()->Insert<QXUserItem>();
  old->setJid(kCarol);
  old->setName("Carol (old)");
  old->setSDep("旧部门");
  std::string error;
  ASSERT_TRUE(Ctx()->Save(&error)) << error;
  std::string other = Profile("");
  // 21 is the length of the attribute replaced: 4 for jid=, 2 for the quotes and 15 for
  // carol@localhost.
  other.replace(other.find("jid=\"carol@localhost\""), 21, "jid=\"bob@localhost\"");
  server.SetReply("401", other);
  auto card = Open(kCarol, false);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  // That something doesn't happen can't be waited for, so the loop gets extra time in which a
  // wrongly accepted answer would show.
  qx::RunLoop::Main().RunFor(0.5);
  EXPECT_EQ("旧部门", LabelAt(*card, 0, 0));
  EXPECT_EQ("Carol (old)", card->tContactsItem.name);
  std::vector<QXUserItem*> stored = Stored(kCarol);
  ASSERT_EQ(1u, stored.size());
  EXPECT_EQ("Carol (old)", stored[0]->name());
  EXPECT_EQ("", stored[0]->uid());
  EXPECT_TRUE(Stored("bob@localhost").empty());
}

TEST_F(PersonDetailTest, SectionsAndTheSendMessageRow) {
  // One reply serves all three cases. For the own card it's about somebody else, which doesn't
  // matter because only the section count is checked there.
  server.SetReply("401", Profile(""));
  struct Case {
    const char* name;
    const char* jid;
    bool fromChat;
    int sections;
    const char* top;  // class on top after "发送消息", or "" when there is no such row
  };
  const Case kCases[] = {
      {"own card", kMe, false, 1, ""},
      {"from a chat: back to it", kCarol, true, 2, "QXViewController"},
      {"from the member list: a new chat", kCarol, false, 2, "QXChatViewController"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the root alone, so the stack sizes below don't depend on the case
    // before.
    nav->popToRootViewController(false);
    UITestDriver::settle();
    auto card = Open(c.jid, c.fromChat);
    EXPECT_EQ(c.sections, card->numberOfSectionsInTableView(*card->thetableView));
    // The own card has one section, so there is no row in section 1 to select.
    if (!*c.top) continue;
    card->didSelectRowAtIndexPath(*card->thetableView, IndexPath(1, 0));
    UITestDriver::settle();
    ASSERT_NE(nullptr, nav->topViewController());
    EXPECT_STREQ(c.top, nav->topViewController()->className());
    // A new chat leaves root, card and chat on the stack, 3 in all. Coming from a chat, the card
    // goes and only the root is left, 1, standing in for the chat it was opened from.
    if (auto* chat = dynamic_cast<QXChatViewController*>(nav->topViewController())) {
      EXPECT_EQ(0, chat->chatType);
      EXPECT_EQ(kCarol, chat->toJid);
      EXPECT_EQ("u9", chat->toUid);
      EXPECT_EQ("Carol Xu", chat->toName);
      EXPECT_EQ(3u, nav->viewControllers().size()) << "pushed over the card";
    } else {
      EXPECT_EQ(1u, nav->viewControllers().size()) << "the card popped itself";
    }
  }
}

TEST_F(PersonDetailTest, OnlyPlainNumbersGetButtonsAndReachTheOpenerEncoded) {
  struct Case {
    const char* name;
    const char* mobile;
    const char* landline;
    std::vector<int> mobileButtons, landlineButtons;
    std::vector<std::string> opened;  // after tapping every button, SMS first
  };
  const int sms = QXPersonDetailyViewController::kSmsTag;
  const int call = QXPersonDetailyViewController::kCallTag;
  // A number is refused whole, not cut down to its digits: "123; rm -rf /" gets no button for 123.
  // In an accepted one the outer blanks go, inner ones become %20 and the plus stays, so " +86 138
  // " opens as +86%20138. Parentheses and # are encoded as well. A landline gets no SMS button.
  const Case kCases[] = {
      {"shell words", "123; rm -rf /", "010`id`", {}, {}, {}},
      {"another scheme", "javascript:alert(1)", "1234&x=1", {}, {}, {}},
      {"plain numbers", "13800000009", "010-1234", {sms, call}, {call},
       {"sms://13800000009", "tel://13800000009", "tel://010-1234"}},
      {"blanks, plus and parentheses", " +86 138 ", "(010) 1234#5", {sms, call}, {call},
       {"sms://+86%20138", "tel://+86%20138", "tel://%28010%29%201234%235"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The list of opened URLs grows from case to case, so only the part after this size belongs to
    // the current one.
    const size_t opened = Application::shared().openedURLs().size();
    nav->popToRootViewController(false);
    UITestDriver::settle();
    server.SetReply("401", Profile(std::string("mobilenumber=\"") + c.mobile +
                                   "\" phonenumber=\"" + c.landline + "\""));
    auto card = Open(kCarol, true);
    // The number arrived unchanged, so missing buttons are due to the card's choice and not to
    // lost data.
    ASSERT_EQ(c.mobile, card->tContactsItem.mobilenumber);
    EXPECT_EQ(c.mobileButtons, ButtonTags(*card, 2));
    EXPECT_EQ(c.landlineButtons, ButtonTags(*card, 3));
    UITestDriver::settle();
    for (int row : {2, 3}) {
      for (int tag : {sms, call}) {
        // A tap needs the cell that is on screen, so it comes from the table and not from the card
        // as in ButtonTags.
        TableViewCell* cell = card->thetableView->cellForRowAtIndexPath(IndexPath(0, row));
        ASSERT_NE(nullptr, cell);
        // Null where the number got no such button. Going through rows 2 and 3, SMS before call,
        // gives the order of `opened`.
        if (View* b = cell->contentView()->viewWithTag(tag)) {
          EXPECT_EQ(b, UITestDriver::tap(b));
        }
      }
    }
    const std::vector<std::string>& all = Application::shared().openedURLs();
    EXPECT_EQ(c.opened, std::vector<std::string>(all.begin() + opened, all.end()));
  }
}

TEST_F(PersonDetailTest, CardGolden) {
  server.SetReply("401", Profile("mobilenumber=\"13800000009\" phonenumber=\"010-1234\""));
  auto card = Open(kCarol, true);
  // Stops here if the profile hasn't arrived, instead of reporting a picture that differs for no
  // clear reason.
  ASSERT_EQ("13800000009", card->tContactsItem.mobilenumber);
  qx::test::ExpectViewMatchesGolden(*window, "interact_person_card.png");
}

}  // namespace
