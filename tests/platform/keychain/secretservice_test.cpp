// The keychain over a real Secret Service (GNOME Keyring on a private bus): store, read,
// replace and delete; what an older items file holds moved into the service and out of the
// file; nothing lost when the service stops answering; the file where none answers.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/keychain/keychain.h"
#include "platform/keychain/secretservice.h"
#include "tests/support/testenv.h"
#include "tools/keyring/keyring.h"

namespace qx {
namespace {

// Drives the keychain through Keychain::Open and checks the outcome by two other routes: a
// SecretService connection that bypasses it, and a Keychain constructed directly on the items
// path, which works on the file. The tests share one keyring, so the fixture puts its bus and
// service back in order around each test and uses the test's name as the service name that keeps
// items apart. Several tests plant data in the file first, then expect the opened keychain to
// serve it with the file gone. Others stop the service or hide the bus before a call.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class SecretServiceKeychainTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, which is why the tests use keyring_ without a null
  // check.
  void SetUp() override {
    std::string why;
    keyring_ = test::Keyring::Shared(&why);
    ASSERT_NE(nullptr, keyring_) << why;
    keyring_->UseBus(true);
    ASSERT_TRUE(keyring_->StartService(&why)) << why;
    // The keyring outlives each test: every test keeps to services of its own.
    service_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and keyring_ can still be null then.
    if (!keyring_) return;
    keyring_->UseBus(true);
    std::string why;
    EXPECT_TRUE(keyring_->StartService(&why)) << why;
  }
  std::string Items() const { return dir_ / "keychain/items"; }
  // Reads a secret past the keychain, over a new connection for each call. A failure comes back as
  // text in angle brackets, such as "<no service>", so the caller's comparison fails and shows the
  // reason.
  std::string Direct(const std::string& account) {
    std::string secret;
    auto service = SecretService::Connect();
    if (!service) return "<no service>";
    int r = service->Lookup(service_, account, &secret);
    return r == SecretService::kOk ? secret : "<" + std::to_string(r) + ">";
  }

  // Borrowed from Keyring::Shared and not released here.
  test::Keyring* keyring_ = nullptr;
  std::string service_;
  test::TempDir dir_;
};

// The first keychain is closed before the second one reads, so no value can come from the memory
// of the object that stored it.
TEST_F(SecretServiceKeychainTest, StoreReadReplaceDelete) {
  std::string binary;
  // Appended byte by byte because the values include zero, at which a C string would end.
  for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
  struct Case { const char* name; std::string account, secret; };
  const Case kCases[] = {
      {"password", "zhang.san", "p@ss\tword\n中文"},
      {"derived key bytes", "wang.wu", binary},
      {"empty secret", "li.si", ""},
  };
  {
    std::unique_ptr<Keychain> kc = Keychain::Open(Items());
    ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
    for (const Case& c : kCases) ASSERT_EQ(Keychain::kOk, kc->Set(service_, c.account, c.secret)) << c.name;
  }
  std::unique_ptr<Keychain> kc = Keychain::Open(Items());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Matters for the empty secret: had `got` started empty, a Get that wrote nothing would pass.
    std::string got = "stale";
    EXPECT_EQ(Keychain::kOk, kc->Get(service_, c.account, &got));
    EXPECT_EQ(c.secret, got);
    EXPECT_EQ(c.secret, Direct(c.account)) << "kept by the service itself";
  }
  std::vector<std::string> accounts;
  EXPECT_EQ(Keychain::kOk, kc->Accounts(service_, &accounts));
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ((std::vector<std::string>{"li.si", "wang.wu", "zhang.san"}), accounts);

  ASSERT_EQ(Keychain::kOk, kc->Set(service_, "zhang.san", "new"));  // replaces, no second item
  EXPECT_EQ(Keychain::kOk, kc->Remove(service_, "li.si"));
  EXPECT_EQ(Keychain::kNotFound, kc->Remove(service_, "li.si"));
  std::string got;
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "zhang.san", &got));
  EXPECT_EQ("new", got);
  EXPECT_EQ(Keychain::kNotFound, kc->Get(service_, "li.si", &got));
  // `accounts` still holds the three earlier names; expecting exactly two shows that the call
  // replaces the contents and that the second Set of zhang.san added no duplicate.
  EXPECT_EQ(Keychain::kOk, kc->Accounts(service_, &accounts));
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ((std::vector<std::string>{"wang.wu", "zhang.san"}), accounts);
  EXPECT_EQ(Keychain::kBadInput, kc->Set("", "x", "s"));
  EXPECT_FALSE(Exists(Items())) << "no secret reached a file";
  EXPECT_FALSE(Exists(dir_ / "keychain")) << "nor even its folder";
}

