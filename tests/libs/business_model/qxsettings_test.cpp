// Settings: the global and the user's file, integer and text rules, accounts kept whole,
// secrets in the keychain and never in the file, the offline password check.
#include "libs/business_model/qxsettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "libs/business_model/qxglobal.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/keychain/keychain.h"
#include "platform/keychain/passwordhash.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::ReadFile;
using qx::test::WriteFile;

// Exercises the settings singleton against real configuration files and the real keychain store.
// Tests write XML with Cfg and El, load or save, then check both the getters and the raw bytes on
// disk. The global file names a customer and a user, and that pair selects the second file, whose
// path UserFile builds. Settings and session state are process-wide, so the fixture wipes the data
// root and resets both for each test; a reset followed by Load inside a test plays a restart. The
// offline password tests also need an order: the workers end first, then the main loop stores
// their digests.
std::string Cfg(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<config>\n" + body + "</config>\n";
}
// The value goes in unescaped, so callers must pass text without quotes, ampersands or angle
// brackets. For example, El("buftime", "10") gives a buftime element whose value attribute is 10.
std::string El(const char* name, const std::string& value) {
  return std::string("<") + name + " value=\"" + value + "\"/>\n";
}

class SettingsTest : public qx::test::LoopTest {
 protected:
  // The data root goes first, so that files of an earlier test cannot be picked up once the
  // singletons are reset. root_ is read last, from the reset QXGlobal.
  void SetUp() override {
    LoopTest::SetUp();
    qx::test::RemoveTree(qx::DataRoot());
    QXGlobal::TheOne()->ResetForTesting();
    s_ = QXSettings::GetInstance();
    s_->ResetForTesting();
    root_ = QXGlobal::TheOne()->GetRootDir().Utf8();
  }
  void TearDown() override {
    QXGlobal::TheOne()->ResetForTesting();
    s_->ResetForTesting();
    LoopTest::TearDown();
  }
  // Creates the folder but not the file, so a test can still choose what the file holds or leave
  // it out. root_ is joined to the customer without a separator, so it has to end with a slash.
  std::string UserFile(const char* customer, const char* user) {
    std::string dir = root_ + customer + "/" + user;
    qx::MakeDirs(dir);
    return dir + "/quorbel.cfg";
  }
  QXSettings* s_ = nullptr;
  std::string root_;
};

TEST_F(SettingsTest, NoFileKeepsInitialValues) {
  EXPECT_FALSE(s_->Load());
  EXPECT_EQ(s_->GetBufTime(), 30);
  EXPECT_EQ(s_->GetIapId(), -1);
  // The enterprise is empty only while nothing has been loaded. After a load from a global file
  // without that element it is "qn", as UserFileOverridesButNotTheDeploymentsServers expects.
  EXPECT_STREQ(s_->GetEnterpriseId(), "");
  EXPECT_EQ(s_->GetShake(), 1);
}

TEST_F(SettingsTest, BundleFileHoldsEverySetting) {
  ASSERT_TRUE(s_->InstallGlobalFile());
  std::string bytes = ReadFile(s_->GlobalFilePath());
  for (const char* e : {"iapid", "centerserverurl", "autologin", "serverurl", "customer", "name",
                        "pass", "cer", "userid", "buftime", "rotation", "enableroom",
                        "newcontent", "mshake", "autoloadmore", "playmode", "fullscreenmode",
                        "enterprise", "xmppcafile"}) {
    SCOPED_TRACE(e);
    // The space after the name ends the match at the whole element name, so a longer name that
    // merely begins the same way does not count.
    EXPECT_NE(bytes.find(std::string("<") + e + " "), std::string::npos);
  }
  EXPECT_TRUE(s_->Load());
  EXPECT_STRNE(s_->GetCenterServerUrl(), "");
  EXPECT_STREQ(s_->GetEnterpriseId(), "qn");
}

