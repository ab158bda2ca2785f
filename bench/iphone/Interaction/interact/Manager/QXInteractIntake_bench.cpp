// The message intake next to its anchor, a bare gloox client storing with SQLite in process:
// a scripted peer sends 1,000 one-to-one messages through prosody, and 20 rooms replay the
// history of their 50 messages on joining (prosody keeps the newest of them). Ours stores
// through the IM tab's intake (message, user, conversation, unread count); the anchor inserts
// the same rows with prepared statements. Each run ends when every message is stored and
// checks the count, so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <gloox/client.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/tag.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/support/chatbench.h"
#include "bench/support/ratio.h"
#include "bench/support/rawxmpp.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/ui.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

namespace {

// The rooms get 20 times 50, also 1,000 messages, but how many come back on joining is counted at
// run time, not assumed.
constexpr int kTexts = 1000;
constexpr int kRooms = 20;
constexpr int kRoomMessages = 50;
constexpr const char* kUid = "0b0b0b0b-0000-4000-8000-00000000b0b0";

// These pointers borrow objects that main owns and keeps alive until the benchmarks are over.
qx::test::Prosody* g_server = nullptr;
qx::test::XmppPeer* g_peer = nullptr;
QXXmppHandler* g_handler = nullptr;
bool g_failed = false;
std::string g_dir;
std::map<std::string, int> g_history;  // room -> messages the anchor got on joining

std::string Room(int i) { return "bench" + std::to_string(i) + "@conference.localhost"; }

// Goes along with each message the peer sends, except the final flush. The name and xmlns must
// stay the same as those handleMessage looks for, or the anchor would store empty user fields.
qx::xmpp::Element UserInfoElement() {
  qx::xmpp::Element e;
  e.name = "userinfo";
  e.xmlns = "xmpp:tolvane";
  e.attributes = {{"id", kUid}, {"name", "Peer"}, {"icon", "http://h/p.png"}};
  return e;
}

// Fires the texts at `to` without waiting for each acknowledgement.
void SendTexts(const std::string& to, const std::string& tag) {
  for (int i = 0; i < kTexts; ++i) {
    qx::xmpp::Message m;
    m.type = "chat";
    m.to = to;
    // The tag keeps the ids of the two runs apart: "o0" to "o999" for ours and "g0" to "g999" for
    // the anchor.
    m.id = tag + std::to_string(i);
    m.body = "hello " + std::to_string(i);
    m.hasBody = true;
    m.children.push_back(UserInfoElement());
    g_peer->client().SendMessage(m);
  }
}

size_t Count(const std::string& entity) {
  auto all = QXCoreDataUtils::fetchManagedObjects(entity);
  // A fetch without a result counts as zero rows, which then fails the caller's comparison.
  return all ? all->size() : 0;
}

void FreshStore() {
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  std::string dir;
  QXGlobal::TheOne()->GetKnownUserDir(&dir);
  // The star stands outside the quotes so that the shell expands it and also takes the files
  // SQLite keeps beside the database, such as its journal.
  std::string rm = "rm -rf '" + dir + "/XMPPChatMessage.sqlite'*";
  if (std::system(rm.c_str()) != 0) g_failed = true;
}

// ---- ours

// The IM tab's intake on an empty store, made untimed.
auto FreshIntake(benchmark::State& state) {
  // The caller is inside its timed loop, so the clock stops for the setup and runs again just
  // before the return.
  state.PauseTiming();
  FreshStore();
  auto intake = qx::ui::ViewController::make<QXInteractViewController>();
  intake->init();
  state.ResumeTiming();
  return intake;
}

void BM_OursOneToOne(benchmark::State& state) {
  for (auto _ : state) {
    auto intake = FreshIntake(state);
    SendTexts("bench@localhost", "o");
    // The unread total is one indexed sum: the wait itself costs next to nothing.
    const bool ok = qx::RunLoop::Main().RunUntil(
        [] { return QXCoreDataUtils::fetchUnreadAmount() >= kTexts; }, 120) &&
                    Count(QXMessageItem::Desc().name) == static_cast<size_t>(kTexts);
    // All texts come from one sender, so one conversation must hold the full unread count. The
    // wait above ends at 1,000 or more, while the checks ask for exactly 1,000, so a message
    // stored or counted twice by then fails.
    auto* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("peer@localhost");
    if (!ok || !d || d->unread() != kTexts) {
      g_failed = true;
      state.SkipWithError("not every message was stored and counted");
    }
    state.PauseTiming();
    // The view controller has to live until the checks are done; taking it down is not timed.
    intake.reset();
    state.ResumeTiming();
  }
}

void BM_OursRoomHistory(benchmark::State& state) {
  // The target is what the anchor received on joining, because the server decides how much history
  // it keeps.
  int expected = 0;
  for (const auto& [room, n] : g_history) expected += n;
  for (auto _ : state) {
    auto intake = FreshIntake(state);
    for (int i = 0; i < kRooms; ++i) QXGroupManager::managerDelegate()->joinWithJid(Room(i), "");
    const bool ok = qx::RunLoop::Main().RunUntil(
        [&] { return QXCoreDataUtils::fetchUnreadAmount() >= expected; }, 120) &&
                    Count(QXGroupMessageItem::Desc().name) == static_cast<size_t>(expected);
    // An expected count of 0 means the anchor left no history. The wait would then end at once, as
    // 0 >= 0, so this case is failed explicitly. Each room must also have exactly one conversation
    // entry.
    if (!ok || expected == 0 || Count(QXDialogueItem::Desc().name) != static_cast<size_t>(kRooms)) {
      g_failed = true;
      state.SkipWithError("not every history message was stored");
    }
    state.PauseTiming();
    // The stream outlives this iteration, so the rooms are left and the leaving is waited for
    // while the intake still exists; a later join then starts from outside the room.
    for (int i = 0; i < kRooms; ++i) g_handler->xmppStream().leaveRoom(Room(i));
    qx::RunLoop::Main().RunUntil([] {
      for (int i = 0; i < kRooms; ++i)
        if (g_handler->xmppStream().isJoined(Room(i))) return false;
      return true;
    }, 30);
    intake.reset();
    state.ResumeTiming();
  }
}

// ---- raw gloox and SQLite, on this thread

class Raw : public qx::bench::RawXmppClient, public gloox::MessageHandler {
 public:
  explicit Raw(sqlite3* db)
      : RawXmppClient("raw@localhost", "raw-pw", g_server->port(), g_server->caFile()), db_(db) {
    // The client is its own message handler, so messages read by recv arrive in handleMessage on
    // the same thread.
    registerMessageHandler(this);
    sqlite3_prepare_v2(db_, "INSERT INTO msg(jid, mid, body, uid, name, icon, t) VALUES(?,?,?,?,?,?,?)",
                       -1, &insert_, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO room(room, jid, mid, body, t) VALUES(?,?,?,?,?)", -1,
                       &room_, nullptr);
    // The first message of a jid creates its row with unread 1 and each further one adds 1, so
    // three messages leave 3. The conflict clause depends on jid being the table's primary key.
    sqlite3_prepare_v2(db_,
                       "INSERT INTO dialogue(jid, last, t, unread) VALUES(?,?,?,1) ON CONFLICT(jid) "
                       "DO UPDATE SET last = excluded.last, t = excluded.t, unread = unread + 1",
                       -1, &dialogue_, nullptr);
  }
  ~Raw() override {
    sqlite3_finalize(insert_);
    sqlite3_finalize(room_);
    sqlite3_finalize(dialogue_);
  }
  // Room messages go to the room table and all others to msg; both also update the conversation
  // row, so each stored message costs two statements.
  void handleMessage(const gloox::Message& m, gloox::MessageSession*) override {
    const double now = static_cast<double>(time(nullptr));
    if (m.subtype() == gloox::Message::Groupchat) {
      if (m.body().empty()) {  // the subject ends a room's history
        ++subjects;
        return;
      }
      // In a room the sender's bare address is the room and the resource is the member's nickname.
      // Bind fills parameters 1 to 4, and the time follows as number 5.
      Bind(room_, {m.from().bare(), m.from().resource(), m.id(), m.body()});
      sqlite3_bind_double(room_, 5, now);
      Step(room_);
      Bind(dialogue_, {m.from().bare(), m.body()});
      sqlite3_bind_double(dialogue_, 3, now);
      Step(dialogue_);
      ++history[m.from().bare()];
      return;
    }
    std::string uid, name, icon;
    // tag() builds a new tree that the caller must delete. The userinfo tag belongs to that tree,
    // so its attributes are copied out before the delete.
    if (const gloox::Tag* t = m.tag()) {
      if (const gloox::Tag* u = t->findChild("userinfo", "xmlns", "xmpp:tolvane")) {
        uid = u->findAttribute("id");
        name = u->findAttribute("name");
        icon = u->findAttribute("icon");
      }
      delete t;
    }
    Bind(insert_, {m.from().bare(), m.id(), m.body(), uid, name, icon});
    sqlite3_bind_double(insert_, 7, now);
    Step(insert_);
    Bind(dialogue_, {m.from().bare(), m.body()});
    sqlite3_bind_double(dialogue_, 3, now);
    Step(dialogue_);
    ++texts;
  }
  int texts = 0, subjects = 0;
  std::map<std::string, int> history;

