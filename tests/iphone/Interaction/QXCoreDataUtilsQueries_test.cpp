// The room cache, filters and counts over a seeded chat store: what a cache write keeps and
// takes, which conversations follow the room list, keywords by name and pinyin, managers
// first, the unread sum with its one notice, and the unanswered-notice test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

// Tests seed rooms and conversations through Room() and Dialogue(), call Save() where the stored
// state matters, and then run one of the utilities and read the result back. The signed-in account
// is alice@example and the manager account admin@example; the picture and notice tests depend on
// these two names.
class QueriesTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    QXSettings::GetInstance()->SetXMPPJid("alice@example");
    QXSettings::GetInstance()->SetXMPPManager("admin@example");
    qx::UserDefaults::Standard().SetString("conferenceHost", "");
    // A fatal failure here keeps the test body from running, so the helpers below may use the
    // context without checking it.
    ASSERT_NE(Ctx(), nullptr);
  }
  void TearDown() override {
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    ServerTest::TearDown();
  }
  static qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
  static QXGroupItem* Room(const std::string& jid, const std::string& name, int joined = 0) {
    QXGroupItem* r = Ctx()->Insert<QXGroupItem>();
    r->setRoomJID(jid);
    r->setRoomID(jid.substr(0, jid.find('@')));
    r->setRoomName(name);
    // Rooms and conversations both start with the password "old", so a test can tell whether a new
    // one has reached them.
    r->setPassword("old");
    r->setIsJoined(joined);
    return r;
  }
  static QXDialogueItem* Dialogue(const std::string& jid, int flag, int unread = 0) {
    QXDialogueItem* d = Ctx()->Insert<QXDialogueItem>();
    // A room conversation (flag 1) keeps its JID in the room field and any other in the peer
    // field. The lookups by room JID and by peer JID depend on this split.
    if (flag == 1) d->setRoomJID(jid);
    else d->setFromJID(jid);
    d->setFlag(flag);
    d->setUnread(unread);
    d->setIsJoined(1);
    d->setPassword("old");
    return d;
  }
  static void Save() {
    std::string error;
    // A fatal failure inside a helper leaves only the helper. The calling test goes on, but is
    // marked as failed.
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  static QXGroupItem* Cached(const std::string& jid) {
    // The cast is valid because the entity name fixes the class. A missing room stays null.
    return static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {jid}));
  }
  static std::vector<std::string> RoomNames(const std::vector<QXGroupItem*>& rooms) {
    std::vector<std::string> out;
    for (QXGroupItem* r : rooms) out.push_back(r->roomName());
    return out;
  }
  static size_t Count(const std::string& entity) {
    auto all = QXCoreDataUtils::fetchManagedObjects(entity);
    // A failed fetch counts as 0, so a test that expects 0 cannot tell it from an empty store.
    return all ? all->size() : 0;
  }
};

TEST_F(QueriesTest, CacheWriterTakesServerValuesAndKeepsJoinedMark) {
  struct Case {
    const char* name;
    const char* jid;
    bool reset;
    // Only a log-in (reset true) takes the mark away: g1 goes from 1 to 0 with reset and stays at
    // 1 without it. A new room starts at 0.
    int roomJoined;      // the cached room's mark afterwards
    int dialogueJoined;  // its conversation's, -1 when it has none
  };
  const Case kCases[] = {
      {"refresh of a joined room", "g1@conference.example", false, 1, 1},
      {"log-in of a joined room", "g1@conference.example", true, 0, 0},
      {"refresh of a room never joined", "g2@conference.example", false, 0, -1},
      {"room seen for the first time", "g9@conference.example", false, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every row starts from the same two rooms and one conversation. Without clearing, g1 would be
    // in the store twice from the second row on.
    QXCoreDataUtils::clearManagedObjects(QXGroupItem::Desc().name, nullptr);
    QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, nullptr);
    Room("g1@conference.example", "Old", 1);
    Room("g2@conference.example", "Never", 0);
    Dialogue("g1@conference.example", 1);
    // Saved here, so that the check for pending changes at the end of the row speaks only about
    // the cache writer.
    Save();
    TGroupInfoItem record;
    record.jid = c.jid;
    record.id = "new-id";
    record.name = "New name";
    record.desc = "New desc";
    record.icon = "http://x/new.png";
    record.pwd = "changed";
    QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(record, c.reset);
    QXGroupItem* room = Cached(c.jid);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->roomName(), "New name");
    EXPECT_EQ(room->desc(), "New desc");
    EXPECT_EQ(room->icon(), "http://x/new.png");
    EXPECT_EQ(room->password(), "changed");
    EXPECT_EQ(room->roomID(), "new-id");
    // A mark that was never set reads as -1 and so fails against both 0 and 1.
    EXPECT_EQ(room->isJoined().value_or(-1), c.roomJoined);
    QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(c.jid);
    // The writer updates a conversation that exists but does not start one: g2 and g9 still have
    // none afterwards.
    if (c.dialogueJoined < 0) {
      EXPECT_EQ(d, nullptr);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->isJoined().value_or(-1), c.dialogueJoined);
      // The new password and picture must reach the conversation too, because it holds its own
      // copies of both.
      EXPECT_EQ(d->password(), "changed");
      EXPECT_EQ(d->icon(), "http://x/new.png");
    }
    EXPECT_FALSE(Ctx()->HasChanges());
  }

  // A record without a JID and an id keep the cache as it is.
  size_t rooms = Count(QXGroupItem::Desc().name);
  // With neither JID nor id, even a write with reset adds no room.
  TGroupInfoItem nameless;
  nameless.name = "x";
  QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(nameless, true);
  EXPECT_EQ(Count(QXGroupItem::Desc().name), rooms);
  // This record has a JID but an empty id. The room seeded in the last row must keep its id g1 and
  // not have it blanked.
  TGroupInfoItem noId;
  noId.jid = "g1@conference.example";
  QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(noId, false);
  EXPECT_EQ(Cached("g1@conference.example")->roomID(), "g1");
}

