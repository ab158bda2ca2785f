// The intake's readers on fixture stanzas: the road of each message, the notice texts with
// names that look like formats, codes that do not read, and delay stamps of both forms.
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using qx::intake::Road;

// Parses one fixture and hands back its first message. Unreadable XML records a failure naming the
// text, and an empty Message is returned when nothing was parsed, since front() of an empty vector
// is undefined. EXPECT is used because ASSERT returns without a value and so does not compile in a
// function that returns one.
qx::xmpp::Message Stanza(const std::string& xml) {
  std::vector<qx::xmpp::Message> out;
  EXPECT_TRUE(qx::xmpp::ParseStanzas(xml, &out, nullptr)) << xml;
  return out.empty() ? qx::xmpp::Message() : out.front();
}

constexpr const char* kMe = "alice@localhost";
constexpr const char* kSystem = "admin@localhost";

// Each row is parsed, told whether it comes from a joined room, and routed for the user kMe and
// the system account kSystem. Rows that share a road differ in what might mislead the reader: a
// missing type, a missing resource, blanks for a body, or a payload instead of one.
TEST(IntakeReaders, Routes) {
  struct Case { const char* name; const char* xml; Road road; };
  // The first three rows turn on the id: an error without one is dropped even with a body, while
  // those with id m1 go to kBounce, from a person or a room alike. The two room rows at the end
  // carry the user's own nickname as the live echo does, and the delay element alone moves them
  // from kDrop to kRoom.
  const Case kCases[] = {
      {"error", "<message type='error' from='bob@localhost/x'><body>x</body></message>", Road::kDrop},
      {"error answering a message", "<message type='error' id='m1' from='bob@localhost'/>", Road::kBounce},
      {"error of a room", "<message type='error' id='m1' from='r@conference.localhost'/>", Road::kBounce},
      {"chat", "<message type='chat' from='bob@localhost/x'><body>x</body></message>", Road::kOneToOne},
      {"normal", "<message type='normal' from='bob@localhost/x'><body>x</body></message>", Road::kOneToOne},
      {"no type", "<message from='bob@localhost'><body>x</body></message>", Road::kOneToOne},
      {"own bare JID", "<message type='chat' from='alice@localhost/phone'><body>x</body></message>", Road::kDrop},
      {"system account", "<message type='chat' from='admin@localhost/s'><body>x</body></message>", Road::kSystem},
      {"system account's look-alike", "<message from='admin@localhost.evil/s'><body>x</body></message>", Road::kOneToOne},
      {"system account in a room", "<message type='groupchat' from='r@conference.localhost/admin@localhost'><body>x</body></message>", Road::kRoom},
      {"bare server address", "<message type='chat' from='localhost'><body>x</body></message>", Road::kOneToOne},
      {"no sender", "<message type='chat'><body>x</body></message>", Road::kDrop},
      {"room", "<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>x</body></message>", Road::kRoom},
      {"a body of blanks", "<message type='chat' from='bob@localhost/x'><body> \u3000\n\t</body></message>", Road::kOneToOne},
      {"a body of invisible characters", "<message type='chat' from='bob@localhost/x'><body>\u200B\uFEFF</body></message>", Road::kOneToOne},
      {"a room body of blanks", "<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>  </body></message>", Road::kRoom},
      {"one letter among blanks", "<message type='chat' from='bob@localhost/x'><body> a </body></message>", Road::kOneToOne},
      {"an empty body", "<message type='chat' from='bob@localhost/x'><body/></message>", Road::kDrop},
      {"typing notice", "<message type='chat' from='bob@localhost/x'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>", Road::kDrop},
      {"room subject", "<message type='groupchat' from='r@conference.localhost'><subject/></message>", Road::kDrop},
      {"picture without body", "<message type='chat' from='bob@localhost/x'><imageitem xmlns='xmpp:tolvane:image'/></message>", Road::kOneToOne},
      {"system notice without body", "<message from='admin@localhost'><custom_content/></message>", Road::kSystem},
      {"room itself", "<message type='groupchat' from='r@conference.localhost'><body>x</body></message>", Road::kRoom},
      {"live echo", "<message type='groupchat' from='r@conference.localhost/alice@localhost'><body>x</body></message>", Road::kDrop},
      {"own history", "<message type='groupchat' from='r@conference.localhost/alice@localhost'>"
                      "<body>x</body><delay xmlns='urn:xmpp:delay' stamp='2026-12-14T02:00:00Z'/></message>", Road::kRoom},
      {"own old history", "<message type='groupchat' from='r@conference.localhost/alice@localhost'>"
                          "<body>x</body><x xmlns='jabber:x:delay' stamp='20261214T02:00:00'/></message>", Road::kRoom},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::xmpp::Message m = Stanza(c.xml);
    // The stanza text has no place for this flag, so it is derived from the address: a fixture
    // that mentions conference.localhost anywhere counts as coming from a joined room. A new room
    // row with another host would get false here, and a groupchat would then be expected to drop.
    m.fromJoinedRoom = std::string(c.xml).find("conference.localhost") != std::string::npos;
    EXPECT_EQ(c.road, qx::intake::Route(m, kMe, kSystem));
  }
  // Before a log-in nothing is the system account.
  EXPECT_EQ(Road::kOneToOne, qx::intake::Route(Stanza("<message from='admin@localhost'><body>x</body></message>"), "", ""));
}

