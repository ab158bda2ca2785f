// The message manager against prosody and the loopback learning server: what the peer
// receives for each kind (compared as canonical XML), the states stored, reconnecting once,
// each send completed by its own message's event, "stop send", picture uploads and their
// failures, resending, and chat pictures fetched through the cache.
#include "iphone/Interaction/QXMsgManager.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXFileUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Interaction/QXParseXmppMessage.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/ui.h"
#include "tests/libs/business_model/bmtest.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its plain C name, hence the extern "C". Each line of
  // the text is one pattern, and a leak is dropped when a frame of its allocation stack matches.
  // The two library patterns therefore hide any leak allocated through those libraries, not just
  // the credentials.
  return "leak:gnutls_certificate_allocate_credentials\n"
         "leak:libgnutls.so\n"
         "leak:libtasn1.so\n";
}

namespace {

using qx::test::Prosody;
using qx::test::XmppPeer;
constexpr const char* kRoom = "talk@conference.localhost";

// The system's own elements of a received message, attributes sorted (the server does not
// keep their order), other children left out.
std::string Canonical(const qx::xmpp::Message& m) {
  // Text is joined without escaping, so it serves for comparing with the expected strings and not
  // for parsing.
  std::string out = "<message type='" + m.type + "' id='" + m.id + "'>";
  if (m.hasBody) out += "<body>" + m.body + "</body>";
  for (const qx::xmpp::Element& e : m.children) {
    // rfind with position 0 tests for a prefix, so xmpp:tolvane and longer forms such as
    // xmpp:tolvane:share both pass, while elements added by the server or the client library are
    // skipped.
    if (e.xmlns.rfind("xmpp:tolvane", 0) != 0) continue;
    auto attrs = e.attributes;
    std::sort(attrs.begin(), attrs.end());
    out += "<" + e.name + " xmlns='" + e.xmlns + "'";
    for (const auto& a : attrs) out += " " + a.first + "='" + a.second + "'";
    out += "/>";
  }
  return out + "</message>";
}

// Fills 20 random rectangles from a seeded generator, so a seed repeats its picture and different
// seeds give different files. Tests with two pictures use two seeds to keep them apart.
qx::ui::ImagePtr Drawn(int w, int h, unsigned seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 20; ++i) {
    cairo_set_source_rgb(cr, u(gen), u(gen), u(gen));
    cairo_rectangle(cr, u(gen) * w, u(gen) * h, u(gen) * w / 2, u(gen) * h / 2);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  // The drawing context is destroyed first, but the surface is not, because the image adopts it.
  return qx::ui::Image::adoptSurface(s, 1);
}

// Records the stream's send events in order, registered before any manager.
struct SendLog : IMXmppStreamDelegate {
  std::vector<std::string> sent, failed;
  void xmppStreamDidSendMessage(const std::string& id) override { sent.push_back(id); }
  void xmppStreamDidFailToSendMessage(const std::string& id) override { failed.push_back(id); }
};

// Puts Alice, the user under test, and Bob, a separate XMPP peer, on one shared prosody server,
// with the loopback server taking uploads. Each test starts with Bob connected and Alice offline:
// a test that needs her stream calls Online(), and the others let the send itself connect.
class MsgManagerTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // Storage is reset here as well as in TearDown, so rows left by a test that stopped early
    // cannot be found by this one.
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    // The network status is process-wide and one test sets it to none, so it is put back before
    // each test.
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    prosody = Server();
    ASSERT_NE(prosody, nullptr);
    QXSettings* s = QXSettings::GetInstance();
    s->SetXMPPHostname(prosody->hostPort().c_str());
    s->SetXMPPJid("alice@localhost");
    s->SetXMPPPwd("alice-pw");
    ASSERT_NE(Ctx(), nullptr);
    QXUserItem* me = Ctx()->Insert<QXUserItem>();
    me->setName("Alice A");
    me->setUid("u-alice");
    me->setIcon("http://h/a.png");
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error));
    // The current user supplies the userinfo element of outgoing messages, so the name, uid and
    // icon set above reappear in the expected XML.
    XMPPChatMessageCoreDataStorage::sharedInstance()->setCurrUser(me);
    handler = std::make_unique<QXXmppHandler>();
    handler->setCAFile(prosody->caFile());
    handler->setTimes(5, 0.2, 0.5);
    // The log is added as soon as the stream exists, ahead of any manager, so that a completion
    // can look up its own id in log.sent.
    handler->xmppStream().addDelegate(&log);
    bob = std::make_unique<XmppPeer>(*prosody, "bob", "bob-pw");
    ASSERT_TRUE(bob->Connect());
  }
  void TearDown() override {
    // The loop has to turn while the handler still exists; the handler is destroyed two lines
    // below.
    qx::RunLoop::Main().RunFor(0.05);  // managers let go on a later turn
    bob.reset();
    handler.reset();
    // The upload queue is a singleton, so it is deleted to keep uploads left by this test out of
    // the next one.
    delete QXFileUpload::GetInstance();
    QXMsgManager::clearMemoryCache();
    tool::DisimissActivityIndicator();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    qx::ui::Application::shared().reset();
    ServerTest::TearDown();
  }
  static Prosody* Server() {
    std::string error;
    Prosody* p = Prosody::Shared(&error);
    // The server is shared by the whole run, so the accounts are added once. If adding either one
    // fails, ready_ stays false and the next call tries again.
    if (p && !ready_) ready_ = p->AddUser("alice", "alice-pw") && p->AddUser("bob", "bob-pw");
    EXPECT_NE(nullptr, p) << error;
    return p;
  }
  static qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  // Runs the main loop while waiting, because the callbacks that make f true are delivered on it.
  // The result is false if the limit passes first, so callers wrap it in an assertion.
  bool Wait(const std::function<bool()>& f) { return qx::RunLoop::Main().RunUntil(f, 20); }
  bool Online() {
    // connect() returns before the login is done, so the result is taken from the stream once it
    // is authenticated.
    handler->connect();
    return Wait([&] { return handler->xmppStream().isAuthenticated(); });
  }
  /// Sends with a new manager; the state arrives in *state.
  void Send(QXBaseItem* m, int* state) {
    *state = 99;
    // 99 is a marker that no completion reports, so it means "not finished yet". The lambda keeps
    // the raw pointer, so the caller's int must stay alive until the completion has run.
    QXMsgManager::manager()->sendMessage(m, [state](int s) { *state = s; });
  }
  // On a timeout this records a failure and returns 99, so a comparison with 1 or -1 fails as
  // well.
  int SendAndWait(QXBaseItem* m) {
    int state = 99;
    Send(m, &state);
    EXPECT_TRUE(Wait([&] { return state != 99; }));
    return state;
  }
  /// Bob's messages with this id.
  size_t Received(const std::string& id) {
    // Counting, not just finding, lets tests tell a single delivery from a repeated one.
    return std::count_if(bob->messages().begin(), bob->messages().end(),
                         [&](const qx::xmpp::Message& m) { return m.id == id; });
  }
  // Searches from the newest message back, so after a resend it finds the second copy. The pointer
  // leads into Bob's own list and should be used before more messages arrive.
  const qx::xmpp::Message* Last(const std::string& id) {
    for (auto it = bob->messages().rbegin(); it != bob->messages().rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
  /// A text sent after everything else: once Bob has it, anything earlier has arrived too.
  void Flush() {
    // The marker takes the same route as other messages to Bob, so a test can then assert that
    // something was not received without waiting for an arbitrary time. The assertions below end
    // Flush alone, not the calling test.
    QXBaseItem* marker = QXMsgPackageUtils::packageMessageWithContent("marker", 0, "Bob", "bob@localhost");
    std::string id = QXMsgBlock::sharedInstance()->mid(marker);
    ASSERT_EQ(SendAndWait(marker), 1);
    ASSERT_TRUE(Wait([&] { return Received(id) == 1; }));
  }
  std::string Picture(int w, int h, unsigned seed, bool* vertical) {
    std::string path;
    // The path is returned right after this call, so the callback has to run inside it. The drawn
    // image is a temporary that lives until the end of the same statement.
    EXPECT_TRUE(QXFileUtils::makeAndFetchOriginalWithImage(*Drawn(w, h, seed), [&](const std::string& p, bool v) {
      path = p;
      *vertical = v;
    }));
    return path;
  }
  // The default size is wider than it is high, which is why the expected picture element says
  // vertical='0'.
  QXBaseItem* PictureMessage(int w = 1000, int h = 800, unsigned seed = 3) {
    bool vertical = false;
    std::string path = Picture(w, h, seed, &vertical);
    return QXMsgPackageUtils::packageMessageWithImage(path, 0, "Bob", "bob@localhost", vertical);
  }
  // An unset state reads as 99, apart from the -1, 0 and 1 that the tests expect.
  int64_t Sent(QXBaseItem* m) { return QXMsgBlock::sharedInstance()->sent(m).value_or(99); }
  size_t Uploads() {
    size_t n = 0;
    // Command 803 is the picture upload; the comparison adds 1 for each such request and 0 for
    // others.
    for (const auto& r : server.Requests()) n += r.Command() == "803";
    return n;
  }

  Prosody* prosody = nullptr;
  std::unique_ptr<QXXmppHandler> handler;
  std::unique_ptr<XmppPeer> bob;
  SendLog log;
  static inline bool ready_ = false;
};

// Sends one message of each kind, compares what Bob received with a fixed string, and then parses
// it back into a part that must equal the stored one. Both directions are needed, since a writer
// and a reader that shared a mistake would still agree with each other.
TEST_F(MsgManagerTest, EachKindReachesThePeerInItsWireFormat) {
  ASSERT_TRUE(Online());
  ASSERT_TRUE(bob->CreateRoom(kRoom, ""));
  handler->xmppStream().joinRoom(kRoom, "alice", "");
  // Joining finishes later, and the groupchat case below needs Alice to be in the room before it
  // sends.
  ASSERT_TRUE(Wait([&] { return handler->xmppStream().isJoined(kRoom); }));
  TClassItem course;
  std::snprintf(course.id, sizeof course.id, "c-42");
  std::snprintf(course.flag, sizeof course.flag, "course");
  std::snprintf(course.title, sizeof course.title, "Fire drill");
  std::snprintf(course.thumbs, sizeof course.thumbs, "http://h/t.png");
  std::snprintf(course.description, sizeof course.description, "Once a year");
  course.model = 0;
  TQAItem qa;
  qa.id = "q-7";
  qa.question = "Why?";
  qa.questioner_fullname = "Bob B";
  qa.thumburl = "http://h/q_s.png";
  const std::string base = server.BaseUrl();
  struct Case {
    const char* name;
    // Messages are built when their case runs, not when the table is made, so each is created just
    // before it is sent. The lambdas refer to course and qa above, which outlive the table.
    std::function<QXBaseItem*()> build;
    std::string golden;  // "ID" stands for the message's id
  };
  const Case kCases[] = {
      {"one-to-one text", [] { return QXMsgPackageUtils::packageMessageWithContent("hello", 0, "Bob", "bob@localhost"); },
       "<message type='chat' id='ID'><body>hello</body>"
       "<userinfo xmlns='xmpp:tolvane' icon='http://h/a.png' id='u-alice' name='Alice A'/></message>"},
      {"room course share", [&] { return QXMsgPackageUtils::packageMessageWithCourse(&course, 1, "Talk", kRoom); },
       "<message type='groupchat' id='ID'>"
       "<userinfo xmlns='xmpp:tolvane' icon='http://h/a.png' id='u-alice' name='Alice A'/>"
       "<browseitem xmlns='xmpp:tolvane:share' desc='Once a year' flag='course' icon='http://h/t.png' "
       "id='c-42' model='0' title='Fire drill'/></message>"},
      {"question share", [&] { return QXMsgPackageUtils::packageMessageWithQa(&qa, 0, "Bob", "bob@localhost"); },
       "<message type='chat' id='ID'>"
       "<userinfo xmlns='xmpp:tolvane' icon='http://h/a.png' id='u-alice' name='Alice A'/>"
       "<qaitem xmlns='xmpp:tolvane:qa' id='q-7' qaimage='http://h/q_s.png' qaname='Bob B' question='Why?'/></message>"},
      {"picture after upload", [&] { return PictureMessage(); },
       "<message type='chat' id='ID'>"
       "<userinfo xmlns='xmpp:tolvane' icon='http://h/a.png' id='u-alice' name='Alice A'/>"
       "<imageitem xmlns='xmpp:tolvane:image' thumb_url='" + base + "/files/chat/p1_s.jpg' url='" + base +
           "/files/chat/p1.jpg' vertical='0'/></message>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXBaseItem* m = c.build();
    ASSERT_NE(m, nullptr);
    std::string id = QXMsgBlock::sharedInstance()->mid(m);
    EXPECT_EQ(SendAndWait(m), 1);
    EXPECT_EQ(Sent(m), 1);
    ASSERT_TRUE(Wait([&] { return Received(id) == 1; }));
    std::string golden = c.golden;
    // The id is created with the message, so it is filled in here. The first uppercase ID in the
    // string is the placeholder in the message tag, and the lowercase attribute names do not
    // match.
    golden.replace(golden.find("ID"), 2, id);
    const qx::xmpp::Message* got = Last(id);
    EXPECT_EQ(Canonical(*got), golden);
    // Read back into parts equal to what was sent.
    QXMsgBlock* b = QXMsgBlock::sharedInstance();
    // The type picks the part to compare: 10 is the course, 12 the question and 11 the picture.
    if (auto sent = b->coursemessage(m); sent && b->type(m) == 10) {
      QXCourseMessageItem* p = QXParseXmppMessage::parseXmppMessageToCourse(*got);
      EXPECT_EQ(std::make_tuple(p->model(), p->title(), p->desc(), p->icon(), p->sID(), p->flag()),
                std::make_tuple(sent->model(), sent->title(), sent->desc(), sent->icon(), sent->sID(), sent->flag()));
    }
    if (auto sent = b->qamessage(m); sent && b->type(m) == 12) {
      QXQaMessageItem* p = QXParseXmppMessage::parseXmppMessageToQa(*got);
      EXPECT_EQ(std::make_tuple(p->name(), p->question(), p->image(), p->sID()),
                std::make_tuple(sent->name(), sent->question(), sent->image(), sent->sID()));
    }
    if (auto sent = b->imagemessage(m); sent && b->type(m) == 11) {
      QXImageMessageItem* p = QXParseXmppMessage::parseXmppMessageToImage(*got);
      EXPECT_EQ(std::make_tuple(p->isVertical(), p->url(), p->thumb_url()),
                std::make_tuple(sent->isVertical(), sent->url(), sent->thumb_url()));
    }
  }
}

// The stream stays authenticated while reachability reports no network, which shows that the
// manager checks reachability and not just the stream.
TEST_F(MsgManagerTest, NoNetworkFailsAtOnceAndSendsNothing) {
  ASSERT_TRUE(Online());
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("lost", 0, "Bob", "bob@localhost");
  int state = 99;
  Send(m, &state);
  // The loop has not run since Send, so the completion must have been called inside sendMessage.
  EXPECT_EQ(state, -1) << "at once";
  EXPECT_EQ(Sent(m), -1);
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
  // The network is back before the flush, so a message that had merely been held for later would
  // show up here.
  Flush();
  EXPECT_EQ(Received(QXMsgBlock::sharedInstance()->mid(m)), 0u);
}

// The send itself starts the connection, since Online() is not called before it. Going offline and
// back then shows that the delivered message is not kept for another try.
TEST_F(MsgManagerTest, ReconnectsAndDeliversOnceNotAgainAtTheNextReconnect) {
  ASSERT_FALSE(handler->xmppStream().isAuthenticated());
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("after connect", 0, "Bob", "bob@localhost");
  std::string id = QXMsgBlock::sharedInstance()->mid(m);
  EXPECT_EQ(SendAndWait(m), 1);
  EXPECT_EQ(Sent(m), 1);
  ASSERT_TRUE(Wait([&] { return Received(id) == 1; }));
  handler->goOffline();
  // Waiting for the disconnect matters: Online() could otherwise see the old stream still
  // authenticated and return before any reconnect.
  ASSERT_TRUE(Wait([&] { return handler->state() == QXXmppHandler::kDisconnected; }));
  ASSERT_TRUE(Online());
  Flush();
  EXPECT_EQ(Received(id), 1u);
}

TEST_F(MsgManagerTest, ConnectFailureStoresFailed) {
  // SetUp stored the right password, so the wrong one here makes the login fail and the send end
  // through the handler's connect failure.
  QXSettings::GetInstance()->SetXMPPPwd("wrong");
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("x", 0, "Bob", "bob@localhost");
  EXPECT_EQ(SendAndWait(m), -1);
  EXPECT_EQ(Sent(m), -1);
  // With an empty host name no attempt is made, so the state is checked without running the loop.
  QXSettings::GetInstance()->SetXMPPHostname("");
  QXBaseItem* n = QXMsgPackageUtils::packageMessageWithContent("y", 0, "Bob", "bob@localhost");
  int state = 99;
  Send(n, &state);
  EXPECT_EQ(state, -1) << "nothing to connect with: failed at once";
}

// The server takes the message and then bounces it (an account it does not have): the
// send failed, whichever of the acknowledgement and the error comes first.
TEST_F(MsgManagerTest, ABouncedMessageFails) {
  ASSERT_TRUE(Online());
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("to nobody", 0, "Ghost", "ghost@localhost");
  EXPECT_EQ(SendAndWait(m), -1);
  qx::RunLoop::Main().RunFor(0.2);  // a late acknowledgement changes nothing
  EXPECT_EQ(Sent(m), -1);
  // A later message still gets through, and the failed state must survive that traffic too.
  Flush();
  EXPECT_EQ(Sent(m), -1);
}

// Starts three sends without waiting in between, each with its own manager on the one stream.
// Every manager can see the events of the other two, so each must pick out its own id.
TEST_F(MsgManagerTest, QuickSendsCompleteOnTheirOwnIds) {
  ASSERT_TRUE(Online());
  struct Done { std::string id; bool ownEventSeen; int state; };
  std::vector<Done> done;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("quick " + std::to_string(i), 0, "Bob", "bob@localhost");
    std::string id = QXMsgBlock::sharedInstance()->mid(m);
    ids.push_back(id);
    // The id is copied because it goes out of scope with the loop turn, while done is shared by
    // reference. If the first message's event completed the second send, the second id would not
    // be in log.sent yet and seen would be false.
    QXMsgManager::manager()->sendMessage(m, [this, id, &done](int s) {
      bool seen = std::find(log.sent.begin(), log.sent.end(), id) != log.sent.end();
      done.push_back({id, seen, s});
    });
  }
  ASSERT_TRUE(Wait([&] { return done.size() == 3; }));
  for (const Done& d : done) {
    SCOPED_TRACE(d.id);
    EXPECT_EQ(d.state, 1);
    EXPECT_TRUE(d.ownEventSeen) << "completed by another message's event";
  }
}

// Holds the first upload open so that the second stays in the queue, then stops both. One picture
// is thus stopped in mid-upload and the other before its upload has begun.
TEST_F(MsgManagerTest, StopSendWhileThePictureIsQueuedUploadsAndDeliversNothing) {
  ASSERT_TRUE(Online());
  server.FailCommand("803", qx::test::Fault::Silence());
  QXBaseItem* first = PictureMessage(300, 200, 1);
  QXBaseItem* second = PictureMessage(200, 300, 2);
  int s1 = 99, s2 = 99;
  Send(first, &s1);
  Send(second, &s2);
  // The first request must have reached the server before the stop; otherwise both uploads might
  // still be waiting and the queue count of 1 below would not hold.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(5000)));
  qx::RunLoop::Main().RunFor(0.05);
  // The count includes the upload in progress: one running and one waiting make 2.
  EXPECT_EQ(QXFileUpload::GetInstance()->QueuedCount(), 2);
  qx::NotificationCenter::Default().Post(QXMsgManager::kStopSend);
  // Both completions run inside Post, as the loop has not turned since.
  EXPECT_EQ(s1, -1);
  EXPECT_EQ(s2, -1);
  EXPECT_EQ(Sent(first), -1);
  EXPECT_EQ(Sent(second), -1);
  EXPECT_EQ(QXFileUpload::GetInstance()->QueuedCount(), 1) << "the waiting upload left the queue";
  // Ending the silence lets the first upload finish after its message was stopped, and that late
  // result must neither send the message nor change its state.
  server.ReleaseSilent();
  ASSERT_TRUE(Wait([&] { return QXFileUpload::GetInstance()->QueuedCount() == 0; }));
  Flush();
  // One request in all: the first picture's, made before the stop.
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(Received(QXMsgBlock::sharedInstance()->mid(first)), 0u);
  EXPECT_EQ(Received(QXMsgBlock::sharedInstance()->mid(second)), 0u);
  EXPECT_EQ(Sent(first), -1);
}

// A message already given to the stream cannot be called back, so the stop must not report it as
// failed.
TEST_F(MsgManagerTest, StopSendLeavesAHandedOverMessageToItsOwnEvent) {
  ASSERT_TRUE(Online());
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("on its way", 0, "Bob", "bob@localhost");
  int state = 99;
  Send(m, &state);
  qx::NotificationCenter::Default().Post(QXMsgManager::kStopSend);
  // Still the marker value: the stop left this send open, and its own sent event completes it
  // below.
  EXPECT_EQ(state, 99);
  ASSERT_TRUE(Wait([&] { return state != 99; }));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Sent(m), 1);
}

