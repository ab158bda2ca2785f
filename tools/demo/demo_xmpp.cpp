// The demo's XMPP side for scripts/run: prosody on loopback with the accounts the demo log-in
// reply names (the user "demo", the system account "admin") and a colleague, "lin", who
// writes to the demo user every few seconds until the script ends this program. Prints
// "<host:port> <CA file>" first, so the script can point the log-in reply and the application
// at it.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/foundation/runloop.h"
#include "platform/xmpp/stanza.h"
#include "tools/prosody/prosody.h"
#include "tools/prosody/xmpppeer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

constexpr double kEvery = 3;     // seconds between two messages
constexpr int kMessages = 200;   // then it falls silent

}  // namespace

int main() {
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  qx::RunLoop::Main().BindToCurrentThread();
  std::string error;
  std::unique_ptr<qx::test::Prosody> server = qx::test::Prosody::Start(&error);
  if (!server) {
    std::fprintf(stderr, "demo_xmpp: prosody: %s\n", error.c_str());
    return 1;
  }
  if (!server->AddUser("demo", "xmpp-demo") || !server->AddUser("admin", "admin-pw") ||
      !server->AddUser("lin", "lin-pw")) {
    std::fprintf(stderr, "demo_xmpp: could not make the demo accounts\n");
    return 1;
  }
  // The certificate names "localhost": the host is given by that name.
  std::printf("localhost:%d %s\n", server->port(), server->caFile().c_str());
  std::fflush(stdout);

  qx::test::XmppPeer lin(*server, "lin", "lin-pw");
  if (!lin.Connect()) {
    std::fprintf(stderr, "demo_xmpp: the colleague could not sign in\n");
    return 1;
  }
  for (int i = 1; i <= kMessages && !g_stop; ++i) {
    qx::xmpp::Message m;
    m.type = "chat";
    m.to = "demo@localhost";
    m.id = "demo-lin-" + std::to_string(i);
    m.body = i == 1 ? "你好，欢迎加入学习群！" : "第 " + std::to_string(i) + " 条消息：今天的课程记得完成哦。";
    m.hasBody = true;
    qx::xmpp::Element info;
    info.name = "userinfo";
    info.xmlns = "xmpp:tolvane";
    info.attributes = {{"id", "11111111-2222-4333-8444-555555555555"}, {"name", "林老师"}, {"icon", ""}};
    m.children.push_back(info);
    lin.client().SendMessage(m);
    qx::RunLoop::Main().RunUntil([] { return g_stop != 0; }, kEvery);
  }
  while (!g_stop) qx::RunLoop::Main().RunUntil([] { return g_stop != 0; }, 1);
  lin.Disconnect();
  return 0;
}
