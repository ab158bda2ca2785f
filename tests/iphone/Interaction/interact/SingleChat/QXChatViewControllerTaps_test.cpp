// Taps on chat bubbles against the loopback server: a shared course opens at once, news and
// courseware are fetched by id (a refusal shows the permission notice), a courseware bubble's
// button stays disabled until either answer, unusable ids send nothing and leave no loading
// view, pictures open from their links or from the user's own cached file only, a question
// opens focused, and a room member's picture opens their card.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXChatOpeners.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/interact/SingleChat/chat_testutil.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using namespace qx::ui;
using qx::chat::test::Message;
using qx::chat::test::RoomMessage;

constexpr const char* kMe = "alice@localhost";
constexpr const char* kBob = "bob@localhost";
constexpr const char* kRoom = "club@conference.localhost";

std::string Text(const char* key) { return qx::Bundle::Main().LocalizedString(key, ""); }

// No XMPP connection is made here: a test writes messages straight into the store, saves, shows
// the chat and then calls the handlers of a cell. What a tap asks for is read from the requests
// recorded by the loopback server, and its result from the top screen and the notice.
class ChatTapsTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // No shell here: the learning screens a tap opens are registered as the shell does.
    QXRegisterChatOpeners();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    Application::shared().reset();
    Screen::reset();
    Device::reset();
    QXSettings::GetInstance()->SetXMPPJid(kMe);
    ASSERT_NE(nullptr, Ctx());
    // Known people: the chat asks for no profiles of its own.
    for (const char* jid : {kMe, kBob, "carol@localhost"}) {
      // The name is the whole JID, which matters for the card test: there the expected titles are
      // just the part before the at sign.
      auto* u = Ctx()->Insert<QXUserItem>();
      u->setJid(jid);
      u->setName(jid);
    }
    Save();
    // User defaults outlive a test, so the key is removed both here and in TearDown. A value left
    // by another test would make the focus check pass by itself.
    qx::UserDefaults::Standard().Remove(QXQuestionDetailControl::kFocusKey);
  }
  void TearDown() override {
    // The screen goes first and the loop then runs briefly, so work still queued is done before
    // the store is reset.
    shown.Reset();
    tool::DisimissActivityIndicator();
    qx::RunLoop::Main().RunFor(0.3);
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::UserDefaults::Standard().Remove(QXQuestionDetailControl::kFocusKey);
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
  // Model, flag and id are what a tap decides on; the title is the same for all shares. The caller
  // still has to save before showing the chat.
  QXMessageItem* Share(bool own, const std::string& model, const std::string& flag,
                       const std::string& sid) {
    // The counter goes up before use and is not reset between cases, so times run 1001, 1002 and
    // on, and no two messages of a test made this way share one.
    QXMessageItem* m = Message(Ctx(), kMe, kBob, own, 1000 + (++seq_), "");
    m->setType(10);
    auto* c = Ctx()->Insert<QXCourseMessageItem>();
    c->setTitle("分享");
    c->setModel(model);
    c->setFlag(flag);
    c->setSID(sid);
    m->setCoursemessage(c);
    return m;
  }
  // Content is the message body, which for the user's own picture names the local file. The two
  // links stay empty as long as nothing has been uploaded.
  QXMessageItem* Picture(bool own, const std::string& content, const std::string& url,
                         const std::string& thumb) {
    QXMessageItem* m = Message(Ctx(), kMe, kBob, own, 1000 + (++seq_), content);
    m->setType(11);
    auto* p = Ctx()->Insert<QXImageMessageItem>();
    p->setUrl(url);
    p->setThumb_url(thumb);
    m->setImageMessage(p);
    return m;
  }
  QXChatViewController& ShowBob() {
    auto c = ViewController::make<QXChatViewController>();
    c->setChatType(0);
    c->setToJid(kBob);
    c->setToName("Bob");
    shown.Show(c);
    return *shown.chat;
  }
  // Lets a table-driven test find its next message at row 0 again. Call it once the screen is
  // gone, since the rows refer to the objects deleted here.
  void ClearMessages() {
    if (auto all = QXCoreDataUtils::fetchManagedObjects(QXMessageItem::Desc().name))
      for (auto* m : *all) Ctx()->Delete(m);
    Save();
  }
  // Asks the controller for the cell directly instead of going through the table, so the row need
  // not be scrolled into view. EXPECT is used because gtest's ASSERT macros can't be used in a
  // function that returns a value.
  std::shared_ptr<QXChatMessageCell> Cell(int row) {
    auto cell = std::dynamic_pointer_cast<QXChatMessageCell>(
        shown.chat->cellForRowAtIndexPath(*shown.chat->chatTableViewList, IndexPath(0, row)));
    EXPECT_NE(nullptr, cell);
    return cell;
  }
  // Calls the recognizer's handler itself, so no touch is placed and hit testing plays no part.
  // Tests that must look at the state before the loop turns call the handler without this helper.
  void Tap(QXChatMessageCell& cell) {
    cell.singleTapGestureRecognizerPressed();
    UITestDriver::settle();
  }
  size_t Requests(const char* no) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.Command() == no;
    return n;
  }
  const char* Top() {
    ViewController* top = shown.nav->topViewController();
    return top ? top->className() : "";
  }
  // Gives an empty text when no notice is up, so a case can expect "no notice" with an empty
  // string.
  std::string Notice() {
    View* v = tool::currentNotice();
    return v ? v->displayText() : "";
  }
  // The loading view fades out after an answer.
  bool NoLoadingView() {
    return qx::RunLoop::Main().RunUntil([] { return tool::loadingView() == nullptr; }, 3);
  }
  bool WaitAnswer(const char* no, size_t count) {
    // The count is the total since the requests were last cleared, so callers pass the number
    // before the tap plus one. A request that has arrived is not yet answered, hence the loop
    // turns below before any result is checked.
    if (!server.WaitForRequests(count, std::chrono::seconds(5))) return false;
    (void)no;
    qx::RunLoop::Main().RunFor(0.3);
    UITestDriver::settle();
    return true;
  }

  qx::chat::test::Shown shown;
  int seq_ = 0;
};

