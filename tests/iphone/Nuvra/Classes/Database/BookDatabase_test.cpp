// The older book store on copies of the book database made by SQLite's own shell from the
// bundle's template and the fixture scripts beside this file: its upgrade leaves the book
// database's rows alone, a missing file stays missing, paths and the author rule, bound
// look-ups and search keys, the Chinese title order, crops kept exactly and failed writes
// reported.
#include "iphone/Nuvra/Classes/Database/BookDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/dataroot.h"
#include "tests/iphone/Nuvra/Classes/Database/booksql.h"

namespace {

using booksql::Shell;

std::string Fixture(const std::string& name) {
  return qx::test::SourceDir() + "/tests/iphone/Nuvra/Classes/Database/oldstore/" + name + ".sql";
}

// Each test gets a data root of its own in a temporary folder. SetUp makes no database file: a
// test that needs one calls Make first and then Open, and a test that skips Make sees how the
// store behaves without a file.
class OldStoreTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    root_ = std::make_unique<qx::test::TempDir>();
    // The root must be set before databasePath and the folder paths are read below, or they would
    // point outside the temporary folder.
    qx::SetDataRoot(root_->path());
    // The bundle folder is shared by the whole process, so the former value is kept for TearDown
    // to put back.
    oldBundle_ = qx::BundleDir();
    qx::SetBundleDir(qx::test::SourceDir() + "/iphone/Resources");
    // SQLite creates a missing database file but not a missing folder, so the folder has to be
    // there before the shell runs.
    ASSERT_TRUE(PLOV_CommonStuff::createDir(PLOV_CommonStuff::getAppDocumentPath() + "/userdata"));
    path_ = BookDatabase::databasePath();
    docs_ = PLOV_CommonStuff::getAppDocumentPath();
    caches_ = PLOV_CommonStuff::getAppLibCaches();
  }
  void TearDown() override {
    qx::SetBundleDir(oldBundle_);
    LoopTest::TearDown();
  }
  // The template, then each fixture script, run by the sqlite3 shell.
  void Make(std::initializer_list<const char*> fixtures = {}) {
    // Anything the shell prints counts as a failure. The template comes first because the fixture
    // scripts change or fill its tables, and they run in the order given, so a later script sees
    // the work of an earlier one.
    ASSERT_EQ("", Shell(path_, ".read " + booksql::TemplatePath()));
    for (const char* f : fixtures) ASSERT_EQ("", Shell(path_, ".read " + Fixture(f))) << f;
  }
  // Constructing the store runs its upgrade. A caller that ignores the result destroys the store
  // at the end of that statement, so a bare Open() means open, upgrade and close.
  std::unique_ptr<BookDatabase> Open() { return std::make_unique<BookDatabase>(path_); }
  // Goes through the shell and not through the store's own connection, so it checks what really
  // reached the file.
  std::string Sql(const std::string& sql) { return Shell(path_, sql); }
  std::string Doc(const std::string& rel) { return docs_ + "/" + rel; }

  std::unique_ptr<qx::test::TempDir> root_;
  std::string oldBundle_, path_, docs_, caches_;
};