// What does not come from a room the user sits in does not speak as a room, and what such a
// room sends person to person is no one-to-one message of the room's.
TEST(IntakeReaders, OnlyJoinedRoomsSpeakAsRooms) {
  // Here fromRoom is given by hand instead of being read from the address, so one address can be
  // tried both ways.
  struct Case { const char* name; const char* xml; bool fromRoom; Road road; };
  // The first and third rows have the same XML and differ in the flag alone: true gives kRoom,
  // false gives kDrop. The last two show the other direction: a joined room that sends anything
  // but groupchat is dropped, with or without a nickname in its address.
  const Case kCases[] = {
      {"room message", "<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>x</body></message>", true, Road::kRoom},
      {"groupchat straight from an account", "<message type='groupchat' from='bob@localhost/林老师'><body>x</body></message>", false, Road::kDrop},
      {"groupchat from a room not joined", "<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>x</body></message>", false, Road::kDrop},
      {"a room's private message", "<message type='chat' from='r@conference.localhost/bob@localhost'><body>x</body></message>", true, Road::kDrop},
      {"a room's own words", "<message from='r@conference.localhost'><body>x</body></message>", true, Road::kDrop},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::xmpp::Message m = Stanza(c.xml);
    m.fromJoinedRoom = c.fromRoom;
    EXPECT_EQ(c.road, qx::intake::Route(m, kMe, kSystem));
  }
}