TEST_F(SettingsTest, UserFileOverridesButNotTheDeploymentsServers) {
  WriteFile(s_->GlobalFilePath(),
            Cfg(El("centerserverurl", "http://centre/") + El("serverurl", "http://global/") +
                El("xmppcafile", "/etc/quorbel/im-ca.pem") + El("customer", "acme") +
                El("name", "alice") + El("buftime", "10") + El("iapid", "3")));
  // Load finds this file through the customer and name elements of the global one. It tries to
  // replace six kinds of outcome at once: two elements that must be ignored, two that must win,
  // one with a bad value, and iapid, which it omits and so stays 3.
  WriteFile(UserFile("acme", "alice"),
            Cfg(El("centerserverurl", "http://evil/") + El("serverurl", "http://user/") +
                El("xmppcafile", "/tmp/evil-ca.pem") + El("buftime", "45") +
                El("mshake", "not-a-number")));
  EXPECT_TRUE(s_->Load());
  EXPECT_STREQ(s_->GetCenterServerUrl(), "http://centre/");
  EXPECT_STREQ(s_->GetXMPPCaFile(), "/etc/quorbel/im-ca.pem") << "trust is the deployment's";
  EXPECT_STREQ(s_->GetServerUrl(), "http://user/");
  EXPECT_EQ(s_->GetBufTime(), 45);
  EXPECT_EQ(s_->GetShake(), 1) << "a value that is not an integer leaves the field";
  EXPECT_EQ(s_->GetIapId(), 3);
  EXPECT_STREQ(s_->GetEnterpriseId(), "qn") << "no enterprise element";
}

TEST_F(SettingsTest, TextWidthsCutOnCharacterBoundaries) {
  std::string customer;
  for (int i = 0; i < 50; ++i) customer += "\xE5\xAD\xA6";  // 150 bytes
  s_->SetCustomer(customer.c_str());
  // Each character takes 3 bytes, so 99 bytes are 33 whole characters. This alone allows a limit
  // of 99 to 101 bytes.
  EXPECT_EQ(std::string(s_->GetCustomer()), customer.substr(0, 99));
  s_->SetCustomer(("a" + customer).c_str());
  // One byte plus 32 characters makes 97 bytes, and a further character would need 100. Together
  // with the case above this pins the limit at 99 bytes, with the cut moved back to a character
  // boundary.
  EXPECT_EQ(std::string(s_->GetCustomer()), "a" + customer.substr(0, 96));
}

