// The message readers over a one-to-one message, a room message and nothing.
#include "iphone/Interaction/QXMsgBlock.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::chatstore::test {
namespace {

using MsgBlock = ChatStoreTest;

// Reads the same set of fields through one shared QXMsgBlock from two different message entities,
// and pins the fixed values it returns for a null pointer or an object that is neither. The first
// test fills one message of each kind, runs a table over the readers, then checks times, attached
// parts and links on their own. It signs in first because the objects are inserted into that
// user's context. The second test maps chat type numbers to entity names.
TEST_F(MsgBlock, ReadersGiveEachEntitysFieldOrTheFixedValue) {
  SignIn("hal");
  QXMsgBlock* b = QXMsgBlock::sharedInstance();
  ASSERT_EQ(b, QXMsgBlock::sharedInstance());
  QXMessageItem* one = Ctx()->Insert<QXMessageItem>();
  one->setType(11);
  one->setIsFromMe(true);
  one->setIsShowSendTime(true);
  one->setContent("hello");
  one->setSent(-1);
  one->setSendTime(1000.0);
  one->setIcon("i1");
  one->setFromName("Ann");
  one->setFromJID("ann@x");
  one->setToJID("bob@x");
  one->setUID("u-ann");
  one->setMID("m-1");
  QXImageMessageItem* pic = Ctx()->Insert<QXImageMessageItem>();
  pic->setUrl("http://p");
  one->setImageMessage(pic);

  // Icon, from-me and show-time are left unset here, so the table expects an empty icon and two
  // false flags for the room.
  QXGroupMessageItem* room = Ctx()->Insert<QXGroupMessageItem>();
  room->setType(10);
  room->setContent("hi all");
  room->setSent(0);
  room->setSendTime(2000.0);
  room->setFromName("Cy");
  room->setFromID("u-cy");
  room->setRoomJID("r@conf");
  room->setMID("m-2");
  QXCourseMessageItem* course = Ctx()->Insert<QXCourseMessageItem>();
  course->setTitle("Course");
  room->setCoursemessage(course);

  struct Case {
    const char* name;
    const qx::store::Object* m;
    int type;
    bool fromMe, showTime, group;
    std::string content, icon, fromName, toJid, uid, mid;
    // Optional because an unset state differs from a stored 0; null and an object of another
    // entity both read as 1.
    std::optional<int64_t> sent;
  };
  const Case kCases[] = {
      {"one-to-one", one, 11, true, true, false, "hello", "i1", "Ann", "bob@x", "u-ann", "m-1", -1},
      {"room", room, 10, false, false, true, "hi all", "", "Cy", "r@conf", "u-cy", "m-2", 0},
      {"nil", nullptr, 0, false, false, false, "", "", "", "", "", "", 1},
      {"neither entity", course, 0, false, false, false, "", "", "", "", "", "", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type, b->type(c.m));
    EXPECT_EQ(c.fromMe, b->isFromMe(c.m));
    EXPECT_EQ(c.showTime, b->isShowSendTime(c.m));
    EXPECT_EQ(c.group, b->isGroup(c.m));
    EXPECT_EQ(c.content, b->content(c.m));
    EXPECT_EQ(c.icon, b->icon(c.m));
    EXPECT_EQ(c.fromName, b->fromName(c.m));
    // For the room, toJid gives its room JID and uid its fromID, which is why the table expects
    // r@conf and u-cy.
    EXPECT_EQ(c.toJid, b->toJid(c.m));
    EXPECT_EQ(c.uid, b->uid(c.m));
    EXPECT_EQ(c.mid, b->mid(c.m));
    EXPECT_EQ(c.sent, b->sent(c.m));
  }
  EXPECT_EQ(1000.0, b->sendTime(one));
  EXPECT_EQ(2000.0, b->sendTime(room));
  qx::Clock::SetVirtual(true);
  // Both sides read the clock, so virtual time is used to keep the second from turning between the
  // two reads. It is switched off right after because the setting is static and would carry into
  // later tests.
  EXPECT_EQ(static_cast<double>(qx::Clock::WallSeconds()), b->sendTime(nullptr));
  qx::Clock::SetVirtual(false);

  // Parts: the stored ones, none when unset, a new unowned one for anything else.
  EXPECT_EQ(pic, b->imagemessage(one).get());
  EXPECT_EQ(nullptr, b->coursemessage(one).get());
  EXPECT_EQ(course, b->coursemessage(room).get());
  EXPECT_EQ(nullptr, b->qamessage(room).get());
  for (const qx::store::Object* m : {static_cast<const qx::store::Object*>(nullptr),
                                     static_cast<const qx::store::Object*>(course)}) {
    auto c = b->coursemessage(m);
    auto q = b->qamessage(m);
    auto i = b->imagemessage(m);
    // Null or a foreign object still gives a part whose fields can be read, while a real message
    // with the part unset gives null, as checked above.
    ASSERT_TRUE(c && q && i);
    EXPECT_EQ(nullptr, c->Owner());
    EXPECT_EQ("", c->title());
    EXPECT_EQ(nullptr, q->Owner());
    EXPECT_EQ(nullptr, i->Owner());
    EXPECT_FALSE(i->isVertical().has_value());
  }
  // Links are kept from both sides: a deleted part leaves its message without it.
  EXPECT_EQ(one, pic->messageinfo());
  EXPECT_EQ(room, course->messagegroupinfo());
  Ctx()->Delete(pic);
  EXPECT_EQ(nullptr, b->imagemessage(one).get());
  // An unset field comes back unset.
  QXMessageItem* bare = Ctx()->Insert<QXMessageItem>();
  EXPECT_FALSE(b->sent(bare).has_value());
  EXPECT_FALSE(b->sendTime(bare).has_value());
}

TEST_F(MsgBlock, ChatTypeNamesTheEntity) {
  struct Case { int chatType; const char* expect; };
  // 0 and 1 name an entity; the values just outside them give an empty string.
  const Case kCases[] = {{0, "QXMessageItem"}, {1, "QXGroupMessageItem"}, {2, ""}, {-1, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chatType);
    EXPECT_EQ(c.expect, QXMsgBlock::sharedInstance()->chatTypeStr(c.chatType));
  }
}

}  // namespace
}  // namespace qx::chatstore::test