TEST_F(QueriesTest, NoticeCachesANewRoomOnce) {
  // The notice is never saved here; the cache function reads the object it is given.
  QXSysMessageItem* notice = Ctx()->Insert<QXSysMessageItem>();
  notice->setRoomJID("g5@conference.example");
  notice->setRoomID("g5");
  notice->setRoomName("Five");
  notice->setPassword("p5");
  QXCoreDataUtils::saveGruopCacheFromSystemMessage(*notice);
  // The second call must find the room made by the first one, so the count stays at 1.
  QXCoreDataUtils::saveGruopCacheFromSystemMessage(*notice);
  EXPECT_EQ(Count(QXGroupItem::Desc().name), 1u);
  EXPECT_EQ(Cached("g5@conference.example")->password(), "p5");
  // Without a room JID there is nothing to store the room under, so the count does not change.
  notice->setRoomJID("");
  QXCoreDataUtils::saveGruopCacheFromSystemMessage(*notice);
  EXPECT_EQ(Count(QXGroupItem::Desc().name), 1u);
}

TEST_F(QueriesTest, RoomListDecidesWhichRoomsStay) {
  struct Case {
    const char* name;
    const char* variant;  // of the 800 reply
    // Cached rooms that remain, not the rooms listed. g2 is on the list but was never cached, and
    // pruning does not add it.
    std::vector<std::string> rooms;
    // Conversations left of the five seeded. The empty list removes g1 and g3, which leaves 3; a
    // list with g1 removes only g3, which leaves 4.
    size_t dialogues;
  };
  // Seeded: rooms g1, g3; conversations: one-to-one, g1 and g3 on the conference service, a
  // training class, and a room on another host.
  const Case kCases[] = {
      {"empty list", "empty", {}, 3},
      {"g1 and g2 listed", "", {"g1@conference.example"}, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXCoreDataUtils::clearManagedObjects(QXGroupItem::Desc().name, nullptr);
    QXCoreDataUtils::clearManagedObjects(QXDialogueItem::Desc().name, nullptr);
    Room("g1@conference.example", "One");
    Room("g3@conference.example", "Three");
    Dialogue("bob@example", 0);
    Dialogue("g1@conference.example", 1);
    Dialogue("g3@conference.example", 1);
    Dialogue("c7@train.example", 1);
    Dialogue("g4@conference.other", 1);
    Save();
    server.SetVariant("800", c.variant);
    QXGroup list;
    // The list reports its end through this listener, and the count lets the loop below wait for
    // it.
    struct : IMUpdateDataListener {
      int done = 0;
      void OnUpdateDataProgress(void*, int) override {}
      void OnUpdateDataFinish(void*, int) override { ++done; }
    } finish;
    list.SetListener(&finish);
    ASSERT_TRUE(list.RequestMyGroup());
    // Pruning compares the cache with what the list holds, so the answer must be in before it
    // starts.
    ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return finish.done > 0; }, 10));
    QXCoreDataUtils::removeNotExistGroupCache(list);
    std::vector<std::string> left;
    auto rooms = QXCoreDataUtils::fetchManagedObjects(QXGroupItem::Desc().name);
    ASSERT_TRUE(rooms.has_value());
    for (auto* o : *rooms) left.push_back(static_cast<QXGroupItem*>(o)->roomJID());
    EXPECT_EQ(left, c.rooms);
    EXPECT_EQ(Count(QXDialogueItem::Desc().name), c.dialogues);
    // The training class and the one-to-one conversation are on no room list, and must survive
    // even an empty one.
    EXPECT_NE(XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid("c7@train.example"),
              nullptr);
    EXPECT_NE(XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("bob@example"),
              nullptr);
  }
}

