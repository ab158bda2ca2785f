// XMPP stanzas as plain values: what the layer reads off the wire (messages, presences, their
// child elements with ordered attributes) and what callers hand it to send. No gloox here.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::xmpp {

/// One XML element with its namespace resolved; attributes keep their wire order (the
/// "xmlns" declaration itself is not among them).
struct Element {
  std::string name;
  std::string xmlns;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // character data directly inside, concatenated
  std::vector<Element> children;

  /// The first child of that name (and namespace, when one is given), or null.
  const Element* FindChild(const std::string& childName, const std::string& ns = "") const;
  /// The attribute's value, empty when absent.
  const std::string& Attribute(const std::string& attrName) const;
  bool HasAttribute(const std::string& attrName) const;
};

/// A JID split the way callers use it: "node@domain" and the resource.
struct Address {
  std::string bare;
  std::string resource;
  std::string Full() const { return resource.empty() ? bare : bare + "/" + resource; }
  static Address Parse(const std::string& jid);
};

/// One delayed-delivery element: who added it (its "from", empty when it names nobody) and
/// its stamp as written.
struct Delay {
  std::string from;
  std::string stamp;
  bool legacy = false;  // jabber:x:delay rather than urn:xmpp:delay
};

struct Message {
  std::string type;  // "chat", "groupchat", "error", "normal" or "" as it came
  std::string to;
  Address from;
  std::string id;
  std::string body;
  bool hasBody = false;
  /// Every child but the body, in document order.
  std::vector<Element> children;
  /// The delayed-delivery stamp as sent (urn:xmpp:delay, else jabber:x:delay), when present:
  /// whether the message says it was delayed. Any sender can add one; see DelayStampFrom.
  std::optional<std::string> delayStamp;
  /// Every delay element with a stamp, in document order.
  std::vector<Delay> delays;
  /// Set by the client: the sender's bare JID is a room this connection has joined or is
  /// joining. Never read off the wire.
  bool fromJoinedRoom = false;
  /// A room message's sender as the room vouches for it: the real bare JID that the room's
  /// presence of the occupant holding that nickname gave (rooms that show real JIDs to their
  /// members), when the message is that occupant's. Empty otherwise: an anonymous room, a
  /// nickname nobody holds now, a message another occupant posted under it. Filled by the
  /// client for rooms it joined; never read off the wire.
  std::string occupantJid;

  const Element* FindChild(const std::string& name, const std::string& ns = "") const;
  /// The stamp that `by` (a room, a server) added, the current form before the old; nullopt
  /// when it added none or `by` is empty.
  std::optional<std::string> DelayStampFrom(const std::string& by) const;
};

struct Presence {
  Address from;
  std::string to;
  std::string type;  // "" available, "unavailable", "error", ...
  /// MUC user status codes ("110" marks our own presence in a room).
  std::vector<std::string> statusCodes;
  std::vector<Element> children;
};

/// Reads a sequence of top-level stanzas (no stream header needed) with gloox's parser.
/// Messages and presences land in the vectors in order; anything else is skipped. False when
/// the text is not well-formed XML; what was read before the fault is kept.
bool ParseStanzas(const std::string& text, std::vector<Message>* messages,
                  std::vector<Presence>* presences);

/// The text as it can go on the wire: characters XML 1.0 cannot carry (controls other than
/// tab, line feed and carriage return) are dropped, everything else is kept.
std::string XmlSafe(const std::string& text);

/// The outgoing form of a message, as XML text (tests, logs).
std::string MessageXml(const Message& message);

}  // namespace qx::xmpp
