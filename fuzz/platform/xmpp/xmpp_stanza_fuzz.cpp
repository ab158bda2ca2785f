// Raw stanzas as a server sends them, through gloox's parser into the layer's reader: every
// message read must write out and read back as one message with the same id and body (less
// what XML cannot carry).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/xmpp/stanza.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qx::xmpp::Message> messages;
  std::vector<qx::xmpp::Presence> presences;
  qx::xmpp::ParseStanzas(text, &messages, &presences);
  for (const qx::xmpp::Message& m : messages) {
    std::vector<qx::xmpp::Message> back;
    if (!qx::xmpp::ParseStanzas(qx::xmpp::MessageXml(m), &back, nullptr)) __builtin_trap();
    if (back.size() != 1 || back[0].id != qx::xmpp::XmlSafe(m.id) ||
        back[0].body != qx::xmpp::XmlSafe(m.body))
      __builtin_trap();
    for (const qx::xmpp::Element& e : m.children) (void)e.FindChild("x", "jabber:x:data");
  }
  for (const qx::xmpp::Presence& p : presences) (void)p.statusCodes.size();
  return 0;
}
