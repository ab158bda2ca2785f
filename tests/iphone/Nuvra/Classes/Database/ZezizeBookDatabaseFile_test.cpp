// Putting the book database's file in place: made from the template or copied beside the
// target and linked in, never over a file that stands there; a bad template leaves nothing;
// only a file of the first schema is ever moved to the current one, its rows with it, and
// never over an earlier ".old".
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"

#include <dirent.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "tests/iphone/Nuvra/Classes/Database/booksql.h"

namespace {

using booksql::Shell;

// Names go through a set, so they come out sorted by byte and joined with single spaces. Entries
// that begin with a dot are skipped, which drops "." and "..". A folder that cannot be opened
// gives an empty string, the same as an empty one.
std::string Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

TEST(BookDatabaseFile, MadeFromTheTemplateNeverOverAFile) {
  qx::test::TempDir dir;
  std::string target = dir / "BookDatabase_v1_0.sqlite";
  std::string reference = dir / "reference.sqlite";
  // The reference is built by SQLite's own shell from the same template, so createFromScript is
  // measured against SQLite's reading of the script and not against a list kept here.
  ASSERT_EQ(0, std::system(("sqlite3 " + booksql::ShellQuote(reference) + " < " +
                            booksql::ShellQuote(booksql::TemplatePath())).c_str()));
  ASSERT_TRUE(ZezizeBookDatabaseFile::createFromScript(booksql::TemplatePath(), target));
  EXPECT_EQ(Shell(reference, ".schema"), Shell(target, ".schema"));
  // The schema alone would not show a lost row; the dump also compares what the template inserts.
  EXPECT_EQ(Shell(reference, ".dump"), Shell(target, ".dump"));

  // A null existing means that nothing stands at the target beforehand, and then nothing may stand
  // there after the failed call either.
  struct Case { const char* name; std::string script; std::string target; const char* existing; };
  // The first statement is valid and the second is cut off, so the failure comes with one table
  // already created. A half-made file must not be left at the target.
  ASSERT_TRUE(qx::test::WriteFile(dir / "bad.sql", "CREATE TABLE a (x); CREATE TABLE oops ("));
  const Case kCases[] = {
      {"a file stands there", booksql::TemplatePath(), dir / "taken.sqlite", "user's data"},
      {"the template is missing", dir / "none.sql", dir / "a.sqlite", nullptr},
      {"the template is broken", dir / "bad.sql", dir / "b.sqlite", nullptr},
      {"the folder is missing", booksql::TemplatePath(), dir / "missing/c.sqlite", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.existing) {
      ASSERT_TRUE(qx::test::WriteFile(c.target, c.existing));
    }
    EXPECT_FALSE(ZezizeBookDatabaseFile::createFromScript(c.script, c.target));
    if (c.existing) {
      EXPECT_EQ(c.existing, qx::test::ReadFile(c.target));
    } else {
      EXPECT_FALSE(PLOV_CommonStuff::isPathExist(c.target));
    }
  }
  // Capitals sort before small letters, hence the order. The names are the first target, the two
  // files written by the test and the reference; a.sqlite and b.sqlite must not appear.
  EXPECT_EQ("BookDatabase_v1_0.sqlite bad.sql reference.sqlite taken.sqlite", Listing(dir.path()))
      << "no temporary file stays behind";
}

TEST(BookDatabaseFile, CopiedNeverOverAFile) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "template.sqlite", "template bytes"));
  EXPECT_TRUE(ZezizeBookDatabaseFile::copyTemplate(dir / "template.sqlite", dir / "db.sqlite"));
  EXPECT_EQ("template bytes", qx::test::ReadFile(dir / "db.sqlite"));
  // The first copy is overwritten with other bytes, so a second copy that went through would show
  // in the content as well as in the return value.
  ASSERT_TRUE(qx::test::WriteFile(dir / "db.sqlite", "user's data"));
  EXPECT_FALSE(ZezizeBookDatabaseFile::copyTemplate(dir / "template.sqlite", dir / "db.sqlite"));
  EXPECT_EQ("user's data", qx::test::ReadFile(dir / "db.sqlite"));
  EXPECT_FALSE(ZezizeBookDatabaseFile::copyTemplate(dir / "none.sqlite", dir / "x.sqlite"));
  EXPECT_EQ("db.sqlite template.sqlite", Listing(dir.path()));
}

using Migration = ZezizeBookDatabaseFile::Migration;

// The migration gets a callback that builds a current-schema file at whatever path it is handed,
// so the caller decides which template is used. The report may be null.
Migration Migrate(const std::string& path, std::string* report = nullptr) {
  return ZezizeBookDatabaseFile::migrateFirstSchema(
      path,
      [](const std::string& target) {
        return ZezizeBookDatabaseFile::createFromScript(booksql::TemplatePath(), target);
      },
      report);
}

