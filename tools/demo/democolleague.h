// DemoColleague: the demo's colleague "lin" (林老师) on the demo's XMPP server. She writes a
// few greetings to the demo user when she comes online, then answers each text the user sends
// her, once; she writes nothing else, so a long session does not pile up unread messages. She
// owns and sits in the demo user's one group, the study room, where she left a welcome.
#pragma once
#include <string>
#include <vector>

#include "platform/foundation/runloop.h"
#include "tools/prosody/xmpppeer.h"

namespace qx::demo {

class DemoColleague : public qx::test::XmppPeer {
 public:
  static constexpr const char* kUser = "lin";
  static constexpr const char* kPassword = "lin-pw";
  static constexpr int kGreetings = 3;
  static constexpr double kGreetingGap = 2;  // seconds between two greetings
  /// The study room, as the demo's room list (fixture 800) names it.
  static constexpr const char* kRoom = "study@conference.localhost";
  static constexpr const char* kRoomWelcome = "欢迎来到学习交流群，课程里的问题都可以在这里讨论。";

  /// `to`: the bare JID she writes to and answers. The account must exist on the server.
  DemoColleague(const qx::test::Prosody& server, std::string to);
  ~DemoColleague() override;

  /// Connects (see XmppPeer::Connect), makes the study room and sits in it with her welcome
  /// in its history, then writes the greetings on the main loop.
  bool Start();
  /// How many messages she has written so far (greetings and answers).
  int written() const { return written_; }

  /// The answer to one text from the user.
  static std::string AnswerTo(const std::string& text);

  void OnMessage(const qx::xmpp::Message& message) override;

 private:
  void Write(const std::string& body);
  bool OpenRoom();
  static qx::xmpp::Element Profile();

  std::string to_;
  int written_ = 0;
  std::vector<qx::RunLoop::TimerId> timers_;
};

}  // namespace qx::demo
