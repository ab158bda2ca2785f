// Local databases: new files, the migration ladder from older versions made by the scripts in
// tests/fixtures/db (data kept, one transaction per step), the user database only for a known
// user, "cacheinfo" on every open, failed opens, checked table names.
#include "libs/business_model/qxdbhelper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::ReadFile;

// One-column query results as text ("NULL" for null).
std::vector<std::string> Column(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    // A statement that does not compile comes back as a single row holding SQLite's message, so
    // the comparison in the calling test fails and prints the reason instead of an empty list.
    out.push_back(std::string("error: ") + sqlite3_errmsg(db));
    return out;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    // SQLite keeps this text only until the next step or the finalize, so each row is copied into
    // a std::string at once.
    const unsigned char* t = sqlite3_column_text(s, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  sqlite3_finalize(s);
  return out;
}
using Rows = std::vector<std::string>;

// Fixture for tests that open real SQLite files under the data root. The database helper, the
// global object and the settings outlive a single test, so all three are reset before and after
// each one.
class DBHelperTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    QXDBHelper::ResetForTesting();
    // The tree goes only after the helper has been reset, so no connection from an earlier test is
    // left on a file that is being deleted. Every test then starts with no database files.
    qx::test::RemoveTree(qx::DataRoot());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
  }
  void TearDown() override {
    QXDBHelper::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    LoopTest::TearDown();
  }
  // Signs "acme"/"alice" in and answers the user database's path.
  std::string SignIn(const char* user = "alice") {
    QXSettings::GetInstance()->SetCustomer("acme");
    QXSettings::GetInstance()->SetUserName(user);
    // The session makes the user known. With customer and user name alone, and not offline,
    // GetUserDir answers the root folder and the user database is refused.
    QXGlobal::TheOne()->SetSessionID(QXString("sid"));
    // The folder ends with a slash, so the file name is appended directly.
    return QXGlobal::TheOne()->GetUserDir().Utf8() + "local.db";
  }
  // Makes the file from a fixture script, as the sqlite3 shell would.
  void MakeFromScript(const std::string& path, const char* script) {
    std::string sql = ReadFile(qx::test::SourceDir() + "/tests/fixtures/db/" + script);
    // A script that cannot be read would otherwise leave a valid empty database, and the test
    // would then check a new file instead of a migrated one. ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_FALSE(sql.empty()) << script;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // On success err is still null, which sqlite3_free accepts.
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // Index 1 is the signed-in user's database and index 0 the root one. The connection is asked for
  // anew on each call, which is where a change of user gets noticed.
  sqlite3* OpenUser() { return QXDBHelper::GetInstance(1)->GetConnection(); }
};

TEST_F(DBHelperTest, NewDatabasesAreVersion13) {
  sqlite3* root = QXDBHelper::GetInstance(0)->GetConnection();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(QXDBHelper::GetVersion(root), 13);
  // The root database carries the version but no tables; "cacheinfo" belongs to the user database
  // alone.
  EXPECT_EQ(Column(root, "SELECT name FROM sqlite_master WHERE type='table'"), Rows{});
  SignIn();
  sqlite3* user = OpenUser();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(QXDBHelper::GetVersion(user), 13);
  EXPECT_EQ(Column(user, "SELECT name FROM sqlite_master WHERE type='table'"), Rows{"cacheinfo"});
  EXPECT_NE(QXDBHelper::GetInstance(1)->Path(), QXDBHelper::GetInstance(0)->Path());
  // Only the indexes 0 and 1 have a helper, and asking again for one answers the same object.
  EXPECT_EQ(QXDBHelper::GetInstance(2), nullptr);
  EXPECT_EQ(QXDBHelper::GetInstance(0), QXDBHelper::GetInstance(0));
}