TEST_F(OldStoreTest, OpeningTwiceLeavesTheSchemaOfTheFirstOpening) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> fixtures;
  };
  // The cases differ in what the upgrade finds: the plain template, a filled database, column
  // names written in brackets, and a database that lacks the download table, which the upgrade
  // must then create.
  const Case kCases[] = {
      {"template", {}},
      {"book database rows", {"rows"}},
      {"columns in brackets", {"brackets"}},
      {"no download table", {"nodownload"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removing the file gives each case a fresh database; the template would otherwise be read
    // into the one the previous case upgraded.
    PLOV_CommonStuff::removeFile(path_);
    Make(c.fixtures);
    Open();
    std::string first = Sql(".schema");
    // These three names show that the first opening reached the upgraded schema. Without them the
    // comparison below would also hold for an upgrade that did nothing.
    EXPECT_NE(std::string::npos, first.find("LastModTime"));
    EXPECT_NE(std::string::npos, first.find("LastReadingProcess"));
    EXPECT_NE(std::string::npos, first.find("FileDownloadInfo"));
    Open();
    // Comparing the whole schema text catches any column or table that a second upgrade would add
    // again.
    EXPECT_EQ(first, Sql(".schema"));
  }
}

TEST_F(OldStoreTest, OpeningKeepsBooksNotYetDownloadedAndFinishedDownloads) {
  Make({"rows"});
  auto db = Open();
  ASSERT_TRUE(db->isOpen());
  // Of the two rows sharing a real path the smaller FileID stays; "0" and NULL rows all stay.
  EXPECT_EQ("1,2,3,5,10,11,12",
            Sql("SELECT group_concat(FileID) FROM (SELECT FileID FROM FileInfo ORDER BY FileID)"));
  // Only the transfer still running is reset; finished ones stay finished.
  EXPECT_EQ("1|2\n2|3\n12|2", Sql("SELECT FileID, Status FROM FileDownloadInfo ORDER BY FileID"));
  // The first store is still open here, so this is a second connection to the same file. Its
  // upgrade must leave the already reset states as they are.
  Open();
  EXPECT_EQ("1|2\n2|3\n12|2", Sql("SELECT FileID, Status FROM FileDownloadInfo ORDER BY FileID"));
}

TEST_F(OldStoreTest, TheConnectionGoesToTheReaderKitAndComesBack) {
  std::mutex kitsLock;
  sqlite3* kits = nullptr;  // the connection the book database would have lent
  // An in-memory database gives the kit a real connection that can be told apart from the store's
  // own by its pointer.
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &kits));
  NuvraKitSetting::setDataBase(kits, &kitsLock);
  {
    // Opening fails without a file, and a failed store must neither lend its connection nor take
    // away the one the kit already has.
    auto missing = Open();  // no file: the kit keeps what it has
    EXPECT_EQ(&kitsLock, NuvraKitSetting::dataBase().lock);
  }
  Make();
  {
    auto db = Open();
    // While the store is open the kit must use the store's lock together with the store's
    // connection. Swapping only one of the two would guard a connection with the wrong mutex.
    EXPECT_NE(&kitsLock, NuvraKitSetting::dataBase().lock);
    EXPECT_NE(nullptr, NuvraKitSetting::dataBase().database);
  }
  // The block has ended and destroyed the store, which hands back the pair it found when it
  // opened.
  EXPECT_EQ(kits, NuvraKitSetting::dataBase().database);
  EXPECT_EQ(&kitsLock, NuvraKitSetting::dataBase().lock);
  // The kit is cleared before the connection is closed and before the local mutex goes out of
  // scope, so it is not left with dangling pointers for later tests.
  NuvraKitSetting::setDataBase(nullptr, nullptr);
  sqlite3_close(kits);
}

// Make is deliberately not called. Look-ups answer with -1, an empty string, null or an empty
// list, and writes answer false, so callers need no check of their own for a closed store.
TEST_F(OldStoreTest, AMissingFileStaysMissingAndEveryCallAnswersEmpty) {
  auto db = Open();
  EXPECT_FALSE(db->isOpen());
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(path_));
  const std::string book = Doc("books/a.pdf");
  EXPECT_EQ(-1, db->getFileIDbyPath(book));
  EXPECT_EQ(-1, db->getFileIDbyIdentifier("x"));
  EXPECT_EQ("", db->getTheBookFrom(std::string("x")));
  EXPECT_EQ(nullptr, db->getFileInfoByPath(book));
  EXPECT_EQ(nullptr, db->getFileBaseFullInfoByPath(book));
  // A book that isn't found belongs to category 1, not to -1 as with file ids.
  EXPECT_EQ(1, db->getBookGroupIDByBookPath(book));
  EXPECT_EQ("", db->getBookcoverPathByPath(book));
  EXPECT_TRUE(db->getUselessFilePathArray().empty());
  EXPECT_FALSE(db->insertFileInfo(BookBaseFullInfo(book)));
  EXPECT_EQ(nullptr, db->getFileHistoryByPath(book));
  EXPECT_FALSE(db->getHasFileHistoryRecord());
  EXPECT_EQ(nullptr, db->getCropsInfoByPath(book));
  EXPECT_FALSE(db->insertBookCropsInfo(BookCropsInfo(), book));
  EXPECT_EQ(nullptr, db->getFileDownloadingInfo(std::string("x")));
  EXPECT_EQ(0, db->getFileInfoCount());
  EXPECT_EQ(0, db->getGroupInfoCount());
  EXPECT_TRUE(db->searchBooksByKey(std::string(""), 1, 2).empty());
  // Checked again after the calls, because a query that opened the file with SQLite's create flag
  // would have left an empty database behind.
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(path_));
}

