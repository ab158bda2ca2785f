// The global object: percent-encoding, the password digest, data folders that names from the
// server or the user cannot leave, session and system facts.
#include "libs/business_model/qxglobal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "tests/support/testenv.h"

namespace {

class GlobalTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
  }
  void TearDown() override {
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::Reachability::ResetForTesting();
    LoopTest::TearDown();
  }
};

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(GlobalTest, EncodeEscapesDelimitersNonAsciiAndControls) {
  struct Case { const char* name; const char* in; const char* out; };
  const Case kCases[] = {
      {"space amp dot", "a b&c.d", "a%20b%26c%2Ed"},
      {"equals comma stay", "k=v,w", "k=v,w"},
      {"e acute", "caf\xC3\xA9", "caf%C3%A9"},
      {"delimiters", "#%+/<>?[\\]^`{|}~", "%23%25%2B%2F%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D%7E"},
      {"line ends", "a\nb\rc", "a%0Ab%0Dc"},
      {"other controls and DEL", "\x01\t\x7F", "%01%09%7F"},
      {"empty", "", ""},
      {"CJK", "\xE5\xAD\xA6", "%E5%AD%A6"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> enc(QXGlobal::Encode(c.in));
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc.get(), c.out);
  }
  EXPECT_EQ(QXGlobal::Encode(nullptr), nullptr);
  EXPECT_EQ(QXGlobal::Param("flag", "a&no=1"), "flag=a%26no=1");
}

TEST_F(GlobalTest, EncryptPassIsTheMiddleThirtyHexDigits) {
  // MD5("") = D41D8CD98F00B204E9800998ECF8427E
  EXPECT_STREQ(static_cast<const char*>(QXGlobal::EncryptPass("")), "41D8CD98F00B204E9800998ECF8427");
  // MD5("abc") = 900150983CD24FB0D6963F7D28E17F72
  EXPECT_STREQ(static_cast<const char*>(QXGlobal::EncryptPass("abc")), "00150983CD24FB0D6963F7D28E17F7");
}

TEST_F(GlobalTest, SessionIdEmptyClears) {
  QXGlobal* g = QXGlobal::TheOne();
  QXString sid("kept");
  EXPECT_FALSE(g->GetSessionID(sid));
  EXPECT_STREQ(static_cast<const char*>(sid), "kept");
  g->SetSessionID(QXString("s1"));
  ASSERT_TRUE(g->GetSessionID(sid));
  EXPECT_STREQ(static_cast<const char*>(sid), "s1");
  g->SetSessionID(QXString(""));
  EXPECT_FALSE(g->GetSessionID(sid));
}

TEST_F(GlobalTest, UserDirOnlyForAKnownUser) {
  QXGlobal* g = QXGlobal::TheOne();
  QXSettings* s = QXSettings::GetInstance();
  std::string root = g->GetRootDir().Utf8();
  EXPECT_EQ(root, qx::DataRoot() + "/Documents/rvq/");
  s->SetCustomer("acme");
  ASSERT_TRUE(s->SetUserName("alice"));
  EXPECT_EQ(g->GetUserDir().Utf8(), root) << "online without a session";
  std::string dir;
  EXPECT_FALSE(g->GetKnownUserDir(&dir));
  g->SetSessionID(QXString("s"));
  EXPECT_EQ(g->GetUserDir().Utf8(), root + "acme/alice/");
  EXPECT_TRUE(IsDir(root + "acme/alice"));
  g->SetSessionID(QXString(""));
  g->SetOffline(1);
  EXPECT_EQ(g->GetUserDir().Utf8(), root + "acme/alice/") << "offline log-in";
}

TEST_F(GlobalTest, NamesNeverLeaveTheRootFolder) {
  struct Case { const char* name; const char* customer; const char* user; const char* folder; };
  const Case kCases[] = {
      {"parent", "..", "..", "%2E./%2E./"},
      {"slashes", "a/../../b", "/etc", "a%2F..%2F..%2Fb/%2Fetc/"},
      {"control", "c\x01", "u\n", "c%01/u%0A/"},
      {"dot file", ".hidden", "x.y", "%2Ehidden/x.y/"},
      {"percent is escaped too", "%2E", "u", "%252E/u/"},
      {"chinese", "\xE5\xAD\xA6", "u", "%E5%AD%A6/u/"},
  };
  QXGlobal* g = QXGlobal::TheOne();
  QXSettings* s = QXSettings::GetInstance();
  g->SetSessionID(QXString("s"));
  std::string root = g->GetRootDir().Utf8();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s->SetCustomer(c.customer);
    ASSERT_TRUE(s->SetUserName(c.user));
    std::string dir = g->GetUserDir().Utf8();
    EXPECT_EQ(dir, root + c.folder);
    EXPECT_TRUE(IsDir(dir));
  }
  // Long names become a digest; one folder name stays within the file system's limit.
  EXPECT_EQ(QXGlobal::FolderName(std::string(255, '/')).size(), 33u);
  EXPECT_EQ(QXGlobal::FolderName(std::string(255, '/'))[0], '~');
  EXPECT_NE(QXGlobal::FolderName("a"), QXGlobal::FolderName("b"));
}

TEST_F(GlobalTest, SystemInfoIsKeptAndDefaultsTheLanguage) {
  QXGlobal* g = QXGlobal::TheOne();
  const TSystemInfo* a = g->SystemInfo();
  EXPECT_EQ(a, g->SystemInfo());
  EXPECT_STREQ(a->m_szAccept, "text/html,text/vnd.wap.wml,video/3mv,audio/3ma,audio/aac");
  EXPECT_STREQ(a->m_szLang, "zh-Hans");
  EXPECT_GT(a->m_nWidth, 0);
}

TEST_F(GlobalTest, NetworkFollowsReachability) {
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
  EXPECT_FALSE(QXGlobal::TheOne()->IsExistNetwork());
  qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kCellular);
  EXPECT_TRUE(QXGlobal::TheOne()->IsExistNetwork());
}

struct CountingListener : QXGlobalListener {
  int calls = 0;
  void OnKicked(int) override { ++calls; }
};

TEST_F(GlobalTest, ListenerUninstallsItselfWhenDestroyed) {
  {
    CountingListener l;
    QXGlobalListener::SetListener(&l);
    EXPECT_EQ(QXGlobalListener::GetListener(), &l);
  }
  EXPECT_EQ(QXGlobalListener::GetListener(), nullptr);
}

}  // namespace
