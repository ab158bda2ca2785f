// The IM tab's search against the loopback server: a late answer for an earlier text never
// replaces the rows of the latest, cached rooms found by name or pinyin, rows ordered by name
// length with contacts and rooms mixed, taps that open the chat with its draft (and store the
// contact among the recent ones), share mode carried on, the load-more row over a paged
// directory answer, and a golden of the results.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/QXSearchBar.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

std::string Text(const char* key) { return qx::Bundle::Main().LocalizedString(key, ""); }

// Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the form
// 10xxxxxx. "小组" takes 6 bytes and counts as 2, so Chinese and Latin names can be compared by
// length.
size_t Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
  return n;
}

// A directory answer: names with their JIDs; `total` above the items makes it paged.
std::string Directory(const std::vector<std::pair<std::string, std::string>>& people, int total = -1,
                      int page = 1) {
  std::string items;
  int n = 0;
  for (const auto& [name, jid] : people) {
    ++n;
    // The id is "u" plus the part of the JID before the "@": "ann@localhost" gives "uann". Name
    // and JID go into the XML unescaped, so test data must not hold quotes, "&" or "<".
    items += "<item id=\"u" + jid.substr(0, jid.find('@')) + "\" name=\"" + name +
             "\" department=\"部门" + std::to_string(n) + "\" jid=\"" + jid + "\"/>";
  }
  // Without a total, totalcount equals the number of people listed, so the answer is complete in
  // itself. Two people with a total of 40 leave the directory announcing more than it sent.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\" totalcount=\"" +
         std::to_string(total < 0 ? static_cast<int>(people.size()) : total) + "\" pageno=\"" +
         std::to_string(page) + "\">" + items + "</root>";
}