TEST_F(DBHelperTest, UserDatabaseOnlyForAKnownUserAndFollowsTheUser) {
  // Nobody is signed in yet and GetUserDir would answer the root folder, so opening here would put
  // a second connection on the root database.
  EXPECT_EQ(OpenUser(), nullptr) << "before log-in the root file must not be opened twice";
  std::string alice = SignIn("alice");
  ASSERT_NE(OpenUser(), nullptr);
  EXPECT_EQ(QXDBHelper::GetInstance(1)->Path(), alice);
  std::string bob = SignIn("bob");
  ASSERT_NE(OpenUser(), nullptr);
  EXPECT_EQ(QXDBHelper::GetInstance(1)->Path(), bob) << "another user gets his own file";
  // An empty id clears the session. Customer and user name are still set, so this shows that they
  // are not enough to keep the database open.
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  EXPECT_EQ(OpenUser(), nullptr);
}

// An open connection is kept while nothing its path comes from has changed; any change must
// still lead to the right file.
TEST_F(DBHelperTest, AnOpenConnectionFollowsEverythingItsPathComesFrom) {
  const std::string root = qx::DataRoot();
  // The second root lies inside the first, so the tree removal in the next SetUp takes it away as
  // well.
  const std::string other = root + "/other root";
  struct Row {
    const char* name;
    std::function<void()> change;
    // Whether a user is still known after the change. If not, both the connection and the path
    // must be gone.
    bool opens;
  };
  const Row rows[] = {
      {"nothing", [] {}, true},
      {"another customer", [] { QXSettings::GetInstance()->SetCustomer("globex"); }, true},
      {"another user", [] { QXSettings::GetInstance()->SetUserName("bob"); }, true},
      {"another data root", [&] { qx::SetDataRoot(other); }, true},
      {"offline without a session", [] {
         QXGlobal::TheOne()->SetSessionID(QXString(""));
         QXGlobal::TheOne()->SetOffline(1);
       }, true},
      {"signed out", [] { QXGlobal::TheOne()->SetSessionID(QXString("")); }, false},
      {"no user name", [] { QXSettings::GetInstance()->SetUserName(""); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Signing in again puts back the customer, the user name and the session that an earlier row
    // may have changed.
    SignIn("alice");
    ASSERT_NE(OpenUser(), nullptr);
    row.change();
    // Nothing closes the connection between the change and this call, so the helper has to notice
    // by itself that the open file is no longer the right one.
    sqlite3* db = OpenUser();
    if (row.opens) {
      ASSERT_NE(db, nullptr);
      // The expected path is worked out after the change, from the same global state the helper
      // reads, so a row does not have to spell out its own path.
      EXPECT_EQ(QXDBHelper::GetInstance(1)->Path(), QXGlobal::TheOne()->GetUserDir().Utf8() + "local.db");
      EXPECT_EQ(Column(db, "SELECT count(*) FROM cacheinfo"), Rows{"0"}) << "a usable database";
    } else {
      EXPECT_EQ(db, nullptr);
      EXPECT_EQ(QXDBHelper::GetInstance(1)->Path(), "");
    }
    // Data root and offline flag are the two things SignIn does not set, so they are put back here
    // for the next row.
    qx::SetDataRoot(root);
    QXGlobal::TheOne()->SetOffline(0);
  }
}

TEST_F(DBHelperTest, CacheInfoIsRecreatedOnEveryOpen) {
  SignIn();
  sqlite3* db = OpenUser();
  ASSERT_TRUE(QXDBHelper::DeleteAllTables(db));
  EXPECT_FALSE(QXDBHelper::TableExists(db, "cacheinfo"));
  // Without the close, the next call could answer the connection that is already open, and the
  // table would stay missing.
  QXDBHelper::GetInstance(1)->CloseConnection();
  db = OpenUser();
  EXPECT_TRUE(QXDBHelper::TableExists(db, "cacheinfo"));
  EXPECT_TRUE(QXDBHelper::GetInstance(1)->ClearCacheTable());
}

TEST_F(DBHelperTest, AFileThatIsNotADatabaseIsNotKept) {
  std::string path = SignIn();
  // SQLite reads the file header only at the first real access, so opening these bytes can succeed
  // and the failure shows up later. The helper must then drop the connection and its path too.
  qx::test::WriteFile(path, std::string(4096, 'x'));
  EXPECT_EQ(OpenUser(), nullptr);
  EXPECT_TRUE(QXDBHelper::GetInstance(1)->Path().empty());
  // A folder where the file should be: SQLite cannot open it at all.
  std::string rootDb = QXGlobal::TheOne()->GetRootDir().Utf8() + "local.db";
  qx::MakeDirs(rootDb);
  EXPECT_EQ(QXDBHelper::GetInstance(0)->GetConnection(), nullptr);
}

// Each case builds a file at an old version, opens it through the helper, which climbs to 13, and
// compares one query with the rows expected there.
TEST_F(DBHelperTest, LadderKeepsTheDataOfEachVersion) {
  struct Case {
    const char* name;
    const char* script;
    const char* query;
    Rows expect;
  };
  // The number that opens a name is the version the script starts from. As an example of a reset,
  // v4.sql holds the courses c1:2 and c2:1, which the failed carry-over test below still reads at
  // version 4; after the whole ladder they are c1:0 and c2:0.
  const Case kCases[] = {
      {"3: every table dropped at 4", "v3.sql",
       "SELECT name FROM sqlite_master WHERE type='table' AND name NOT IN ('sqlite_sequence') "
       "ORDER BY name",
       Rows{"cacheinfo", "courseAll", "download_class", "download_courseware"}},
      {"4: downloaded courses", "v4.sql", "SELECT id || ':' || status FROM download_class ORDER BY _id",
       Rows{"c1:0", "c2:0"}},
      {"4: downloaded coursewares", "v4.sql",
       "SELECT id || ':' || setid || ':' || checkstatus || ':' || decompressed FROM "
       "download_courseware ORDER BY _id",
       Rows{"w1:c1:1:1", "w2:c1:1:0", "w3:c2:1:1"}},
      {"4: favourites", "v4.sql", "SELECT id FROM favorites ORDER BY _id", Rows{"fav-c", "fav-w"}},
      {"4: full records in courseAll", "v4.sql",
       "SELECT id || ':' || title || ':' || model FROM courseAll ORDER BY id",
       Rows{"c1:Course one:0", "c2:Course two:0", "fav-c:收藏的课程:0", "fav-w:A favourite page:1",
            "w1:Video:1", "w2:Page:1", "w3:Audio:1"}},
      {"6: decompressed by type", "v6.sql",
       "SELECT id || ':' || checkstatus || ':' || decompressed FROM download_courseware ORDER BY id",
       Rows{"w1:1:1", "w2:1:0", "w4:1:1"}},
      {"6: status reset", "v6.sql", "SELECT status FROM download_class", Rows{"0"}},
      {"6: package address", "v6.sql", "SELECT downloadurl FROM courseAll WHERE id='w1'",
       Rows{"http://learn.example/app/ContentHandler/GetCoursePackage?id=w1"}},
      {"7: bare file names", "v7.sql", "SELECT localfilepath FROM download_courseware ORDER BY id",
       Rows{"W1.3mv", "W2.zip", "W3.aac"}},
      {"9: qalist columns", "v9.sql", "SELECT id || ':' || ifnull(categoryid, '-') FROM qalist",
       Rows{"q1:-"}},
      {"9: subscribe defaults to 0", "v9.sql", "SELECT subscribe FROM category", Rows{"0"}},
      {"12: room columns", "v12.sql", "SELECT id || ':' || ifnull(roomjid, '-') FROM trainlist",
       Rows{"t1:-"}},
      {"9: recent contacts gone at 12", "v9.sql",
       "SELECT count(*) FROM sqlite_master WHERE name='contacts_recent'", Rows{"0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The helper is reset first, so that the file of the previous case is no longer open when it
    // is removed.
    QXDBHelper::ResetForTesting();
    std::string path = SignIn();
    // A file left by the previous case is already at version 13, and the script would run into its
    // tables.
    qx::test::RemoveTree(path);
    // Must be set before the database is opened, because a step builds package addresses from it:
    // the last part, index.php, gives way to ContentHandler/GetCoursePackage?id=w1.
    QXSettings::GetInstance()->SetServerUrl("http://learn.example/app/index.php");
    MakeFromScript(path, c.script);
    sqlite3* db = OpenUser();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QXDBHelper::GetVersion(db), 13);
    EXPECT_EQ(Column(db, c.query), c.expect);
    EXPECT_TRUE(QXDBHelper::TableExists(db, "cacheinfo"));
  }
}

// A step and its version number stand or fall together. The database still opens, at version 6,
// with the rows it had, and later steps are not tried on it.
TEST_F(DBHelperTest, AFailingStepKeepsTheOldVersionAndItsData) {
  std::string path = SignIn();
  MakeFromScript(path, "v6_locked.sql");
  sqlite3* db = OpenUser();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(QXDBHelper::GetVersion(db), 6);
  EXPECT_FALSE(QXDBHelper::ColumnExists(db, "courseAll", "downloadurl"))
      << "the step's earlier statements are rolled back";
  EXPECT_EQ(Column(db, "SELECT id || ':' || status FROM download_class"), Rows{"c1:2"});
  // A finished ladder sets checkstatus to 1, as the v6 cases above show, so the zeros prove that
  // the update was undone.
  EXPECT_EQ(Column(db, "SELECT checkstatus FROM download_courseware ORDER BY id"),
            (Rows{"0", "0", "0"}));
  // The cache table is made on opening even though the ladder stopped early.
  EXPECT_TRUE(QXDBHelper::TableExists(db, "cacheinfo"));
}

TEST_F(DBHelperTest, AFailingCarryOverKeepsFavouritesAndDownloads) {
  // A view in the way of the new "courseAll" makes the step to 5 fail after it has dropped
  // every table: the step is undone whole.
  std::string path = SignIn();
  MakeFromScript(path, "v4.sql");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // Tables and views share one set of names in SQLite, so while this view exists no table called
  // courseAll can be made.
  ASSERT_EQ(sqlite3_exec(raw, "CREATE VIEW courseAll AS SELECT 1 AS id;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  sqlite3* db = OpenUser();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(QXDBHelper::GetVersion(db), 4);
  // The extra parentheses keep the preprocessor from taking the comma between the braces as the
  // start of another macro argument.
  EXPECT_EQ(Column(db, "SELECT id FROM favorites ORDER BY _id"), (Rows{"fav-c", "fav-w"}));
  EXPECT_EQ(Column(db, "SELECT id || ':' || status FROM download_class ORDER BY _id"),
            (Rows{"c1:2", "c2:1"}));
  EXPECT_EQ(Column(db, "SELECT count(*) FROM download_courseware"), Rows{"3"});
  EXPECT_TRUE(QXDBHelper::TableExists(db, "category"));
}

TEST_F(DBHelperTest, NewerVersionsAreLeftAlone) {
  std::string path = SignIn();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // 14 is one above the version the helper knows. The version and the table must both survive, so
  // neither a step nor a drop of all tables may run.
  sqlite3_exec(raw, "CREATE TABLE future(x); PRAGMA user_version = 14;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  sqlite3* db = OpenUser();
  EXPECT_EQ(QXDBHelper::GetVersion(db), 14);
  EXPECT_TRUE(QXDBHelper::TableExists(db, "future"));
}

TEST_F(DBHelperTest, TableNamesAreCheckedIdentifiers) {
  // A null out means that only the character set of the result is checked, not its exact text.
  struct Case { const char* name; const char* in; const char* out; };
  // A name with other characters becomes "h_" and the hex of its bytes: "a b" is 61 20 62, giving
  // h_612062. A plain name that already starts with "h_" is encoded too; otherwise "h_61" could be
  // mistaken for an encoded name.
  const Case kCases[] = {
      {"plain", "browserall_21", "browserall_21"},
      {"quote and semicolon", "x\"; DROP TABLE cacheinfo; --", nullptr},
      {"space", "a b", "h_612062"},
      {"prefix of the encoding", "h_61", "h_685f3631"},
      {"non-ASCII", "\xE5\xAD\xA6", "h_e5ada6"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string safe = QXDBHelper::SafeTableName(c.in);
    if (c.out) {
      EXPECT_EQ(safe, c.out);
    }
    EXPECT_EQ(safe.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string::npos);
  }
  // Replacing the space with an underscore would give both names the same table.
  EXPECT_NE(QXDBHelper::SafeTableName("a b"), QXDBHelper::SafeTableName("a_b"));
}

}  // namespace
