// demo_server: the demo's learning platform for scripts/run: the loopback server answering
// from the demo's fixtures and files, with the platform's stateful parts on top of it: the
// user's rooms (a room made from the IM tab is made on the demo's prosody before the reply,
// by the system account that owns the rooms it makes), the knowledge base's question pages
// (tools/demo/demokms.h), signed in by the user name and its digest as the platform checks them,
// and what the user does elsewhere (DemoPlatform: the log-in's account, exams, comments,
// surveys, sign-ins).
// The first line on stdout is "<port> <base URL>", as testserver prints it.
//
// usage: demo_server --fixtures DIR --files DIR [--port N] [--answer-log FILE]
//                    [--xmpp HOST:PORT --xmpp-ca FILE] [--account FILE]
//   --account keeps the demo account's password in FILE, so that one changed in the app
//   still logs in after the server's next start.
//   QX_KMS_SUFFIX names the knowledge base's sign-on suffix (the client's keychain holds it).
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/foundation/fileio.h"
#include "platform/foundation/runloop.h"
#include "tools/demo/demokms.h"
#include "tools/demo/demoplatform.h"
#include "tools/prosody/prosody.h"
#include "tools/demo/demodirectory.h"
#include "tools/prosody/xmpppeer.h"
#include "tools/testserver/testgroups.h"
#include "tools/testserver/testserver.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list; sanitizer
// builds should not fail the demo on that library leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

constexpr const char* kAdmin = "admin";
constexpr const char* kAdminPassword = "admin-pw";
constexpr const char* kOwner = "演示 用户";
constexpr const char* kOwnerId = "10001";
constexpr double kRoomSeconds = 15;

int Usage() {
  std::fprintf(stderr,
               "usage: demo_server --fixtures DIR --files DIR [--port N] [--answer-log FILE]\n"
               "                   [--xmpp HOST:PORT --xmpp-ca FILE] [--account FILE]\n");
  return 2;
}

// Rooms are made on the main loop, where the system account's connection lives; the server's
// thread that asks waits for the answer.
class RoomMaker {
 public:
  RoomMaker(int port, const std::string& ca) : admin_(port, ca, kAdmin, kAdminPassword) {}
  bool Connect() { return admin_.Connect(); }

  bool Make(const std::string& jid, const std::string& password) {
    auto state = std::make_shared<State>();
    qx::RunLoop::Main().Post([this, state, jid, password] {
      const bool made = admin_.CreateRoom(jid, password);
      std::lock_guard<std::mutex> lock(state->mu);
      state->done = true;
      state->made = made;
      state->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mu);
    state->cv.wait_for(lock, std::chrono::duration<double>(kRoomSeconds), [&] { return state->done; });
    return state->made;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, made = false;
  };
  qx::test::XmppPeer admin_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string fixtures, files, answerLog, xmpp, xmppCa, account;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--fixtures") fixtures = v;
    else if (a == "--files") files = v;
    else if (a == "--answer-log") answerLog = v;
    else if (a == "--xmpp") xmpp = v;
    else if (a == "--xmpp-ca") xmppCa = v;
    else if (a == "--account") account = v;
    else if (a == "--port") port = std::atoi(v.c_str());
    else return Usage();
  }
  if (fixtures.empty() || files.empty() || port < 0 || port > 65535) return Usage();
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  qx::RunLoop::Main().BindToCurrentThread();

  std::unique_ptr<RoomMaker> rooms;
  const size_t colon = xmpp.rfind(':');
  if (colon != std::string::npos) {
    rooms = std::make_unique<RoomMaker>(std::atoi(xmpp.c_str() + colon + 1), xmppCa);
    if (!rooms->Connect()) {
      std::fprintf(stderr, "demo_server: the system account could not sign in to %s\n", xmpp.c_str());
      rooms.reset();
    }
  }
  // Without the chat server a new room cannot be made, and the create says so.
  qx::test::TestGroups groups(qx::test::Prosody::kConference, kOwner, kOwnerId,
                              [&rooms](const qx::test::TestGroups::Room& room) {
                                return rooms && rooms->Make(room.jid, room.pwd);
                              });
  std::string mine;
  if (!qx::ReadWholeFile(fixtures + "/800.xml", &mine) || !groups.AddFromReply(mine)) {
    std::fprintf(stderr, "demo_server: no rooms in %s/800.xml\n", fixtures.c_str());
    return 1;
  }
  const char* suffixEnv = std::getenv("QX_KMS_SUFFIX");
  const std::string suffix = suffixEnv ? suffixEnv : "";

  qx::demo::DemoKnowledgeBase knowledgeBase(suffix);
  qx::demo::DemoPlatform platform(fixtures);
  if (!account.empty()) platform.SetAccountFile(account);
  std::string error;
  if (!platform.Load(&error)) {
    std::fprintf(stderr, "demo_server: %s\n", error.c_str());
    return 1;
  }

  qx::test::TestServer server(fixtures);
  server.SetFilesDir(files);
  if (!answerLog.empty() && !server.SetAnswerLog(answerLog)) {
    std::fprintf(stderr, "demo_server: cannot write %s\n", answerLog.c_str());
    return 1;
  }
  qx::demo::Directory directory;
  directory.Load(fixtures);
  server.SetResponder([&](const qx::test::RecordedRequest& r, qx::test::MadeReply* out) {
    return groups.Respond(r, out) || directory.Respond(r, out) || knowledgeBase.Respond(r, out) ||
           platform.Respond(r, out);
  });
  if (!server.Start(port)) {
    std::fprintf(stderr, "demo_server: %s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("%d %s\n", server.Port(), server.BaseUrl().c_str());
  std::fflush(stdout);
  while (!g_stop) qx::RunLoop::Main().RunUntil([] { return g_stop != 0; }, 1);
  server.Stop();
  return 0;
}
