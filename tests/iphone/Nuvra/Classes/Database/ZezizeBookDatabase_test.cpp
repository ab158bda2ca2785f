// Book database: an empty database made from the schema, never over an existing file, and
// download and book records written through bound values (quotes in addresses included).
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"

#include <sqlite3.h>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

class BookDatabaseTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    ZezizeBookDatabase::closeShared();
  }
  void TearDown() override {
    ZezizeBookDatabase::closeShared();
    LoopTest::TearDown();
  }
  std::unique_ptr<qx::test::TempDir> root_;
};

std::string Tables(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string out;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + " ";
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

TEST_F(BookDatabaseTest, EmptyDatabaseHasTheSchemaAndNeverReplacesAFile) {
  std::string folder = ZezizeBookDatabase::userDataFolder();
  ASSERT_TRUE(PLOV_CommonStuff::createDir(folder));
  std::string path = ZezizeBookDatabase::databasePath();
  EXPECT_EQ(root_->path() + "/Documents/userdata/BookDatabase_v1_0.sqlite", path);
  ASSERT_TRUE(ZezizeBookDatabase::createEmptyDatabase(path));
  EXPECT_EQ("book category crop download history sqlite_sequence ", Tables(path));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(path + ".new"));

  qx::test::WriteFile(path, "user's data");
  EXPECT_FALSE(ZezizeBookDatabase::createEmptyDatabase(path));
  EXPECT_EQ("user's data", qx::test::ReadFile(path));
  EXPECT_FALSE(ZezizeBookDatabase::createEmptyDatabase(folder + "/missing/x.sqlite"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(folder + "/missing"));
}

TEST_F(BookDatabaseTest, DownloadAndBookRecords) {
  ASSERT_TRUE(PLOV_CommonStuff::createDir(ZezizeBookDatabase::userDataFolder()));
  ASSERT_TRUE(ZezizeBookDatabase::createEmptyDatabase(ZezizeBookDatabase::databasePath()));
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  ASSERT_TRUE(db->isOpen());
  struct Case { const char* name; const char* url; float progress; int status; };
  const Case kCases[] = {
      {"under way", "http://h/a.epub", 0.25f, 1},
      {"finished", "http://h/a.epub", 1.0f, 2},
      {"quote in the address", "http://h/o'neil\".epub", 0.0f, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db->updateDownLoadInfo(c.url, c.progress));
    int status = -1;
    float progress = -1;
    ASSERT_TRUE(db->downloadInfo(c.url, &status, &progress));
    EXPECT_EQ(c.status, status);
    EXPECT_FLOAT_EQ(c.progress, progress);
  }
  EXPECT_FALSE(db->updateDownLoadInfo("", 0.5f));
  EXPECT_TRUE(db->updateBookBaseInfo("http://h/a.epub", "a.epub", "epub", 1234));
  EXPECT_TRUE(db->updateBookBaseInfo("http://h/a.epub", "a2.epub", "epub", 99));
  EXPECT_FALSE(db->downloadInfo("http://h/none", nullptr, nullptr));
}

TEST_F(BookDatabaseTest, MissingFileLeavesTheDatabaseClosed) {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  EXPECT_FALSE(db->isOpen());
  EXPECT_FALSE(db->updateDownLoadInfo("http://h/a", 0.5f));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(ZezizeBookDatabase::databasePath()))
      << "opening never creates the file";
}

}  // namespace