// Fixture for the search tests. A test fills the cache with CacheRoom and Save, sets the server's
// reply, then calls Show, Type and Settled in that order: Type needs the search field that Show
// focuses, and Settled waits for the rows the typed text brings. The store, settings and
// application are shared singletons, so SetUp and TearDown both reset the store and the
// application to keep one test's rows out of the next.
class InteractSearchTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    QXSettings::GetInstance()->SetXMPPJid("alice@localhost");
    QXSettings::GetInstance()->SetXMPPManager("admin@localhost");
    // CacheRoom and Save use the context unchecked. A fatal failure in SetUp makes gtest skip the
    // test body, so they never run on a null one.
    ASSERT_NE(nullptr, Ctx());
  }
  void TearDown() override {
    // The window gives up its controllers before the fixture drops its own references. It is null
    // when a test stopped before showing anything.
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    window.reset();
    ModalChoiceView::dismissAll();
    tool::DisimissActivityIndicator();
    // Lets work still queued on the main loop run while the store and the server are there; both
    // are taken down in the lines that follow.
    qx::RunLoop::Main().RunFor(0.2);
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    ServerTest::TearDown();
  }
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  void Save() {
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  void CacheRoom(const std::string& jid, const std::string& name) {
    auto* g = Ctx()->Insert<QXGroupItem>();
    g->setRoomJID(jid);
    g->setRoomID(jid.substr(0, jid.find('@')));
    g->setRoomName(name);
  }
  void Show(const TBrowserItem* share = nullptr) {
    screen = ViewController::make<QXInteractViewController>();
    // Share mode is set before the controller enters the navigation stack and the window, so it is
    // in place when the screen first appears.
    if (share) screen->initWithTBrowserItem(share);
    nav = ViewController::make<QXNavigationController>(screen);
    window = View::make<Window>();
    window->setBackgroundColor(Color::whiteColor());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    UITestDriver::settle();
    // Typing goes to the focused field, so the search field is tapped here and Type can send its
    // text straight away.
    UITestDriver::tap(screen->searchBar->searchField());
    UITestDriver::settle();
  }
  /// Types `text` (added to what the bar holds) and waits for the answer to be shown.
  void Type(const std::string& text) {
    // The count is taken before typing because the request may leave while the text is being
    // entered. The wait below ends once one more request has reached the server; the rows may come
    // later, which is why callers go on to Settled.
    const size_t before = server.RequestCount();
    ASSERT_TRUE(UITestDriver::type(text));
    ASSERT_TRUE(server.WaitForRequests(before + 1, std::chrono::seconds(5)));
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const QXSearchModel& m : screen->searchResults) out.push_back(m.name);
    return out;
  }
  TableView* Results() { return screen->strongSearchDisplayController->searchResultsTableView(); }
  /// Waits until the results carry the rooms and contacts of `key`.
  bool Settled(const std::string& key, size_t rows) {
    // Key and row count are checked together, as the count alone could already be right for an
    // earlier text. The outcome is kept before the extra 0.3 s, so a row changed by a late answer
    // shows up in the caller's own checks.
    bool ok = qx::RunLoop::Main().RunUntil(
        [&] { return screen->searchKey == key && screen->searchResults.size() == rows; }, 10);
    qx::RunLoop::Main().RunFor(0.3);  // a stray late answer would land now
    UITestDriver::settle();
    return ok;
  }

  std::shared_ptr<QXInteractViewController> screen;
  std::shared_ptr<QXNavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(InteractSearchTest, OnlyTheLatestTextFillsTheRows) {
  CacheRoom("alpha@conference.localhost", "Alpha");
  CacheRoom("abba@conference.localhost", "Abba");
  Save();
  // Both texts get Ann from the directory, so the cached rooms tell the searches apart: "ab"
  // matches Abba but not Alpha.
  server.SetReply("410", Directory({{"Ann", "ann@localhost"}}));
  server.FailCommand("410", qx::test::Fault::Delay(700));  // the answer for "a" comes last
  Show();
  Type("a");
  // Adds to the "a" already in the field, so the second search is for "ab".
  Type("b");
  ASSERT_TRUE(Settled("ab", 2));
  // With the 0.3 s inside Settled this makes at least 1.1 s, longer than the 700 ms the first
  // answer is held back.
  qx::RunLoop::Main().RunFor(0.8);  // past the delayed answer
  // Shorter names come first: Ann has 3 characters, Abba 4.
  EXPECT_EQ((std::vector<std::string>{"Ann", "Abba"}), Names());
  EXPECT_EQ("ab", screen->searchKey);
  EXPECT_EQ(2, Results()->numberOfRowsInSection(0)) << "an unpaged answer has no load-more row";
  EXPECT_EQ("ab", server.LastRequest().Param("key"));
  EXPECT_TRUE(screen->isShowChat);
  EXPECT_EQ(Text("interact_search_placeholder"), screen->searchBar->placeholder());
  ASSERT_NE(nullptr, screen->searchBar->cancelButton());
  EXPECT_EQ("取消", screen->searchBar->cancelButton()->titleForState(StateNormal)) << "the app's language, not English";
  // Ending the search must bring back the chat flag and the placeholder, while the rows stay in
  // searchResults.
  screen->strongSearchDisplayController->setActive(false);
  UITestDriver::settle();
  EXPECT_FALSE(screen->isShowChat);
  EXPECT_EQ(Text("search"), screen->searchBar->placeholder());
  EXPECT_EQ(2u, screen->searchResults.size()) << "the last answer stays after the search";
}

