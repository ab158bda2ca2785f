// The colleague's messages carry the sender's profile as the application's own clients send
// it, so the IM tab shows her name; greetings go out on timers of the main loop, which the
// destructor cancels.
#include "tools/demo/democolleague.h"

#include "platform/xmpp/stanza.h"

namespace qx::demo {

namespace {

const char* const kGreetingTexts[DemoColleague::kGreetings] = {
    "你好，欢迎加入学习群！",
    "本周的课程已经上线，记得在首页完成学习哦。",
    "有问题随时在这里问我。",
};
constexpr size_t kQuoteBytes = 60;  // a long text is quoted by its beginning

// The first `limit` bytes of UTF-8 text, never ending inside a character.
std::string Beginning(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

}  // namespace

DemoColleague::DemoColleague(const qx::test::Prosody& server, std::string to)
    : XmppPeer(server, kUser, kPassword), to_(std::move(to)) {}

DemoColleague::~DemoColleague() {
  for (qx::RunLoop::TimerId t : timers_) qx::RunLoop::Main().CancelTimer(t);
}

bool DemoColleague::Start() {
  if (!Connect() || !OpenRoom()) return false;
  for (int i = 0; i < kGreetings; ++i) {
    timers_.push_back(qx::RunLoop::Main().AddTimer(i * kGreetingGap, [this, i] { Write(kGreetingTexts[i]); }));
  }
  return true;
}

std::string DemoColleague::AnswerTo(const std::string& text) {
  return "收到：「" + Beginning(text, kQuoteBytes) + "」，我看一下再回复你。";
}

void DemoColleague::OnMessage(const qx::xmpp::Message& message) {
  XmppPeer::OnMessage(message);
  // Only the user's own texts: no answer to a share, a picture, an error or an old message
  // delivered again when she comes online.
  if (message.type != "chat" || !message.hasBody || message.body.empty() || message.delayStamp ||
      message.from.bare != to_)
    return;
  Write(AnswerTo(message.body));
}

bool DemoColleague::OpenRoom() {
  if (!CreateRoom(kRoom, "")) return false;
  qx::xmpp::Message m;
  m.type = "groupchat";
  m.to = kRoom;
  m.id = "demo-lin-room-1";
  m.body = kRoomWelcome;
  m.hasBody = true;
  m.children.push_back(Profile());
  return Send(m);
}

qx::xmpp::Element DemoColleague::Profile() {
  qx::xmpp::Element info;
  info.name = "userinfo";
  info.xmlns = "xmpp:tolvane";
  info.attributes = {{"id", "11111111-2222-4333-8444-555555555555"}, {"name", "林老师"}, {"icon", ""}};
  return info;
}

void DemoColleague::Write(const std::string& body) {
  qx::xmpp::Message m;
  m.type = "chat";
  m.to = to_;
  m.id = "demo-lin-" + std::to_string(++written_);
  m.body = body;
  m.hasBody = true;
  m.children.push_back(Profile());
  client().SendMessage(m);
}

}  // namespace qx::demo