// The items lie under two service names, so the move has to take the whole file and not just the
// service asked for. The file is looked at only after the first Get, which leaves open whether
// Open or Get does the moving.
TEST_F(SecretServiceKeychainTest, ItemsOfAnOlderFileMoveIntoTheService) {
  {
    // Constructed directly rather than through Open, so the items go to the file although the
    // service is running.
    Keychain file(Items());
    ASSERT_EQ(Keychain::kOk, file.Set(service_, "u", "first"));
    ASSERT_EQ(Keychain::kOk, file.Set(service_, "v", "second"));
    ASSERT_EQ(Keychain::kOk, file.Set("other-" + service_, "u", "third"));
  }
  // An item line has four tab-separated fields: the word item, service, account and secret. This
  // one stops after two.
  const std::string damagedLine = "item\tbroken\n";  // kept beside as the file's rules say
  {
    FILE* f = fopen(Items().c_str(), "a");
    ASSERT_NE(nullptr, f);
    fputs(damagedLine.c_str(), f);
    fclose(f);
  }
  std::unique_ptr<Keychain> kc = Keychain::Open(Items());
  ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
  std::string got;
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "v", &got));
  EXPECT_EQ("second", got);
  EXPECT_FALSE(Exists(Items())) << "the file is emptied and gone";
  const std::string beside = test::ReadFile(Items() + ".damaged");
  EXPECT_NE(std::string::npos, beside.find(damagedLine));
  EXPECT_EQ(std::string::npos, beside.find("second")) << "no moved secret kept beside";
  EXPECT_EQ("first", Direct("u"));
  EXPECT_EQ("second", Direct("v"));
  EXPECT_EQ(Keychain::kOk, kc->Get("other-" + service_, "u", &got)) << "every service's items";
  EXPECT_EQ("third", got);
  // The keyring outlives the test, so the item under the second name is taken out again.
  EXPECT_EQ(Keychain::kOk, kc->Remove("other-" + service_, "u"));
}

// A run over the file alone kept a damaged file whole beside the items, readable secrets and
// all; once those items are in the service only the unreadable lines stay beside.
TEST_F(SecretServiceKeychainTest, ADamagedCopyKeepsNoSecretOnceItsItemsMoved) {
  struct Case {
    const char* name;
    bool itemsMovedBefore;  // an earlier run moved the items file, the copy stayed whole
  };
  const Case kCases[] = {{"items still in the file", false}, {"items moved by an earlier run", true}};
  const std::string broken = "item\tbroken line\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RemoveTree(dir_ / "keychain");
    ASSERT_EQ(0, mkdir((dir_ / "keychain").c_str(), 0700));
    // The secret differs per case, so a value left in the service by the first case can't satisfy
    // the second.
    const std::string secret = std::string("clear secret of ") + c.name;
    ASSERT_TRUE(test::WriteFile(Items(), "quorbel-keychain\t1\nitem\t" + service_ + "\tu\t" + secret + "\n" + broken));
    ASSERT_EQ(0, chmod(Items().c_str(), 0600));
    {
      // Writing through the file keychain makes it meet the broken line and put the whole file
      // beside the items, the readable secret included.
      Keychain file(Items());
      ASSERT_EQ(Keychain::kOk, file.Set(service_, "v", "second"));
    }
    ASSERT_NE(std::string::npos, test::ReadFile(Items() + ".damaged").find(secret)) << "the copy as it was made";
    if (c.itemsMovedBefore) {
      // The Get moves the items away; the full copy is then written back by hand. From here the
      // secret is in the service and in the copy, with no items file left to point to it.
      std::unique_ptr<Keychain> earlier = Keychain::Open(Items());
      std::string got;
      ASSERT_EQ(Keychain::kOk, earlier->Get(service_, "u", &got));
      ASSERT_FALSE(Exists(Items()));
      ASSERT_TRUE(test::WriteFile(Items() + ".damaged", "quorbel-keychain\t1\nitem\t" + service_ + "\tu\t" + secret + "\n" + broken));
    }
    std::unique_ptr<Keychain> kc = Keychain::Open(Items());
    ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
    std::string got;
    EXPECT_EQ(Keychain::kOk, kc->Get(service_, "u", &got));
    EXPECT_EQ(secret, got);
    EXPECT_FALSE(Exists(Items()));
    const std::string beside = test::ReadFile(Items() + ".damaged");
    EXPECT_EQ(std::string::npos, beside.find(secret));
    EXPECT_EQ(std::string::npos, beside.find("second"));
    EXPECT_NE(std::string::npos, beside.find(broken));
    // Both cases use the same service name, so the next one must not find these items.
    EXPECT_EQ(Keychain::kOk, kc->Remove(service_, "u"));
    EXPECT_EQ(Keychain::kOk, kc->Remove(service_, "v"));
  }
}

