// The global object: percent-encoding, the password digest, data folders that names from the
// server or the user cannot leave, session and system facts.
#include "libs/business_model/qxglobal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "tests/support/testenv.h"

namespace {

// Checks the one shared QXGlobal together with the settings, the network status and, for cache
// clearing, the user database and real files. These objects outlive a test, so the fixtures reset
// them before and after. A user is signed in by setting customer, user name and session; the user
// folder follows from these, and the user database lies in that folder. The cache tests start from
// a signed-in user with one stored row, arrange files and links, call ClearCache once and then
// look at both the disk and the row count.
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

// Follows links, unlike Exists further down: a link to a folder counts as a folder here.
bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(GlobalTest, EncodeEscapesDelimitersNonAsciiAndControls) {
  struct Case { const char* name; const char* in; const char* out; };
  // Bytes are escaped one by one, so a three-byte character becomes three escapes. The dot is
  // escaped as well, while the equals sign and the comma stay as they are.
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
    // Encode hands over an array made with new[], which the caller has to delete.
    std::unique_ptr<char[]> enc(QXGlobal::Encode(c.in));
    ASSERT_NE(enc, nullptr);
    EXPECT_STREQ(enc.get(), c.out);
  }
  EXPECT_EQ(QXGlobal::Encode(nullptr), nullptr);
  // The value's "&" becomes %26, so "no=1" stays part of flag and cannot start a parameter of its
  // own.
  EXPECT_EQ(QXGlobal::Param("flag", "a&no=1"), "flag=a%26no=1");
}

// Of the 32 upper-case digits the first and the last are dropped. For the empty password these are
// the leading D and the trailing E, which leaves 30.
TEST_F(GlobalTest, EncryptPassIsTheMiddleThirtyHexDigits) {
  // MD5("") = D41D8CD98F00B204E9800998ECF8427E
  EXPECT_STREQ(static_cast<const char*>(QXGlobal::EncryptPass("")), "41D8CD98F00B204E9800998ECF8427");
  // MD5("abc") = 900150983CD24FB0D6963F7D28E17F72
  EXPECT_STREQ(static_cast<const char*>(QXGlobal::EncryptPass("abc")), "00150983CD24FB0D6963F7D28E17F7");
}

TEST_F(GlobalTest, SessionIdEmptyClears) {
  QXGlobal* g = QXGlobal::TheOne();
  // Filled beforehand to show that a failed GetSessionID leaves the caller's string as it was.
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
  // GetUserDir falls back to the root folder when no user is known. GetKnownUserDir reports the
  // same state as false, for callers that must not mix the two folders up.
  EXPECT_EQ(g->GetUserDir().Utf8(), root) << "online without a session";
  std::string dir;
  EXPECT_FALSE(g->GetKnownUserDir(&dir));
  g->SetSessionID(QXString("s"));
  EXPECT_EQ(g->GetUserDir().Utf8(), root + "acme/alice/");
  // Asking for the folder also creates it.
  EXPECT_TRUE(IsDir(root + "acme/alice"));
  g->SetSessionID(QXString(""));
  // Offline mode takes the place of the session, so the user's folder can be reached without one.
  g->SetOffline(1);
  EXPECT_EQ(g->GetUserDir().Utf8(), root + "acme/alice/") << "offline log-in";
}

TEST_F(GlobalTest, NamesNeverLeaveTheRootFolder) {
  struct Case { const char* name; const char* customer; const char* user; const char* folder; };
  // Slashes, controls and percent signs are escaped throughout, but a dot only at the start of a
  // name: ".." becomes "%2E." while "x.y" stays. In "a/../../b" the dots may remain, since the
  // escaped slashes leave it a single folder name. Escaping the percent sign keeps a typed "%2E"
  // apart from an escaped dot.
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
  // The mark takes one of the 33 characters and the digest the other 32. Escaped in full, 255
  // slashes would need 765 characters.
  EXPECT_EQ(QXGlobal::FolderName(std::string(255, '/'))[0], '~');
  EXPECT_NE(QXGlobal::FolderName("a"), QXGlobal::FolderName("b"));
}