TEST_F(OldStoreTest, PathConversions) {
  Make();
  auto db = Open();
  struct Case {
    const char* name;
    std::string in, relative, absolute;
  };
  // The part after the last "/Documents/" is kept, so "/a/Documents/b/Documents/c.pdf" becomes
  // "c.pdf". When nothing would follow the marker, or neither folder occurs, the path is returned
  // unchanged. On the way back a path starting with "OnlineShop/" goes under the caches and the
  // others go under the documents, with no doubled slash.
  const Case kCases[] = {
      {"under documents", Doc("books/a.pdf"), "books/a.pdf", Doc("books/a.pdf")},
      {"under caches", caches_ + "/OnlineShop/b.txt", "OnlineShop/b.txt",
       caches_ + "/OnlineShop/b.txt"},
      {"relative already", "books/a.pdf", "books/a.pdf", Doc("books/a.pdf")},
      {"marker ends the path", "/x/Documents/", "/x/Documents/", Doc("x/Documents/")},
      {"last documents marker", "/a/Documents/b/Documents/c.pdf", "c.pdf", Doc("c.pdf")},
      {"neither folder", "/tmp/x.pdf", "/tmp/x.pdf", Doc("tmp/x.pdf")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.relative, BookDatabase::getPathRelative(c.in).value_or("<none>"));
    // The input here is the relative form, not the original path. That is why "/tmp/x.pdf" doesn't
    // return to where it came from but ends up inside the documents folder.
    EXPECT_EQ(c.absolute, db->getPathAbsoluted(c.relative).value_or("<none>"));
  }
  EXPECT_FALSE(BookDatabase::getPathRelative(std::nullopt));
  // Covers are kept relative to the Library folder, unlike books, so they have their own pair of
  // conversions.
  EXPECT_EQ("covers/a.jpg",
            BookDatabase::getCoverPathRelative(root_->path() + "/Library/covers/a.jpg"));
  EXPECT_EQ(root_->path() + "/Library/covers/a.jpg",
            db->getCoverPathAbsoluted(std::string("covers/a.jpg")));
}

TEST_F(OldStoreTest, BooksAreFoundByPathOrIdentifier) {
  Make({"rows"});
  auto db = Open();
  // Absolute and relative forms reach the same row because the path is made relative before the
  // look-up. The comparison is exact in letter case, as the third line shows.
  EXPECT_EQ(5, db->getFileIDbyPath(Doc("books/shared.pdf")));
  EXPECT_EQ(5, db->getFileIDbyPath(std::string("books/shared.pdf")));
  EXPECT_EQ(-1, db->getFileIDbyPath(std::string("books/SHARED.pdf")));
  EXPECT_EQ(11, db->getFileIDbyPath(caches_ + "/OnlineShop/bought.txt"));
  // An unknown path gives the default category 1, while the known book gives the 2 stored in its
  // row.
  EXPECT_EQ(1, db->getBookGroupIDByBookPath(Doc("nowhere.pdf")));
  EXPECT_EQ(2, db->getBookGroupIDByBookPath(Doc("books/shared.pdf")));
  // This call returns the cover path as stored, relative to Library. The record read further down
  // carries the absolute path instead.
  EXPECT_EQ("covers/shared.jpg", db->getBookcoverPathByPath(Doc("books/shared.pdf")));
  EXPECT_EQ(5, db->getFileIDbyIdentifier("plat-5"));
  EXPECT_EQ(caches_ + "/OnlineShop/bought.txt",
            db->getPathAbsoluted(std::string("OnlineShop/bought.txt")));
  EXPECT_EQ(Doc("books/shared.pdf"), db->getTheBookFrom(std::string("plat-5")));
  // Identifiers are bound: quotes and SQL are looked up as text.
  EXPECT_EQ(-1, db->getFileIDbyIdentifier("x' OR '1'='1"));
  EXPECT_EQ("", db->getTheBookFrom(std::string("x' OR '1'='1")));
  // The doubled apostrophe is SQL's way to write one inside a literal, so the stored identifier is
  // O'Brien. The look-ups then have to find it without any escaping by the caller.
  Sql("UPDATE FileInfo SET IDentifier = 'O''Brien' WHERE FileID = 10");
  EXPECT_EQ(10, db->getFileIDbyIdentifier("O'Brien"));
  EXPECT_EQ(Doc("local/novel.epub"), db->getTheBookFrom(std::string("O'Brien")));

  // A library book's row (source 1) yields no record.
  EXPECT_EQ(nullptr, db->getFileInfoByPath(Doc("books/lib.ktvf")));
  auto shared = db->getFileInfoByPath(Doc("books/shared.pdf"));
  ASSERT_NE(nullptr, shared);
  // The type of the record depends on the row's source: a platform book comes back as
  // BookInfoDownloaded with an identifier, while the local novel below comes back as a plain
  // BookInfo.
  auto* downloaded = dynamic_cast<BookInfoDownloaded*>(shared.get());
  ASSERT_NE(nullptr, downloaded);
  EXPECT_EQ("plat-5", downloaded->identifier().value_or(""));
  EXPECT_EQ(Doc("books/shared.pdf"), shared->path().value_or(""));
  EXPECT_EQ(root_->path() + "/Library/covers/shared.jpg", shared->coverPath().value_or(""));
  EXPECT_EQ("出版社甲", shared->publisher().value_or(""));
  EXPECT_EQ(120, shared->totalNo().value_or(-1));
  EXPECT_EQ("PDF文档", shared->author().value_or(""));
  auto local = db->getFileInfoByPath(Doc("local/novel.epub"));
  ASSERT_NE(nullptr, local);
  EXPECT_EQ(nullptr, dynamic_cast<BookInfoDownloaded*>(local.get()));

  auto full = db->getFileBaseFullInfoByPath(Doc("local/novel.epub"));
  ASSERT_NE(nullptr, full);
  EXPECT_EQ("EPUB", full->format().value_or(""));
  ASSERT_TRUE(full->date());
  EXPECT_EQ("2026-01-02 03:04:05 +0000", BookDatabase::dateDescription(*full->date()));
}

