// Book database: every operation checked with SQLite's own shell on the file made from the
// bundle's template; hostile texts bound, never spliced; a removed group's books kept in
// sight; a missing file answering empty; and the reader kit's thread sharing the connection
// through the lock it was lent while the application writes.
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "tests/iphone/Nuvra/Classes/Database/booksql.h"

namespace {

using booksql::Shell;

// Gives each test its own data root, virtual time and a freshly closed shared database. SetUp
// makes the folder but not the file, so a test that skips Open() meets a missing database.
class BookDatabaseTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    root_ = std::make_unique<qx::test::TempDir>();
    // The root has to be set before the folder and path are asked for, and the shared instance
    // closed, so that the next shareZezizeBookDatabase() opens under this test's folder and not
    // under an earlier one.
    qx::SetDataRoot(root_->path());
    ZezizeBookDatabase::closeShared();
    ASSERT_TRUE(PLOV_CommonStuff::createDir(ZezizeBookDatabase::userDataFolder()));
    path_ = ZezizeBookDatabase::databasePath();
  }
  void TearDown() override {
    ZezizeBookDatabase::closeShared();
    LoopTest::TearDown();
  }
  // The file must exist before the shared instance is first asked for, since opening never makes
  // it. Calling this is what separates a working database from the missing one.
  ZezizeBookDatabase* Open() {
    EXPECT_TRUE(ZezizeBookDatabaseFile::createFromScript(booksql::TemplatePath(), path_));
    ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
    EXPECT_TRUE(db->isOpen());
    // Durability is not under test here; skipping the disk flushes keeps the tests cheap.
    NuvraKitSetting::Shared lent = NuvraKitSetting::dataBase();
    if (lent.database) sqlite3_exec(lent.database, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    return db;
  }
  // Reads the file apart from the object under test, so a result shows what was really committed
  // and not what the object believes.
  std::string Sql(const std::string& sql) { return Shell(path_, sql); }

  std::unique_ptr<qx::test::TempDir> root_;
  std::string path_;
};

// Joins the titles in the order returned, so one comparison checks both which books came back and
// their order.
std::string Titles(const std::vector<BookDbDictionary>& books) {
  std::string out;
  for (const BookDbDictionary& b : books)
    out += (out.empty() ? "" : ",") + ZezizeBookDatabase::stringValue(b, "title");
  return out;
}

TEST_F(BookDatabaseTest, TemplateHoldsTheTablesInTheirColumnOrder) {
  Open();
  // sqlite_sequence is SQLite's own table, created because the template uses AUTOINCREMENT; the
  // others are declared by the template.
  EXPECT_EQ("FileCropInfo\nFileDownloadInfo\nFileGroupInfo\nFileHistoryInfo\nFileInfo\nsqlite_sequence",
            Sql("select name from sqlite_master where type='table' order by name"));
  struct Case { const char* table; const char* columns; };
  const Case kCases[] = {
      {"FileInfo", "FileID,FilePath,FileFormat,GroupID,OrderInGroup,FileSourceID,DateAdded,Title,"
                   "Author,Publisher,PublishDate,TotalPageCount,FileSize,CoverPath,IDentifier,URL"},
      {"FileGroupInfo", "GroupID,GroupName,GroupOrderType,GroupOrder,GroupPassword"},
      {"FileHistoryInfo", "FileID,LastReadingMode,LastParaIndex,LastElemIndex,LastPageNumber,"
                          "LastReflowScale,LastFixedScale,LastReadingTime,LastReadingProcess"},
      {"FileDownloadInfo", "FileID,Status,Process,URL,NetFlag,IDentifier"},
  };
  // The order matters as well as the names: a "select *" and an insert without a column list, both
  // used in these tests, depend on it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(c.columns, Sql(std::string("select group_concat(name) from pragma_table_info('") +
                             c.table + "')"));
  }
  EXPECT_EQ("2|书架下载|0|2|", Sql("select * from FileGroupInfo"));
  EXPECT_EQ("1", Sql("select pk from pragma_table_info('FileInfo') where name='FileID'"));
  // Only FileID is given, so the other values are the column defaults: whole numbers 0, scales and
  // progress 0.0, and an empty reading time.
  EXPECT_EQ("9|0|0|0|0|0.0|0.0||0.0",
            Sql("insert into FileHistoryInfo (FileID) values (9); select * from FileHistoryInfo"));
}

