// Generic fetch, test and delete over a seeded chat store, with every predicate form the chat
// code uses, unsaved inserts included.
#include "iphone/Interaction/QXCoreDataUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::chatstore::test {
namespace {

// Seed() fills the store with a small set of objects for the predicate tests, and Keys() turns a
// fetch into sorted strings that a table can compare. The delete test and the test without a user
// set up their own state and do not need the seed.
class CoreDataUtils : public ChatStoreTest {
 protected:
  void Seed() {
    // Sign-in comes before the context is taken, because the objects belong to a signed-in user;
    // without one, fetches give no result at all.
    SignIn("ivy");
    auto* ctx = Ctx();
    // Returns the message so that notice() can attach a system notice to it.
    auto msg = [&](const char* mid, const char* from, const char* to, int type, bool showTime) {
      QXMessageItem* m = ctx->Insert<QXMessageItem>();
      m->setMID(mid);
      m->setFromJID(from);
      m->setToJID(to);
      m->setType(type);
      m->setIsShowSendTime(showTime);
      return m;
    };
    auto notice = [&](QXMessageItem* m, const char* room, bool skip, int state) {
      QXSysMessageItem* s = ctx->Insert<QXSysMessageItem>();
      s->setRoomJID(room);
      s->setSkip(skip);
      s->setState(state);
      s->setPassword("secret");
      // Predicates reach the notice's fields through this link, as in SELF.sysmessage.skip.
      m->setSysmessage(s);
    };
    msg("m1", "me@x", "ann@x", 0, true);
    msg("m2", "ann@x", "me@x", 0, false);
    msg("m3", "ann@x", "bob@x", 0, true);
    // The three saved notices differ in what the predicates test: s1 is open, s2 is skipped, and
    // s3 has state 1 and belongs to another room.
    notice(msg("s1", "sys@x", "me@x", 1, false), "r1@conf", false, 0);
    notice(msg("s2", "sys@x", "me@x", 1, false), "r1@conf", true, 0);
    notice(msg("s3", "sys@x", "me@x", 1, false), "r2@conf", false, 1);
    auto group = [&](const char* mid, const char* room, bool showTime) {
      QXGroupMessageItem* g = ctx->Insert<QXGroupMessageItem>();
      g->setMID(mid);
      g->setRoomJID(room);
      g->setIsShowSendTime(showTime);
    };
    group("g1", "r1@conf", true);
    group("g2", "r1@conf", false);
    group("g3", "r2@conf", true);
    auto dialogue = [&](const char* jid, const char* room, int flag) {
      QXDialogueItem* d = ctx->Insert<QXDialogueItem>();
      d->setFromJID(jid);
      d->setRoomJID(room);
      d->setFlag(flag);
    };
    // One entry has only a peer and the other only a room, which Keys() shows as "ann@x|" and
    // "|r1@conf".
    dialogue("ann@x", "", 0);
    dialogue("", "r1@conf", 1);
    ctx->Insert<QXUserItem>()->setJid("ann@x");
    QXGroupItem* gi = ctx->Insert<QXGroupItem>();
    gi->setRoomJID("r1@conf");
    // The id 100 links the room to its member below. Members are found by room id and not by room
    // JID.
    gi->setRoomID("100");
    QXMemberItem* mem = ctx->Insert<QXMemberItem>();
    mem->setRoomID("100");
    mem->setJid("ann@x");
    // A failure here leaves only Seed(); the test that called it still runs on, with the last two
    // objects missing.
    ASSERT_TRUE(ctx->Save(nullptr));
    // Unsaved from here: a new notice and a new room message must be seen too.
    notice(msg("s4", "sys@x", "me@x", 1, false), "r3@conf", false, 0);
    group("g4", "r1@conf", true);
  }
  std::vector<std::string> Keys(const std::string& entity, const char* format, const QXCoreDataUtils::Args& args) {
    auto found = QXCoreDataUtils::fetchManagedObjects(entity, format, args);
    // A refused fetch has no value, while a fetch without matches is an empty list. The marker
    // keeps the two apart in the table.
    if (!found) return {"<error>"};
    std::vector<std::string> out;
    for (qx::store::Object* o : *found) {
      // The class of each object decides which field names it. An object of a class not listed
      // here would be left out without a sign, so a new entity in the table needs a branch of its
      // own.
      if (auto* m = dynamic_cast<QXMessageItem*>(o)) out.push_back(m->mID());
      else if (auto* g = dynamic_cast<QXGroupMessageItem*>(o)) out.push_back(g->mID());
      else if (auto* d = dynamic_cast<QXDialogueItem*>(o)) out.push_back(d->fromJID() + "|" + d->roomJID());
      else if (auto* u = dynamic_cast<QXUserItem*>(o)) out.push_back(u->jid());
      else if (auto* r = dynamic_cast<QXGroupItem*>(o)) out.push_back(r->roomJID());
      else if (auto* e = dynamic_cast<QXMemberItem*>(o)) out.push_back(e->jid());
    }
    // Sorting makes the result independent of fetch order. The expected lists in the table must be
    // sorted too.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CoreDataUtils, EveryPredicateFormOfTheChatCode) {
  Seed();
  struct Case {
    const char* name;
    const char* entity;
    const char* format;
    QXCoreDataUtils::Args args;
    std::vector<std::string> expect;
  };
  // The first row narrows down like this: sys@x with type 1 gives s1 to s4, room r1@conf leaves s1
  // and s2, and skip == 0 leaves s1. The odd spaces and the single = are part of the forms being
  // tested. An argument that contains quotes is compared as plain text, so it gives an empty list
  // and not an error. An unknown attribute, operator or entity gives an error.
  const Case kCases[] = {
      {"unanswered notice", "QXMessageItem",
       "(fromJID == %@ ) AND (type == %d )  AND (SELF.sysmessage.roomJID == %@ ) AND (SELF.sysmessage.skip == 0) "
       "AND (SELF.sysmessage.state == 0)",
       {"sys@x", 1, "r1@conf"}, {"s1"}},
      {"unanswered notice, unsaved", "QXMessageItem",
       "(fromJID == %@ ) AND (type == %d )  AND (SELF.sysmessage.roomJID == %@ ) AND (SELF.sysmessage.skip == 0) "
       "AND (SELF.sysmessage.state == 0)",
       {"sys@x", 1, "r3@conf"}, {"s4"}},
      {"notices not skipped", "QXMessageItem", "(fromJID == %@ ) AND (SELF.sysmessage.skip == 0)", {"sys@x"},
       {"s1", "s3", "s4"}},
      {"room messages", "QXGroupMessageItem", "roomJID == %@", {"r1@conf"}, {"g1", "g2", "g4"}},
      {"no space before ==", "QXGroupMessageItem", "roomJID== %@", {"r2@conf"}, {"g3"}},
      {"room times shown", "QXGroupMessageItem", " (roomJID == %@) AND (isShowSendTime == 1)", {"r1@conf"},
       {"g1", "g4"}},
      {"conversation", "QXMessageItem", " (fromJID == %@)  OR (toJID == %@) ", {"ann@x", "ann@x"}, {"m1", "m2", "m3"}},
      {"one direction", "QXMessageItem", " (fromJID == %@)  AND (toJID == %@) ", {"ann@x", "bob@x"}, {"m3"}},
      {"conversation times shown", "QXMessageItem", " ((fromJID == %@)  OR (toJID == %@)) AND (isShowSendTime == 1)",
       {"ann@x", "ann@x"}, {"m1", "m3"}},
      {"by mID", "QXMessageItem", "mID == %@", {"m2"}, {"m2"}},
      {"from others", "QXMessageItem", "fromJID != %@", {"sys@x"}, {"m1", "m2", "m3"}},
      {"from one", "QXMessageItem", "fromJID == %@", {"me@x"}, {"m1"}},
      {"room entry", "QXDialogueItem", "(roomJID = %@) AND (flag = 1)", {"r1@conf"}, {"|r1@conf"}},
      {"peer entry", "QXDialogueItem", "(fromJID = %@) AND (flag = 0)", {"ann@x"}, {"ann@x|"}},
      {"peer entry ==", "QXDialogueItem", "(fromJID == %@) AND (flag == 0)", {"ann@x"}, {"ann@x|"}},
      {"room entries", "QXDialogueItem", "flag == 1", {}, {"|r1@conf"}},
      {"profile", "QXUserItem", "jid == %@", {"ann@x"}, {"ann@x"}},
      {"room cache", "QXGroupItem", "roomJID == %@", {"r1@conf"}, {"r1@conf"}},
      {"room by id", "QXGroupItem", "roomID == %@", {"100"}, {"r1@conf"}},
      {"members", "QXMemberItem", "roomID == %@", {"100"}, {"ann@x"}},
      {"injection is literal", "QXUserItem", "jid == %@", {"x' OR 1=1 --"}, {}},
      {"unknown attribute", "QXUserItem", "colour == %@", {"x"}, {"<error>"}},
      {"unknown operator", "QXUserItem", "jid LIKE %@", {"x"}, {"<error>"}},
      {"unknown entity", "QXNothing", "jid == %@", {"x"}, {"<error>"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, Keys(c.entity, c.format, c.args));
  }
  // s4 was inserted after the save, so the existence test must see unsaved objects as well.
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMessageItem", "mID == %@", {"s4"}));
  EXPECT_FALSE(QXCoreDataUtils::existManagedObject("QXMessageItem", "mID == %@", {"zz"}));
  // m1 exists, so null here comes from the refused LIKE and not from a missing object.
  EXPECT_EQ(nullptr, QXCoreDataUtils::fetchManagedObject("QXMessageItem", "mID LIKE %@", {"m1"}));
  // Without a predicate every object is returned: seven messages (m1 to m3, s1 to s4) and four
  // room messages (g1 to g4), 11 in all.
  EXPECT_EQ(11u, QXCoreDataUtils::fetchManagedObjects("QXMessageItem")->size() +
                     QXCoreDataUtils::fetchManagedObjects("QXGroupMessageItem")->size());
}

TEST_F(CoreDataUtils, ClearHelpersDeleteEveryMatch) {
  SignIn("jon");
  struct Case { const char* name; bool single; };
  // In spite of its singular name, clearManagedObject must also delete every match, so both
  // helpers get the same 250 objects.
  const Case kCases[] = {{"clearManagedObjects", false}, {"clearManagedObject", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 250; ++i) {
      QXMemberItem* m = Ctx()->Insert<QXMemberItem>();
      m->setRoomID("stale");
      m->setJid("u" + std::to_string(i));
    }
    // This object must outlive each round. As nothing removes it, the second round adds another
    // one.
    Ctx()->Insert<QXMemberItem>()->setRoomID("other");
    // The objects are saved first, so that the check for pending changes below shows that the
    // helper saved its deletions.
    ASSERT_TRUE(Ctx()->Save(nullptr));
    size_t n = c.single ? QXCoreDataUtils::clearManagedObject("QXMemberItem", "roomID == %@", {"stale"})
                        : QXCoreDataUtils::clearManagedObjects("QXMemberItem", "roomID == %@", {"stale"});
    // The return value is the number of objects deleted.
    EXPECT_EQ(250u, n);
    EXPECT_FALSE(Ctx()->HasChanges());  // saved
    EXPECT_FALSE(QXCoreDataUtils::existManagedObject("QXMemberItem", "roomID == %@", {"stale"}));
    EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMemberItem", "roomID == %@", {"other"}));
  }
  // A refused predicate deletes nothing (it never widens to "every object").
  EXPECT_EQ(0u, QXCoreDataUtils::clearManagedObjects("QXMemberItem", "roomID LIKE %@", {"o%"}));
  // An unknown attribute is refused in the same way, although "other" would match the remaining
  // objects by room id.
  EXPECT_EQ(0u, QXCoreDataUtils::clearManagedObjects("QXMemberItem", "nope == %@", {"other"}));
  // One "other" object is left from each of the two rounds.
  EXPECT_EQ(2u, QXCoreDataUtils::fetchManagedObjects("QXMemberItem")->size());
}

TEST_F(CoreDataUtils, NoUserMeansNoObjects) {
  SignOut();
  // Without a user the result has no value at all, which differs from an empty list.
  EXPECT_FALSE(QXCoreDataUtils::fetchManagedObjects("QXMemberItem").has_value());
  EXPECT_FALSE(QXCoreDataUtils::existManagedObject("QXMemberItem", nullptr));
  // The other two helpers have no way to report the missing user, so they answer false and 0. A
  // null format means no predicate.
  EXPECT_EQ(0u, QXCoreDataUtils::clearManagedObjects("QXMemberItem", nullptr));
}

}  // namespace
}  // namespace qx::chatstore::test