TEST_F(OldStoreTest, AuthorRule) {
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::string> stored;
    std::optional<std::string> expect;
  };
  // For PDF and EPUB paths a label replaces an author that is empty, absent or contains the
  // format's name in capitals, so "Scanned PDF" is replaced and "pdf maker" stays. Other
  // extensions get no label: an empty author becomes no author, and even "PDF" is kept as it is.
  const Case kCases[] = {
      {"PDF without author", "/d/a.pdf", std::string(""), std::string("PDF文档")},
      {"PDF with absent author", "/d/a.pdf", std::nullopt, std::string("PDF文档")},
      {"author containing PDF", "/d/a.pdf", std::string("Scanned PDF"), std::string("PDF文档")},
      {"author containing pdf in lower case", "/d/a.pdf", std::string("pdf maker"),
       std::string("pdf maker")},
      {"EPUB author containing EPUB", "/d/a.epub", std::string("EPUB作者"),
       std::string("EPUB文档")},
      {"EPUB with a real author", "/d/a.EPUB", std::string("鲁迅"), std::string("鲁迅")},
      {"other extension, empty author", "/d/a.doc", std::string(""), std::nullopt},
      {"other extension, author", "/d/a.doc", std::string("PDF"), std::string("PDF")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BookInfo book(c.path);
    BookDatabase::setBookInfoAuthor(c.stored, &book);
    EXPECT_EQ(c.expect, book.author());
  }
}