// One history of writes, each row checked on the file by SQLite's shell.
TEST_F(BookDatabaseTest, WritesAsSqliteSeesThem) {
  ZezizeBookDatabase* db = Open();
  // Spliced into a statement, the quote and bracket would close it and the rest would drop the
  // table. Bound as a parameter it is only a text.
  const std::string kEvil = "x'); DROP TABLE FileInfo; --";
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* query;
    std::string expect;
  };
  const Case kCases[] = {
      {"a book is added to group 2, not downloaded",
       [&] { db->addToFileInfo("id1", "Alpha", "Au", "Pub", "http://h/c1.jpg",
                               "http://h/a.epub|http://h/c.jpg"); },
       "select FileID,FilePath,FileFormat,GroupID,OrderInGroup,FileSourceID,Title,Author,Publisher,"
       "PublishDate,TotalPageCount,FileSize,CoverPath,IDentifier,URL from FileInfo",
       "1|0|0|2|1|1|Alpha|Au|Pub|0|0|0|http://h/c1.jpg|id1|http://h/a.epub"},
      {"its download record holds the first address",
       [] {}, "select * from FileDownloadInfo", "1|1|0.0|http://h/a.epub|1|id1"},
      {"the same identifier again adds nothing",
       [&] { db->addToFileInfo("id1", "Other", "", "", "", "http://h/other.epub"); },
       "select count(*) from FileInfo; select count(*) from FileDownloadInfo", "1\n1"},
      {"0.99 keeps the download going",
       [&] { db->updateDownLoadInfo("http://h/a.epub", 0.99f); },
       "select Status, round(Process, 2) from FileDownloadInfo", "1|0.99"},
      {"1.0 completes it",
       [&] { db->updateDownLoadInfo("http://h/a.epub", 1.0f); },
       "select Status, Process from FileDownloadInfo", "2|1.0"},
      {"a cover's report changes nothing",
       [&] { db->updateDownLoadInfo("http://h/c.jpg", 0.5f);
             // The cover's address was the second in the list and was not stored as the book's
             // URL, so neither update finds a row: progress stays 1.0 and FilePath stays 0.
             db->updateBookBaseInfo("http://h/c.jpg", "c.jpg", "jpg", 9); },
       "select Status, Process from FileDownloadInfo; select FilePath from FileInfo", "2|1.0\n0"},
      {"the finished file is recorded",
       [&] { db->updateBookBaseInfo("http://h/a.epub", "a.epub", "epub", 1234); },
       "select FilePath, FileFormat, FileSize from FileInfo", "a.epub|epub|1234"},
      {"quotes and SQL in every text are stored as given",
       [&] { db->addToFileInfo(kEvil, kEvil, "O'Neil", "\"P\"", kEvil, "http://h/o'b.epub");
             db->updateDownLoadInfo("http://h/o'b.epub", 0.5f);
             // All three calls must find the row by an address with a quote in it. The progress of
             // 0.5 keeps Status at 1 although the file's name has been recorded.
             db->updateBookBaseInfo("http://h/o'b.epub", "o'b.epub", "epub", 7); },
       "select Title, Author, Publisher, IDentifier, FilePath from FileInfo where FileID=2;"
       " select Status, Process, URL from FileDownloadInfo where FileID=2",
       kEvil + "|O'Neil|\"P\"|" + kEvil + "|o'b.epub\n1|0.5|http://h/o'b.epub"},
      {"empty texts are stored as given",
       [&] { db->addToFileInfo("id3", "", "", "", "", ""); },
       "select Title = '', URL = '' from FileInfo where IDentifier='id3'", "1|1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(c.expect, Sql(c.query));
  }
  // DateAdded depends on the clock, so the row comparison above leaves it out and only its form is
  // checked here.
  EXPECT_TRUE(std::regex_match(Sql("select DateAdded from FileInfo where FileID=1"),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)")));
}

class BookShelfTest : public BookDatabaseTest {
 protected:
  // Four downloaded books in groups 2 and 3, one still loading in group 2.
  void Seed() {
    db_ = Open();
    struct Book { const char* id; const char* title; int group; bool done; };
    const Book kBooks[] = {
        {"b1", "O'Brien's Tale", 2, true}, {"b2", "obscure notes", 2, true},
        {"b3", "100% Sure", 3, true},      {"b4", "Loading", 2, false},
        {"b5", "Under_score", 3, true},
    };
    // Books are added to an empty table, so b1 to b5 get FileID 1 to 5. The tests below use these
    // numbers directly.
    for (const Book& b : kBooks) {
      std::string url = std::string("http://h/") + b.id + ".pdf";
      db_->addToFileInfo(b.id, b.title, "A", "P", "", url);
      // A finished book needs both calls, one for its download status and one for its file.
      // "Loading" gets only the progress 0.5.
      if (b.done) {
        db_->updateDownLoadInfo(url, 1.0f);
        db_->updateBookBaseInfo(url, std::string(b.id) + ".pdf", "pdf", 10);
      } else {
        db_->updateDownLoadInfo(url, 0.5f);
      }
    }
    // The template already holds group 2, so the first group added takes id 3.
    ASSERT_EQ(3, db_->addGroup("Mine"));
    // New books land in group 2, so "100% Sure" and "Under_score" are moved to the new group here.
    db_->updateFileInfo(std::vector<int>{3, 5}, 3);
  }
  ZezizeBookDatabase* db_ = nullptr;
};

TEST_F(BookShelfTest, BooksOfAGroup) {
  Seed();
  // A keyword that is not set means no filter. An empty one is still a filter, but it matches
  // every title.
  struct Case { const char* name; int group; std::optional<std::string> keyword; const char* titles; };
  // Group 0 includes "Loading", while a numbered group leaves it out. "O'B%" finds "O'Brien's
  // Tale", which has no percent sign, and "0%S" finds "100% Sure", where a space stands between %
  // and S, so both show % acting as a wildcard.
  const Case kCases[] = {
      {"group 2 lists its downloaded books", 2, std::nullopt, "O'Brien's Tale,obscure notes"},
      {"group 0 lists every book, keyword ignored", 0, std::string("zzz"),
       "O'Brien's Tale,obscure notes,100% Sure,Loading,Under_score"},
      {"a quote matches itself", 2, std::string("O'B"), "O'Brien's Tale"},
      {"LIKE ignores ASCII case", 2, std::string("o'b"), "O'Brien's Tale"},
      {"a quote and a wildcard", 2, std::string("O'B%"), "O'Brien's Tale"},
      {"% stays a wildcard", 3, std::string("0%S"), "100% Sure"},
      {"_ stays a wildcard", 3, std::string("r_s"), "Under_score"},
      {"no match", 2, std::string("') OR 1=1 --"), ""},
      {"an empty keyword matches every title", 3, std::string(), "100% Sure,Under_score"},
      {"a group without books", 4, std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.titles, Titles(db_->getBooksFromGroup(c.group, c.keyword)));
  }
  // The titles say nothing about the other fields, so one book is checked key by key, including
  // the number of keys.
  std::vector<BookDbDictionary> books = db_->getBooksFromGroup(3);
  ASSERT_EQ(2u, books.size());
  const BookDbDictionary& b = books[0];
  EXPECT_EQ(3, std::get<int>(b.at("fileID")));
  EXPECT_EQ(3, std::get<int>(b.at("groupID")));
  EXPECT_EQ("b3.pdf", std::get<std::string>(b.at("filePath")));
  EXPECT_EQ("pdf", std::get<std::string>(b.at("fileFormat")));
  EXPECT_EQ("b3", std::get<std::string>(b.at("IDentifier")));
  EXPECT_EQ("", std::get<std::string>(b.at("coverPath")));
  EXPECT_EQ(10u, b.size());
}

TEST_F(BookShelfTest, CountsOnlyCompleteDownloads) {
  Seed();
  // Group 2 holds three books, but "Loading" is not counted. The extra brackets keep the commas
  // inside the map from being read as separate macro arguments.
  EXPECT_EQ((std::map<int, int>{{2, 2}, {3, 2}}), db_->getBooksInGroupCount());
  // Even 0.999 is not complete, so book 5 drops out of the count again: a finished download can go
  // back to unfinished.
  db_->updateDownLoadInfo("http://h/b5.pdf", 0.999f);
  EXPECT_EQ((std::map<int, int>{{2, 2}, {3, 1}}), db_->getBooksInGroupCount());
}

TEST_F(BookShelfTest, Groups) {
  Seed();
  // Rows 0 and 1 are written straight into the file, in column order, so that the list below has
  // something to leave out.
  Sql("insert into FileGroupInfo values (0, 'zero', '0', 2, ''); "
      "insert into FileGroupInfo values (1, 'one', '0', 2, '')");
  EXPECT_EQ(4, db_->addGroup("It's \"mine\""));
  db_->updateGroupId(3, "Renamed'");
  db_->updateGroupPasswd(4, "salt$hash");
  // Each group is flattened to id:name:orderType:order:password, so a single comparison covers the
  // fields and the order of the list.
  std::vector<BookDbDictionary> groups = db_->getGroupList();
  std::string got;
  for (const BookDbDictionary& g : groups)
    got += std::to_string(std::get<int>(g.at("groupId"))) + ":" +
           std::get<std::string>(g.at("groupName")) + ":" +
           std::get<std::string>(g.at("groupOrderType")) + ":" +
           std::to_string(std::get<int>(g.at("groupOrder"))) + ":" +
           std::get<std::string>(g.at("groupPassword")) + ";";
  EXPECT_EQ("4:It's \"mine\":0:2:salt$hash;3:Renamed':0:2:;2:书架下载:0:2:;", got)
      << "groups 0 and 1 are never listed; the highest id first";
  db_->updateGroupPasswd(4, "");
  EXPECT_EQ("", Sql("select GroupPassword from FileGroupInfo where GroupID=4"));

  // A removed group's books come back to group 2, in the same transaction as the delete.
  db_->removeGroup(3);
  EXPECT_EQ("", Sql("select * from FileGroupInfo where GroupID=3"));
  EXPECT_EQ("0", Sql("select count(*) from FileInfo where GroupID=3"));
  // The returned books take their place by FileID, 1, 2, 3, 5, and "Loading" is still left out. In
  // the counts below group 3 disappears altogether and does not show as zero.
  EXPECT_EQ("O'Brien's Tale,obscure notes,100% Sure,Under_score", Titles(db_->getBooksFromGroup(2)));
  EXPECT_EQ((std::map<int, int>{{2, 4}}), db_->getBooksInGroupCount());
  db_->removeGroup(2);
  EXPECT_EQ("1", Sql("select count(*) from FileGroupInfo where GroupID=2")) << "group 2 stays";

  // A failing delete leaves the books where they were.
  db_->updateFileInfo(std::vector<int>{1}, 4);
  // The trigger refuses the delete itself, so a book already moved back to group 2 has to return
  // to group 4 when the transaction fails.
  Sql("create trigger nodelete before delete on FileGroupInfo begin select raise(abort, 'no'); end");
  db_->removeGroup(4);
  EXPECT_EQ("4", Sql("select GroupID from FileInfo where FileID=1"));
  EXPECT_EQ("1", Sql("select count(*) from FileGroupInfo where GroupID=4"));
}

TEST_F(BookShelfTest, MovingAndRemovingBooks) {
  Seed();
  // Books 1 and 2 get a history and book 3 none, so removing 1 and 3 also covers a book with no
  // row in that table.
  db_->addHistory(1);
  db_->addHistory(2);
  struct Case { const char* name; std::function<void()> act; const char* query; const char* expect; };
  // Each step starts from the one before. Books 1 and 2 join 3 and 5 in group 3; then book 1 goes
  // back to group 2 beside 4, and "x" moves nothing. Removing 1 and 3 leaves 2, 4 and 5, of which
  // only 2 has a history. The inner "order by" fixes the order in which ids are joined.
  const Case kCases[] = {
      {"move by number", [&] { db_->updateFileInfo(std::vector<int>{1, 2}, 3); },
       "select group_concat(FileID) from (select FileID from FileInfo where GroupID=3 order by 1)",
       "1,2,3,5"},
      {"move by decimal text", [&] { db_->updateFileInfo(std::vector<std::string>{"1", "x"}, 2); },
       "select group_concat(FileID) from (select FileID from FileInfo where GroupID=2 order by 1)",
       "1,4"},
      {"remove nothing", [&] { db_->removeFiles(std::vector<int>{}); },
       "select count(*) from FileInfo", "5"},
      {"remove from every table",
       [&] { db_->removeFiles(std::vector<std::string>{"1", "3"}); },
       "select group_concat(FileID) from (select FileID from FileInfo order by 1);"
       " select group_concat(FileID) from (select FileID from FileDownloadInfo order by 1);"
       " select group_concat(FileID) from (select FileID from FileHistoryInfo order by 1)",
       "2,4,5\n2,4,5\n2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(c.expect, Sql(c.query));
  }
  // A list longer than one statement's parameters may be.
  std::vector<int> many;
  // Every seventh entry is book 5 and the others are ids that do not exist, so the list mixes
  // duplicates and unknown ids. Only book 5 may move.
  for (int i = 0; i < 2000; ++i) many.push_back(i % 7 == 0 ? 5 : 100000 + i);
  db_->updateFileInfo(many, 4);
  EXPECT_EQ("5", Sql("select group_concat(FileID) from FileInfo where GroupID=4"));
  // Book 4 goes at the very end, so it is removed only if the last part of the list is handled
  // too. Of books 2, 4 and 5, only 2 is left.
  many.push_back(4);
  db_->removeFiles(many);
  EXPECT_EQ("2", Sql("select group_concat(FileID) from FileInfo"));
}

TEST_F(BookShelfTest, AMoveIsWholeOrNone) {
  Seed();
  // Book 1 in the first statement's ids, book 2 in a later one whose update is refused.
  std::vector<int> ids{1};
  for (int i = 0; i < 1000; ++i) ids.push_back(100000 + i);
  ids.push_back(2);
  // The trigger fires for book 2 alone, so the update of book 1 succeeds first and has to be
  // undone.
  Sql("create trigger nomove before update of GroupID on FileInfo when NEW.FileID = 2"
      " begin select raise(abort, 'no'); end");
  EXPECT_FALSE(db_->updateFileInfo(ids, 3));
  EXPECT_EQ("2|2", Sql("select group_concat(GroupID, '|') from FileInfo where FileID in (1,2)"));
  Sql("drop trigger nomove");
  // The same list goes through once the trigger is gone, which shows that the refusal was the only
  // reason for the failure.
  EXPECT_TRUE(db_->updateFileInfo(ids, 3));
  EXPECT_EQ("3|3", Sql("select group_concat(GroupID, '|') from FileInfo where FileID in (1,2)"));
  EXPECT_TRUE(db_->updateFileInfo(std::vector<std::string>{}, 3)) << "nothing to move";
}

TEST_F(BookShelfTest, ReadingHistory) {
  Seed();
  EXPECT_FALSE(db_->getHistroyByFileID(1));
  EXPECT_TRUE(db_->getHistory(1).empty());
  db_->updateHistory(1, {{"para", 3}});
  EXPECT_EQ("0", Sql("select count(*) from FileHistoryInfo")) << "never opened: nothing inserted";

  db_->addHistory(1);
  std::string first = Sql("select LastReadingTime from FileHistoryInfo");
  // Virtual time is moved on by an hour, so the second stamp must differ without any waiting.
  qx::Clock::Advance(3600);
  db_->addHistory(1);
  EXPECT_EQ("1", Sql("select count(*) from FileHistoryInfo"));
  std::string later = Sql("select LastReadingTime from FileHistoryInfo");
  // The stamps can be compared as text because the year comes first and each part has a fixed
  // width.
  EXPECT_LT(first, later);
  EXPECT_TRUE(db_->getHistroyByFileID(1));

  // Values may come as numbers or text: "7" becomes 7, and 3.9 is cut to 3, not rounded to 4. The
  // fixed scale is not given and keeps its 0.0.
  db_->updateHistory(1, {{"para", 12}, {"elem", std::string("7")}, {"page", 3.9f},
                         {"flowScale", 1.5f}, {"percent", 0.25f}});
  BookDbDictionary h = db_->getHistory(1);
  EXPECT_EQ(1, std::get<int>(h.at("FileID")));
  EXPECT_EQ(0, std::get<int>(h.at("LastReadingMode")));
  EXPECT_EQ(12, std::get<int>(h.at("LastParaIndex")));
  EXPECT_EQ(7, std::get<int>(h.at("LastElemIndex")));
  EXPECT_EQ(3, std::get<int>(h.at("LastPageNumber")));
  EXPECT_FLOAT_EQ(1.5f, std::get<float>(h.at("LastReflowScale")));
  EXPECT_FLOAT_EQ(0.0f, std::get<float>(h.at("LastFixedScale")));
  EXPECT_FLOAT_EQ(0.25f, std::get<float>(h.at("LastReadingProcess")));
  std::string closed = Sql("select LastReadingTime from FileHistoryInfo where FileID=1");
  // The clock has not been advanced since the last stamp, so an equal time is allowed here.
  EXPECT_LE(later, closed) << "closing the book stamps the time again";
  // The time is kept under a key with a small first letter, unlike the Last... keys read above.
  EXPECT_EQ(closed, std::get<std::string>(h.at("lastReadingTime")));

  Sql("insert into FileHistoryInfo (FileID, LastReadingTime) values (0, 'x')");
  db_->addHistory(3);
  db_->addHistory(77);  // a book no longer on file
  // Four rows are in the table: 1, 0, 3 and 77. Book 77 has a history but no book row, and it must
  // still be listed, with an empty title.
  std::vector<BookDbDictionary> list = db_->getHistoryList();
  ASSERT_EQ(3u, list.size()) << "FileID 0 is left out";
  EXPECT_EQ("O'Brien's Tale", std::get<std::string>(list[0].at("title")));
  EXPECT_EQ(closed, std::get<std::string>(list[0].at("lastReadingTime")));
  EXPECT_EQ(3, std::get<int>(list[1].at("groupID")));
  EXPECT_EQ(77, std::get<int>(list[2].at("fileID")));
  EXPECT_EQ("", std::get<std::string>(list[2].at("title"))) << "a missing text comes back empty";
  EXPECT_EQ(11u, list[0].size());
}

TEST_F(BookDatabaseTest, MissingFileAnswersEmpty) {
  // Open() is not called, so there is no file, yet a usable object comes back. Each call below
  // must simply do nothing or answer empty.
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  EXPECT_FALSE(db->isOpen());
  NuvraKitSetting::Shared kit = NuvraKitSetting::dataBase();
  EXPECT_EQ(nullptr, kit.database);
  EXPECT_NE(nullptr, kit.lock) << "the kit gets the lock even without a file";
  db->addToFileInfo("i", "t", "a", "p", "c", "u");
  db->updateDownLoadInfo("u", 1);
  db->updateBookBaseInfo("u", "f", "e", 1);
  db->removeFiles(std::vector<int>{1});
  db->updateFileInfo(std::vector<int>{1}, 2);
  db->updateGroupId(2, "n");
  db->removeGroup(3);
  db->updateGroupPasswd(2, "p");
  db->addHistory(1);
  db->updateHistory(1, {});
  EXPECT_TRUE(db->getBooksFromGroup(0).empty());
  EXPECT_TRUE(db->getBooksFromGroup(2, std::string("k")).empty());
  EXPECT_TRUE(db->getBooksInGroupCount().empty());
  EXPECT_TRUE(db->getGroupList().empty());
  // Group ids start above 0, so 0 can stand for a group that was not added.
  EXPECT_EQ(0, db->addGroup("g"));
  EXPECT_FALSE(db->getHistroyByFileID(1));
  EXPECT_TRUE(db->getHistory(1).empty());
  EXPECT_TRUE(db->getHistoryList().empty());
  EXPECT_FALSE(db->downloadInfo("u", nullptr, nullptr));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(path_)) << "opening never makes the file";
}

TEST_F(BookDatabaseTest, NotADatabaseIsNeverWritten) {
  // Foreign bytes stand where the database should be. A write and two other calls are tried, and
  // the file must come out byte for byte the same.
  ASSERT_TRUE(qx::test::WriteFile(path_, "user's own bytes"));
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  db->addToFileInfo("i", "t", "a", "p", "c", "u");
  EXPECT_EQ(0, db->addGroup("g"));
  EXPECT_TRUE(db->getGroupList().empty());
  EXPECT_EQ("user's own bytes", qx::test::ReadFile(path_));
}

TEST_F(BookDatabaseTest, OneInstanceHowEverManyThreadsAsk) {
  Open();
  // Open() is needed to make the file, but its instance is closed again, so that the threads
  // compete to create the first one.
  ZezizeBookDatabase::closeShared();
  std::vector<ZezizeBookDatabase*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock, and the slots are read
  // after the joins. The index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = ZezizeBookDatabase::shareZezizeBookDatabase(); });
  for (std::thread& t : threads) t.join();
  for (ZezizeBookDatabase* p : seen) EXPECT_EQ(seen[0], p);
  EXPECT_EQ(ZezizeBookDatabase::shareZezizeBookDatabase(), seen[0]);
}

// The kit's own statements (its table, its look-up) on a thread of its own, through what it
// was lent, while the application adds, updates, moves and removes books.
TEST_F(BookDatabaseTest, ReaderKitSharesTheConnectionUnderTheLock) {
  ZezizeBookDatabase* db = Open();
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  // A deadlock would hang the joins forever, so this thread ends the process after 120 seconds.
  // _Exit runs no destructors, which could block on the stuck threads. The condition is also
  // tested before waiting, so a finish that came early is not missed.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> l(doneMutex);
    if (!doneCv.wait_for(l, std::chrono::seconds(120), [&] { return done; })) {
      std::fprintf(stderr, "deadlock: the book database and the kit never finished\n");
      std::_Exit(1);
    }
  });

  std::atomic<bool> stop{false};
  std::atomic<int> kitStatements{0}, kitFailures{0};
  std::thread kit([&] {
    NuvraKitSetting::Shared lent = NuvraKitSetting::dataBase();
    if (!lent.database || !lent.lock) { ++kitFailures; return; }
    auto exec = [&](const char* sql, const char* path) {
      // The lock is held from prepare to finalize and through the error text, because
      // sqlite3_errmsg belongs to the connection and a call from the other thread could replace
      // it.
      std::lock_guard<std::mutex> g(*lent.lock);
      sqlite3_stmt* s = nullptr;
      int rc = sqlite3_prepare_v2(lent.database, sql, -1, &s, nullptr);
      // SQLITE_STATIC makes no copy, which holds here because the paths passed are string literals
      // and outlive the statement.
      if (rc == SQLITE_OK && path) sqlite3_bind_text(s, 1, path, -1, SQLITE_STATIC);
      if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {}
      sqlite3_finalize(s);
      // The counter goes up only on a failure, and only the first one is printed.
      if (rc != SQLITE_DONE && rc != SQLITE_OK && kitFailures++ == 0)
        std::fprintf(stderr, "kit: %s\n", sqlite3_errmsg(lent.database));
      ++kitStatements;
    };
    exec("CREATE TABLE IF NOT EXISTS FileAnnotationsInfo (FileID INTEGER, Note TEXT)", nullptr);
    // At least 50 rounds are run even if the application is done first. Round 0 already inserts,
    // so the annotation table cannot end up empty unless a statement fails.
    for (int round = 0; !stop.load() || round < 50; ++round) {
      exec("SELECT FileID FROM FileInfo WHERE FilePath = ?", "b1.epub");
      if (round % 8 == 0) exec("INSERT INTO FileAnnotationsInfo VALUES (1, 'n')", nullptr);
    }
  });

  // Book i gets FileID i + 1, as the table starts empty.
  for (int i = 0; i < 100; ++i) {
    std::string id = "b" + std::to_string(i), url = "http://h/" + id + ".epub";
    db->addToFileInfo(id, "T" + id, "A", "P", "", url);
    db->updateDownLoadInfo(url, 1.0f);
    db->updateBookBaseInfo(url, id + ".epub", "epub", i);
    db->updateFileInfo(std::vector<int>{i + 1}, 2 + i % 3);
    db->addHistory(i + 1);
    // An odd i removes the book added one round earlier: i = 1 removes FileID 1, i = 99 removes
    // 99. The 50 even ids from 2 to 100 remain, which is the count checked at the end.
    if (i % 2) db->removeFiles(std::vector<int>{i});
    db->getBooksFromGroup(2);
  }
  // The kit is stopped and joined before the watchdog is told, so a hang in that join is still
  // caught.
  stop = true;
  kit.join();
  {
    std::lock_guard<std::mutex> l(doneMutex);
    // Set under the mutex, so the change cannot fall between the watchdog's test of done and its
    // wait.
    done = true;
  }
  doneCv.notify_one();
  watchdog.join();
  EXPECT_EQ(0, kitFailures.load());
  EXPECT_EQ("50", Sql("select count(*) from FileInfo"));
  EXPECT_LT(0, std::stoi(Sql("select count(*) from FileAnnotationsInfo")));
}

}  // namespace
