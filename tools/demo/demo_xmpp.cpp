// The demo's XMPP side for scripts/run: prosody on loopback with the accounts the demo log-in
// reply names (the user "demo", the system account "admin") and a colleague, "lin", who greets
// the demo user and answers what the user writes her, until the script ends this program.
// Prints "<host:port> <CA file>" first, so the script can point the log-in reply and the
// application at it.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/foundation/runloop.h"
#include "tools/demo/democolleague.h"
#include "tools/prosody/prosody.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list; sanitizer
// builds should not fail the demo on that library leak.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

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
      !server->AddUser(qx::demo::DemoColleague::kUser, qx::demo::DemoColleague::kPassword)) {
    std::fprintf(stderr, "demo_xmpp: could not make the demo accounts\n");
    return 1;
  }
  // The certificate names "localhost": the host is given by that name.
  std::printf("localhost:%d %s\n", server->port(), server->caFile().c_str());
  std::fflush(stdout);

  qx::demo::DemoColleague lin(*server, std::string("demo@") + qx::test::Prosody::kDomain);
  if (!lin.Start()) {
    std::fprintf(stderr, "demo_xmpp: the colleague could not sign in\n");
    return 1;
  }
  while (!g_stop) qx::RunLoop::Main().RunUntil([] { return g_stop != 0; }, 1);
  lin.Disconnect();
  return 0;
}