TEST_F(OldStoreTest, NewBooksAreStoredOnceAndReadBack) {
  Make({"rows"});
  auto db = Open();
  BookBaseFullInfo book(Doc("new/tale.txt"));
  book.setTitle(std::string("故事"));
  book.setAuthor(std::string("O'Brien"));
  book.setGroupID(7);
  // Kept in 32 bits this size would come back as 705032704, which is 5000000000 less 4294967296.
  book.setFileSize(5000000000LL);  // past 4 GiB
  book.setTotalNo(33);
  // Zero is the first second of 2001 in UTC, as the stored text below shows.
  book.setDate(QXDateTime(0));
  book.setCoverPath(root_->path() + "/Library/covers/tale.jpg");
  EXPECT_TRUE(db->insertFileInfo(book));
  // The path is already in the table, so the second insert is refused and the row count stays at
  // one. Changing a stored book is the job of updateFileInfo.
  EXPECT_FALSE(db->insertFileInfo(book));
  EXPECT_EQ("1", Sql("SELECT COUNT(*) FROM FileInfo WHERE FilePath = 'new/tale.txt'"));
  // The format was never set on the record: it comes from the file's extension. Both paths are
  // stored relative, so the rows don't depend on where the data root lies.
  EXPECT_EQ("TXT|7|5000000000|33|covers/tale.jpg|2001-01-01 00:00:00 +0000",
            Sql("SELECT FileFormat, GroupID, FileSize, TotalPageCount, CoverPath, DateAdded "
                "FROM FileInfo WHERE FilePath = 'new/tale.txt'"));
  book.setTitle(std::string("故事二"));
  EXPECT_TRUE(db->updateFileInfo(book));
  auto back = db->getFileBaseFullInfoByPath(Doc("new/tale.txt"));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ("故事二", back->title().value_or(""));
  EXPECT_EQ("O'Brien", back->author().value_or(""));
  EXPECT_EQ(7, back->groupID());
  EXPECT_EQ(5000000000LL, back->fileSize());
  // Seven rows are left from the fixture after the upgrade, and the new book makes eight.
  EXPECT_EQ(8, db->getFileInfoCount());
  EXPECT_EQ(1, db->getBookInfoCountByGroupID(7));
  EXPECT_EQ(1, db->getNumberOfFilesInGroup(7));
  EXPECT_EQ(2, db->getLocalFileCount());  // the epub and the new book
  EXPECT_EQ(1, db->getGroupInfoCount());

  // A missing path deletes nothing and reports failure.
  EXPECT_FALSE(db->deleteFileInfoByPath(std::nullopt));
  EXPECT_TRUE(db->deleteFileInfoByPath(Doc("new/tale.txt")));
  EXPECT_EQ(-1, db->getFileIDbyPath(Doc("new/tale.txt")));
}

TEST_F(OldStoreTest, LocalBooksWhoseFileIsGone) {
  Make({"rows"});
  auto db = Open();
  BookDatabase::Books gone = db->getUselessFilePathArray();
  // None of the fixture's book files exist in the fresh data root, yet only the local novel is
  // reported. Books from other sources may simply not be downloaded yet and must not be taken for
  // useless rows.
  ASSERT_EQ(1u, gone.size());
  EXPECT_EQ(Doc("local/novel.epub"), gone[0]->path().value_or(""));
  // The test for a lost file only asks whether something exists at the path, so a folder of that
  // name is enough.
  ASSERT_TRUE(PLOV_CommonStuff::createDir(Doc("local/novel.epub")));
  EXPECT_TRUE(db->getUselessFilePathArray().empty());
}

TEST_F(OldStoreTest, ReadingHistory) {
  Make({"rows"});
  auto db = Open();
  BookHistoryInfo h;
  h.setPath(Doc("local/novel.epub"));
  h.setReadingMode(2);
  h.setCurPageNo(17);
  h.setReflowStartParaIndex(4);
  h.setReflowStartElemIndex(5);
  h.setReflowScale(1.5f);
  h.setFixedScale(0.75f);
  h.setReadingProcess(0.25f);
  EXPECT_FALSE(db->getHasFileHistoryRecord());
  EXPECT_TRUE(db->updateFileHistory(h));  // no row yet: inserted
  EXPECT_TRUE(db->HistoryExistsAtPathInDatabase(Doc("local/novel.epub")));
  h.setCurPageNo(18);
  // The second call finds the row inserted by the first and changes it. The count below proves
  // that no second history row was added for the book.
  EXPECT_TRUE(db->updateFileHistory(h));
  EXPECT_EQ("1", Sql("SELECT COUNT(*) FROM FileHistoryInfo"));
  // Asked for by relative path, the record still answers with the absolute one.
  auto back = db->getFileHistoryByPath(std::string("local/novel.epub"));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(Doc("local/novel.epub"), back->path().value_or(""));
  EXPECT_EQ(2, back->readingMode().value_or(-1));
  EXPECT_EQ(18, back->curPageNo().value_or(-1));
  EXPECT_EQ(4, back->reflowStartParaIndex().value_or(-1));
  EXPECT_EQ(5, back->reflowStartElemIndex().value_or(-1));
  // 1.5, 0.75 and 0.25 have exact binary forms, so the values can be compared without a tolerance.
  EXPECT_EQ(1.5f, back->reflowScale().value_or(0));
  EXPECT_EQ(0.75f, back->fixedScale().value_or(0));
  EXPECT_EQ(0.25f, back->readingProcess());
  EXPECT_TRUE(back->date());
  EXPECT_TRUE(db->getHasFileHistoryRecord());

  BookHistoryInfo stranger;
  stranger.setPath(Doc("none.pdf"));
  // A history row needs a book row to hang on. For an unknown path neither insert nor update may
  // create one, and the count stays at one.
  EXPECT_FALSE(db->insertFileHistory(stranger));
  EXPECT_FALSE(db->updateFileHistory(stranger));
  EXPECT_EQ("1", Sql("SELECT COUNT(*) FROM FileHistoryInfo"));
  EXPECT_FALSE(db->deleteFileHistoryByPath(Doc("none.pdf")));
  EXPECT_TRUE(db->deleteFileHistoryByPath(Doc("local/novel.epub")));
  EXPECT_EQ(nullptr, db->getFileHistoryByPath(Doc("local/novel.epub")));
  // The history was deleted just above, so this inserts it anew to give the clearing call
  // something to remove.
  db->updateFileHistory(h);
  db->clearAllFileHistoryRecord();
  EXPECT_FALSE(db->getHasFileHistoryRecord());
}