// A service that restarts while the keychain is open is reached again by the same keychain.
TEST_F(SecretServiceKeychainTest, AServiceThatRestartsIsReachedAgain) {
  std::unique_ptr<Keychain> kc = Keychain::Open(Items());
  ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
  ASSERT_EQ(Keychain::kOk, kc->Set(service_, "u", "before the restart"));
  // kc is not opened again after this, so it has to recover from the loss of the service it was
  // opened with.
  keyring_->StopService();
  std::string why;
  ASSERT_TRUE(keyring_->StartService(&why)) << why;
  std::string got;
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "u", &got));
  EXPECT_EQ("before the restart", got);
  EXPECT_EQ(Keychain::kOk, kc->Set(service_, "u", "after"));
  std::vector<std::string> accounts;
  EXPECT_EQ(Keychain::kOk, kc->Accounts(service_, &accounts));
  // A single "u" shows that the Set after the restart replaced the item and did not add a second.
  EXPECT_EQ(std::vector<std::string>{"u"}, accounts);
  EXPECT_EQ(Keychain::kOk, kc->Remove(service_, "u"));
  EXPECT_FALSE(Exists(Items()));
}

// Follows three items: "in-file" is there before the keychain opens, "kept" is set through it, and
// "late" reaches the file while it is open.
TEST_F(SecretServiceKeychainTest, NothingIsLostWhenTheServiceStops) {
  {
    Keychain file(Items());
    ASSERT_EQ(Keychain::kOk, file.Set(service_, "in-file", "from the file"));
  }
  std::unique_ptr<Keychain> kc = Keychain::Open(Items());
  ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
  ASSERT_EQ(Keychain::kOk, kc->Set(service_, "kept", "old"));
  {
    Keychain file(Items());
    ASSERT_EQ(Keychain::kOk, file.Set(service_, "late", "written by an older run"));
  }
  keyring_->StopService();
  std::string got;
  // An error and not kNotFound, so a caller can tell an unreachable service from an absent item.
  EXPECT_EQ(Keychain::kStoreError, kc->Get(service_, "late", &got));
  EXPECT_EQ(Keychain::kStoreError, kc->Set(service_, "kept", "new"));
  Keychain file(Items());
  EXPECT_EQ(Keychain::kOk, file.Get(service_, "late", &got)) << "still in the file";
  EXPECT_EQ("written by an older run", got);

  std::string why;
  ASSERT_TRUE(keyring_->StartService(&why)) << why;
  // Opening again with the service back has to pick up "late", which the failed Get left in the
  // file.
  kc = Keychain::Open(Items());
  ASSERT_EQ(Keychain::Store::kSecretService, kc->store());
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "kept", &got));
  EXPECT_EQ("old", got) << "the refused change left the item as it was";
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "late", &got));
  EXPECT_EQ("written by an older run", got);
  EXPECT_EQ(Keychain::kOk, kc->Get(service_, "in-file", &got));
  EXPECT_EQ("from the file", got);
  EXPECT_FALSE(Exists(Items()));
}

TEST_F(SecretServiceKeychainTest, TheFileWhereNoServiceAnswers) {
  // With `bus` false the service keeps running but its bus is withheld; with `stopService` the bus
  // stays and nothing answers on it.
  struct Case { const char* name; bool stopService, bus; };
  const Case kCases[] = {
      {"the keyring stopped", true, true},
      {"no session bus", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.stopService) keyring_->StopService();
    keyring_->UseBus(c.bus);
    // The store is chosen at opening, so the service or bus must be taken away before this line.
    std::unique_ptr<Keychain> kc = Keychain::Open(Items());
    EXPECT_EQ(Keychain::Store::kFile, kc->store());
    ASSERT_EQ(Keychain::kOk, kc->Set(service_, c.name, "in the file"));
    std::string got;
    // A separate Keychain on the same path reads the value, which proves that it reached the disk.
    EXPECT_EQ(Keychain::kOk, Keychain(Items()).Get(service_, c.name, &got));
    EXPECT_EQ("in the file", got);
    struct stat st;
    ASSERT_EQ(0, stat(Items().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // Restored inside the loop so that the second case starts from a running service and differs
    // by the bus alone.
    keyring_->UseBus(true);
    std::string why;
    ASSERT_TRUE(keyring_->StartService(&why)) << why;
  }
}

}  // namespace
}  // namespace qx
