// Putting the book database's file in place: made from the template or copied beside the
// target and linked in, never over a file that stands there; a bad template leaves nothing;
// only a file of the first schema is ever set aside, and never over an earlier ".old".
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"

#include <dirent.h>

#include <set>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "tests/iphone/Nuvra/Classes/Database/booksql.h"

namespace {

using booksql::Shell;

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
  ASSERT_EQ(0, std::system(("sqlite3 " + booksql::Quote(reference) + " < " +
                            booksql::Quote(booksql::TemplatePath())).c_str()));
  ASSERT_TRUE(ZezizeBookDatabaseFile::createFromScript(booksql::TemplatePath(), target));
  EXPECT_EQ(Shell(reference, ".schema"), Shell(target, ".schema"));
  EXPECT_EQ(Shell(reference, ".dump"), Shell(target, ".dump"));

  struct Case { const char* name; std::string script; std::string target; const char* existing; };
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
  EXPECT_EQ("BookDatabase_v1_0.sqlite bad.sql reference.sqlite taken.sqlite", Listing(dir.path()))
      << "no temporary file stays behind";
}

TEST(BookDatabaseFile, CopiedNeverOverAFile) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "template.sqlite", "template bytes"));
  EXPECT_TRUE(ZezizeBookDatabaseFile::copyTemplate(dir / "template.sqlite", dir / "db.sqlite"));
  EXPECT_EQ("template bytes", qx::test::ReadFile(dir / "db.sqlite"));
  ASSERT_TRUE(qx::test::WriteFile(dir / "db.sqlite", "user's data"));
  EXPECT_FALSE(ZezizeBookDatabaseFile::copyTemplate(dir / "template.sqlite", dir / "db.sqlite"));
  EXPECT_EQ("user's data", qx::test::ReadFile(dir / "db.sqlite"));
  EXPECT_FALSE(ZezizeBookDatabaseFile::copyTemplate(dir / "none.sqlite", dir / "x.sqlite"));
  EXPECT_EQ("db.sqlite template.sqlite", Listing(dir.path()));
}

TEST(BookDatabaseFile, OnlyTheFirstSchemaIsSetAside) {
  struct Case { const char* name; const char* sql; const char* bytes; bool oldExists; bool setAside; };
  const Case kCases[] = {
      {"the first schema", "CREATE TABLE book (fileURL TEXT); INSERT INTO book VALUES ('u');",
       nullptr, false, true},
      {"the current schema", nullptr, nullptr, false, false},
      {"both tables", "CREATE TABLE book (x); CREATE TABLE FileInfo (y);", nullptr, false, false},
      {"not a database", nullptr, "user's own bytes", false, false},
      {"an earlier .old stands", "CREATE TABLE book (fileURL TEXT);", nullptr, true, false},
      {"no file", nullptr, nullptr, false, false},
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
    if (c.oldExists) {
      ASSERT_TRUE(qx::test::WriteFile(path + ".old", "earlier"));
    }
    std::string before = qx::test::ReadFile(path);
    EXPECT_EQ(c.setAside, ZezizeBookDatabaseFile::setAsideFirstSchema(path));
    if (c.setAside) {
      EXPECT_FALSE(PLOV_CommonStuff::isPathExist(path));
      EXPECT_EQ("u", Shell(path + ".old", "select * from book"));
      EXPECT_FALSE(ZezizeBookDatabaseFile::setAsideFirstSchema(path)) << "once";
    } else {
      EXPECT_EQ(before, qx::test::ReadFile(path));
      if (c.oldExists) {
        EXPECT_EQ("earlier", qx::test::ReadFile(path + ".old"));
      }
    }
  }
}

}  // namespace