TEST_F(OldStoreTest, CropsComeBackAsStored) {
  Make({"rows"});
  auto db = Open();
  const std::string book = Doc("local/novel.epub");
  BookCropsInfo crops;
  crops.setECropsType(2);
  crops.setIsParityEnabled(true);
  // Fractions such as 10.7 and 2.9 are chosen so that storing whole numbers, which would give 10
  // and 2, fails the exact comparisons below.
  crops.setRcCropsOdd({10.7f, 20.2f, 300.5f, 400.25f});
  crops.setRcCropsEven({1.1f, 2.9f, 3.3f, 4.4f});
  EXPECT_FALSE(db->insertBookCropsInfo(crops, Doc("none.pdf")));
  EXPECT_TRUE(db->insertBookCropsInfo(crops, book));
  auto back = db->getCropsInfoByPath(book);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(2, back->eCropsType());
  EXPECT_TRUE(back->isParityEnabled());
  EXPECT_EQ(crops.rcCropsOdd(), back->rcCropsOdd());
  EXPECT_EQ(crops.rcCropsEven(), back->rcCropsEven());
  // Written back unchanged, read again unchanged.
  EXPECT_TRUE(db->updateBookCropsInfo(*back, book));
  // A second round trip shows drift that one trip can hide: a store that shifted or rounded the
  // rectangle on writing would move it a little further each time it is saved.
  auto again = db->getCropsInfoByPath(book);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(crops.rcCropsOdd(), again->rcCropsOdd());
  EXPECT_TRUE(db->deleteBookCropsInfo(book));
  EXPECT_EQ(nullptr, db->getCropsInfoByPath(book));
}

TEST_F(OldStoreTest, AWriteThatBreaksAConstraintReportsFailure) {
  // The extra script makes a second crop row for the same book break a constraint, so SQLite
  // itself refuses the write.
  Make({"rows", "unique_crops"});
  auto db = Open();
  const std::string book = Doc("local/novel.epub");
  EXPECT_TRUE(db->insertBookCropsInfo(BookCropsInfo(), book));
  // The failed step must come back as false, and the first row must remain.
  EXPECT_FALSE(db->insertBookCropsInfo(BookCropsInfo(), book));
  EXPECT_EQ("1", Sql("SELECT COUNT(*) FROM FileCropInfo"));
}

TEST_F(OldStoreTest, CropEditorRecordsOfTypeTwoWithoutParityUseTheOddRectangle) {
  BookCropsInfo crops;
  crops.setECropsType(2);
  crops.setRcCropsOdd({1, 2, 3, 4});
  crops.setRcCropsEven({9, 9, 9, 9});
  // With parity off the even rectangle is ignored, so page 2 uses {1, 2, 3, 4} as page 1 does.
  // Turning parity on sends page 2 to {9, 9, 9, 9}.
  EXPECT_EQ(crops.rcCropsOdd(), crops.rectForPage(1));
  EXPECT_EQ(crops.rcCropsOdd(), crops.rectForPage(2));
  crops.setIsParityEnabled(true);
  EXPECT_EQ(crops.rcCropsEven(), crops.rectForPage(2));
}