// Stops a send that is waiting for the connection. The connection itself goes on, so the test lets
// it finish and then checks that the message was not sent once the stream was ready.
TEST_F(MsgManagerTest, StopSendWhileConnectingFailsAndNothingGoesOutLater) {
  QXBaseItem* m = QXMsgPackageUtils::packageMessageWithContent("never", 0, "Bob", "bob@localhost");
  int state = 99;
  Send(m, &state);
  EXPECT_EQ(handler->state(), QXXmppHandler::kConnecting);
  qx::NotificationCenter::Default().Post(QXMsgManager::kStopSend);
  EXPECT_EQ(state, -1);
  ASSERT_TRUE(Wait([&] { return handler->xmppStream().isAuthenticated(); }));
  Flush();
  EXPECT_EQ(Received(QXMsgBlock::sharedInstance()->mid(m)), 0u);
  EXPECT_EQ(Sent(m), -1);
}

// Covers a transport error, a refusal, and two replies that report success but lack what the
// message needs. In each case the send fails and nothing reaches Bob.
TEST_F(MsgManagerTest, PictureUploadFailuresStoreFailedAndDeliverNothing) {
  ASSERT_TRUE(Online());
  struct Case { const char* name; std::string reply; qx::test::Fault fault; };
  const Case kCases[] = {
      {"HTTP 500", "", qx::test::Fault::Status(500)},
      {"server refuses", Reply(803, -3), {}},
      {"reply without url", Reply(803, 0, "", "<item thumb_url='http://h/s.jpg'/>"), {}},
      {"reply without item", Reply(803, 0), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Replies and faults stay set on the server, so without clearing them the HTTP 500 of the
    // first case would also answer the second.
    server.ClearReplies();
    server.ClearFaults();
    if (!c.reply.empty()) server.SetReply("803", c.reply);
    // A default fault has status 0 and is skipped, so each case sets up either a reply or a fault.
    if (c.fault.status) server.FailCommand("803", c.fault);
    QXBaseItem* m = PictureMessage();
    EXPECT_EQ(SendAndWait(m), -1);
    EXPECT_EQ(Sent(m), -1);
    auto part = QXMsgBlock::sharedInstance()->imagemessage(m);
    // The third case does return a thumb_url, so the two empty fields show that a partial result
    // is not stored.
    EXPECT_EQ(part->url(), "");
    EXPECT_EQ(part->thumb_url(), "");
    Flush();
    EXPECT_EQ(Received(QXMsgBlock::sharedInstance()->mid(m)), 0u);
  }
}

// Queues two different replies and starts both sends before either has finished. Each message must
// end with the links from its own upload, in the stored part as well as on the wire.
TEST_F(MsgManagerTest, OverlappingPicturesEachCarryTheirOwnLinks) {
  ASSERT_TRUE(Online());
  const char* kLinks[][2] = {{"http://h/one.jpg", "http://h/one_s.jpg"}, {"http://h/two.jpg", "http://h/two_s.jpg"}};
  for (auto& l : kLinks)
    server.QueueReply("803", Reply(803, 0, "", std::string("<item url='") + l[0] + "' thumb_url='" + l[1] + "'/>"));
  QXBaseItem* first = PictureMessage(300, 200, 1);
  QXBaseItem* second = PictureMessage(300, 200, 2);
  int s1 = 99, s2 = 99;
  Send(first, &s1);
  Send(second, &s2);
  ASSERT_TRUE(Wait([&] { return s1 != 99 && s2 != 99; }));
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(s2, 1);
  QXBaseItem* messages[] = {first, second};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::string id = QXMsgBlock::sharedInstance()->mid(messages[i]);
    ASSERT_TRUE(Wait([&] { return Received(id) == 1; }));
    const qx::xmpp::Element* item = Last(id)->FindChild("imageitem", "xmpp:tolvane:image");
    ASSERT_NE(item, nullptr);
    // Replies are used in the order they were queued, so the first message sent must carry the
    // first pair.
    EXPECT_EQ(item->Attribute("url"), kLinks[i][0]);
    EXPECT_EQ(item->Attribute("thumb_url"), kLinks[i][1]);
    EXPECT_EQ(QXMsgBlock::sharedInstance()->imagemessage(messages[i])->url(), kLinks[i][0]);
  }
  EXPECT_EQ(Uploads(), 2u);
}

