// The demo's XMPP program as scripts/run starts it: its colleague greets the demo user a few
// times, then answers each text the user writes her, and writes nothing in between, so a
// session in the window does not fill up with unread messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"
#include "tests/tools/demo/demoprocess.h"
#include "tools/prosody/xmpppeer.h"

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt); that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n";
}

namespace {

constexpr int kGreetings = 3;
constexpr const char* kColleague = "lin@localhost";

class DemoXmppTest : public qx::test::LoopTest {};

TEST_F(DemoXmppTest, TheColleagueGreetsAFewTimesThenAnswersEachText) {
  qx::test::DemoProcess demo;
  std::string line;
  ASSERT_TRUE(demo.Start("demo_xmpp", {}, &line)) << "demo_xmpp printed nothing";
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
