// Stanza reading: outside XML becomes plain values (children with ordered attributes, both
// delay stamps), broken input keeps what came before it; SASL payloads never reach the log.
#include "platform/xmpp/stanza.h"

#include <gtest/gtest.h>

#include "platform/xmpp/xmppclient.h"

namespace qx::xmpp {
namespace {

// Feeds stanza text to ParseStanzas and compares the messages and presences it puts into the
// caller's vectors. Some of that text is written by hand, and some comes from MessageXml, so that
// a Message goes out as XML and must come back with the same values. Vectors are local to a test
// or to one case of its table, so nothing carries over. Sizes and pointers are checked with ASSERT
// before they are used, because a failed ASSERT leaves the test. The masking test stands apart and
// passes strings through MaskSaslPayloads alone.
TEST(XmppStanza, MessagesReadWhole) {
  std::vector<Message> ms;
  std::vector<Presence> ps;
  ASSERT_TRUE(ParseStanzas(
      "<message type='chat' from='a@localhost/res' to='b@localhost' id='m1'>"
      "<body>hi &amp; bye</body>"
      "<userinfo xmlns='xmpp:tolvane' id='7' icon='i.png' name='Ann'/>"
      "<delay xmlns='urn:xmpp:delay' stamp='2026-12-14T01:00:00Z'/></message>"
      "<message type='groupchat' from='r@conference.localhost/n'>"
      "<x xmlns='jabber:x:delay' stamp='20261214T01:00:00'/></message>"
      "<presence from='r@conference.localhost/me' type='unavailable'>"
      "<x xmlns='http://jabber.org/protocol/muc#user'><status code='110'/></x></presence>",
      &ms, &ps));
  ASSERT_EQ(2u, ms.size());
  EXPECT_EQ("chat", ms[0].type);
  EXPECT_EQ("a@localhost", ms[0].from.bare);
  EXPECT_EQ("res", ms[0].from.resource);
  EXPECT_EQ("m1", ms[0].id);
  EXPECT_TRUE(ms[0].hasBody);
  EXPECT_EQ("hi & bye", ms[0].body);
  const Element* info = ms[0].FindChild("userinfo", "xmpp:tolvane");
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(3u, info->attributes.size());
  EXPECT_EQ("id", info->attributes[0].first);
  EXPECT_EQ("icon", info->attributes[1].first);
  EXPECT_EQ("Ann", info->Attribute("name"));
  EXPECT_EQ(nullptr, ms[0].FindChild("userinfo", "other"));
  EXPECT_EQ("2026-12-14T01:00:00Z", ms[0].delayStamp.value_or(""));
  EXPECT_FALSE(ms[1].hasBody);
  EXPECT_EQ("20261214T01:00:00", ms[1].delayStamp.value_or(""));
  ASSERT_EQ(1u, ps.size());
  EXPECT_EQ("unavailable", ps[0].type);
  EXPECT_EQ(std::vector<std::string>{"110"}, ps[0].statusCodes);
}

// Anyone can add a delay element; which one to believe depends on who added it.
TEST(XmppStanza, DelaysKeepWhoAddedThem) {
  std::vector<Message> ms;
  // The presence vector may be null when the caller wants messages only.
  ASSERT_TRUE(ParseStanzas(
      "<message type='groupchat' from='r@conference.localhost/n'>"
      "<delay xmlns='urn:xmpp:delay' from='n@localhost' stamp='2099-12-31T23:59:00Z'/>"
      "<x xmlns='jabber:x:delay' from='r@conference.localhost' stamp='20261214T01:00:00'/>"
      "<delay xmlns='urn:xmpp:delay' from='r@conference.localhost' stamp='2026-12-14T01:00:00Z'/>"
      "<delay xmlns='urn:xmpp:delay' stamp='2026-12-14T02:00:00Z'/></message>",
      &ms, nullptr));
  ASSERT_EQ(1u, ms.size());
  const Message& m = ms[0];
  // Delays stay in document order, both forms in one list: index 1 is the jabber:x:delay element,
  // index 3 the one without a from.
  ASSERT_EQ(4u, m.delays.size());
  EXPECT_EQ("n@localhost", m.delays[0].from);
  EXPECT_TRUE(m.delays[1].legacy);
  EXPECT_EQ("", m.delays[3].from);
  struct Case { const char* by; const char* stamp; };
  // For the room, the old form comes first in the document (index 1) and the current one after it
  // (index 2), so returning the first match would fail. The empty name would equal the empty from
  // at index 3, yet must find nothing.
  const Case kCases[] = {
      {"r@conference.localhost", "2026-12-14T01:00:00Z"},  // the current form before the old
      {"n@localhost", "2099-12-31T23:59:00Z"},
      {"localhost", nullptr},
      {"", nullptr},  // an element that names nobody is nobody's word
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.by);
    std::optional<std::string> got = m.DelayStampFrom(c.by);
    EXPECT_EQ(c.stamp != nullptr, got.has_value());
    // A null stamp means no result is expected; comparing a null char pointer with a string is
    // undefined, hence the guard.
    if (c.stamp) {
      EXPECT_EQ(c.stamp, got.value_or(""));
    }
  }
}

TEST(XmppStanza, BrokenInputKeepsWhatCameBefore) {
  struct Case { const char* name; const char* text; size_t messages; };
  // A message counts only once its end tag has been read: in the first case id 1 is complete and
  // id 2 is still open when the text stops, which gives 1.
  const Case kCases[] = {
      {"cut after one", "<message id='1'/><message id='2'><body>x", 1},
      {"bad nesting", "<message id='1'/><message><a></b></message>", 1},
      {"garbage", "\x01\x02<<<", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Message> ms;
    ParseStanzas(c.text, &ms, nullptr);
    EXPECT_EQ(c.messages, ms.size());
  }
}

TEST(XmppStanza, DeepNestingIsCut) {
  std::string deep = "<message id='d'>";
  for (int i = 0; i < 200; ++i) deep += "<a>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  deep += "</message>";
  std::vector<Message> ms;
  ASSERT_TRUE(ParseStanzas(deep, &ms, nullptr));
  ASSERT_EQ(1u, ms.size());
  int depth = 0;
  // Walks down the first child at each level and counts the levels. Uncut input would give 200.
  // The at(0) throws if no child was kept, so at least one level must survive.
  for (const Element* e = &ms[0].children.at(0); e; e = e->children.empty() ? nullptr : &e->children[0]) ++depth;
  EXPECT_LT(depth, 30);
}

TEST(XmppStanza, WrittenMessageReadsBack) {
  Message m;
  m.type = "chat";
  m.to = "b@localhost";
  m.id = "x1";
  m.body = "<hello>";
  m.hasBody = true;
  // The attributes are deliberately out of alphabetical order: storage sorted by name would give a
  // before z and fail the last two checks.
  Element share{"browseitem", "xmpp:tolvane:share", {{"z", "1"}, {"a", "2"}}, "", {}};
  m.children.push_back(share);
  std::vector<Message> back;
  ASSERT_TRUE(ParseStanzas(MessageXml(m), &back, nullptr));
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ("<hello>", back[0].body);
  const Element* e = back[0].FindChild("browseitem", "xmpp:tolvane:share");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ("z", e->attributes[0].first);
  EXPECT_EQ("a", e->attributes[1].first);
}

TEST(XmppStanza, WhatXmlCannotCarryNeverBreaksTheStanza) {
  struct Case { const char* name; std::string body; const char* expect; };
  // The first body is five bytes, a, 0x01, b, NUL, c; the explicit length keeps the text after the
  // NUL, and the split literal stops the hex escape from taking the b as another digit. In the
  // second, XML parsing turns a raw carriage return into a newline, and raw tabs and newlines in
  // attributes into spaces, so they survive only if written as character references.
  const Case kCases[] = {
      {"controls dropped", std::string("a\x01" "b\0c", 5), "abc"},
      {"tab and newlines kept", "a\tb\nc\r", "a\tb\nc\r"},
      {"markup escaped", "</body><x/>", "</body><x/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Message m;
    m.id = "w";
    m.body = c.body;
    m.hasBody = true;
    // The same text goes into an attribute as well as the body, since the two need different
    // escaping.
    m.children.push_back(Element{"note", "urn:test", {{"v", c.body}}, c.body, {}});
    std::vector<Message> back;
    ASSERT_TRUE(ParseStanzas(MessageXml(m), &back, nullptr));
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(c.expect, back[0].body);
    const Element* note = back[0].FindChild("note", "urn:test");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(c.expect, note->Attribute("v"));
  }
}

TEST(XmppStanza, OnlyTheFirstBodyIsTheText) {
  std::vector<Message> ms;
  ASSERT_TRUE(ParseStanzas("<message><body>one</body><body xml:lang='de'>eins</body></message>", &ms, nullptr));
  ASSERT_EQ(1u, ms.size());
  EXPECT_EQ("one", ms[0].body);
  // Bodies are not listed among the children, not even the second one that was passed over.
  EXPECT_EQ(nullptr, ms[0].FindChild("body"));
}

TEST(XmppStanza, SaslPayloadsMasked) {
  struct Case { const char* name; const char* in; const char* out; };
  // A payload cut off before its end tag is masked up to the end of the text. The name must match
  // whole: authzid begins with auth but keeps its content.
  const Case kCases[] = {
      {"auth", "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHVzZXIAcHc=</auth>",
       "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>***</auth>"},
      {"response", "<response xmlns='x'>c2VjcmV0</response>", "<response xmlns='x'>***</response>"},
      {"challenge", "<challenge>abc</challenge>", "<challenge>***</challenge>"},
      {"empty success", "<success xmlns='x'/>", "<success xmlns='x'/>"},
      {"cut", "<auth mechanism='PLAIN'>AHVz", "<auth mechanism='PLAIN'>***"},
      {"other", "<authzid>keep</authzid>", "<authzid>keep</authzid>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, MaskSaslPayloads(c.in));
  }
}

}  // namespace
}  // namespace qx::xmpp