TEST_F(InteractSearchTest, CachedRoomsByNameOrPinyinOrderedByLength) {
  CacheRoom("study@conference.localhost", "学习小组");
  CacheRoom("ab@conference.localhost", "小组");
  Save();
  struct Case {
    const char* name;
    const char* text;
    std::string reply;
    std::vector<std::string> rows;
  };
  // Directory rows are shown as the server sent them, without matching them to the text again: 李雷
  // stays in the "xiaozu" results. Only the cached rooms are matched on the device. The expected
  // lengths of that case are 2, 2, 4, 5, 5.
  const Case kCases[] = {
      {"full pinyin", "xuexi", Directory({}), {"学习小组"}},
      {"initials", "xx", Directory({}), {"学习小组"}},
      {"mixed by length", "xiaozu",
       Directory({{"王小明同学", "w@localhost"}, {"李雷", "l@localhost"}, {"欧阳小组长", "o@localhost"}}),
       {"小组", "李雷", "学习小组", "王小明同学", "欧阳小组长"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply("410", c.reply);
    Show();
    Type(c.text);
    ASSERT_TRUE(Settled(c.text, c.rows.size()));
    // Rows of equal length come in no particular order: compare lengths, then the rows.
    const std::vector<std::string> names = Names();
    std::vector<size_t> lengths, expectLengths;
    for (const std::string& n : names) lengths.push_back(Chars(n));
    for (const std::string& n : c.rows) expectLengths.push_back(Chars(n));
    EXPECT_EQ(expectLengths, lengths);
    // The lengths above prove the order and the multisets prove the names. Swapping 小组 and 李雷
    // passes, while 学习小组 ahead of 李雷 would give 4 before 2 and fail.
    EXPECT_EQ(std::multiset<std::string>(c.rows.begin(), c.rows.end()),
              std::multiset<std::string>(names.begin(), names.end()));
    for (const QXSearchModel& m : screen->searchResults) {
      // Type 1 marks a cached room. CacheRoom sets no description, so the default text is
      // expected, and the row's number must lead back to the room of the same name in
      // searchGroups.
      if (m.type == 1) {
        EXPECT_EQ(Text("interact_search_group_default"), m.desc);
        EXPECT_EQ(m.name, screen->searchGroups.at(m.no)->roomName());
      }
    }
    if (window) window->setRootViewController(nullptr);
  }
}

TEST_F(InteractSearchTest, TapsOpenTheChatWithItsDraft) {
  CacheRoom("study@conference.localhost", "学习小组");
  // The two conversations are keyed differently: a room's (flag 1) by its room JID, a contact's
  // (flag 0) by the sender's JID. Each draft must be found through the right one.
  auto* roomTalk = Ctx()->Insert<QXDialogueItem>();
  roomTalk->setFlag(1);
  roomTalk->setRoomJID("study@conference.localhost");
  roomTalk->setDraft("房间草稿");
  auto* talk = Ctx()->Insert<QXDialogueItem>();
  talk->setFlag(0);
  talk->setFromJID("xuexin@localhost");
  talk->setDraft("你好，草稿");
  Save();
  server.SetReply("410", Directory({{"Xu Xin Yi", "xuexin@localhost"}}));
  TBrowserItem share;
  qxcontent::CopyText(share.id, sizeof share.id, "c-9");
  qxcontent::CopyText(share.flag, sizeof share.flag, "course");
  struct Case {
    const char* name;
    bool shareMode;
    const char* pick;  // the row's name
    int type;
    const char* jid;
    const char* draft;
    bool recent;
  };
  const Case kCases[] = {
      {"contact", false, "Xu Xin Yi", 0, "xuexin@localhost", "你好，草稿", true},
      {"room", false, "学习小组", 1, "study@conference.localhost", "房间草稿", false},
      {"contact in share mode", true, "Xu Xin Yi", 0, "xuexin@localhost", "你好，草稿", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Show(c.shareMode ? &share : nullptr);
    Type("xuexi");
    ASSERT_TRUE(Settled("xuexi", 2));
    // The row is looked up by name because its place follows from the length order: 学习小组 (4) comes
    // before Xu Xin Yi (9). Staying at -1 stops the test before a bad index is used.
    int row = -1;
    for (size_t i = 0; i < screen->searchResults.size(); ++i)
      if (screen->searchResults[i].name == c.pick) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    screen->didSelectRowAtIndexPath(*Results(), IndexPath(0, row));
    UITestDriver::settle();
    // The cast gives null when another controller is on top, so a selection that opened no chat
    // fails at the next line.
    auto* chat = dynamic_cast<QXChatViewController*>(nav->topViewController());
    ASSERT_NE(nullptr, chat);
    EXPECT_EQ(c.type, chat->chatType);
    EXPECT_EQ(c.jid, chat->toJid);
    EXPECT_EQ(c.draft, chat->draft);
    EXPECT_EQ(c.shareMode, chat->currItem != nullptr);
    if (chat->currItem) {
      EXPECT_STREQ("c-9", chat->currItem->id);
    }
    // A new object is filled here, so the contact is looked for among the stored recent ones and
    // not in the screen's own list. The search is by the case's JID, so a contact stored by an
    // earlier case does not disturb the room case.
    QXContacts recent;
    recent.getRecentContacts();
    bool stored = false;
    for (int i = 0; i < recent.GetItemCount(); ++i) {
      TContactsItem item;
      if (recent.GetItem(i, item) && item.jid == c.jid) stored = true;
    }
    EXPECT_EQ(c.recent, stored);
    window->setRootViewController(nullptr);
  }
}

TEST_F(InteractSearchTest, LoadMoreRowOverAPagedDirectory) {
  struct Case { const char* name; bool automatic; };
  const Case kCases[] = {{"by the button", false}, {"automatically", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings::GetInstance()->SetAutoLoadMore(c.automatic ? 1 : 0);
    server.SetReply("410", Directory({{"Ann", "ann@localhost"}}));
    Show();
    Type("a");
    ASSERT_TRUE(Settled("a", 1));
    // The quick search is one page; a paged search of the same handler shows the row.
    server.ClearReplies();
    // Queued replies are used in order: page 1 for the search made here, page 2 for the load-more
    // request.
    server.QueueReply("410", Directory({{"Ann", "ann@localhost"}, {"Anna", "anna@localhost"}}, 40, 1));
    server.QueueReply("410", Directory({{"Andy", "andy@localhost"}}, 40, 2));
    // The screen's own contacts object is used, so that loading more continues this very search
    // with page 2.
    QXContacts& paged = screen->contactManager->contacts();
    ASSERT_TRUE(paged.Search("a"));
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !paged.IsRunning(); }, 10));
    // Taken after page 1 has arrived, so the next request counted is the one for page 2.
    const size_t before = server.RequestCount();
    screen->doSearchList(&paged, "a");
    UITestDriver::settle();
    if (!c.automatic) {
      // Two contacts plus the load-more row at index 2.
      EXPECT_EQ(3, Results()->numberOfRowsInSection(0));
      TableViewCell* more = Results()->cellForRowAtIndexPath(IndexPath(0, 2));
      ASSERT_NE(nullptr, more);
      EXPECT_EQ(QXInteractViewController::kLoadMoreIdentifier, more->reuseIdentifier());
      ASSERT_NE(nullptr, screen->btnMore);
      EXPECT_FALSE(screen->btnMore->isHidden());
      screen->didSelectRowAtIndexPath(*Results(), IndexPath(0, 2));  // outside the button
      UITestDriver::settle();
      EXPECT_EQ(before, server.RequestCount()) << "only the button loads";
      UITestDriver::tap(screen->btnMore.get());
      EXPECT_TRUE(screen->btnMore->isHidden());
    }
    // Both cases meet here: the request came from the tapped button or, in automatic mode, without
    // any tap.
    ASSERT_TRUE(server.WaitForRequests(before + 1, std::chrono::seconds(5)));
    EXPECT_EQ("2", server.LastRequest().Param("pageno"));
    ASSERT_TRUE(Settled("a", 3));
    // The second page is added to the first instead of replacing it.
    EXPECT_EQ((std::vector<std::string>{"Ann", "Anna", "Andy"}), Names());
    EXPECT_EQ(3, Results()->numberOfRowsInSection(0)) << "the last page: no load-more row";
    window->setRootViewController(nullptr);
    server.ClearReplies();
  }
  // The settings object is shared with other tests, so automatic loading is switched off again.
  QXSettings::GetInstance()->SetAutoLoadMore(0);
}

TEST_F(InteractSearchTest, FailedOrEmptySearchKeepsTheRows) {
  CacheRoom("study@conference.localhost", "学习小组");
  Save();
  server.SetReply("410", Directory({{"Xu Xin", "xx@localhost"}}));
  Show();
  Type("xx");
  ASSERT_TRUE(Settled("xx", 2));
  server.SetReply("410", Reply(410, -3));
  // The field now holds "xxx" and the server answers with an error. The two rows to be kept are
  // one room and one contact.
  Type("x");
  qx::RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(2u, screen->searchResults.size()) << "a failure changes no row, rooms included";
  // Counted after the failed search, so only a request caused by the empty text could raise it.
  const size_t before = server.RequestCount();
  screen->searchBarTextDidChange(*screen->searchBar, "");
  qx::RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(before, server.RequestCount()) << "an empty text asks nothing";
  EXPECT_EQ(2u, screen->searchResults.size());
}

TEST_F(InteractSearchTest, ResultsGolden) {
  CacheRoom("study@conference.localhost", "学习小组");
  Save();
  // The names have 2, 4 and 5 characters with the cached room in the middle. No two are equal in
  // length, so the order is fixed, as an image comparison needs.
  server.SetReply("410", Directory({{"徐欣", "xx@localhost"}, {"徐小雪同学", "xxx@localhost"}}));
  Show();
  Type("xx");
  ASSERT_TRUE(Settled("xx", 3));
  qx::test::ExpectViewMatchesGolden(*window, "interact_search_results.png");
}

// A peer's picture that cannot be had is asked for once a session, not at every redraw of
// the IM list or of the chat's rows.
TEST_F(InteractSearchTest, APictureThatFailsIsAskedForOnceASession) {
  const std::string icon = server.Url("/files/gone.png");  // the server answers 404
  auto* d = Ctx()->Insert<QXDialogueItem>();
  d->setFlag(0);
  d->setFromJID("bob@localhost");
  d->setFromName("Bob");
  d->setIcon(icon);
  d->setSendTime(1797213600);
  d->setLastMessage("hi");
  auto* m = Ctx()->Insert<QXMessageItem>();
  m->setFromJID("bob@localhost");
  m->setToJID("alice@localhost");
  m->setContent("hi");
  m->setSendTime(1797213600);
  Save();
  // Built by hand instead of with Show, which would tap the search field and start a search over
  // the conversation list.
  screen = ViewController::make<QXInteractViewController>();
  nav = ViewController::make<QXNavigationController>(screen);
  window = View::make<Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  UITestDriver::settle();
  // Counts by path over all requests, so other traffic to the server does not matter.
  auto asked = [&] {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.path == "/files/gone.png";
    return n;
  };
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return asked() == 1; }));
  // Each redraw is followed by half a second, which gives a repeated request time to reach the
  // server and be counted.
  for (int i = 0; i < 5; ++i) {
    screen->theTableView->reloadData();
    UITestDriver::advance(0.5);
  }
  // The chat uses the same picture address and has Bob's saved message to show, so the final count
  // of 1 covers the list, its redraws and the chat's rows together.
  auto chat = ViewController::make<QXChatViewController>();
  chat->setChatType(0);
  chat->setToJid("bob@localhost");
  chat->setIcon(icon);
  nav->pushViewController(chat, false);
  UITestDriver::settle();
  for (int i = 0; i < 3; ++i) {
    chat->chatTableViewList->reloadData();
    UITestDriver::advance(0.5);
  }
  EXPECT_EQ(1u, asked());
}

}  // namespace