TEST_F(QueriesTest, RoomsFoundByNameOrPinyin) {
  Room("a@conference.example", "学习群");
  Room("b@conference.example", "Reading Club");
  Room("c@conference.example", "读书会");
  Room("d@conference.example", "Xuexi English");
  Save();
  struct Case {
    const char* name;
    const char* keyword;
    // Compared in order as well, so where two rooms match, 学习群 must come before Xuexi English as
    // seeded.
    std::vector<std::string> rooms;
  };
  // The names read xuexiqun (initials xxq) and dushuhui (dsh). "xiqun" is found inside xuexiqun,
  // across the syllable borders. "学x" contains a Chinese character, so it is compared with the
  // names alone and finds nothing. An empty keyword finds no room, unlike the contact filter,
  // which then returns everyone.
  const Case kCases[] = {
      {"initials", "xx", {"学习群"}},
      {"full pinyin in capitals", "XUEXI", {"学习群", "Xuexi English"}},
      {"pinyin across syllables", "xiqun", {"学习群"}},
      {"initials of another room", "dsh", {"读书会"}},
      {"chinese keyword compares names", "习群", {"学习群"}},
      {"chinese keyword never meets pinyin", "学x", {}},
      {"latin name", "club", {"Reading Club"}},
      {"empty keyword", "", {}},
      {"nothing", "zzz", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoomNames(QXCoreDataUtils::filterGroupCacheWithKeyword(c.keyword)), c.rooms);
  }
  // Search rows made from rooms have type 1 and are numbered from 0 in the order given. These
  // rooms were seeded without a description, so the row shows the localized default text.
  std::vector<QXSearchModel> rows =
      QXCoreDataUtils::packageSearchModel(QXCoreDataUtils::filterGroupCacheWithKeyword("xuexi"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].type, 1);
  EXPECT_EQ(rows[1].no, 1);
  EXPECT_EQ(rows[1].name, "Xuexi English");
  EXPECT_EQ(rows[1].desc, qx::Bundle::Main().LocalizedString("interact_search_group_default", ""));
  // Two empty strings would have passed the comparison above; this makes sure that there is a
  // text.
  EXPECT_FALSE(rows[1].desc.empty());
}