 private:
  // Numbers the parameters from 1 in list order. SQLITE_TRANSIENT makes SQLite take its own copy,
  // which is needed because the strings in the list are gone once the call ends.
  void Bind(sqlite3_stmt* s, std::initializer_list<std::string> values) {
    int i = 1;
    for (const std::string& v : values)
      sqlite3_bind_text(s, i++, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Step(sqlite3_stmt* s) {
    // No transaction is opened around these inserts, so each one commits by itself. A failure is
    // only remembered here, and the counters go on; the benchmarks therefore check failed as well
    // as the counts.
    if (sqlite3_step(s) != SQLITE_DONE) failed = true;
    sqlite3_reset(s);
  }
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* room_ = nullptr;
  sqlite3_stmt* dialogue_ = nullptr;

 public:
  bool failed = false;
};

sqlite3* OpenRaw() {
  const std::string path = g_dir + "/raw.sqlite";
  // Removing the old file gives each session empty tables.
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
  sqlite3_exec(db,
               "CREATE TABLE msg(id INTEGER PRIMARY KEY, jid, mid, body, uid, name, icon, t);"
               "CREATE TABLE room(id INTEGER PRIMARY KEY, room, jid, mid, body, t);"
               "CREATE TABLE dialogue(jid PRIMARY KEY, last, t, unread);",
               nullptr, nullptr, nullptr);
  return db;
}

// The anchor's client signed in on a fresh store of its own; made and ended untimed.
struct RawSession {
  // Members are initialized in the order they are declared, so db, raw and up must stay in that
  // order: the client prepares its statements on db, and Up() needs the client.
  RawSession() : db(OpenRaw()), raw(std::make_unique<Raw>(db)), up(raw->Up()) {}
  ~RawSession() {
    raw->disconnect();
    // The client goes first because its destructor finalizes the statements; sqlite3_close refuses
    // to close a connection that still has some.
    raw.reset();
    sqlite3_close(db);
  }
  /// Reads until done() or the connection ends.
  template <class Done>
  void ReadUntil(Done done) {
    // recv waits at most 1,000,000 microseconds, one second, so the condition is looked at again
    // even when nothing arrives. The loop also ends without done() being true, so callers must
    // check the counters afterwards.
    while (up && !raw->down && !done())
      if (raw->recv(1000 * 1000) != gloox::ConnNoError) break;
  }
  sqlite3* db;
  std::unique_ptr<Raw> raw;
  bool up;
};

void BM_GlooxOneToOne(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<RawSession>();
    Raw* raw = session->raw.get();
    // Under XMPP, messages to a bare address go only to a resource that is available with a
    // priority that is not negative; without this presence the texts would not arrive here.
    raw->setPresence(gloox::Presence::Available, 0);
    state.ResumeTiming();
    SendTexts("raw@localhost", "g");
    session->ReadUntil([raw] { return raw->texts >= kTexts; });
    // Worked out before the session is destroyed, since raw points into it.
    const bool ok = raw->texts == kTexts && !raw->failed;
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("gloox: not every message was stored");
    }
  }
}

void BM_GlooxRoomHistory(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<RawSession>();
    Raw* raw = session->raw.get();
    state.ResumeTiming();
    for (int i = 0; i < kRooms; ++i) {
      auto* p = new gloox::Tag("presence");
      // Presence sent to the room's address plus a nickname, with the muc element inside, is how a
      // client joins. The element attaches itself to its parent, and send takes over the whole
      // tag, so nothing is deleted here.
      p->addAttribute("to", Room(i) + "/raw@localhost");
      new gloox::Tag(p, "x", "xmlns", "http://jabber.org/protocol/muc");
      raw->send(p);
    }
    // A room sends its subject after its history, so 20 subjects mean that all 20 histories have
    // arrived.
    session->ReadUntil([raw] { return raw->subjects >= kRooms; });
    const bool ok = raw->subjects == kRooms && !raw->failed;
    // Copied before the session goes away; BM_OursRoomHistory takes its expected count from here.
    g_history = raw->history;
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
    if (!ok) {
      g_failed = true;
      state.SkipWithError("gloox: not every room answered");
    }
  }
}

