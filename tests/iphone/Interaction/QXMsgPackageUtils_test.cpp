// The chat message builders and the stanza of a stored message: what each kind stores, the
// elements and the order of their attributes on the way out, and the send-time rule on the
// virtual clock.
#include "iphone/Interaction/QXMsgPackageUtils.h"

#include <gtest/gtest.h>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXParseXmppMessage.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/foundation/clock.h"
#include "tests/iphone/Interaction/shareditem_testutil.h"

namespace qx::chatstore::test {
namespace {

using MsgPackageUtils = SharedItemTest;

// Each builder runs for both chat types. Type 0 has to come back as a QXMessageItem and type 1 as
// a QXGroupMessageItem, and the dynamic_cast turns a wrong class into null. Fields shared by all
// kinds are checked in the loop. Those special to pictures and courses are checked after it by
// index into kCases, so reordering the rows would point those checks at the wrong kind.
TEST_F(MsgPackageUtils, EachKindStoresItsFieldsAsSending) {
  Me();
  TClassItem course = Course();
  TQAItem question = Question("Bob B");
  struct Case {
    const char* name;
    // The chat type is an argument so that one row serves both the one-to-one and the room pass.
    // The rows for course and question capture the records by reference, so these must be declared
    // before the table.
    std::function<QXBaseItem*(int chatType)> build;
    int type;
  };
  const Case kCases[] = {
      {"text", [](int t) { return QXMsgPackageUtils::packageMessageWithContent("hi", t, "Bob", "bob@localhost"); }, 0},
      {"picture", [](int t) { return QXMsgPackageUtils::packageMessageWithImage("/c/p.png", t, "Bob", "bob@localhost", true); }, 11},
      {"course", [&](int t) { return QXMsgPackageUtils::packageMessageWithCourse(&course, t, "Bob", "bob@localhost"); }, 10},
      {"question", [&](int t) { return QXMsgPackageUtils::packageMessageWithQa(&question, t, "Bob", "bob@localhost"); }, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* one = dynamic_cast<QXMessageItem*>(c.build(0));
    ASSERT_NE(one, nullptr);
    // The test never calls Save, so a clean context here means that the builder saved before it
    // returned.
    EXPECT_FALSE(one->HasChanges()) << "saved";
    EXPECT_EQ(one->fromJID(), "alice@localhost");
    EXPECT_EQ(one->fromName(), "Alice A");
    EXPECT_EQ(one->uID(), "u-alice");
    EXPECT_EQ(one->icon(), "http://h/a.png");
    EXPECT_TRUE(one->isFromMe());
    EXPECT_EQ(one->toJID(), "bob@localhost");
    EXPECT_EQ(one->toName(), "Bob");
    // A newly inserted message has no value in sent at all (see NewObjectsCarryTheDefaults), so 0
    // is a value the builder must have written.
    EXPECT_EQ(one->sent(), 0);
    EXPECT_EQ(one->mID().size(), 36u);
    EXPECT_EQ(one->type(), c.type);
    auto* room = dynamic_cast<QXGroupMessageItem*>(c.build(1));
    ASSERT_NE(room, nullptr);
    // The same arguments land in other fields for a room: the jid and name that filled toJID and
    // toName go to roomJID and roomName, and the sender's id is read from fromID instead of uID.
    EXPECT_EQ(room->fromID(), "u-alice");
    EXPECT_EQ(room->roomJID(), "bob@localhost");
    EXPECT_EQ(room->roomName(), "Bob");
    EXPECT_EQ(room->sent(), 0);
    EXPECT_NE(room->mID(), one->mID());
    EXPECT_EQ(room->type(), c.type);
  }
  // A plain static_cast will do, because the loop has already checked the class returned for chat
  // type 0.
  auto* pic = static_cast<QXMessageItem*>(kCases[1].build(0));
  ASSERT_NE(pic->imageMessage(), nullptr);
  EXPECT_EQ(pic->content(), "/c/p.png");
  EXPECT_EQ(pic->imageMessage()->isVertical(), 1);
  // The local path sits in the message's content. The part's url stays empty, as no upload has
  // taken place.
  EXPECT_EQ(pic->imageMessage()->url(), "");
  auto* share = static_cast<QXMessageItem*>(kCases[2].build(0));
  ASSERT_NE(share->coursemessage(), nullptr);
  EXPECT_EQ(share->coursemessage()->model(), "3");
  EXPECT_EQ(share->coursemessage()->icon(), "http://h/t.png") << "the thumbnail, not the image";
  // A course share keeps its data in the linked part, so the message has no text of its own.
  EXPECT_EQ(share->content(), "");
}

// Returning null is not enough for a refused call: the store must look as if the call had never
// been made. A builder therefore has to check the chat type and the record before it inserts a
// message or a part, or take back what it inserted.
TEST_F(MsgPackageUtils, BadChatTypeOrRecordStoresNothing) {
  TClassItem course = Course();
  TQAItem question = Question("");
  struct Case {
    const char* name;
    std::function<QXBaseItem*()> build;
  };
  const Case kCases[] = {
      {"text of type 2", [] { return QXMsgPackageUtils::packageMessageWithContent("hi", 2, "B", "b@x"); }},
      {"picture of type -1", [] { return QXMsgPackageUtils::packageMessageWithImage("/p", -1, "B", "b@x", false); }},
      {"course of type 2", [&] { return QXMsgPackageUtils::packageMessageWithCourse(&course, 2, "B", "b@x"); }},
      {"question of type 2", [&] { return QXMsgPackageUtils::packageMessageWithQa(&question, 2, "B", "b@x"); }},
      {"no course", [] { return QXMsgPackageUtils::packageMessageWithCourse(nullptr, 0, "B", "b@x"); }},
      {"no question", [] { return QXMsgPackageUtils::packageMessageWithQa(nullptr, 1, "B", "b@x"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.build(), nullptr);
    // This catches objects inserted but left unsaved. The counts below include the three part
    // entities, so a part stored without its message would show up as well.
    EXPECT_FALSE(Ctx()->HasChanges());
    EXPECT_EQ(Count("QXMessageItem") + Count("QXGroupMessageItem") + Count("QXCourseMessageItem") +
                  Count("QXQaMessageItem") + Count("QXImageMessageItem"),
              0u);
  }
}

// Me() is not called here. The message is stored all the same, and its stanza keeps the userinfo
// element with all three attributes present but empty.
TEST_F(MsgPackageUtils, WithoutACurrentUserTheSenderFieldsAreEmpty) {
  auto* m = static_cast<QXMessageItem*>(QXMsgPackageUtils::packageMessageWithContent("hi", 0, "B", "b@x"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fromName(), "");
  EXPECT_EQ(m->uID(), "");
  qx::xmpp::Message x = QXMsgPackageUtils::packageXmppMessage(m);
  ASSERT_EQ(x.children.size(), 1u);
  // The size check matters because the loop alone would also pass on an element without
  // attributes.
  ASSERT_EQ(x.children[0].attributes.size(), 3u);
  for (const auto& a : x.children[0].attributes) EXPECT_EQ(a.second, "") << a.first;
}

// The stanza as written, attributes in order: the wire format's golden texts.
TEST_F(MsgPackageUtils, StanzaOfEachKindWithAttributesInOrder) {
  // The id, name and icon expected in every userinfo element below come from this user.
  Me();
  TClassItem course = Course();
  TQAItem question = Question("");
  struct Case {
    const char* name;
    std::function<QXBaseItem*()> build;
    const char* type;
    bool body;
    // Empty for kinds that send no item element. Otherwise the attribute names start at index 2,
    // after name and namespace: the question row has 6 entries, so 4 attributes are expected and
    // attribute i is compared with entry i + 2.
    std::vector<std::string> item;  // name, namespace, then attribute names in order
  };
  const Case kCases[] = {
      {"one-to-one text", [] { return QXMsgPackageUtils::packageMessageWithContent("hi <b>", 0, "Bob", "bob@localhost"); },
       "chat", true, {}},
      {"room course share", [&] { return QXMsgPackageUtils::packageMessageWithCourse(&course, 1, "Room", "r@conference.localhost"); },
       "groupchat", false, {"browseitem", "xmpp:tolvane:share", "model", "title", "desc", "icon", "id", "flag"}},
      {"question share", [&] { return QXMsgPackageUtils::packageMessageWithQa(&question, 0, "Bob", "bob@localhost"); },
       "chat", false, {"qaitem", "xmpp:tolvane:qa", "qaname", "question", "qaimage", "id"}},
      {"picture before upload keeps its path", [] { return QXMsgPackageUtils::packageMessageWithImage("/c/p.png", 0, "Bob", "bob@localhost", false); },
       "chat", true, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXBaseItem* stored = c.build();
    ASSERT_NE(stored, nullptr);
    qx::xmpp::Message x = QXMsgPackageUtils::packageXmppMessage(stored);
    EXPECT_EQ(x.type, c.type);
    // QXMsgBlock reads the id and the address from either message class, so these lines serve the
    // one-to-one rows and the room row alike.
    EXPECT_EQ(x.id, QXMsgBlock::sharedInstance()->mid(stored));
    EXPECT_EQ(x.to, QXMsgBlock::sharedInstance()->toJid(stored));
    // Shares go out without a body, while a text and a picture not yet uploaded have one.
    EXPECT_EQ(x.hasBody, c.body);
    ASSERT_GE(x.children.size(), 1u);
    const qx::xmpp::Element& info = x.children[0];
    EXPECT_EQ(info.name, "userinfo");
    EXPECT_EQ(info.xmlns, "xmpp:tolvane");
    ASSERT_EQ(info.attributes.size(), 3u);
    // Attributes are a list of pairs, so comparing by index pins their order as well as their
    // values.
    EXPECT_EQ(info.attributes[0], (std::pair<std::string, std::string>("id", "u-alice")));
    EXPECT_EQ(info.attributes[1], (std::pair<std::string, std::string>("name", "Alice A")));
    EXPECT_EQ(info.attributes[2], (std::pair<std::string, std::string>("icon", "http://h/a.png")));
    if (c.item.empty()) {
      // No second child may appear, so a picture without a url must not produce an imageitem
      // element.
      EXPECT_EQ(x.children.size(), 1u);
      continue;
    }
    ASSERT_EQ(x.children.size(), 2u);
    const qx::xmpp::Element& item = x.children[1];
    EXPECT_EQ(item.name, c.item[0]);
    EXPECT_EQ(item.xmlns, c.item[1]);
    ASSERT_EQ(item.attributes.size(), c.item.size() - 2);
    for (size_t i = 0; i < item.attributes.size(); ++i) EXPECT_EQ(item.attributes[i].first, c.item[i + 2]);
  }
  // The loop compared only attribute names, so the values are checked here on newly built
  // messages.
  QXBaseItem* share = kCases[1].build();
  qx::xmpp::Message x = QXMsgPackageUtils::packageXmppMessage(share);
  EXPECT_EQ(x.children[1].Attribute("model"), "3");
  // The element holds the title unescaped. That such characters also survive being written as text
  // is covered by the round trip in the parse tests.
  EXPECT_EQ(x.children[1].Attribute("title"), "Safety & <you>");
  EXPECT_EQ(x.children[1].Attribute("icon"), "http://h/t.png");
  EXPECT_EQ(x.children[1].Attribute("flag"), "course");
  QXBaseItem* qa = kCases[2].build();
  x = QXMsgPackageUtils::packageXmppMessage(qa);
  EXPECT_EQ(x.children[1].Attribute("qaname"), "bob") << "the user name when the full name is empty";
  EXPECT_EQ(x.children[1].Attribute("qaimage"), "http://h/q_s.png");
}

TEST_F(MsgPackageUtils, PictureElementAttributesInOrder) {
  // The part is built without a message and given its urls by hand, since the picture in the
  // stanza table has no url and so never reaches this element.
  QXImageMessageItem* part = QXMsgPackageUtils::packageImageMessageWithVertical(true);
  part->setUrl("http://h/p.jpg");
  part->setThumb_url("http://h/p_s.jpg");
  qx::xmpp::Element e = QXMsgPackageUtils::packageImageXMLElement(part);
  EXPECT_EQ(e.name, "imageitem");
  EXPECT_EQ(e.xmlns, "xmpp:tolvane:image");
  std::vector<std::pair<std::string, std::string>> want = {
      {"vertical", "1"}, {"url", "http://h/p.jpg"}, {"thumb_url", "http://h/p_s.jpg"}};
  EXPECT_EQ(e.attributes, want);
  // The flag is stored as a number and written as "1" or "0", two of the spellings that
  // VerticalReadsByItsRule covers on the reading side.
  part->setIsVertical(0);
  EXPECT_EQ(QXMsgPackageUtils::packageImageXMLElement(part).Attribute("vertical"), "0");
}

// Shown at 10:00:00: 10:05:00 does not show its time, 10:05:01 does.
TEST_F(MsgPackageUtils, SendTimeRuleOnTheVirtualClock) {
  struct Case { const char* name; int chatType; const char* jid; };
  const Case kCases[] = {{"one-to-one", 0, "bob@localhost"}, {"room", 1, "r@conference.localhost"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Read from the clock for each row, because the first row moves it on by 301 seconds before
    // the second one starts.
    double start = static_cast<double>(qx::Clock::WallSeconds());
    EXPECT_TRUE(QXCoreDataUtils::isRequireSortMsgWithJid(c.jid, c.chatType, start)) << "nothing shown yet";
    QXBaseItem* first = QXMsgPackageUtils::packageMessageWithContent("1", c.chatType, "n", c.jid);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QXMsgBlock::sharedInstance()->isShowSendTime(first));
    qx::Clock::Advance(300);
    QXBaseItem* second = QXMsgPackageUtils::packageMessageWithContent("2", c.chatType, "n", c.jid);
    EXPECT_FALSE(QXMsgBlock::sharedInstance()->isShowSendTime(second)) << "exactly 300 s later";
    // The third message comes 1 s after the second but 301 s after the first. It shows its time,
    // so the gap is measured from the last message that showed one, and the hidden second message
    // does not restart the count.
    qx::Clock::Advance(1);
    QXBaseItem* third = QXMsgPackageUtils::packageMessageWithContent("3", c.chatType, "n", c.jid);
    EXPECT_TRUE(QXMsgBlock::sharedInstance()->isShowSendTime(third)) << "301 s after the last shown";
    EXPECT_TRUE(QXCoreDataUtils::isRequireSortMsgWithJid("other@localhost", c.chatType, start))
        << "another conversation";
  }
  // A message the peer sent counts for a one-to-one conversation too.
  double now = static_cast<double>(qx::Clock::WallSeconds());
  // The builders above put the peer in toJID; here the peer is in fromJID, and the rule has to
  // match either side. The item is not saved, so pending objects must count too.
  QXMessageItem* in = Ctx()->Insert<QXMessageItem>();
  in->setFromJID("carol@localhost");
  in->setToJID("alice@localhost");
  in->setSendTime(now);
  in->setIsShowSendTime(true);
  // 10 s after a shown message is well inside the 300 s limit.
  EXPECT_FALSE(QXCoreDataUtils::isRequireSortMsgWithJid("carol@localhost", 0, now + 10));
  // Jid and time are the same as in the check before, so the different answer comes from the chat
  // type alone.
  EXPECT_TRUE(QXCoreDataUtils::isRequireSortMsgWithJid("carol@localhost", 7, now + 10)) << "no such type";
}

}  // namespace
}  // namespace qx::chatstore::test