TEST(BookDatabaseFile, OnlyTheFirstSchemaIsMigrated) {
  // With sql the shell builds the file, with bytes they are written raw. When both are null the
  // name decides: "the current schema" is made from the template and "no file" leaves the path
  // empty.
  struct Case {
    const char* name;
    const char* sql;
    const char* bytes;
    const char* old;  // ".old" before: "link" for a hard link of the file, as a cut-short run leaves
    Migration expect;
  };
  const Case kCases[] = {
      {"the first schema", "CREATE TABLE book (fileURL TEXT); INSERT INTO book VALUES ('u');", nullptr,
       nullptr, Migration::kMigrated},
      {"a run cut short after keeping .old", "CREATE TABLE book (fileURL TEXT); INSERT INTO book VALUES ('u');",
       nullptr, "link", Migration::kMigrated},
      {"the current schema", nullptr, nullptr, nullptr, Migration::kNone},
      {"both tables", "CREATE TABLE book (x); CREATE TABLE FileInfo (y);", nullptr, nullptr, Migration::kNone},
      {"not a database", nullptr, "user's own bytes", nullptr, Migration::kNone},
      {"an earlier .old stands", "CREATE TABLE book (fileURL TEXT);", nullptr, "earlier", Migration::kFailed},
      {"a book table of another shape", "CREATE TABLE book (fileURL TEXT PRIMARY KEY) WITHOUT ROWID;", nullptr, nullptr,
       Migration::kFailed},
      {"no file", nullptr, nullptr, nullptr, Migration::kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir dir;
    std::string path = dir / "BookDatabase_v1_0.sqlite";
    if (c.sql) {
      Shell(path, c.sql);
    } else if (c.bytes) {
      ASSERT_TRUE(qx::test::WriteFile(path, c.bytes));
    } else if (std::string(c.name) == "the current schema") {
      ASSERT_TRUE(ZezizeBookDatabaseFile::createFromScript(booksql::TemplatePath(), path));
    }
    if (c.old && std::string(c.old) == "link") {
      // A hard link makes both names the same file, so this ".old" is no earlier data and the
      // migration has to carry on. Any other text in old is written as a separate file, which has
      // to stop it.
      ASSERT_EQ(0, link(path.c_str(), (path + ".old").c_str()));
    } else if (c.old) {
      ASSERT_TRUE(qx::test::WriteFile(path + ".old", c.old));
    }
    // Content and listing are taken after the whole setup, so a prepared ".old" counts as part of
    // the state that kNone and kFailed must leave unchanged.
    const std::string before = qx::test::ReadFile(path);
    const std::string listing = Listing(dir.path());
    std::string report;
    EXPECT_EQ(c.expect, Migrate(path, &report));
    if (c.expect == Migration::kMigrated) {
      EXPECT_EQ("u", Shell(path + ".old", "select * from book"));
      // The old table has only fileURL, so the rest is filled in: id 1, path and format 0, group
      // 2, and the address "u" in URL.
      EXPECT_EQ("1|0|0|2|u", Shell(path, "select FileID, FilePath, FileFormat, GroupID, URL from FileInfo"));
      EXPECT_EQ("1 books, 0 groups, 0 reading history rows, 0 downloads", report);
      EXPECT_EQ("BookDatabase_v1_0.sqlite BookDatabase_v1_0.sqlite.old", Listing(dir.path()));
      // The path now holds the current schema, so a second run finds nothing to do and does not
      // trip over the ".old" made by the first.
      EXPECT_EQ(Migration::kNone, Migrate(path)) << "once";
    } else {
      EXPECT_EQ(before, qx::test::ReadFile(path));
      EXPECT_EQ(listing, Listing(dir.path())) << "no file made or left behind";
      // The report speaks exactly when the result is kFailed; a file that is simply not of the
      // first schema yields kNone and no text.
      EXPECT_EQ(c.expect == Migration::kFailed, !report.empty()) << report;
      if (c.old) {
        EXPECT_EQ(c.old, qx::test::ReadFile(path + ".old"));
      }
    }
  }
}

// A first-schema file left in write-ahead mode with its last book still in the log (an older
// version stopped before a checkpoint): the book reaches the new file, the old file keeps it, and
// no log is left beside the new file to be read as its own.
TEST(BookDatabaseFile, TheWriteAheadLogOfAFirstSchemaFileIsCarriedToo) {
  qx::test::TempDir dir;
  const std::string path = dir / "BookDatabase_v1_0.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  // Closing the last connection normally checkpoints the log and deletes it. This setting turns
  // that off, so the row stays in "-wal" after the close below.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "PRAGMA journal_mode=WAL; CREATE TABLE book (fileURL TEXT);"
                                    " INSERT INTO book VALUES ('u');",
                                    nullptr, nullptr, nullptr));
  sqlite3_close(db);
  // Guards the setup: without a log on disk the rest of the test would pass without testing
  // anything about it.
  ASSERT_TRUE(PLOV_CommonStuff::isPathExist(path + "-wal"));

  std::string report;
  ASSERT_EQ(Migration::kMigrated, Migrate(path, &report)) << report;
  EXPECT_EQ("1 books, 0 groups, 0 reading history rows, 0 downloads", report);
  EXPECT_EQ("u", Shell(path, "select URL from FileInfo"));
  EXPECT_EQ("ok", Shell(path, "pragma integrity_check"));
  EXPECT_EQ("u", Shell(path + ".old", "select * from book"));
  // Neither a "-wal" nor a "-shm" file may remain beside either name.
  EXPECT_EQ("BookDatabase_v1_0.sqlite BookDatabase_v1_0.sqlite.old", Listing(dir.path()));
}