// The anchors first: the room history they saw is what ours must store.
BENCHMARK(BM_GlooxOneToOne)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursOneToOne)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlooxRoomHistory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Must come after the anchor's room benchmark, or g_history is still empty and this one fails. The
// single iteration puts "/iterations:1" into the names main pairs.
BENCHMARK(BM_OursRoomHistory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The benchmarks run the main loop themselves through RunUntil, so it is tied to this thread
  // before anything is connected.
  qx::RunLoop::Main().BindToCurrentThread();
  g_dir = qx::bench::NewChatRoot("qxintakebench", true);
  if (g_dir.empty()) return 1;

  std::string error;
  std::unique_ptr<qx::test::Prosody> server = qx::test::Prosody::Start(&error);
  // Three accounts: "bench" for our handler, "raw" for the anchor and "peer" for the sender of all
  // messages.
  if (!server || !server->AddUser("bench", "bench-pw") || !server->AddUser("raw", "raw-pw") ||
      !server->AddUser("peer", "peer-pw")) {
    fprintf(stderr, "prosody: %s\n", error.c_str());
    return 1;
  }
  g_server = server.get();
  qx::test::XmppPeer peer(*server, "peer", "peer-pw");
  if (!peer.Connect()) return 1;
  g_peer = &peer;
  // The rooms and their history, before anyone of ours is there.
  for (int i = 0; i < kRooms; ++i) {
    // The lines are sent while the peer alone is in the room, so the others can receive them only
    // as history.
    if (!peer.CreateRoom(Room(i), "")) return 1;
    for (int k = 0; k < kRoomMessages; ++k) {
      qx::xmpp::Message m;
      m.type = "groupchat";
      m.to = Room(i);
      m.body = "room " + std::to_string(i) + " line " + std::to_string(k);
      m.hasBody = true;
      m.children.push_back(UserInfoElement());
      peer.client().SendMessage(m);
    }
  }
  // The last message on this stream, addressed to the peer itself. A server handles the stanzas of
  // one stream in order, so it comes after all the room lines.
  if (!peer.Send([] {
        qx::xmpp::Message m;
        m.type = "chat";
        m.to = "peer@localhost";
        m.body = "flush";
        m.hasBody = true;
        return m;
      }()))
    return 1;

  qx::ui::Application::shared().reset();
  // Settings are in place before the handler connects.
  QXSettings::GetInstance()->SetXMPPManager("admin@localhost");
  std::unique_ptr<QXXmppHandler> handler = qx::bench::ConnectBenchHandler(*server);
  if (!handler) return 1;
  g_handler = handler.get();
  const bool ok = qx::bench::RunWithRatios({
      {"BM_OursOneToOne/iterations:1/real_time", "BM_GlooxOneToOne/iterations:1/real_time"},
      {"BM_OursRoomHistory/iterations:1/real_time", "BM_GlooxRoomHistory/iterations:1/real_time"},
  });
  benchmark::Shutdown();
  // The handler and the folder are finished with while the server is still running, and only then
  // does the peer disconnect.
  qx::bench::EndChatBench(handler, g_dir);
  peer.Disconnect();
  return g_failed || !ok ? 1 : 0;
}
