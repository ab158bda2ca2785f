// Reading and writing stanza values through gloox's Tag, the one XML model the layer trusts
// for outside bytes: every value is copied out, so nothing of gloox outlives a call.
#include "platform/xmpp/stanza.h"

#include <gloox/parser.h>
#include <gloox/taghandler.h>

#include <memory>

#include "platform/xmpp/stanza_gloox.h"

namespace qx::xmpp {

namespace {

// Turns gloox tags into plain stanza values and back, with lookups over those values. Reading goes
// from ParseStanzas through Collector to ReadMessage or ReadPresence, which hand each child to the
// recursive ReadElement. Writing goes from BuildMessage, which wraps each child in a RawChild, to
// BuildElementTag once gloox asks the extension for its tag. XmlSafe filters the strings on the
// way out, not on the way in.
const std::string kEmpty;
const char kMucUser[] = "http://jabber.org/protocol/muc#user";

// Covers a plain xmlns, one split into prefix and name, and one whose name still holds the colon;
// rfind at position 0 is a starts-with test.
bool IsNamespaceDeclaration(const gloox::Tag::Attribute& a) {
  return a.name() == "xmlns" || a.prefix() == "xmlns" || a.name().rfind("xmlns:", 0) == 0;
}

}  // namespace

const Element* Element::FindChild(const std::string& childName, const std::string& ns) const {
  for (const Element& c : children)
    if (c.name == childName && (ns.empty() || c.xmlns == ns)) return &c;
  return nullptr;
}

const std::string& Element::Attribute(const std::string& attrName) const {
  for (const auto& a : attributes)
    if (a.first == attrName) return a.second;
  // The result is a reference, so the miss must return an object that outlives the call.
  // HasAttribute tells an absent attribute from an empty one.
  return kEmpty;
}

bool Element::HasAttribute(const std::string& attrName) const {
  for (const auto& a : attributes)
    if (a.first == attrName) return true;
  return false;
}

Address Address::Parse(const std::string& jid) {
  Address a;
  // The first slash splits, as a resource may hold slashes itself: "room@host/a/b" gives
  // "room@host" and "a/b". Without a slash the whole string is the bare part.
  size_t slash = jid.find('/');
  a.bare = jid.substr(0, slash);
  if (slash != std::string::npos) a.resource = jid.substr(slash + 1);
  return a;
}

const Element* Message::FindChild(const std::string& name, const std::string& ns) const {
  for (const Element& c : children)
    if (c.name == name && (ns.empty() || c.xmlns == ns)) return &c;
  return nullptr;
}

std::optional<std::string> Message::DelayStampFrom(const std::string& by) const {
  // A delay that names nobody is stored with an empty from, so an empty `by` would match it.
  if (by.empty()) return std::nullopt;
  std::optional<std::string> legacy;
  for (const Delay& d : delays) {
    if (d.from != by) continue;
    // A current stamp wins at once; an old one is only remembered, since a current one from the
    // same sender may still follow.
    if (!d.legacy) return d.stamp;
    if (!legacy) legacy = d.stamp;
  }
  return legacy;
}

std::string XmlSafe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Through a signed char, UTF-8 bytes from 0x80 up would compare as negative and be dropped.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out.push_back(ch);
  }
  return out;
}

Element ReadElement(const gloox::Tag& tag, int depth) {
  Element e;
  e.name = tag.name();
  e.xmlns = tag.xmlns();
  for (const gloox::Tag::Attribute* a : tag.attributes())
    if (!IsNamespaceDeclaration(*a)) e.attributes.emplace_back(a->name(), a->value());
  e.text = tag.cdata();
  // The root is depth 0, so with a limit of 24 the deepest element kept is at depth 23; it keeps
  // its name, attributes and text but loses its children.
  if (depth + 1 < kMaxElementDepth)
    for (const gloox::Tag* c : tag.children()) e.children.push_back(ReadElement(*c, depth + 1));
  return e;
}

bool ReadMessage(const gloox::Tag& tag, Message* out) {
  if (tag.name() != "message") return false;
  Message m;
  m.type = tag.findAttribute("type");
  m.to = tag.findAttribute("to");
  m.from = Address::Parse(tag.findAttribute("from"));
  m.id = tag.findAttribute("id");
  std::optional<std::string> legacyStamp;
  for (const gloox::Tag* c : tag.children()) {
    if (c->name() == "body") {
      // The first body is the text; others (other languages) are not kept as children,
      // where they would read back as the body.
      if (!m.hasBody) m.body = c->cdata();
      // Set even for an empty body, so that an empty body differs from none and a later one cannot
      // replace it.
      m.hasBody = true;
      continue;
    }
    // Depth 1, as the message tag itself is level 0.
    Element e = ReadElement(*c, 1);
    const bool current = e.name == "delay" && e.xmlns == "urn:xmpp:delay";
    const bool legacy = e.name == "x" && e.xmlns == "jabber:x:delay";
    if ((current || legacy) && e.HasAttribute("stamp")) {
      // Copied before the element is moved into children below, where the delay stays as well.
      m.delays.push_back(Delay{e.Attribute("from"), e.Attribute("stamp"), legacy});
      if (current && !m.delayStamp) m.delayStamp = e.Attribute("stamp");
      if (legacy && !legacyStamp) legacyStamp = e.Attribute("stamp");
    }
    m.children.push_back(std::move(e));
  }
  // Waits for the end of the loop because the order of children is free: an old stamp A followed
  // by a current stamp B gives B here, while delays holds A, then B.
  if (!m.delayStamp) m.delayStamp = legacyStamp;
  *out = std::move(m);
  return true;
}