TEST_F(QueriesTest, ContactsFilteredManagersFirst) {
  std::vector<QXSearchModel> rows;
  const struct {
    const char* name;
    // A value above 0 marks a manager here; 0 and -1 are both ordinary members.
    int manager;
  } kPeople[] = {{"王小明", 0}, {"Wang Li", -1}, {"王强", 5}, {"Bob", 2}, {"汪洋", 2}};
  for (const auto& p : kPeople) {
    QXSearchModel m = QXSearchModel::model();
    m.name = p.name;
    m.manager = p.manager;
    rows.push_back(m);
  }
  struct Case {
    const char* name;
    const char* keyword;
    std::vector<std::string> names;
  };
  // For "wang" 王强 (5) and 汪洋 (2) move ahead of 王小明 (0) and Wang Li (-1), and Bob drops out. "wx"
  // fits the initials of wang xiao ming. The keyword 王 leaves out 汪洋, which sounds the same but is
  // written differently. An empty keyword returns all five in their old order, managers not moved.
  const Case kCases[] = {
      {"pinyin and latin, managers first", "wang", {"王强", "汪洋", "王小明", "Wang Li"}},
      {"initials", "wx", {"王小明"}},
      {"chinese", "王", {"王强", "王小明"}},
      {"empty keyword keeps order", "", {"王小明", "Wang Li", "王强", "Bob", "汪洋"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (const QXSearchModel& m : QXCoreDataUtils::filterContacts(rows, c.keyword)) names.push_back(m.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(QueriesTest, UnreadSumAndOneBadgeNotice) {
  // With no conversations the sum is 0 and not an error.
  EXPECT_EQ(QXCoreDataUtils::fetchUnreadAmount(), 0);
  Dialogue("bob@example", 0, 3);
  Dialogue("g1@conference.example", 1, 4);
  Save();
  // One-to-one and room conversations are added together: 3 + 4 = 7.
  EXPECT_EQ(QXCoreDataUtils::fetchUnreadAmount(), 7);
  Dialogue("carol@example", 0, 5);  // not saved yet
  // The unsaved conversation counts at once, 7 + 5 = 12. Saving it must not count it again, so the
  // sum stays at 12 afterwards.
  EXPECT_EQ(QXCoreDataUtils::fetchUnreadAmount(), 12);
  Save();
  EXPECT_EQ(QXCoreDataUtils::fetchUnreadAmount(), 12);

  int notices = 0;
  // Only the address of owner is used, as the key under which the observer is added and removed.
  int owner = 0;
  qx::NotificationCenter::Default().AddObserver(&owner, QXCoreDataUtils::kCountChange,
                                                [&](const qx::Notification&) { ++notices; });
  // The notice must go out even without a tab bar.
  QXCoreDataUtils::updateBadgeValueWithTabBar(nullptr);
  // Removed before the test ends, because the block refers to the local counter.
  qx::NotificationCenter::Default().RemoveObserver(&owner);
  EXPECT_EQ(notices, 1);
}

TEST_F(QueriesTest, UnansweredNoticeTest) {
  // Builds a message together with the system notice attached to it. Sender and type sit on the
  // message, while room, state and skip sit on the notice, so the test has to follow the link
  // between them.
  auto notice = [](int state, bool skip, int type, const char* from) {
    QXMessageItem* m = Ctx()->Insert<QXMessageItem>();
    m->setFromJID(from);
    m->setType(type);
    QXSysMessageItem* s = Ctx()->Insert<QXSysMessageItem>();
    s->setRoomJID("g1@conference.example");
    s->setState(state);
    s->setSkip(skip);
    m->setSysmessage(s);
  };
  // Each of these four misses exactly one condition for type 100, so a condition that is not
  // checked would turn the first expectation below true.
  notice(1, false, 100, "admin@example");  // answered
  notice(0, true, 100, "admin@example");   // skipped
  notice(0, false, 101, "admin@example");  // another number
  notice(0, false, 100, "eve@example");    // not from the manager account
  Save();
  EXPECT_FALSE(QXCoreDataUtils::existSystemMessageWithRoomJid("g1@conference.example", 100));
  // The third notice does count when its own type is asked for, so it was the type alone that kept
  // it out above.
  EXPECT_TRUE(QXCoreDataUtils::existSystemMessageWithRoomJid("g1@conference.example", 101));
  notice(0, false, 100, "admin@example");  // unsaved, unanswered
  // The notice just added has not been saved, yet it must be found.
  EXPECT_TRUE(QXCoreDataUtils::existSystemMessageWithRoomJid("g1@conference.example", 100));
  // The same notice does not count for another room.
  EXPECT_FALSE(QXCoreDataUtils::existSystemMessageWithRoomJid("g2@conference.example", 100));
}

TEST_F(QueriesTest, MembersAndOwnPicture) {
  TContactsItem person;
  person.uid = "u7";
  person.jid = "u7@example";
  person.name = "Seven";
  person.ismanager = 2;
  // The group id is passed separately, because the contact record does not hold the group it is
  // stored under.
  QXCoreDataUtils::saveGroupMembersWithTContactsItem(person, "g1");
  auto* member = static_cast<QXMemberItem*>(
      QXCoreDataUtils::fetchManagedObject(QXMemberItem::Desc().name, "roomID == %@", {std::string("g1")}));
  ASSERT_NE(member, nullptr);
  // The manager level and JID come from the stored member, and the second argument becomes the
  // row's no.
  QXSearchModel row = QXSearchModel::model().toMModel(*member, 3);
  EXPECT_EQ(row.manager, 2);
  EXPECT_EQ(row.jid, "u7@example");
  EXPECT_EQ(row.no, 3);
  EXPECT_EQ(row.phoneNum, "");

  QXUserItem* me = Ctx()->Insert<QXUserItem>();
  // This is the signed-in JID from SetUp(), which makes the row the user's own profile.
  me->setJid("alice@example");
  // A conversation under the user's own JID shows that the new picture is copied there as well as
  // to the profile.
  Dialogue("alice@example", 0);
  Save();
  QXCoreDataUtils::updateUserCacheWithIcon("http://x/me.png");
  EXPECT_EQ(me->icon(), "http://x/me.png");
  // The update also leaves the profile set as the current user.
  EXPECT_EQ(XMPPChatMessageCoreDataStorage::sharedInstance()->currUser(), me);
  EXPECT_EQ(XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("alice@example")->icon(),
            "http://x/me.png");
  // Everything was saved before the update, so no pending changes means that the update saved its
  // own.
  EXPECT_FALSE(Ctx()->HasChanges());
}

}  // namespace
