// The chat store per signed-in user: which file opens when, the entities' tables and defaults,
// the conversation lookups, and a damaged file.
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <random>
#include <set>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::chatstore::test {
namespace {

using Store = XMPPChatMessageCoreDataStorage;

// Reads the tables over its own read-only connection, so the check does not lean on the store's
// code. If the file cannot be opened or queried, the set comes back empty and the caller's
// comparison fails.
std::set<std::string> Tables(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::set<std::string> out;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  // Finalizing or closing a null handle does nothing, so a failed prepare needs no path of its
  // own.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Skips names that start with a dot, among them the entries for the directory itself and its
// parent. A directory that cannot be opened gives an empty list, and the order of the names is not
// defined.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

using ChatStorage = ChatStoreTest;

// Everything the logger writes while alive, at every level.
class LogCapture {
 public:
  LogCapture() : logger_(QXLogger::GetLogger()) {
    // The old settings have to be read before the three setters below overwrite them.
    level_ = logger_->GetLevel();
    type_ = logger_->GetType();
    fd_ = logger_->ConsoleFd();
    file_ = fopen((dir_ / "log.txt").c_str(), "w+");
    logger_->SetType(LOG_TYPE_CONSOLE);
    logger_->SetLevel(LOG_LVL_T);
    logger_->SetConsoleFd(fileno(file_));
  }
  ~LogCapture() { Text(); }
  // Ends the capture: the logger goes back to its old descriptor before the file is closed, so it
  // never holds a closed one. file_ is then null, so a second call, or the destructor's, just
  // reads the file again.
  std::string Text() {
    if (file_) {
      logger_->SetConsoleFd(fd_);
      logger_->SetLevel(level_);
      logger_->SetType(type_);
      fclose(file_);
      file_ = nullptr;
    }
    return qx::test::ReadFile(dir_ / "log.txt");
  }

 private:
  // Declared first, so it is there before the constructor opens the log in it and is removed after
  // the destructor body has closed that log.
  qx::test::TempDir dir_;
  QXLogger* logger_;
  _LOG_LVL level_;
  _LOG_TYPE type_;
  int fd_;
  FILE* file_ = nullptr;
};

// With nobody signed in, the accessors answer with an empty string or null, and none of these
// calls may create a file as a side effect.
TEST_F(ChatStorage, NothingOpensWithoutAUser) {
  SignOut();
  Store* s = Store::sharedInstance();
  EXPECT_EQ("", s->persistentStoreDirectory());
  EXPECT_EQ(nullptr, s->mainThreadManagedObjectContext());
  EXPECT_EQ(nullptr, s->dialogueItemExistForJid("a@x"));
  s->resetStorePath();  // harmless when closed
  std::string root = QXGlobal::TheOne()->GetRootDir().Utf8();
  // Matches the name anywhere, so a side file with a prefix or suffix would be found too.
  for (const std::string& f : FilesIn(root)) EXPECT_EQ(std::string::npos, f.find("XMPPChatMessage")) << f;
}

TEST_F(ChatStorage, EachUserHasTheirOwnFile) {
  Store* s = Store::sharedInstance();
  std::string aliceDir = SignIn("alice");
  EXPECT_EQ(aliceDir, s->persistentStoreDirectory());
  QXDialogueItem* d = Ctx()->Insert<QXDialogueItem>();
  d->setFromJID("peer@x");
  d->setFlag(0);
  ASSERT_TRUE(Ctx()->Save(nullptr));
  ASSERT_NE(nullptr, s->dialogueItemExistForJid("peer@x"));

  // Closes alice's store. The switch takes effect on the next access, which opens the file of
  // whoever is then the current user.
  s->resetStorePath();
  SignIn("bob");
  EXPECT_EQ(nullptr, s->dialogueItemExistForJid("peer@x"));
  // Joined without a separator, so the directory string has to end in a slash.
  std::string alicePath = aliceDir + Store::kFileName;
  struct stat st;
  ASSERT_EQ(0, ::stat(alicePath.c_str(), &st));  // stays on disk
  // Readable and writable by the owner alone, with no rights for group or others.
  EXPECT_EQ(0600u, st.st_mode & 0777u);

  // Back to alice: her conversation is there again.
  s->resetStorePath();
  QXSettings::GetInstance()->SetUserName("alice");
  EXPECT_NE(nullptr, s->dialogueItemExistForJid("peer@x"));
}

// The inserted user is never saved by the test, so it can only be found after reopening if
// resetStorePath saves before it closes.
TEST_F(ChatStorage, ResetSavesPendingWork) {
  Store* s = Store::sharedInstance();
  SignIn("carol");
  Ctx()->Insert<QXUserItem>()->setJid("carol@x");
  s->resetStorePath();
  ASSERT_NE(nullptr, Ctx());
  std::vector<qx::store::Object*> out;
  qx::store::FetchRequest req;
  req.entity = "QXUserItem";
  ASSERT_TRUE(Ctx()->Fetch(req, &out, nullptr));
  EXPECT_EQ(1u, out.size());
}

// The sets are compared as equal, so an extra table fails the test just as a missing one does. A
// new entity has to be added to this list.
TEST_F(ChatStorage, FileListsEveryEntity) {
  std::string dir = SignIn("dave");
  ASSERT_NE(nullptr, Ctx());
  EXPECT_EQ((std::set<std::string>{"QXDialogueItem", "QXGroupItem", "QXMessageItem", "QXGroupMessageItem",
                                   "QXSysMessageItem", "QXCourseMessageItem", "QXQaMessageItem",
                                   "QXImageMessageItem", "QXUserItem", "QXMemberItem"}),
            Tables(dir + Store::kFileName));
}

TEST_F(ChatStorage, NewObjectsCarryTheDefaults) {
  SignIn("erin");
  qx::Clock::SetVirtual(true);
  const int64_t before = qx::Clock::WallSeconds();
  QXDialogueItem* d = Ctx()->Insert<QXDialogueItem>();
  const int64_t after = qx::Clock::WallSeconds();  // the wall clock may tick in between
  QXMessageItem* m = Ctx()->Insert<QXMessageItem>();
  QXGroupMessageItem* g = Ctx()->Insert<QXGroupMessageItem>();
  QXSysMessageItem* sys = Ctx()->Insert<QXSysMessageItem>();
  ASSERT_TRUE(d->sendTime().has_value());
  EXPECT_GE(*d->sendTime(), static_cast<double>(before));
  EXPECT_LE(*d->sendTime(), static_cast<double>(after));
  EXPECT_EQ(0, d->unread());
  EXPECT_EQ(0, m->type());
  EXPECT_EQ(0, g->type());
  EXPECT_EQ(0, sys->state());
  EXPECT_FALSE(sys->skip());
  // sent has no default, so a message can be told apart from one whose sent was set to 0, as the
  // builders do.
  EXPECT_FALSE(m->sent().has_value());
  qx::Clock::SetVirtual(false);
  // The predicates below would not match an empty column: in SQL, NULL compared with 0 is not
  // true.
  ASSERT_TRUE(Ctx()->Save(nullptr));
  // Stored as values, so "== 0" finds them in SQL too.
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXSysMessageItem", "(state == 0) AND (skip == 0)"));
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXDialogueItem", "unread == 0"));
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMessageItem", "type == 0"));
}

// The items are not saved, and the expected pointers are the inserted objects themselves. A lookup
// must therefore see pending objects and hand back the same instance, not a copy.
TEST_F(ChatStorage, LookupsKeepRoomsAndPeersApart) {
  Store* s = Store::sharedInstance();
  SignIn("fay");
  QXDialogueItem* peer = Ctx()->Insert<QXDialogueItem>();
  peer->setFromJID("same@x");
  peer->setFlag(0);
  QXDialogueItem* room = Ctx()->Insert<QXDialogueItem>();
  room->setRoomJID("room@conf");
  room->setFlag(1);
  struct Case { const char* name; bool roomLookup; const char* jid; QXDialogueItem* expect; };
  const Case kCases[] = {
      {"peer by jid", false, "same@x", peer},
      {"room by room jid", true, "room@conf", room},
      {"room jid as a peer", false, "room@conf", nullptr},
      {"peer jid as a room", true, "same@x", nullptr},
      {"injection", false, "x' OR 1=1 --", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.roomLookup ? s->dialogueItemExistForRoomJid(c.jid) : s->dialogueItemExistForJid(c.jid));
  }
}

TEST_F(ChatStorage, DamagedFileIsKeptAsideAndAFreshOneOpens) {
  std::string dir = SignIn("gus");
  // An SQLite file begins with a fixed header text, so 8192 equal bytes cannot be taken for a
  // database.
  std::string garbage(8192, '\x5a');
  ASSERT_TRUE(qx::test::WriteFile(dir + Store::kFileName, garbage));
  // The store opens at the first Ctx() call, so the capture has to start before it to see the
  // report of the damage.
  LogCapture log;
  ASSERT_NE(nullptr, Ctx());
  std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("LE:")) << text;  // at error level
  EXPECT_NE(std::string::npos, text.find("damaged-")) << text;
  Ctx()->Insert<QXMessageItem>()->setMID("m1");
  ASSERT_TRUE(Ctx()->Save(nullptr));
  std::string aside;
  for (const std::string& f : FilesIn(dir))
    if (f.rfind(std::string(Store::kFileName) + ".damaged-", 0) == 0) aside = f;
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(garbage, qx::test::ReadFile(dir + aside));
  // Reopening shows that the fresh file took the usual name and holds m1, and that it is not
  // itself put aside as damaged.
  Store::sharedInstance()->resetStorePath();
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMessageItem", "mID == %@", {"m1"}));
}

// A real store whose message pages are overwritten with fixed-seed noise: the fresh store
// holds every message that still reads, and one log line says what was lost.
TEST_F(ChatStorage, DamagedFileKeepsEveryMessageThatStillReads) {
  std::string dir = SignIn("ida");
  // Each content is about 90 characters long, so 600 of them fill many pages and losing one page
  // costs only a small share.
  const int kMessages = 600;
  for (int i = 0; i < kMessages; ++i) {
    QXMessageItem* m = Ctx()->Insert<QXMessageItem>();
    m->setMID("m" + std::to_string(i));
    m->setContent("message " + std::to_string(i) + " " + std::string(80, 'x'));
  }
  ASSERT_TRUE(Ctx()->Save(nullptr));
  // Closes the store so that everything is in the file and the test can change its bytes without
  // an open connection.
  Store::sharedInstance()->resetStorePath();

  const std::string path = dir + Store::kFileName;
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
  std::vector<int> leaves;
  int pageSize = 0;
  sqlite3_stmt* st = nullptr;
  // dbstat lists the pages of each table; the leaf pages are the ones that hold the rows. If the
  // SQLite build lacks this table, the list stays empty and the size check below stops the test.
  if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'QXMessageItem' AND pagetype = 'leaf' ORDER BY pageno",
                         -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) leaves.push_back(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    pageSize = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  // With more than four leaves, leaves[3] is neither the first nor the last, which is why m0 and
  // the last message are expected to survive.
  ASSERT_GT(leaves.size(), 4u);
  std::string bytes = qx::test::ReadFile(path);
  std::mt19937 noise(55);
  // SQLite counts pages from 1, so page n starts at byte (n - 1) * pageSize. With 4096-byte pages,
  // page 5 starts at 16384.
  for (int k = 0; k < pageSize; ++k) bytes[static_cast<size_t>(leaves[3] - 1) * pageSize + k] = static_cast<char>(noise());
  ASSERT_TRUE(qx::test::WriteFile(path, bytes));

  LogCapture log;
  ASSERT_NE(nullptr, Ctx());
  std::vector<qx::store::Object*> kept;
  qx::store::FetchRequest all;
  all.entity = "QXMessageItem";
  ASSERT_TRUE(Ctx()->Fetch(all, &kept, nullptr));
  // Some rows must be gone, or the noise missed its target. The lower bound is 600 * 7 / 8 = 525,
  // so at most 74 messages may be lost.
  EXPECT_LT(kept.size(), static_cast<size_t>(kMessages));
  EXPECT_GT(kept.size(), static_cast<size_t>(kMessages) * 7 / 8);
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMessageItem", "mID == %@", {"m0"}));
  EXPECT_TRUE(QXCoreDataUtils::existManagedObject("QXMessageItem", "mID == %@", {"m" + std::to_string(kMessages - 1)}));
  // Opens the repaired store a second time within the same capture, so that a repeated report
  // would be seen.
  Store::sharedInstance()->resetStorePath();
  ASSERT_NE(nullptr, Ctx());
  const std::string text = log.Text();
  // The report gives an upper bound that has to agree with what was kept: with 570 messages left
  // it would read "at most 30 rows".
  const std::string lost = "lost: QXMessageItem (at most " + std::to_string(kMessages - kept.size()) + " rows)";
  const size_t at = text.find(lost);
  EXPECT_NE(std::string::npos, at) << text;
  // The outer search starts one character after the first hit, so it finds something only if the
  // line was logged twice.
  EXPECT_EQ(std::string::npos, text.find("chat store unreadable", text.find("chat store unreadable") + 1))
      << "logged once: " << text;
}

}  // namespace
}  // namespace qx::chatstore::test