bool ReadPresence(const gloox::Tag& tag, Presence* out) {
  if (tag.name() != "presence") return false;
  Presence p;
  p.from = Address::Parse(tag.findAttribute("from"));
  p.to = tag.findAttribute("to");
  p.type = tag.findAttribute("type");
  for (const gloox::Tag* c : tag.children()) {
    Element e = ReadElement(*c, 1);
    // Only status elements directly inside the MUC user element count; they are read before the
    // move below empties e.
    if (e.name == "x" && e.xmlns == kMucUser)
      for (const Element& s : e.children)
        if (s.name == "status" && s.HasAttribute("code")) p.statusCodes.push_back(s.Attribute("code"));
    p.children.push_back(std::move(e));
  }
  *out = std::move(p);
  return true;
}

// With a parent, the constructor attaches the new tag to it and the parent owns it, which is why
// the recursion ignores the result. Without one, the caller owns the tag.
gloox::Tag* BuildElementTag(const Element& element, gloox::Tag* parent) {
  // What goes out must stay one well-formed stanza whatever the caller put in it.
  gloox::Tag* t = parent ? new gloox::Tag(parent, XmlSafe(element.name)) : new gloox::Tag(XmlSafe(element.name));
  // A namespace equal to the parent's is left out because XML inherits the default one. An element
  // with no namespace gets no declaration, so it too reads back in its parent's.
  if (!element.xmlns.empty() && (!parent || parent->xmlns() != element.xmlns))
    t->setXmlns(XmlSafe(element.xmlns));
  for (const auto& a : element.attributes) t->addAttribute(XmlSafe(a.first), XmlSafe(a.second));
  if (!element.text.empty()) t->setCData(XmlSafe(element.text));
  for (const Element& c : element.children) BuildElementTag(c, t);
  return t;
}

namespace {

// One child element of an outgoing message, carried through gloox's message stanza.
class RawChild : public gloox::StanzaExtension {
 public:
  static constexpr int kType = gloox::ExtUser + 56;
  explicit RawChild(Element e) : gloox::StanzaExtension(kType), element_(std::move(e)) {}
  const std::string& filterString() const override {
    static const std::string kNone;  // never read from incoming stanzas
    return kNone;
  }
  gloox::StanzaExtension* newInstance(const gloox::Tag*) const override { return nullptr; }
  // Builds a fresh tag at each call, which the caller owns; the stored element is unchanged.
  gloox::Tag* tag() const override { return BuildElementTag(element_, nullptr); }
  gloox::StanzaExtension* clone() const override { return new RawChild(element_); }

 private:
  Element element_;
};

gloox::Message::MessageType TypeOf(const std::string& type) {
  if (type == "chat") return gloox::Message::Chat;
  if (type == "groupchat") return gloox::Message::Groupchat;
  if (type == "headline") return gloox::Message::Headline;
  if (type == "error") return gloox::Message::Error;
  // Also the answer for an empty or unknown type.
  return gloox::Message::Normal;
}

}  // namespace

// Only type, to, id, body and children are sent. The from and delays fields are ignored, so a
// delay goes out only if it is among the children.
std::unique_ptr<gloox::Message> BuildMessage(const Message& m) {
  auto g = std::make_unique<gloox::Message>(TypeOf(m.type), gloox::JID(XmlSafe(m.to)), XmlSafe(m.body));
  g->setID(XmlSafe(m.id));
  // The message takes ownership of each extension and deletes it with itself.
  for (const Element& c : m.children) g->addExtension(new RawChild(c));
  return g;
}

std::string MessageXml(const Message& message) {
  // tag() hands over a new tag, which the pointer frees once the text is copied out.
  std::unique_ptr<gloox::Tag> t(BuildMessage(message)->tag());
  return t ? t->xml() : std::string();
}

namespace {

class Collector : public gloox::TagHandler {
 public:
  Collector(std::vector<Message>* m, std::vector<Presence>* p) : messages_(m), presences_(p) {}
  // Called by the parser for each complete top-level tag, which stays the parser's, so only copies
  // are kept. A null vector discards its kind of stanza.
  void handleTag(gloox::Tag* tag) override {
    Message m;
    Presence p;
    if (ReadMessage(*tag, &m)) {
      if (messages_) messages_->push_back(std::move(m));
    } else if (ReadPresence(*tag, &p)) {
      if (presences_) presences_->push_back(std::move(p));
    }
  }

 private:
  std::vector<Message>* messages_;
  std::vector<Presence>* presences_;
};

}  // namespace

bool ParseStanzas(const std::string& text, std::vector<Message>* messages,
                  std::vector<Presence>* presences) {
  Collector collector(messages, presences);
  gloox::Parser parser(&collector);
  std::string copy = text;  // the parser consumes its input
  // feed answers a negative number on success, otherwise the position of the fault.
  return parser.feed(copy) < 0;
}

}  // namespace qx::xmpp
