// Stanzas from peers and the system account through the message intake's readers: the road,
// the "userinfo" hints, the "custom_content" notice and the delay stamp. A notice's text holds
// names only where its format puts them: it never grows by more than the names it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qx::xmpp::Message> messages;
  qx::xmpp::ParseStanzas(text, &messages, nullptr);
  for (qx::xmpp::Message& m : messages) {
    // Whether it came through a room joined is the stream's to say: both are tried.
    for (bool fromRoom : {false, true}) {
      m.fromJoinedRoom = fromRoom;
      const qx::intake::Road road = qx::intake::Route(m, "alice@localhost", "admin@localhost");
      if ((m.type == "error") != (road == qx::intake::Road::kBounce) && road != qx::intake::Road::kDrop)
        __builtin_trap();
      if (road == qx::intake::Road::kRoom && (!fromRoom || m.type != "groupchat")) __builtin_trap();
      if (fromRoom && (road == qx::intake::Road::kOneToOne || road == qx::intake::Road::kSystem))
        __builtin_trap();
      if (road == qx::intake::Road::kSystem && m.from.bare != "admin@localhost") __builtin_trap();
    }
    const qx::intake::UserInfo info = qx::intake::ReadUserInfo(m.FindChild("userinfo"));
    (void)info;
    const qx::intake::SystemNotice n = qx::intake::ReadSystemNotice(m);
    // The longest fixed text is under 64 bytes; the rest are the sender's and the room's names.
    if (n.text.size() > 64 + n.senderName.size() + n.roomName.size()) __builtin_trap();
    if (auto t = qx::intake::ParseStamp(m.delayStamp)) {
      if (*t < 0) __builtin_trap();
    }
    // A room's time is never later than the arrival.
    if (auto t = qx::intake::RoomStamp(m, 1.0e9)) {
      if (*t < 0 || *t > 1.0e9) __builtin_trap();
    }
  }
  return 0;
}