// A first-schema file written by the fixture script: every book, group, reading history and
// download is in the current tables, each history and download beside its book.
TEST(BookDatabaseFile, FirstSchemaRowsReachTheCurrentOne) {
  qx::test::TempDir dir;
  std::string path = dir / "BookDatabase_v1_0.sqlite";
  ASSERT_EQ(0, std::system(("python3 " + booksql::ShellQuote(qx::test::SourceDir() +
                                                       "/tests/iphone/Nuvra/Classes/Database/firstschema.py") +
                            " " + booksql::ShellQuote(path)).c_str()));
  // The old bytes are read before the migration, so the comparison below shows that the file was
  // kept as it was and not rewritten.
  const std::string old = qx::test::ReadFile(path);
  std::string report;
  ASSERT_EQ(Migration::kMigrated, Migrate(path, &report)) << report;
  EXPECT_EQ("5 books, 2 groups, 2 reading history rows, 4 downloads; page crops stay in the old file", report);
  EXPECT_EQ(old, qx::test::ReadFile(path + ".old"));

  // Three rows against "2 groups" in the report: group 2 is the template's own row, and only 3 and
  // 4 were carried over.
  EXPECT_EQ("2|书架下载|0|2|\n3|小说|0|0|\n4|Work|0|3|salted-hash", Shell(path, "select * from FileGroupInfo"));
  // Books 1 and 2 have a file, a format and their own group. Books 3 to 5 have none, so path and
  // format are 0 and they stand in group 2. The quote and the angle brackets in book 3 must arrive
  // unchanged.
  EXPECT_EQ(
      "1|a.epub|epub|3|三体|刘慈欣|1024|B-1|http://lib.example/a.epub\n"
      "2|b.pdf|pdf|4|Manual|ACME|2048|B-2|http://lib.example/b.pdf\n"
      "3|0|0|2|O'Brien & <co>||0|B-3|http://lib.example/c.txt\n"
      "4|0|0|2|||0||http://lib.example/d.epub\n"
      "5|0|0|2|||0||http://lib.example/e.txt",
      Shell(path, "select FileID, FilePath, FileFormat, GroupID, Title, Author, FileSize, IDentifier, URL"
                  " from FileInfo order by FileID"));
  EXPECT_EQ("2023-11-14 22:13:20 +0000\n2023-11-14 22:15:00 +0000",
            Shell(path, "select DateAdded from FileInfo where FileID <= 2 order by FileID"));
  // Two dates are compared exactly above; this pattern holds all five rows to the same text form.
  EXPECT_EQ("5", Shell(path, "select count(*) from FileInfo where DateAdded GLOB"
                             " '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] +0000'"));
  // Four rows for five books: book 5 has no download. Status 2 goes with progress 1.0 and status 1
  // with a part such as 0.25, and each row repeats the address of its own book.
  EXPECT_EQ(
      "1|2|1.0|http://lib.example/a.epub|1|B-1\n"
      "2|2|1.0|http://lib.example/b.pdf|1|B-2\n"
      "3|1|0.25|http://lib.example/c.txt|1|B-3\n"
      "4|1|0.5|http://lib.example/d.epub|1|",
      Shell(path, "select * from FileDownloadInfo"));
  // The histories belong to books 1 and 5, so rows numbered simply by their position would come
  // out as 1 and 2 and fail here.
  EXPECT_EQ("1|2023-11-14 22:30:00 +0000\n5|2023-11-14 22:46:40 +0000",
            Shell(path, "select FileID, LastReadingTime from FileHistoryInfo"));
  // New groups and books take ids after the carried ones.
  EXPECT_EQ("FileGroupInfo|4\nFileInfo|5", Shell(path, "select * from sqlite_sequence order by name"));
  EXPECT_EQ("ok", Shell(path, "pragma integrity_check"));
}

}  // namespace