TEST_F(GlobalTest, SystemInfoIsKeptAndDefaultsTheLanguage) {
  QXGlobal* g = QXGlobal::TheOne();
  const TSystemInfo* a = g->SystemInfo();
  // Equal pointers show that the facts are gathered once and kept, not built anew for each call.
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

// Uses the base class destructor, which is what the test below is about.
struct CountingListener : QXGlobalListener {
  int calls = 0;
  void OnKicked(int) override { ++calls; }
};

TEST_F(GlobalTest, ListenerUninstallsItselfWhenDestroyed) {
  {
    CountingListener l;
    QXGlobalListener::SetListener(&l);
    // The listener is destroyed at the end of this block. Without uninstalling itself it would
    // leave a pointer to a dead object behind.
    EXPECT_EQ(QXGlobalListener::GetListener(), &l);
  }
  EXPECT_EQ(QXGlobalListener::GetListener(), nullptr);
}

// A signed-in user whose database holds one "cacheinfo" row; answers the caches folder.
class ClearCacheTest : public GlobalTest {
 protected:
  void SetUp() override {
    GlobalTest::SetUp();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->SetCustomer("acme");
    QXSettings::GetInstance()->SetUserName("alice");
    QXGlobal::TheOne()->SetSessionID(QXString("sid"));
    // Opening the connection also creates "cacheinfo", so the row can be inserted right away. The
    // user has to be signed in before this.
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    ASSERT_NE(db, nullptr);
    const char* row = "INSERT OR REPLACE INTO cacheinfo(tablename, cache, time) VALUES('n', 'k', '1')";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, row, nullptr, nullptr, nullptr));
    caches_ = QXPath(QXPath::PATH_CACHES).String().Utf8();
    outside_ = std::make_unique<qx::test::TempDir>();
  }
  // Some tests put a link in place of the caches folder. It is unlinked first, under its name
  // without the trailing slash, because with the slash the path would mean the folder behind it.
  // On a real folder unlink fails and RemoveTree does the work.
  void TearDown() override {
    ::unlink(caches_.substr(0, caches_.size() - 1).c_str());
    qx::test::RemoveTree(caches_);
    QXDBHelper::ResetForTesting();
    GlobalTest::TearDown();
  }
  // A failed query answers -1, so it cannot pass for an empty table.
  int CacheRows() {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM cacheinfo", -1, &s, nullptr) != SQLITE_OK)
      return -1;
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link counts as present whatever its target is.
    return lstat(path.c_str(), &st) == 0;
  }
  std::string caches_;  // with its trailing slash
  std::unique_ptr<qx::test::TempDir> outside_;
};

TEST_F(ClearCacheTest, EmptiesAllButTheKeptFoldersAndNeverFollowsALink) {
  for (const char* f : {"books/a", "cover/b", "dmsession/c", "dmtmp/d", "x/y", "loose"}) {
    std::string path = caches_ + f;
    // Creates the part before the last slash. For "loose" that is the caches folder itself.
    qx::MakeDirs(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(qx::test::WriteFile(path, "data"));
  }
  ASSERT_TRUE(qx::test::WriteFile(*outside_ / "keep.txt", "mine"));
  // The link points at a folder holding keep.txt. Clearing must remove the link without going
  // through it.
  ASSERT_EQ(0, symlink(outside_->path().c_str(), (caches_ + "link").c_str()));
  ASSERT_EQ(1, CacheRows());

  EXPECT_TRUE(QXGlobal::TheOne()->ClearCache());

  struct Case { const char* name; const char* path; bool kept; };
  // For the kept folders the file inside is checked, not just the folder. For "x" the folder
  // itself must be gone, along with the file in it.
  const Case kCases[] = {
      {"books", "books/a", true},   {"cover", "cover/b", true},
      {"dmsession", "dmsession/c", true}, {"dmtmp", "dmtmp/d", true},
      {"other folder", "x", false}, {"loose file", "loose", false},
      {"link itself", "link", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kept, Exists(caches_ + c.path));
  }
  EXPECT_EQ("mine", qx::test::ReadFile(*outside_ / "keep.txt")) << "the link's target is untouched";
  EXPECT_EQ(0, CacheRows());
}

TEST_F(ClearCacheTest, ACachesFolderLinkedOutOfTheDataRootIsRefused) {
  // The real folder has to go first, as symlink does not replace an existing name.
  qx::test::RemoveTree(caches_);
  ASSERT_TRUE(qx::test::WriteFile(*outside_ / "precious", "mine"));
  std::string link = caches_.substr(0, caches_.size() - 1);
  ASSERT_EQ(0, symlink(outside_->path().c_str(), link.c_str()));

  // The check comes before anything is deleted, so both the linked files and the database row are
  // still there afterwards.
  EXPECT_FALSE(QXGlobal::TheOne()->ClearCache());
  EXPECT_EQ("mine", qx::test::ReadFile(*outside_ / "precious"));
  EXPECT_EQ(1, CacheRows()) << "nothing is cleared when the folder is refused";
}

TEST_F(ClearCacheTest, ALinkThatStaysInTheDataRootIsEmptiedThroughIt) {
  qx::test::RemoveTree(caches_);
  // This target lies under the data root, which is what sets the case apart from the refused link
  // above.
  std::string elsewhere = qx::DataRoot() + "/elsewhere";
  qx::MakeDirs(elsewhere + "/x");
  ASSERT_TRUE(qx::test::WriteFile(elsewhere + "/x/y", "data"));
  std::string link = caches_.substr(0, caches_.size() - 1);
  ASSERT_EQ(0, symlink(elsewhere.c_str(), link.c_str()));

  EXPECT_TRUE(QXGlobal::TheOne()->ClearCache());
  EXPECT_FALSE(Exists(elsewhere + "/x"));
  EXPECT_EQ(0, CacheRows());
  // TearDown removes only the link, so its target is cleaned up here.
  qx::test::RemoveTree(elsewhere);
}

TEST_F(ClearCacheTest, NoUserDatabaseIsAFailure) {
  // Closes the connection opened in SetUp. With the session gone too, ClearCache cannot get a new
  // one.
  QXDBHelper::ResetForTesting();
  QXGlobal::TheOne()->ResetForTesting();  // no session: no user database to empty
  EXPECT_FALSE(QXGlobal::TheOne()->ClearCache());
}

}  // namespace