TEST_F(ChatTapsTest, SharesOpenByKind) {
  server.SetReply("218", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"218\" errno=\"0\">"
                         "<item id=\"n 1&amp;x\" flag=\"news\" title=\"推送新闻\" type=\"text/html\" "
                         "url=\"http://127.0.0.1/n.html\"/></root>");
  struct Case {
    const char* name;
    const char* model;
    const char* flag;
    std::string sid;
    const char* command;  // the request sent, or ""
    int err;              // its answer's errno
    const char* top;      // the screen on top afterwards
    std::string notice;
  };
  // Only two pairs open something with model 0: a course at once and news through request 218. An
  // unknown flag or model does nothing and gives no notice, while an empty or overlong id is
  // refused with a notice before any request is sent.
  const Case kCases[] = {
      {"course: at once", "0", "course", "c-42", "", 0, "QXCourseDetailControl", ""},
      {"news: fetched, then opened", "0", "news", "n 1&x", "218", 0, "QXNewsInfoControl", ""},
      {"news refused", "0", "news", "n-2", "218", -3, "QXChatViewController",
       tool::ErrorText(RESULT_FAILED)},
      {"other flag", "0", "exam", "e-1", "", 0, "QXChatViewController", ""},
      {"other model", "7", "course", "c-1", "", 0, "QXChatViewController", ""},
      {"empty id", "0", "news", "", "", 0, "QXChatViewController", Text("inexistence")},
      {"id too long for a record", "0", "course", std::string(64, '7'), "", 0,
       "QXChatViewController", Text("inexistence")},
      {"courseware id too long", "1", "course", std::string(200, 'w'), "", 0,
       "QXChatViewController", Text("inexistence")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Share(false, c.model, c.flag, c.sid);
    Save();
    ShowBob();
    // Replaces the good answer set above for this case alone; the end of the loop puts it back.
    if (c.err) server.SetReply(c.command, Reply(std::atoi(c.command), c.err));
    const size_t before = server.RequestCount();
    std::shared_ptr<QXChatMessageCell> cell = Cell(0);
    // Not done through Tap, which would settle: the course screen has to be looked at as it was
    // handed over, before its own loading can change the record.
    cell->singleTapGestureRecognizerPressed();
    // The course screen is handed the share alone; it asks for the course itself once shown.
    if (auto* course = dynamic_cast<QXCourseDetailControl*>(shown.nav->topViewController())) {
      EXPECT_EQ(c.sid, std::string(course->bitem->id));
      EXPECT_STREQ("course", course->bitem->flag);
      EXPECT_EQ(0, course->bitem->model);
      EXPECT_TRUE(course->isFromInteract());
    }
    UITestDriver::settle();
    if (*c.command) {
      ASSERT_TRUE(WaitAnswer(c.command, before + 1));
      EXPECT_EQ(c.command, server.LastRequest().Command());
      // The id "n 1&x" holds a space and an ampersand and must reach the server unchanged.
      EXPECT_EQ(c.sid, server.LastRequest().Param("id"));
    } else {
      // That nothing is sent can only be seen by giving it time. Only 217 and 218 are counted,
      // because an opened course screen sends a request of its own.
      qx::RunLoop::Main().RunFor(0.2);
      EXPECT_EQ(0u, Requests("217") + Requests("218"));
    }
    EXPECT_TRUE(NoLoadingView()) << "no loading view left behind";
    EXPECT_STREQ(c.top, Top());
    EXPECT_EQ(c.notice, Notice());
    // The screen goes before the requests are cleared, so the next case starts with an empty
    // record. The empty alert resets the notice text, which the next case may expect to be empty.
    shown.Reset();
    server.ClearRequests();
    tool::DisimissActivityIndicator();
    tool::ShowAlert("");
    // Drops the refusal along with the good answer, so the latter has to be set again for the next
    // news case.
    server.ClearReplies();
    server.SetReply("218", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"218\" errno=\"0\">"
                           "<item id=\"n 1&amp;x\" flag=\"news\" title=\"推送新闻\" "
                           "type=\"text/html\" url=\"http://127.0.0.1/n.html\"/></root>");
    ClearMessages();
  }
}

TEST_F(ChatTapsTest, CoursewareButtonDisabledUntilEitherAnswer) {
  struct Case { const char* name; int err; const char* top; };
  const Case kCases[] = {
      {"answered", 0, "QXChatViewController"},  // type video/mp4: the player needs a file
      {"refused", -3, "QXChatViewController"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearReplies();
    if (c.err) server.SetReply("217", Reply(217, c.err));
    // Holds the answer back long enough for the disabled button to be seen; with an immediate
    // answer it could be enabled again before the check.
    server.FailCommand("217", qx::test::Fault::Delay(500));
    Share(true, "1", "course", "byid-1");
    Save();
    ShowBob();
    std::shared_ptr<QXChatMessageCell> cell = Cell(0);
    const size_t before = server.RequestCount();
    Tap(*cell);
    ASSERT_TRUE(server.WaitForRequests(before + 1, std::chrono::seconds(5)));
    EXPECT_FALSE(cell->messageBtn()->isEnabled()) << "while the request runs";
    // Both the answer and the refusal have to enable the button again, or the bubble could not be
    // tapped a second time.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return cell->messageBtn()->isEnabled(); }, 10));
    EXPECT_EQ("217", server.LastRequest().Command());
    EXPECT_EQ("byid-1", server.LastRequest().Param("id"));
    EXPECT_TRUE(NoLoadingView());
    if (c.err) {
      EXPECT_EQ(tool::ErrorText(RESULT_FAILED), Notice());
    }
    shown.Reset();
    tool::ShowAlert("");
    ClearMessages();
  }
}

TEST_F(ChatTapsTest, PicturesFromLinksOrTheOwnCachedFileOnly) {
  const std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  ASSERT_TRUE(qx::MakeDirs(caches));
  // The name is appended without a separator, so the caches path is expected to end in one.
  const std::string own = caches + "20261214100000.png";
  ASSERT_TRUE(Image::withColor(Color::rgb255(200, 0, 0), Size(8, 6))->writePng(own));
  const std::string outside = qx::DataRoot() + "/outside.png";
  // A real picture, so that when the viewer stays empty for this path the reason is its place and
  // not a missing file.
  ASSERT_TRUE(Image::withColor(Color::rgb255(0, 200, 0), Size(8, 6))->writePng(outside));
  struct Case {
    const char* name;
    bool own;
    std::string content, url, thumb;
    bool opens, isURL, image;
  };
  // A received message opens only by its links, whatever its body names. The user's own message
  // opens in each case, but shows a local file only from inside the caches. The climbing path
  // begins with the caches folder and still leads out of it, so comparing the beginning of the
  // path is not enough.
  const Case kCases[] = {
      {"own, before upload", true, own, "", "", true, false, true},
      {"own, uploaded", true, own, "http://h/p.png", "http://h/t.png", true, true, false},
      {"received with links", false, "", "http://h/p.png", "http://h/t.png", true, true, false},
      {"received, body names a file", false, "/etc/passwd", "", "", false, false, false},
      {"received, body names a cached file", false, own, "", "", false, false, false},
      {"own, file outside the caches", true, outside, "", "", true, false, false},
      {"own, climbing out of the caches", true, caches + "../outside.png", "", "", true, false,
       false},
      {"own, only a thumbnail", true, "/etc/passwd", "", "http://h/t.png", true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Picture(c.own, c.content, c.url, c.thumb);
    Save();
    ShowBob();
    Tap(*Cell(0));
    qx::RunLoop::Main().RunFor(ViewController::kTransitionDuration + 0.1);
    UITestDriver::settle();
    // The viewer may have been presented by the chat or by its navigation controller, so both are
    // asked.
    ViewController* presented = shown.chat->presentedViewController();
    if (!presented) presented = shown.nav->presentedViewController();
    auto* viewer = dynamic_cast<QXImageDetailViewControl*>(presented);
    EXPECT_EQ(c.opens, viewer != nullptr);
    if (viewer) {
      EXPECT_EQ(c.isURL, viewer->isURL());
      ASSERT_NE(nullptr, viewer->previewView());
      ImageView* shownImage = viewer->previewView()->previewImageView();
      // With links the picture has to be loaded first, so the image flag is compared for local
      // files alone.
      if (!c.isURL) {
        EXPECT_EQ(c.image, shownImage && shownImage->image() != nullptr);
      }
      viewer->dismissViewController(false);
    }
    shown.Reset();
    ClearMessages();
  }
}

TEST_F(ChatTapsTest, FailureNoticeByCode) {
  struct Case { const char* name; int code; std::string text; };
  // Code -27 has a text of its own about permission; the other two take the general text for their
  // error.
  const Case kCases[] = {
      {"no permission", -27, Text("interact_course_permission_denied")},
      {"failed", RESULT_FAILED, tool::ErrorText(RESULT_FAILED)},
      {"no network", RESULT_NO_NETWORK, tool::ErrorText(RESULT_NO_NETWORK)},
  };
  ShowBob();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXChatViewController::showShareFailure(c.code);
    EXPECT_EQ(c.text, Notice());
  }
}

TEST_F(ChatTapsTest, QuestionOpensFocusedAndLongPressDoesNothing) {
  QXMessageItem* m = Message(Ctx(), kMe, kBob, false, 1000, "");
  m->setType(12);
  auto* q = Ctx()->Insert<QXQaMessageItem>();
  q->setSID("q-7");
  q->setName("Bob");
  q->setQuestion("怎么读得更快？");
  m->setQamessage(q);
  Save();
  ShowBob();
  std::shared_ptr<QXChatMessageCell> cell = Cell(0);
  cell->longGestureRecognizerPressed(true);
  UITestDriver::settle();
  EXPECT_STREQ("QXChatViewController", Top()) << "a long press opens nothing";
  // The key is checked before the loop turns, so it must be set by the tap itself, ahead of the
  // detail screen being shown.
  cell->singleTapGestureRecognizerPressed();
  EXPECT_EQ("1", qx::UserDefaults::Standard().GetString(QXQuestionDetailControl::kFocusKey))
      << "the answer field takes the focus once shown";
  UITestDriver::settle();
  auto* detail = dynamic_cast<QXQuestionDetailControl*>(shown.nav->topViewController());
  ASSERT_NE(nullptr, detail);
  // Everything compared here comes from the stored message, so the screen has its question without
  // waiting for the server. The title is the name followed by "的提问".
  EXPECT_EQ("q-7", detail->question().id);
  EXPECT_EQ("Bob", detail->question().questioner_fullname);
  EXPECT_EQ("怎么读得更快？", detail->question().question);
  EXPECT_EQ("Bob的提问", detail->title());
  EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
}

TEST_F(ChatTapsTest, SenderPictureOpensTheCardInRoomsOnly) {
  Message(Ctx(), kMe, kBob, false, 1000, "hi");
  // The times 1001, 1002 and 1003 put the room's messages in rows 0, 1 and 2, which the table
  // below relies on.
  RoomMessage(Ctx(), kRoom, "carol@localhost", false, 1001, "大家好");
  RoomMessage(Ctx(), kRoom, kMe, true, 1002, "你好");
  // A nickname the room did not vouch for: no JID, no card.
  QXGroupMessageItem* nick = RoomMessage(Ctx(), kRoom, "", false, 1003, "我是谁");
  // The nickname is written like an address on purpose: a card opened from the displayed name
  // instead of the sender's JID would show up in the last case.
  nick->setNickName("lin@localhost");
  nick->setFromName("lin@localhost");
  Save();
  ShowBob();
  shown.chat->didSelectedIconAtIndex(*Cell(0), 0);
  UITestDriver::settle();
  EXPECT_STREQ("QXChatViewController", Top()) << "one-to-one: nothing";
  shown.Reset();

  struct Case { const char* name; int row; const char* jid; const char* title; };
  const Case kCases[] = {
      {"a member", 0, "carol@localhost", "carol"},
      {"the user's own message", 1, kMe, "alice"},
      {"a plain nickname", 2, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto room = ViewController::make<QXChatViewController>();
    room->setChatType(1);
    room->setToJid(kRoom);
    room->setToName("Club");
    shown.Show(room);
    shown.chat->didSelectedIconAtIndex(*Cell(c.row), c.row);
    UITestDriver::settle();
    auto* card = dynamic_cast<QXPersonDetailyViewController*>(shown.nav->topViewController());
    // A null JID in the table means that the tap must leave the chat on top without a card.
    if (!c.jid) {
      EXPECT_EQ(nullptr, card);
      shown.Reset();
      continue;
    }
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(c.jid, card->jid);
    EXPECT_EQ(c.title, card->title());
    EXPECT_TRUE(card->isFromChat);
    shown.Reset();
  }
}

}  // namespace