// The first send stores the links in the message, so a second send can reuse them and go straight
// to the stream.
TEST_F(MsgManagerTest, ResendingAnUploadedPictureUploadsNothing) {
  ASSERT_TRUE(Online());
  QXBaseItem* m = PictureMessage();
  std::string id = QXMsgBlock::sharedInstance()->mid(m);
  ASSERT_EQ(SendAndWait(m), 1);
  ASSERT_EQ(Uploads(), 1u);
  auto* one = static_cast<QXMessageItem*>(m);
  // The state is set to failed by hand, because the first send succeeded and sendErroredMessage is
  // meant for failed messages.
  one->setSent(-1);
  QXMsgManager::manager()->sendErroredMessage(m);
  // No completion is passed in, so progress is read from the stored state: 0 right after the call,
  // then 1 when sent.
  EXPECT_EQ(Sent(m), 0) << "sending again";
  ASSERT_TRUE(Wait([&] { return Sent(m) == 1; }));
  // The message keeps its id when resent, so the count rises from 1 to 2.
  ASSERT_TRUE(Wait([&] { return Received(id) == 2; }));
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_NE(Last(id)->FindChild("imageitem", "xmpp:tolvane:image"), nullptr);
}

// Tries paths and a sender that must be refused before any upload starts. Every send has to end in
// the failed state, and the server must see no 803 request at all.
TEST_F(MsgManagerTest, OnlyTheUsersOwnPictureFromTheCachesFolderIsUploaded) {
  ASSERT_TRUE(Online());
  std::string outside = qx::DataRoot() + "/secret.png";
  // This file exists and holds a real picture, so its case can fail because of where the file lies
  // and not because it is missing or unreadable.
  ASSERT_TRUE(Drawn(10, 10, 1)->writePng(outside));
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  struct Case { const char* name; std::string path; bool fromMe; };
  const Case kCases[] = {
      {"outside the caches folder", outside, true},
      {"climbing out of it", caches + "../../secret.png", true},
      {"the folder itself", caches, true},
      {"missing file", caches + "none.png", true},
      {"a peer's message", "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXBaseItem* m = c.fromMe ? QXMsgPackageUtils::packageMessageWithImage(c.path, 0, "Bob", "bob@localhost", false)
                             : PictureMessage();
    // This picture is a proper file in the caches folder, so the cleared from-me flag is the one
    // thing that can stop it.
    if (!c.fromMe) static_cast<QXMessageItem*>(m)->setIsFromMe(false);
    EXPECT_EQ(SendAndWait(m), -1);
    EXPECT_EQ(Sent(m), -1);
  }
  Flush();
  EXPECT_EQ(Uploads(), 0u);
}

// Loads a picture over the network once, then reuses it from the cache for another view. A file
// that does not decode and a file that is missing are checked after that.
TEST_F(MsgManagerTest, ChatPicturesComeThroughTheCache) {
  qx::test::TempDir files;
  server.SetFilesDir(files.path());
  ASSERT_TRUE(qx::test::WriteFile(files / "a.png", Drawn(12, 8, 4)->pngData()));
  ASSERT_TRUE(qx::test::WriteFile(files / "bad.png", "\x89PNG not a picture"));
  auto view = qx::ui::View::make<qx::ui::ImageView>();
  auto errorImage = qx::ui::Image::withColor(qx::ui::Color::rgba(1, 0, 0), qx::ui::Size(2, 2));
  QXMsgManager::manager()->setImageView(view, "", errorImage);
  EXPECT_EQ(view->image(), nullptr) << "an empty address changes nothing";

  QXMsgManager::manager()->setImageView(view, server.FileUrl("a.png"), errorImage);
  ASSERT_TRUE(Wait([&] { return view->image() != nullptr; }));
  // The width matches the 12 by 8 picture drawn above, so this is the downloaded file and not the
  // 2 by 2 error image.
  EXPECT_EQ(view->image()->pixelWidth(), 12);
  size_t requests = server.RequestCount();
  auto button = qx::ui::View::make<qx::ui::Button>();
  QXMsgManager::manager()->setButtton(button, server.FileUrl("a.png"));
  // The loop has not run since setButtton, so the picture can only have been there already; the
  // unchanged request count below confirms that nothing was fetched.
  ASSERT_NE(button->imageForState(qx::ui::StateNormal), nullptr) << "from the cache at once";
  EXPECT_EQ(server.RequestCount(), requests);

  auto other = qx::ui::View::make<qx::ui::ImageView>();
  QXMsgManager::manager()->setImageView(other, server.FileUrl("bad.png"), errorImage);
  ASSERT_TRUE(Wait([&] { return other->image() != nullptr; }));
  // This compares pointers, so the view must hold the very image passed in and not one that looks
  // the same.
  EXPECT_EQ(other->image(), errorImage) << "undecodable: the error image";
  bool failed = false;
  QXMsgManager::manager()->downloadImageWithUrl(server.FileUrl("missing.png"), [](const qx::ui::ImagePtr&) {},
                                                [&] { failed = true; });
  // The success callback is empty, so a wrong success would leave failed false and the wait would
  // time out.
  ASSERT_TRUE(Wait([&] { return failed; }));
}

}  // namespace
