// Shared by the tests of shared messages: signed in with a profile of one's own, and the course
// and question such a message is built from.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::chatstore::test {

/// Signed in as alice with virtual time, with the items a shared message is built from.
class SharedItemTest : public ChatStoreTest {
 protected:
  void SetUp() override {
    ChatStoreTest::SetUp();
    UseVirtualTime();
    SignIn("alice");
    QXSettings::GetInstance()->SetXMPPJid("alice@localhost");
    ASSERT_NE(Ctx(), nullptr);
  }
  void Me() {
    QXUserItem* me = Ctx()->Insert<QXUserItem>();
    me->setName("Alice A");
    me->setUid("u-alice");
    me->setIcon("http://h/a.png");
    me->setJid("alice@localhost");
    std::string error;
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
    XMPPChatMessageCoreDataStorage::sharedInstance()->setCurrUser(me);
  }
  size_t Count(const char* entity) {
    auto all = QXCoreDataUtils::fetchManagedObjects(entity);
    return all ? all->size() : 0;
  }
  static TClassItem Course() {
    TClassItem c;
    std::snprintf(c.id, sizeof c.id, "%s", "c-42");
    std::snprintf(c.flag, sizeof c.flag, "%s", "course");
    std::snprintf(c.title, sizeof c.title, "%s", "Safety & <you>");
    std::snprintf(c.thumbs, sizeof c.thumbs, "%s", "http://h/t.png");
    std::snprintf(c.image, sizeof c.image, "%s", "http://h/big.png");
    std::snprintf(c.description, sizeof c.description, "%s", "about \"it\"");
    c.model = 3;
    return c;
  }
  static TQAItem Question(const char* fullname) {
    TQAItem q;
    q.id = "q-7";
    q.question = "为什么?";
    q.questioner_username = "bob";
    q.questioner_fullname = fullname;
    q.thumburl = "http://h/q_s.png";
    q.pic_url = "http://h/q.png";
    return q;
  }
};

}  // namespace qx::chatstore::test