// A room message's time: the room's stamp, never one in anyone else's name (an occupant can
// write any), never one after the arrival.
TEST(IntakeReaders, RoomTimesComeFromTheRoom) {
  // 1797213600 is 02:00 UTC that day, the time the readable stamps below name, so those lie one
  // hour before the arrival and pass unchanged. A stamp of 2099 lies after it and comes back as
  // the arrival itself, 1797217200.
  const double arrival = 1797213600.0 + 3600;  // 2026-12-14 03:00
  struct Case { const char* name; const char* delays; std::optional<double> expect; };
  // A stamp counts by its from attribute, which has to be the room's bare address. An empty
  // expectation means that no usable stamp was found, which differs from a stamp cut back to the
  // arrival. With two delays the foreign one is passed over and the search goes on to the room's.
  const Case kCases[] = {
      {"no stamp", "", std::nullopt},
      {"the room's", "<delay xmlns='urn:xmpp:delay' from='r@conference.localhost' stamp='2026-12-14T02:00:00Z'/>", 1797213600.0},
      {"the room's, old form", "<x xmlns='jabber:x:delay' from='r@conference.localhost' stamp='20261214T02:00:00'/>", 1797213600.0},
      {"the user's server's", "<delay xmlns='urn:xmpp:delay' from='localhost' stamp='2026-12-14T02:00:00Z'/>", std::nullopt},
      {"the sender's own before the room's",
       "<delay xmlns='urn:xmpp:delay' from='bob@localhost' stamp='2099-12-31T23:59:00Z'/>"
       "<delay xmlns='urn:xmpp:delay' from='r@conference.localhost' stamp='2026-12-14T02:00:00Z'/>", 1797213600.0},
      {"the sender's only", "<delay xmlns='urn:xmpp:delay' from='bob@localhost' stamp='2026-12-14T02:00:00Z'/>", std::nullopt},
      {"one naming nobody", "<delay xmlns='urn:xmpp:delay' stamp='2026-12-14T02:00:00Z'/>", std::nullopt},
      {"the room's in the future", "<delay xmlns='urn:xmpp:delay' from='r@conference.localhost' stamp='2099-12-31T23:59:00Z'/>", arrival},
      {"the room's, unreadable", "<delay xmlns='urn:xmpp:delay' from='r@conference.localhost' stamp='soon'/>", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::xmpp::Message m = Stanza(std::string("<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>x</body>") +
                                 c.delays + "</message>");
    // Both sides are optionals, so a missing stamp and a stamp of any value compare unequal. Exact
    // comparison of the doubles works because these times are whole seconds.
    EXPECT_EQ(c.expect, qx::intake::RoomStamp(m, arrival));
  }
}

// A name that nobody vouches for never stands alone: the JID comes first, the claim beside it.
TEST(IntakeReaders, ClaimedNamesStandBesideTheirJid) {
  struct Case { const char* claim; const char* shown; };
  // A claim that adds nothing leaves the JID alone: an empty one, one of blanks, and one equal to
  // the JID. Otherwise the claim follows in curly quotes, after one space.
  const Case kCases[] = {
      {"", "lin@localhost"},
      {"林老师", "lin@localhost “林老师”"},
      {"lin@localhost", "lin@localhost"},
      {"  ", "lin@localhost"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.claim);
    EXPECT_EQ(c.shown, qx::intake::ClaimedName("lin@localhost", c.claim));
  }
}

// ReadCode takes the leading number and ignores what follows it, as 12abc gives 12. Text without a
// number gives 0, so a caller cannot tell it from a written zero.
TEST(IntakeReaders, Codes) {
  struct Case { const char* text; int code; };
  // Values outside int stop at its ends instead of wrapping round: 2147483648 is one more than
  // INT_MAX and comes back as INT_MAX, where a plain narrowing would give a negative code.
  const Case kCases[] = {
      {"203", 203}, {" 101", 101}, {"+7", 7}, {"-5", -5}, {"12abc", 12}, {"abc", 0}, {"", 0},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483648", INT_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.code, qx::intake::ReadCode(c.text));
  }
}

// A notice is read from custom_content: the code picks the sentence, and the names in the payload
// fill it. The table checks which fields each code hands on, because callers act on the room JID
// and the password.
TEST(IntakeReaders, SystemNotices) {
  struct Case {
    const char* name;
    const char* content;
    int code;
    const char* text;
    const char* roomJid;
    const char* password;
    const char* senderId;
  };
  // Some fields are withheld although the XML has them: 101 and 205 give no room JID, and 202
  // gives no password despite pwd='p'. A missing Room leaves a gap in the text and an empty JID,
  // and an unknown code keeps its number with no text. In the 205 row the names contain format
  // signs, which must come through as written.
  const Case kCases[] = {
      {"100 invite", "<no>100</no><Invite from='王五' fromid='u5'><Room key='k' id='7' name='读书会' "
                     "jid='r7@conference.localhost' pwd='p'/></Invite>",
       100, "王五 邀请您加入群 读书会", "r7@conference.localhost", "p", "u5"},
      {"101 apply: no room JID, note as key", "<no>101</no><Apply from='赵六' fromid='u6'><Room id='7' "
                                             "name='读书会' jid='ignored'/><Content>请通过</Content></Apply>",
       101, "赵六 申请加入群 读书会", "", "", "u6"},
      {"200 created", "<no>200</no><Notify><Room id='7' name='读书会' jid='r7@c' pwd='p'/></Notify>",
       200, "读书会 创建成功", "r7@c", "p", ""},
      {"201 agreed", "<no>201</no><Notify from='a' fromid='u1'><Room id='7' name='读书会' jid='r7@c' key='k' pwd='p'/></Notify>",
       201, "您已加入群 读书会", "r7@c", "p", "u1"},
      {"202 refused", "<no>202</no><Notify from='a' fromid='u1'><Room id='7' name='读书会' jid='r7@c' pwd='p'/></Notify>",
       202, "您加入群 读书会 的申请被拒绝", "r7@c", "", "u1"},
      {"203 removed", "<no>203</no><Notify><Room id='7' name='读书会' jid='r7@c'/></Notify>",
       203, "您已被移出群 读书会", "r7@c", "", ""},
      {"203 without Room", "<no>203</no><Notify/>", 203, "您已被移出群 ", "", "", ""},
      {"204 made admin", "<no>204</no><Notify><Room name='读书会' jid='r7@c'/></Notify>",
       204, "您已成为群 读书会 的管理员", "r7@c", "", ""},
      {"205 member left: names as arguments", "<no>205</no><Notify from='%@ %2$@' fromid='u9'><Room name='%d' jid='r7@c'/></Notify>",
       205, "%@ %2$@ 退出群 %d", "", "", "u9"},
      {"206 admin removed", "<no>206</no><Notify><Room name='读书会' jid='r7@c'/></Notify>",
       206, "您已被取消群 读书会 的管理员", "r7@c", "", ""},
      {"207 dissolved", "<no>207</no><Notify><Room name='读书会' jid='r7@c'/></Notify>",
       207, "读书会 已解散", "r7@c", "", ""},
      {"unknown code", "<no>300</no><Notify><Room name='x' jid='r7@c'/></Notify>", 300, "", "", "", ""},
      {"no number", "<no>x</no>", 0, "", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The content is wrapped the way the system account sends it. The reader does not look at the
    // sender, as the later stanza without a from attribute shows; deciding who may send notices is
    // left to Route.
    auto n = qx::intake::ReadSystemNotice(
        Stanza(std::string("<message from='admin@localhost'><custom_content>") + c.content +
               "</custom_content></message>"));
    EXPECT_EQ(c.code, n.code);
    EXPECT_EQ(c.text, n.text);
    EXPECT_EQ(c.roomJid, n.roomJid);
    EXPECT_EQ(c.password, n.password);
    EXPECT_EQ(c.senderId, n.senderId);
  }
  auto apply = qx::intake::ReadSystemNotice(Stanza(
      "<message><custom_content><no>101</no><Apply><Content>请通过</Content></Apply></custom_content></message>"));
  EXPECT_EQ("请通过", apply.key);
  // A message without custom_content reads as code 0, the same as one whose number cannot be read,
  // so 0 means that there is no notice to act on.
  EXPECT_EQ(0, qx::intake::ReadSystemNotice(Stanza("<message><body>x</body></message>")).code);
}

// ParseStamp accepts the dashed form with a zone and the old compact form, and gives seconds since
// 1970 in UTC. The whole text must be consumed, so junk behind the Z makes the stamp unreadable.
TEST(IntakeReaders, Stamps) {
  struct Case { const char* name; const char* stamp; std::optional<double> expect; };
  // The offset is taken off to reach UTC: 10:00 at +08:00 is 02:00, the same 1797213600 as the
  // first row. A stamp without a zone is read as UTC. The fraction is kept, .250 adding 0.25, but
  // a point with no digits behind it is refused.
  const Case kCases[] = {
      {"UTC", "2026-12-14T02:00:00Z", 1797213600.0},
      {"fraction", "2026-12-14T02:00:00.250Z", 1797213600.25},
      {"offset", "2026-12-14T10:00:00+08:00", 1797213600.0},
      {"old form", "20261214T02:00:00", 1797213600.0},
      {"no zone", "2026-12-14T02:00:00", 1797213600.0},
      {"garbage", "yesterday", std::nullopt},
      {"month 13", "2026-13-14T02:00:00Z", std::nullopt},
      {"trailing junk", "2026-12-14T02:00:00Zjunk", std::nullopt},
      {"empty fraction", "2026-12-14T02:00:00.Z", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, qx::intake::ParseStamp(std::string(c.stamp)));
  }
  // An absent attribute can be passed straight in and comes back as no time, so callers need no
  // check of their own before parsing.
  EXPECT_EQ(std::nullopt, qx::intake::ParseStamp(std::nullopt));
}

}  // namespace