TEST_F(SettingsTest, LongAccountTextsAreKeptWholeOrRefused) {
  struct Case { const char* name; std::string text; bool kept; };
  // Account texts follow another rule than the customer: up to 255 bytes are stored whole, and
  // anything longer or malformed is refused rather than cut, since a shortened name or password
  // would be a different one.
  const Case kCases[] = {
      {"32 bytes", std::string(32, 'n'), true},
      {"100 CJK bytes", std::string("\xE5\xAD\xA6") + std::string(97, 'x'), true},
      {"255 bytes", std::string(255, 'p'), true},
      {"256 bytes refused", std::string(256, 'p'), false},
      {"broken UTF-8 refused", std::string("ab\xE5\xAD"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A known earlier value lets the checks tell a refusal, which leaves the field alone, from a
    // cut or a clearing.
    s_->SetUserName("before");
    s_->SetUserPass("before");
    EXPECT_EQ(s_->SetUserName(c.text.c_str()), c.kept);
    EXPECT_EQ(s_->SetUserPass(c.text.c_str()), c.kept);
    EXPECT_EQ(std::string(s_->GetUserName()), c.kept ? c.text : "before");
    EXPECT_EQ(std::string(s_->GetUserPass()), c.kept ? c.text : "before");
  }
}

TEST_F(SettingsTest, SaveKeepsSecretsOutOfTheFile) {
  // Save fills in only elements that the file already has, so both files are prepared with the
  // ones this test expects to see written.
  WriteFile(s_->GlobalFilePath(),
            Cfg(El("customer", "") + El("name", "") + El("iapid", "-1")));
  std::string user = UserFile("acme", std::string(40, 'u').c_str());
  WriteFile(user, Cfg(El("pass", "") + El("cer", "") + El("mshake", "1") +
                      El("serverurl", "")));
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  s_->SetCustomer("acme");
  std::string pass = "a password longer than thirty-one bytes!";
  ASSERT_TRUE(s_->SetUserName(std::string(40, 'u').c_str()));
  ASSERT_TRUE(s_->SetUserPass(pass.c_str()));
  s_->setCer("cert-123");
  s_->SetShake(0);
  s_->SetServerUrl("http://learn/");
  ASSERT_TRUE(s_->Save());
  std::string bytes = ReadFile(user);
  EXPECT_EQ(bytes.find(pass), std::string::npos);
  EXPECT_EQ(bytes.find("cert-123"), std::string::npos);
  // The match stops after the attribute, so it does not depend on how the writer closes the tag.
  EXPECT_NE(bytes.find("<mshake value=\"0\""), std::string::npos);
  EXPECT_EQ(bytes.find("rotation"), std::string::npos) << "Save adds no element";
  // The user name has to reach the global file, because the Load below takes no arguments and can
  // find the user's file only through it.
  EXPECT_NE(ReadFile(s_->GlobalFilePath()).find(std::string(40, 'u')), std::string::npos);
  // A fresh load finds the whole password and certificate again, from the keychain.
  s_->ResetForTesting();
  ASSERT_TRUE(s_->Load());
  EXPECT_EQ(std::string(s_->GetUserPass()), pass);
  EXPECT_STREQ(s_->GetCer(), "cert-123");
  EXPECT_EQ(s_->GetShake(), 0);
}

TEST_F(SettingsTest, ClearPasswordOfAnOldFileMovesToTheKeychain) {
  WriteFile(s_->GlobalFilePath(), Cfg(El("customer", "acme") + El("name", "bob")));
  std::string user = UserFile("acme", "bob");
  WriteFile(user, Cfg(El("pass", "old-secret") + El("cer", "old-cer")));
  // The move happens in Load itself: the file is read again without any Save in between and must
  // already be free of both secrets.
  EXPECT_TRUE(s_->Load());
  EXPECT_STREQ(s_->GetUserPass(), "old-secret");
  std::string bytes = ReadFile(user);
  EXPECT_EQ(bytes.find("old-secret"), std::string::npos);
  EXPECT_EQ(bytes.find("old-cer"), std::string::npos);
  // With the file blanked and the memory reset, the keychain is the only place the next Load can
  // get the two secrets from.
  s_->ResetForTesting();
  EXPECT_TRUE(s_->Load());
  EXPECT_STREQ(s_->GetUserPass(), "old-secret");
  EXPECT_STREQ(s_->GetCer(), "old-cer");
}

// The keychain refuses every call while its items file is a folder.
struct RefusingKeychain {
  // Declared before made because members are initialised in this order and the lambda uses the
  // path.
  std::string path = qx::Keychain::Default().path();
  bool made = [this] {
    // The parent folder may not exist yet. An items file already there is unlinked, so whatever
    // the keychain held before is gone; mkdir would otherwise fail on the existing name, and made
    // would be false.
    qx::MakeDirs(path.substr(0, path.rfind('/')));
    ::unlink(path.c_str());
    return ::mkdir(path.c_str(), 0700) == 0;
  }();
  // Removing the folder lets the keychain create its file again, which the Save after the scope
  // depends on. rmdir succeeds only while the folder is empty.
  ~RefusingKeychain() { ::rmdir(path.c_str()); }
};

// A keychain that refuses: Save says so, and neither an older clear secret nor the password
// is lost from the file; once the keychain takes them the file is blanked.
TEST_F(SettingsTest, ARefusedSecretFailsTheSaveAndIsNotLost) {
  WriteFile(s_->GlobalFilePath(), Cfg(El("customer", "acme") + El("name", "bob")));
  std::string user = UserFile("acme", "bob");
  WriteFile(user, Cfg(El("pass", "old-secret") + El("cer", "old-cer") + El("mshake", "1")));
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  {
    RefusingKeychain refusing;
    ASSERT_TRUE(refusing.made);
    // A failed move does not fail the load: the clear password is still handed out from the file.
    EXPECT_TRUE(s_->Load());
    EXPECT_STREQ(s_->GetUserPass(), "old-secret");
    EXPECT_NE(ReadFile(user).find("old-secret"), std::string::npos) << "not moved, so not blanked";
    // A change that is not secret shows that Save writes the rest of the file even though it
    // returns false.
    s_->SetShake(0);
    EXPECT_FALSE(s_->Save());
    const std::string bytes = ReadFile(user);
    EXPECT_NE(bytes.find("old-secret"), std::string::npos) << "the only copy stays";
    EXPECT_NE(bytes.find("old-cer"), std::string::npos);
    EXPECT_NE(bytes.find("<mshake value=\"0\""), std::string::npos) << "the rest is saved";
    // Forgetting a password the keychain will not remove fails as well.
    ASSERT_TRUE(s_->SetUserPass(""));
    EXPECT_FALSE(s_->Save());
    // The password is put back in memory, as the Save after this scope stores what is held there
    // and would otherwise forget it.
    ASSERT_TRUE(s_->SetUserPass("old-secret"));
  }
  // This retries with the same settings in memory and no reload, so the secrets must have survived
  // the refused saves.
  EXPECT_TRUE(s_->Save());
  const std::string bytes = ReadFile(user);
  EXPECT_EQ(bytes.find("old-secret"), std::string::npos);
  EXPECT_EQ(bytes.find("old-cer"), std::string::npos);
  s_->ResetForTesting();
  EXPECT_TRUE(s_->Load());
  EXPECT_STREQ(s_->GetUserPass(), "old-secret");
  EXPECT_STREQ(s_->GetCer(), "old-cer");
}

// A disk that fills up while the user's file is written: Save fails and the file is whole.
TEST_F(SettingsTest, AFullDiskFailsTheSaveAndKeepsTheFile) {
  WriteFile(s_->GlobalFilePath(), Cfg(El("customer", "acme") + El("name", "bob")));
  std::string user = UserFile("acme", "bob");
  WriteFile(user, Cfg(El("serverurl", "http://a/") + El("mshake", "1")));
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  ASSERT_TRUE(s_->Load());
  ASSERT_TRUE(s_->Save());  // the keychain's file is in place before the disk fills
  const std::string before = ReadFile(user);
  s_->SetServerUrl(std::string(280, 'x').c_str());
  {
    // The new address has 280 characters against 9 in the old one, so the file would grow by 271
    // bytes. With room for only 10 more than before, the write is certain to hit the limit part
    // way.
    qx::test::FileSizeLimit full(before.size() + 10);
    ASSERT_TRUE(full.Set());
    EXPECT_FALSE(s_->Save());
  }
  // Comparing all the bytes rules out a truncated or half-written file, not just a missing
  // address.
  EXPECT_EQ(ReadFile(user), before);
  EXPECT_TRUE(s_->Save());
  EXPECT_NE(ReadFile(user).find(std::string(280, 'x')), std::string::npos);
}

TEST_F(SettingsTest, AccountLoadForOfflineLogIn) {
  // No global file exists here: this form of Load takes the account from its arguments. An empty
  // customer or an account without a file is refused.
  WriteFile(UserFile("acme", "carol"), Cfg(El("serverurl", "http://c/") + El("userid", "42")));
  EXPECT_FALSE(s_->Load("", "carol"));
  EXPECT_FALSE(s_->Load("acme", "nobody"));
  EXPECT_TRUE(s_->Load("acme", "carol"));
  EXPECT_STREQ(s_->GetServerUrl(), "http://c/");
  EXPECT_STREQ(s_->GetUserId(), "42");
  // The file has no name element, so the user name can only come from the argument.
  EXPECT_STREQ(s_->GetUserName(), "carol");
}

// The offline digest is derived on a worker and kept by a hand-off to the main loop.
class OfflineKeyTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // A low iteration count keeps each derivation short.
    qx::PasswordHash::SetIterationsForTesting(1000);
    s_->SetCustomer("acme");
    ASSERT_TRUE(s_->SetUserName("dave"));
  }
  void TearDown() override {
    // Workers must be done before the iteration count changes and the settings are reset, or one
    // could still be deriving under the next test.
    qx::dispatch::WaitIdle();
    qx::PasswordHash::SetIterationsForTesting(0);
    SettingsTest::TearDown();
  }
  /// The workers end; their hand-offs wait on the main loop.
  static void FinishWorkers() { qx::dispatch::WaitIdle(); }
  static void RunHandOffs() { qx::RunLoop::Main().RunPending(); }
  // The customer is fixed to acme, so a check for any other customer has to call
  // CheckOfflinePassword directly.
  static bool Kept(const char* name, const char* password) {
    return QXSettings::CheckOfflinePassword("acme", name, password);
  }
};