TEST_F(OldStoreTest, DownloadRows) {
  // The second script leaves the database without a download table, so the rows below go into the
  // one that opening creates.
  Make({"rows", "nodownload"});
  auto db = Open();
  BookDownloadingInfo info;
  // For an insert the file id field holds the platform's identifier. It is looked up among the
  // books first, and an unknown one stores nothing.
  info.setFileID(std::string("unknown"));
  EXPECT_FALSE(db->insertFileDownloadingInfo(info));
  info.setFileID(std::string("plat-5"));
  info.setEStatus(1);
  info.setProcess(0.5f);
  info.setStrURL(std::string("http://lib.example/5"));
  info.setNNetFlag(7);
  EXPECT_TRUE(db->insertFileDownloadingInfo(info));
  EXPECT_FALSE(db->insertFileDownloadingInfo(info));  // FileID is the created table's key
  auto back = db->getFileDownloadingInfo(std::string("plat-5"));
  ASSERT_NE(nullptr, back);
  // The record read back holds the row's numeric FileID as text, "5", and no longer the identifier
  // "plat-5" used to ask for it.
  EXPECT_EQ("5", back->fileID().value_or(""));
  EXPECT_EQ(1, back->eStatus());
  EXPECT_EQ(0.5f, back->process());
  EXPECT_EQ("http://lib.example/5", back->strURL().value_or(""));
  EXPECT_EQ(7, back->nNetFlag());
  back->setEStatus(2);
  // Updating goes by that numeric id, so a record has to be read first and then written back. An
  // id without a row, such as -4 below, reports failure.
  EXPECT_TRUE(db->updateFileDownloadingInfo(*back));
  EXPECT_EQ("2", Sql("SELECT Status FROM FileDownloadInfo WHERE FileID = 5"));
  back->setFileID(std::string("-4"));
  EXPECT_FALSE(db->updateFileDownloadingInfo(*back));
  // Deleting takes the platform identifier again, as inserting and reading do.
  EXPECT_FALSE(db->deleteFileDownloadingInfo("unknown"));
  EXPECT_TRUE(db->deleteFileDownloadingInfo("plat-5"));
  EXPECT_EQ(nullptr, db->getFileDownloadingInfo(std::string("plat-5")));
}

// Adds thirteen books to the empty template. A search for "s/" matches their paths and finds
// eleven of them: the one in the password category and the library book are left out.
class OldStoreSearchTest : public OldStoreTest {
 protected:
  void SetUp() override {
    OldStoreTest::SetUp();
    Make();
    // Category 5 has a password and category 6 has none. The rows go in before the store opens, so
    // its upgrade runs over them too.
    Sql("INSERT INTO FileGroupInfo (GroupID, GroupName, GroupPassword) VALUES (5, '私密', 'HASH'), "
        "(6, '公开', NULL);"
        "INSERT INTO FileInfo (FilePath, GroupID, FileSourceID, Title, Author, Publisher) VALUES "
        "('s/1.pdf', 6, 0, '中国', 'a', 'p'), ('s/2.pdf', 6, 0, '阿Q正传', 'b', 'p'), "
        "('s/3.pdf', 2, 0, '北京', 'c', 'p'), ('s/4.pdf', 6, 0, 'Zebra', 'd', 'p'), "
        "('s/5.pdf', 6, 2, 'apple', 'e', 'p'), ('s/6.pdf', 2, 3, '长城', 'f', 'p'), "
        "('s/7.pdf', 6, 0, '安徒生', 'g', 'p'), ('s/8.pdf', 6, 0, '重庆', 'h', 'p'), "
        "('s/secret.pdf', 5, 0, '秘密', 'i', 'p'), ('s/lib.pdf', 6, 1, '图书馆', 'j', 'p'), "
        "('s/obrien.pdf', 6, 0, 'Tales', 'O''Brien', 'p'), ('s/half.pdf', 6, 0, '50% off', 'k', "
        "'p'), "
        "('s/fifty.pdf', 6, 0, '500 words', 'l', 'p')");
    db_ = Open();
  }
  // Keeps the order of the search result, so comparing with one string checks both which books
  // were found and how they were sorted.
  std::string Titles(const BookDatabase::Books& books) {
    std::string out;
    for (const auto& b : books) out += (out.empty() ? "" : ",") + b->title().value_or("");
    return out;
  }
  std::unique_ptr<BookDatabase> db_;
};

