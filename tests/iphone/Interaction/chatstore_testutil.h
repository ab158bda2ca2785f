// Shared by the chat store's tests: a fixture that signs a user in (a fresh folder each time)
// and closes the store afterwards.
#pragma once
#include <string>

#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "tests/support/testenv.h"

namespace qx::chatstore::test {

class ChatStoreTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  }
  void TearDown() override {
    XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
    SignOut();
    LoopTest::TearDown();
  }
  /// Signs the user in with an empty folder; answers the folder.
  std::string SignIn(const char* user) {
    QXSettings::GetInstance()->SetCustomer("demo");
    QXSettings::GetInstance()->SetUserName(user);
    QXGlobal::TheOne()->SetSessionID(QXString("sid"));
    std::string dir;
    QXGlobal::TheOne()->GetKnownUserDir(&dir);
    qx::test::RemoveTree(dir);
    QXGlobal::TheOne()->GetKnownUserDir(&dir);
    return dir;
  }
  void SignOut() { QXGlobal::TheOne()->SetSessionID(QXString("")); }
  qx::store::Context* Ctx() {
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }
};

}  // namespace qx::chatstore::test