TEST_F(OfflineKeyTest, OfflinePasswordCheckUsesASaltedDigest) {
  ASSERT_TRUE(s_->RememberOfflinePassword("right one"));
  FinishWorkers();
  RunHandOffs();
  EXPECT_TRUE(QXSettings::CheckOfflinePassword("acme", "dave", "right one"));
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("acme", "dave", "wrong one"));
  // The customer is part of the account: the same name and password under another customer do not
  // match.
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("other", "dave", "right one"));
  std::string items = ReadFile(qx::Keychain::Default().path());
  EXPECT_EQ(items.find("right one"), std::string::npos);
}

TEST_F(OfflineKeyTest, UntilItsDigestLandsAnAccountKeepsItsPreviousRecord) {
  ASSERT_TRUE(s_->RememberOfflinePassword("old"));
  FinishWorkers();
  // The worker has ended by now, but the record is stored only by the hand-off, which waits until
  // the main loop runs.
  EXPECT_FALSE(Kept("dave", "old")) << "no record before the hand-off";
  RunHandOffs();
  EXPECT_TRUE(Kept("dave", "old"));
  ASSERT_TRUE(s_->RememberOfflinePassword("new"));
  // The first pass checks while the worker may still be deriving, the second after it has ended
  // with its hand-off pending. The old record must answer in both; the wait at the end of the
  // second pass finds nothing left to do.
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "before the worker ends" : "worker ended");
    EXPECT_TRUE(Kept("dave", "old"));
    EXPECT_FALSE(Kept("dave", "new"));
    FinishWorkers();
  }
  RunHandOffs();
  EXPECT_TRUE(Kept("dave", "new"));
  EXPECT_FALSE(Kept("dave", "old"));
}