TEST_F(OldStoreSearchTest, TitlesSortByTheChineseCollation) {
  // Made once with ICU's "zh" collator over these titles.
  BookDatabase::Books all = db_->searchBooksByKey(std::string("s/"), 1, 2);
  // Chinese titles stand between those starting with a digit and those starting with a Latin
  // letter, and apple comes before Zebra whatever the case. Plain byte order would put Zebra
  // before apple and both before the Chinese titles.
  EXPECT_EQ("50% off,500 words,阿Q正传,安徒生,北京,重庆,长城,中国,apple,Tales,Zebra", Titles(all));
}

TEST_F(OldStoreSearchTest, PasswordCategoriesAreSearchedOnlyWhenCurrent) {
  // The last argument is the category the user is in. The same key finds the book only when that
  // is 5, its own password category; from category 2 it stays hidden.
  EXPECT_EQ("", Titles(db_->searchBooksByKey(std::string("秘密"), 0, 2)));
  EXPECT_EQ("秘密", Titles(db_->searchBooksByKey(std::string("秘密"), 0, 5)));
  // A library book's row never becomes a record.
  EXPECT_EQ("", Titles(db_->searchBooksByKey(std::string("图书馆"), 0, 6)));
}

TEST_F(OldStoreSearchTest, KeysAreMatchedAsText) {
  struct Case {
    const char* name;
    std::string key;
    int sortType;
    const char* titles;
  };
  // As SQL wildcards "50%" would also find "500 words", and "5_" would find both titles starting
  // with 50. The injected text matches nothing, since it is compared as a title would be. Sort
  // type 6 orders by stored path: s/1 to s/8, then fifty, half and obrien.
  const Case kCases[] = {
      {"apostrophe", "O'Brien", 0, "Tales"},
      {"percent sign", "50%", 0, "50% off"},
      {"underscore", "5_", 0, ""},
      {"injection", "' OR 1=1 --", 0, ""},
      {"ASCII case", "ZEBRA", 2, "Zebra"},
      {"stored path order", "s/", 6,
       "中国,阿Q正传,北京,Zebra,apple,长城,安徒生,重庆,500 words,50% off,Tales"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.titles, Titles(db_->searchBooksByKey(c.key, c.sortType, 2)));
  }
  // No key at all gives an empty list, not the whole library.
  EXPECT_TRUE(db_->searchBooksByKey(std::nullopt, 1, 2).empty());
}

TEST_F(OldStoreSearchTest, FoundBooksOfThePlatformHearTheirProgress) {
  BookDatabase::Books found = db_->searchBooksByKey(std::string("apple"), 0, 2);
  ASSERT_EQ(1u, found.size());
  auto* book = dynamic_cast<BookInfoDownloaded*>(found[0].get());
  ASSERT_NE(nullptr, book);
  // The notice is named after the file, s/5.pdf without folder and extension. The source stored
  // for this book makes it a BookInfoDownloaded, which starts listening when it is created, so a
  // search result follows progress without further set-up.
  qx::NotificationCenter::Default().Post("5", nullptr, {{"object", "0.5"}});
  EXPECT_EQ(0.5f, book->progress());
}

}  // namespace

namespace {

TEST_F(OldStoreSearchTest, BooksWithoutAuthorGetTheFormatLabel) {
  // Written through the shell while the store is open; the search that follows reads the changed
  // rows from the file.
  Sql("UPDATE FileInfo SET Author = '' WHERE FilePath IN ('s/1.pdf', 's/2.pdf')");
  std::string authors;
  // Sort type 6 gives a fixed order by path, so the first two entries are the changed books and
  // the rest show that stored authors are left alone.
  for (const auto& b : db_->searchBooksByKey(std::string("s/"), 6, 2))
    authors += (authors.empty() ? "" : ",") + b->author().value_or("<none>");
  EXPECT_EQ("PDF文档,PDF文档,c,d,e,f,g,h,l,k,O'Brien", authors);
}

}  // namespace
