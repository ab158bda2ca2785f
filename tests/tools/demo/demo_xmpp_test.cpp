// The demo's XMPP program as scripts/run starts it: its colleague greets the demo user a few
// times, then answers each text the user writes her, and writes nothing in between, so a
// session in the window does not fill up with unread messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"
#include "tools/prosody/xmpppeer.h"

extern char** environ;

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

constexpr int kGreetings = 3;
constexpr const char* kColleague = "lin@localhost";

// demo_xmpp with its first line of output read; ended as the script ends it (SIGTERM).
class DemoXmpp {
 public:
  bool Start(std::string* firstLine) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    const char* b = std::getenv("QX_BINARY_DIR");
    std::string path = std::string(b ? b : QX_BINARY_DIR) + "/tools/demo/demo_xmpp";
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    int rc = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') firstLine->push_back(c);
    close(fds[0]);
    return !firstLine->empty();
  }
  ~DemoXmpp() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class DemoXmppTest : public qx::test::LoopTest {};

TEST_F(DemoXmppTest, TheColleagueGreetsAFewTimesThenAnswersEachText) {
  DemoXmpp demo;
  std::string line;
  ASSERT_TRUE(demo.Start(&line)) << "demo_xmpp printed nothing";
  std::istringstream in(line);
  std::string hostPort, ca;
  in >> hostPort >> ca;
  const size_t colon = hostPort.rfind(':');
  ASSERT_NE(colon, std::string::npos) << line;
  qx::test::XmppPeer user(std::atoi(hostPort.c_str() + colon + 1), ca, "demo", "xmpp-demo");
  ASSERT_TRUE(user.Connect());
  auto fromColleague = [&] {
    std::vector<std::string> bodies;
    for (const auto& m : user.messages())
      if (m.from.bare == kColleague && m.hasBody) bodies.push_back(m.body);
    return bodies;
  };
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return fromColleague().size() >= kGreetings; }, 60));
  const char* const kTexts[] = {"你好", "课程在哪里？"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const size_t before = fromColleague().size();
    ASSERT_TRUE(user.SendChat(kColleague, text));
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return fromColleague().size() > before; }, 30));
    const std::string next = fromColleague()[before];
    EXPECT_NE(next.find(text), std::string::npos) << "the next message answers it: " << next;
  }
  user.Disconnect();
}

}  // namespace