TEST_F(OfflineKeyTest, AnOlderDigestNeverOverwritesANewerOne) {
  ASSERT_TRUE(s_->RememberOfflinePassword("first"));
  FinishWorkers();
  ASSERT_TRUE(s_->RememberOfflinePassword("second"));
  RunHandOffs();  // the first lands after the second was started
  // The first digest is dropped because a newer one was started for the same account. This holds
  // whether or not the second worker has already ended, so the check does not depend on timing.
  EXPECT_FALSE(Kept("dave", "first"));
  FinishWorkers();
  RunHandOffs();
  EXPECT_TRUE(Kept("dave", "second"));
  EXPECT_FALSE(Kept("dave", "first"));

  // Another account's later digest supersedes nothing of this one.
  ASSERT_TRUE(s_->RememberOfflinePassword("third"));
  FinishWorkers();
  ASSERT_TRUE(s_->SetUserName("erin"));
  ASSERT_TRUE(s_->RememberOfflinePassword("hers"));
  FinishWorkers();
  // Both hand-offs are pending here and run together. Each is the newest for its own account, so
  // both records must be stored.
  RunHandOffs();
  EXPECT_TRUE(Kept("dave", "third"));
  EXPECT_TRUE(Kept("erin", "hers"));
}

TEST_F(OfflineKeyTest, ADigestLandsUnderTheAccountItWasStartedFor) {
  // The server accepted this password for this account, so the record is right for it even
  // after a sign-out or a switch of user; it never goes to the user signed in now.
  ASSERT_TRUE(s_->RememberOfflinePassword("pw"));
  // The sign-out and the switch of user come before the hand-off, so a digest filed under the
  // current account instead of the remembered one would show up under globex and erin.
  s_->Logout();
  s_->SetCustomer("globex");
  ASSERT_TRUE(s_->SetUserName("erin"));
  FinishWorkers();
  RunHandOffs();
  EXPECT_TRUE(Kept("dave", "pw"));
  EXPECT_FALSE(Kept("erin", "pw"));
  EXPECT_FALSE(QXSettings::CheckOfflinePassword("globex", "erin", "pw"));
}

TEST_F(OfflineKeyTest, NothingStartsWithoutAUser) {
  ASSERT_TRUE(s_->SetUserName(""));
  EXPECT_FALSE(s_->RememberOfflinePassword("pw"));
  EXPECT_FALSE(s_->RememberOfflinePassword(nullptr));
}

TEST_F(OfflineKeyTest, ExitWhileADigestIsUnderWayIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child without the parent's workers
  // Exiting runs static destructors while the worker may still be using shared objects; a crash
  // there would end the child by a signal or another code than 0.
  EXPECT_EXIT(
      {
        qx::PasswordHash::SetIterationsForTesting(20000);  // still deriving at exit
        s_->RememberOfflinePassword("pw");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsTest, LogoutWithClearSidForgetsOnlyTheXmppAccount) {
  s_->SetCustomer("acme");
  s_->SetUserName("erin");
  s_->SetUserPass("pw");
  s_->SetXMPPJid("erin@im");
  s_->SetXMPPPwd("x");
  s_->SetXMPPHostname("im");
  s_->SetXMPPManager("admin");
  s_->SetXMPPCaFile("/etc/quorbel/im-ca.pem");
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  EXPECT_TRUE(s_->LogoutWithClearSid());
  QXString sid;
  // The return value tells whether an id is held, so false means the id was dropped. Of the
  // settings, the four XMPP account fields are emptied while the sign-in name and password stay.
  EXPECT_FALSE(QXGlobal::TheOne()->GetSessionID(sid));
  EXPECT_STREQ(s_->GetUserName(), "erin");
  EXPECT_STREQ(s_->GetUserPass(), "pw");
  EXPECT_STREQ(s_->GetXMPPJid(), "");
  EXPECT_STREQ(s_->GetXMPPPwd(), "");
  EXPECT_STREQ(s_->GetXMPPHostname(), "");
  EXPECT_STREQ(s_->GetXMPPManager(), "");
  EXPECT_STREQ(s_->GetXMPPCaFile(), "/etc/quorbel/im-ca.pem") << "the server's, not the account's";
}

}  // namespace