namespace qx::chatstore::test {
namespace {

TEST_F(ChatStorage, RoomPasswordsNeverReachTheLog) {
  SignIn("hana");
  // The capture covers the inserts, the save and the failing calls, since a password could slip
  // into the log at any of these steps.
  LogCapture log;
  QXGroupItem* g = Ctx()->Insert<QXGroupItem>();
  g->setRoomJID("r@conf");
  g->setPassword("PASSWORD-1");
  QXDialogueItem* d = Ctx()->Insert<QXDialogueItem>();
  d->setRoomJID("r@conf");
  d->setFlag(1);
  d->setPassword("PASSWORD-2");
  ASSERT_TRUE(Ctx()->Save(nullptr));
  // Failures on the way: refused predicates and a fetch without a store.
  QXCoreDataUtils::fetchManagedObjects("QXGroupItem", "password LIKE %@", {"PASSWORD-1"});
  QXCoreDataUtils::clearManagedObjects("QXDialogueItem", "pwd == %@", {"PASSWORD-2"});
  // Closing the store and signing out leaves the next query without a store, a different failure
  // from the refused predicates above.
  Store::sharedInstance()->resetStorePath();
  SignOut();
  QXCoreDataUtils::existManagedObject("QXGroupItem", "password == %@", {"PASSWORD-1"});
  std::string text = log.Text();
  // Proves that the failures really were logged; otherwise the search below would pass on a log
  // with no errors in it.
  EXPECT_NE(std::string::npos, text.find("Error : ")) << text;
  // Both values share this upper-case beginning, so one search covers them, while the field name
  // "password" may still appear in an error text.
  EXPECT_EQ(std::string::npos, text.find("PASSWORD")) << text;
}

}  // namespace
}  // namespace qx::chatstore::test
