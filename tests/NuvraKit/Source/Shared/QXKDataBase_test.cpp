// The annotation store on a real book database made by SQLite's own shell from the
// application's schema script, in a folder whose name holds an apostrophe.
#include "NuvraKit/Source/Shared/QXKDataBase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::ShellQuote;

// Drives the annotation store through a real SQLite file and checks what it keeps, finds and
// refuses. Shell() works on that file from a separate process, with errors merged into its output,
// so tests can prepare, damage or inspect it behind the store's back. Make() builds a filled
// annotation and Describe() flattens one to text, so an object written and the one read back
// compare as strings. The fixture lends its connection and mutex to the store, creates the
// annotation table, then selects a book by file id, which scopes the rows. Later tests follow
// unsaved changes, crashes, imports and reading cost.
std::string Shell(const std::string& db, const std::string& sql) {
  std::string out;
  FILE* p = popen(("sqlite3 " + ShellQuote(db) + " " + ShellQuote(sql) + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The casts are not exclusive: an object adds the text of each class it derives from. The row id
// and creation time are left out because the id is assigned by the store and the time is rewritten
// on the way in; the tests compare those two separately.
std::string Describe(const QXKAnnotationObject& a) {
  std::ostringstream o;
  o << "type " << a.nType << " page " << a.nPageNumber << " author " << a.author;
  if (a.color()) o << " color " << a.color()->toString();
  if (auto* t = dynamic_cast<const QXKAnnSimpleTextObject*>(&a))
    o << " text " << t->strContent << " para " << t->nParaIndex << " elem " << t->nElemIndex;
  if (auto* n = dynamic_cast<const QXKAnnNoteObject*>(&a))
    o << " at " << n->ptPosition.x << "," << n->ptPosition.y;
  if (auto* b = dynamic_cast<const QXKAnnTextBlockObject*>(&a)) {
    // An annotation without a range, or with only one end, prints default positions instead of
    // reading an empty optional.
    auto r = b->refObject.value_or(QXKRefContentObject());
    auto s = r.startPos.value_or(QXKRefPosObject()), e = r.endPos.value_or(QXKRefPosObject());
    o << " from " << s.nRefID << "/" << s.nPageNumber << "/" << s.nObjectElemIndex << "/"
      << s.nParaIndex << "/" << s.nParaElemIndex << " to " << e.nRefID << "/" << e.nPageNumber
      << "/" << e.nObjectElemIndex << "/" << e.nParaIndex << "/" << e.nParaElemIndex;
  }
  if (auto* l = dynamic_cast<const QXKAnnLineObject*>(&a))
    o << " width " << l->width() << " style " << l->style;
  if (auto* p = dynamic_cast<const QXKAnnPencilObject*>(&a)) {
    o << " width " << p->width() << " points";
    for (auto& pt : p->arrayPoints) o << " " << pt.x << "," << pt.y;
  }
  return o.str();
}

// Fills in the fields of each class the new object derives from, so one kind can pass through
// several of these blocks. The type must be a known one: the factory returns null for others, and
// the next line uses the result unchecked.
std::unique_ptr<QXKAnnotationObject> Make(int type) {
  auto a = QXKCreateAnnotationObject(type);
  a->author = "Ann";
  // Written with a space on purpose; the store gives it back with a T between date and time.
  a->createdTime = "2024-05-06 07:08:09";
  if (auto* t = dynamic_cast<QXKAnnSimpleTextObject*>(a.get())) {
    // The apostrophe would break SQL text built without quoting, and the bytes after it check that
    // multi-byte characters survive the round trip.
    t->strContent = "it's \xe4\xbd\xa0\xe5\xa5\xbd";
    t->nPageNumber = 12;
    t->nParaIndex = 3;
    t->nElemIndex = 7;
  }
  if (auto* n = dynamic_cast<QXKAnnNoteObject*>(a.get())) n->ptPosition = qx::ui::Point(210.5, 388);
  if (auto* b = dynamic_cast<QXKAnnTextBlockObject*>(a.get())) {
    QXKRefContentObject r;
    // The range runs from page 12, paragraph 3 to page 13, paragraph 4. The page and paragraph
    // queries further down depend on these numbers.
    r.startPos = QXKRefPosObject(5, 12, 1, 3, 14);
    r.endPos = QXKRefPosObject(5, 13, 2, 4, 40);
    b->refObject = r;
    b->setColor(qx::ui::Color::rgb255(0, 96, 255));
  }
  if (auto* l = dynamic_cast<QXKAnnLineObject*>(a.get())) {
    l->setWidth(1.5f);
    l->style = QXKLineDash;
  }
  if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get())) {
    p->nPageNumber = 12;
    p->setWidth(2.5f);
    // Fractions that binary floating point holds exactly, so the points print the same after being
    // stored and read.
    p->arrayPoints = {{101.25, 300}, {102.5, 301.75}};
  }
  return a;
}

class QXKDataBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::ui::Device::setName("Reader's pad");
    folder_ = qx::DataRoot() + "/it's books";
    ASSERT_TRUE(qx::MakeDirs(folder_));
    path_ = folder_ + "/Book.db";
    // Removes a file left by an earlier test, so that the schema script starts from an empty
    // database.
    unlink(path_.c_str());
    std::string schema = std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql";
    ASSERT_EQ("", Shell(path_, ".read " + schema));
    // The doubled apostrophes are SQL's way to write one, so book 1 is stored as it's.ktvf. The
    // tests refer to these three ids.
    ASSERT_EQ("", Shell(path_, "INSERT INTO FileInfo (FileID, FilePath) VALUES "
                               "(1, 'it''s.ktvf'), (2, 'books/o''brien.ktvf'), (3, 'plain.ktvf')"));
    open();
  }
  void TearDown() override {
    // The store goes before the connection: sqlite3_close refuses to close while prepared
    // statements are still open on it.
    store_.reset();
    if (db_) sqlite3_close(db_);
    qx::ui::Device::reset();
  }
  // The annotation table must exist before rows can be stored, and the file id decides which book
  // they belong to. Tests start on book 1 and switch when they need another.
  void open() {
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &db_));
    store_ = std::make_unique<QXKDataBase>(db_, &lock_);
    store_->insertAnnotationsInfo();
    store_->setNFileID(1);
  }
  // Gives the test a new connection and a new store over the same file, so nothing held in memory
  // can hide what is really on disk.
  void reopen() {
    store_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
    open();
  }

  std::string folder_, path_;
  sqlite3* db_ = nullptr;
  std::mutex lock_;
  std::unique_ptr<QXKDataBase> store_;
};

TEST_F(QXKDataBaseTest, FileIDByRelativePathThenFileName) {
  struct Case { const char* name; std::optional<std::string> path; int id; };
  const Case kCases[] = {
      {"documents, stored bare", std::string("/data/Documents/it's.ktvf"), 1},
      {"a folder under documents: found by its file name",
       std::string("/data/Documents/shelf/it's.ktvf"), 1},
      {"caches, stored with its folder", std::string("/d/Caches/books/o'brien.ktvf"), 2},
      {"neither folder: the whole path, then the name", std::string("/else/plain.ktvf"), 3},
      {"quotes stay data", std::string("/data/Documents/x' OR '1'='1"), -1},
      {"unknown", std::string("/data/Documents/none.ktvf"), -1},
      {"none", std::nullopt, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A wrong id is planted first, so a path that matches nothing has to set -1 actively and
    // cannot pass by leaving the old value.
    store_->setNFileID(99);
    store_->setFileIDbyPath(c.path);
    EXPECT_EQ(c.id, store_->nFileID());
  }
  // What follows the Documents folder is kept, subfolders included. In the second path a Caches
  // folder comes later, inside Documents, and stays part of the result.
  EXPECT_EQ("shelf/a.ktvf", *QXKDataBase::getPathRelative(std::string("/x/Documents/shelf/a.ktvf")));
  EXPECT_EQ("y/Caches/b/a.ktvf",
            *QXKDataBase::getPathRelative(std::string("/x/Documents/y/Caches/b/a.ktvf")));
}

TEST_F(QXKDataBaseTest, EachKindInsertsReadsBackAndUpdates) {
  struct Case { const char* name; int type; };
  const Case kCases[] = {{"note", 1}, {"bookmark", 3}, {"highlight", 4},
                         {"underline", 5}, {"strike-through", 6}, {"freehand", 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A separate book for each kind, such as 104 for highlights, keeps the count at one without
    // deleting the rows of earlier cases.
    store_->setNFileID(100 + c.type);
    auto a = Make(c.type);
    ASSERT_TRUE(store_->insertAnnObject(a.get()));
    // A successful insert writes the new row's id back into the object; the later update and
    // second insert find the row by it.
    EXPECT_NE(0u, a->nID);
    EXPECT_TRUE(store_->isAnnObjectExists(a->nID));
    auto all = store_->getAllAnnotations();
    ASSERT_TRUE(all);
    ASSERT_EQ(1, all->getAnnotationCount());
    const QXKAnnotationObject& got = *all->annObjects()[0];
    // The expectation is a copy, so adjusting it for what the store overrides leaves the object
    // that is updated below unchanged.
    auto expect = a->clone();
    if (c.type == QXKAnnBookmark) expect->author = "Reader's pad";  // always the device
    EXPECT_EQ(Describe(*expect), Describe(got));
    EXPECT_EQ(a->nID, got.nID);
    EXPECT_EQ("2024-05-06T07:08:09", got.createdTime);

    // Change what each kind lets change, through an update and through a second insert.
    if (auto* t = dynamic_cast<QXKAnnSimpleTextObject*>(a.get())) t->strContent = "changed";
    // Every kind is given a colour here, even those that do not keep one.
    a->setColor(qx::ui::Color::rgb255(10, 20, 30));
    if (auto* l = dynamic_cast<QXKAnnLineObject*>(a.get())) {
      l->setWidth(3);
      l->style = QXKLineDot;
    }
    if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get())) p->arrayPoints.push_back({1, 2});
    EXPECT_TRUE(store_->updateAnnObject(a.get()));
    uint32_t id = a->nID;
    EXPECT_TRUE(store_->insertAnnObject(a.get()));  // a known id updates
    // The same id, with the count still one below, shows that the second insert did not add a row.
    EXPECT_EQ(id, a->nID);
    all = store_->getAllAnnotations();
    ASSERT_EQ(1, all->getAnnotationCount());
    expect = a->clone();
    if (c.type == QXKAnnBookmark) expect->author = "Reader's pad";
    // Notes and bookmarks read back without the colour set above.
    if (c.type == QXKAnnNote || c.type == QXKAnnBookmark) expect->setColor(std::nullopt);
    EXPECT_EQ(Describe(*expect), Describe(*all->annObjects()[0]));
  }
}

TEST_F(QXKDataBaseTest, TimesAndAuthors) {
  struct Case { const char* name; std::string created; std::string expect; };
  const Case kCases[] = {
      {"spaced form becomes the stored form", "2024-01-02 03:04:05", "2024-01-02T03:04:05"},
      {"stored form stays", "2024-01-02T03:04:05", "2024-01-02T03:04:05"},
      {"another text stays", "yesterday", "yesterday"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, QXKDataBase::storedTime(c.created));
  }
  // With no creation time given, the store supplies one in its own form: ten characters of date, a
  // T at index 10 and eight of time, 19 in all.
  std::string now = QXKDataBase::storedTime("");
  ASSERT_EQ(19u, now.size());
  EXPECT_EQ('T', now[10]);
  auto h = Make(QXKAnnHighlight);
  // An annotation without an author takes the device name that SetUp chose.
  h->author.clear();
  ASSERT_TRUE(store_->insertAnnObject(h.get()));
  EXPECT_EQ("Reader's pad", store_->getAllAnnotations()->annObjects()[0]->author);
}

TEST_F(QXKDataBaseTest, FailuresAnswerNo) {
  auto none = QXKCreateAnnotationObject(99);
  EXPECT_EQ(nullptr, none);
  QXKAnnotationObject kind2;
  kind2.nType = 2;
  EXPECT_TRUE(store_->insertAnnObject(&kind2));  // not kept, not a failure
  // A book without rows answers with null, not with an empty collection, so callers must test the
  // result before using it.
  EXPECT_FALSE(store_->getAllAnnotations());
  EXPECT_FALSE(store_->insertAnnObject(nullptr));
  EXPECT_FALSE(store_->saveAnnotations2Database(nullptr));

  auto h = Make(QXKAnnHighlight);
  ASSERT_TRUE(store_->insertAnnObject(h.get()));
  auto missing = Make(QXKAnnUnderline);
  // A nonzero id claims that the row exists. The update then changes no row, and that counts as a
  // failure even though the SQL itself is valid.
  missing->nID = 4242;
  EXPECT_FALSE(store_->updateAnnObject(missing.get()));  // no such row

  // The table disappears while the store stays open. Updates, inserts and reads must report
  // failure until insertAnnotationsInfo() creates it again, after which the same store works
  // without being reopened.
  store_->deleteAnnotationTable();
  EXPECT_FALSE(store_->isExistsTable(QXKDataBase::kTable));
  EXPECT_FALSE(store_->updateAnnObject(h.get()));
  auto n = Make(QXKAnnNote);
  EXPECT_FALSE(store_->insertAnnObject(n.get()));
  EXPECT_FALSE(store_->getAllAnnotations());
  store_->insertAnnotationsInfo();
  EXPECT_TRUE(store_->isExistsTable(QXKDataBase::kTable));
  EXPECT_TRUE(store_->insertAnnObject(n.get()));

  // A store without a connection can still be called: it answers false, -1 or null.
  QXKDataBase detached(nullptr, nullptr);
  EXPECT_FALSE(detached.insertAnnObject(n.get()));
  EXPECT_EQ(-1, detached.getlastInsertAnnID());
  EXPECT_FALSE(detached.getAllAnnotations());
}

TEST_F(QXKDataBaseTest, QueriesByPageRangeAndKind) {
  auto a = Make(QXKAnnHighlight);
  auto b = Make(QXKAnnHighlight);
  b->setColor(qx::ui::Color::rgb255(1, 2, 3));
  auto note = Make(QXKAnnNote);
  auto mark = Make(QXKAnnBookmark);
  auto far = Make(QXKAnnUnderline);
  QXKRefContentObject r;
  // Placed far from the others, on pages 40 to 41 and paragraphs 50 to 52, so a query can pick out
  // this one alone.
  r.startPos = QXKRefPosObject(1, 40, 0, 50, 0);
  r.endPos = QXKRefPosObject(1, 41, 0, 52, 0);
  dynamic_cast<QXKAnnUnderlineObject&>(*far).refObject = r;
  for (QXKAnnotationObject* o : {a.get(), b.get(), note.get(), mark.get(), far.get()})
    ASSERT_TRUE(store_->insertAnnObject(o));

  // Turns the null answer for no rows into an empty list, so that cases expecting nothing compare
  // like the others.
  auto ids = [](const QXKDataBase::Objects& objs) {
    std::vector<uint32_t> out;
    if (objs)
      for (auto& o : objs->annObjects()) out.push_back(o->nID);
    return out;
  };
  auto all = store_->getAllAnnotations();
  // Text ranges first in reverse row order: highlights A, B read B, A.
  EXPECT_EQ((std::vector<uint32_t>{far->nID, b->nID, a->nID, note->nID, mark->nID}), ids(all));
  EXPECT_EQ((std::vector<uint32_t>{mark->nID}), ids(store_->getBookmarksAnnObject()));

  struct Case { const char* name; QXKDataBase::Objects got; std::vector<uint32_t> expect; };
  // The queries run while this array is built, so all of them see book 1. A range matches on
  // overlap: 45 to 60 takes in the underline at 50 to 52. In the last case the end, 2, lies before
  // the start, 51, and 51 still falls inside the underline.
  Case cases[] = {
      {"page 12: ranges and the note, no bookmark", store_->getAnnotationsfromPageNumber(12),
       {b->nID, a->nID, note->nID}},
      {"page 13 by its end", store_->getAnnotationsfromPageNumber(13), {b->nID, a->nID}},
      {"page 13 by its start", store_->getAnnotationsfromStartPageNumber(13), {}},
      {"paragraphs 3..3", store_->getAnnotationsfromRange(3, 0, 3, 0),
       {b->nID, a->nID, note->nID}},
      {"paragraphs 45..60", store_->getAnnotationsfromRange(45, 0, 60, 0), {far->nID}},
      {"from paragraph 10 to the end", store_->getAnnotationsfromRange(10, 0, -1, 0), {far->nID}},
      {"an end before the start counts from the start", store_->getAnnotationsfromRange(51, 0, 2, 0),
       {far->nID}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> got = ids(c.got);
    // Both sides are sorted because these cases check only which rows are found; the reading order
    // was checked above.
    std::sort(got.begin(), got.end());
    std::sort(c.expect.begin(), c.expect.end());
    EXPECT_EQ(c.expect, got);
  }
  store_->setNFileID(2);
  EXPECT_FALSE(store_->getAllAnnotations());  // rows belong to their book
}

TEST_F(QXKDataBaseTest, OpeningKeepsRowsNotYetWrittenToTheBook) {
  QXKAnnotationObjects book;
  book.annObjects().push_back(Make(QXKAnnHighlight));
  // The result tells where the rows came from: false means they were filled from the book, true
  // that the store kept its own because some were not yet written there.
  EXPECT_FALSE(store_->loadAnnotationsFromBook(&book));  // nothing unsaved: filled from book
  EXPECT_FALSE(store_->hasUnsavedAnnotations());
  ASSERT_EQ(1, store_->getAllAnnotations()->getAnnotationCount());
  // Opening again refills, never doubles.
  EXPECT_FALSE(store_->loadAnnotationsFromBook(&book));
  ASSERT_EQ(1, store_->getAllAnnotations()->getAnnotationCount());

  auto note = Make(QXKAnnNote);
  ASSERT_TRUE(store_->insertAnnObject(note.get()));
  EXPECT_TRUE(store_->hasUnsavedAnnotations());
  EXPECT_TRUE(store_->loadAnnotationsFromBook(&book));  // kept
  // The highlight from the book plus the new note; a refill would have left one.
  EXPECT_EQ(2, store_->getAllAnnotations()->getAnnotationCount());

  ASSERT_TRUE(store_->markAnnotationsSaved());
  EXPECT_FALSE(store_->hasUnsavedAnnotations());
  // A deleted row cannot carry an unsaved mark of its own, so the change has to be remembered for
  // the book. Otherwise the next opening would bring the note back from a book that still holds
  // it.
  ASSERT_TRUE(store_->deleteAnnObject(note->nID));
  EXPECT_TRUE(store_->hasUnsavedAnnotations());  // the book still has the note
  EXPECT_TRUE(store_->loadAnnotationsFromBook(&book));
  EXPECT_EQ(1, store_->getAllAnnotations()->getAnnotationCount());
  // The unsaved state belongs to one book; changes in book 1 must not show up in book 2.
  store_->setNFileID(2);
  EXPECT_FALSE(store_->hasUnsavedAnnotations());
}

// A damaged file whose list of changed books has another shape: the kit cannot read it, and a
// row not yet written to the book must still be kept when the book opens.
TEST_F(QXKDataBaseTest, AnUnreadableChangedBooksListHidesNoUnsavedRow) {
  ASSERT_EQ("", Shell(path_, "DROP TABLE FileAnnotationsPending; CREATE TABLE FileAnnotationsPending (Other integer)"));
  // The replacement table has no column the store could use, and a new store has to cope with that
  // from its start.
  reopen();
  auto note = Make(QXKAnnNote);
  ASSERT_TRUE(store_->insertAnnObject(note.get()));
  EXPECT_TRUE(store_->hasUnsavedAnnotations());
  QXKAnnotationObjects book;
  book.annObjects().push_back(Make(QXKAnnHighlight));
  EXPECT_TRUE(store_->loadAnnotationsFromBook(&book));
  EXPECT_TRUE(store_->isAnnObjectExists(note->nID));
  // Read from outside the store: the row carries its own mark, which is why it is recognised as
  // unsaved without the list of changed books.
  EXPECT_EQ("1", Shell(path_, "SELECT count(*) FROM FileAnnotationsInfo WHERE Unsaved = 1"));
}

TEST_F(QXKDataBaseTest, AProcessKilledAfterTwoInsertsLeavesBothRows) {
  // Flushes buffered output before the fork, or parent and child could each print the same text.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    sqlite3* db = nullptr;
    // The child opens its own connection because an SQLite connection must not be carried across a
    // fork.
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) _exit(2);
    std::mutex lock;
    QXKDataBase store(db, &lock);
    store.insertAnnotationsInfo();
    store.setFileIDbyPath(std::string("/data/Documents/it's.ktvf"));
    QXKAnnotationObjects empty;
    // Goes through the opening step with an empty book, so the two inserts that follow are the
    // only rows and both are unsaved.
    store.loadAnnotationsFromBook(&empty);
    auto one = Make(QXKAnnHighlight), two = Make(QXKAnnNote);
    if (!store.insertAnnObject(one.get()) || !store.insertAnnObject(two.get())) _exit(3);
    // SIGKILL runs no destructors and closes nothing, so only what each insert had already
    // committed can survive. The exit codes around it mark a child that failed before this point
    // or outlived it.
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // A child that left through one of the _exit calls fails here, which keeps a broken setup from
  // passing as a crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  reopen();
  store_->setFileIDbyPath(std::string("/data/Documents/it's.ktvf"));
  QXKAnnotationObjects bookWithout;  // the book never got them
  // True means the rows were kept. Filling from this empty book would have erased them.
  EXPECT_TRUE(store_->loadAnnotationsFromBook(&bookWithout));
  auto all = store_->getAllAnnotations();
  ASSERT_TRUE(all);
  EXPECT_EQ(2, all->getAnnotationCount());
}

TEST_F(QXKDataBaseTest, SharedStoreFollowsTheLentConnection) {
  QXKDataBase::createDatabase(nullptr, nullptr);
  auto n = Make(QXKAnnNote);
  // With no connection lent, the shared store refuses the insert; the same object is accepted once
  // a connection arrives.
  EXPECT_FALSE(QXKDataBase::sharedDatabase()->insertAnnObject(n.get()));
  QXKDataBase::createDatabase(db_, &lock_);
  QXKDataBase::sharedDatabase()->setNFileID(3);
  EXPECT_TRUE(QXKDataBase::sharedDatabase()->insertAnnObject(n.get()));
  EXPECT_EQ("1", Shell(path_, "SELECT count(*) FROM FileAnnotationsInfo WHERE FileID = 3"));
  QXKDataBase::createDatabase(nullptr, nullptr);  // finalises before the connection closes
}

}  // namespace

namespace {

// Returning zero lets the commit go ahead; any other value would make SQLite turn it into a
// rollback.
int CountCommit(void* count) {
  ++*static_cast<int*>(count);
  return 0;
}

}  // namespace

TEST_F(QXKDataBaseTest, ABooksPartIsImportedInOneTransactionOrNotAtAll) {
  // One autocommit statement an annotation made each its own journal sync: 40,000 of them
  // took a minute and a half at every open.
  QXKAnnotationObjects book;
  for (int i = 0; i < 2000; ++i) book.annObjects().push_back(Make(i % 2 ? QXKAnnNote : QXKAnnHighlight));
  int commits = 0;
  sqlite3_commit_hook(db_, &CountCommit, &commits);
  EXPECT_FALSE(store_->loadAnnotationsFromBook(&book, "part one"));
  // Taken off before the other writes, so the count covers the import alone and no later commit
  // reaches the local counter.
  sqlite3_commit_hook(db_, nullptr, nullptr);
  // One commit for 2,000 rows shows that the rows and the record of the imported part go in
  // together.
  EXPECT_EQ(1, commits);
  ASSERT_EQ(2000, store_->getAllAnnotations()->getAnnotationCount());
  EXPECT_FALSE(store_->hasUnsavedAnnotations());

  // The store knows the part it holds, until a row changes, is lost, or another part comes.
  EXPECT_TRUE(store_->isBookCurrent("part one"));
  EXPECT_FALSE(store_->isBookCurrent("part two"));
  EXPECT_FALSE(store_->isBookCurrent(""));
  store_->setNFileID(2);
  EXPECT_FALSE(store_->isBookCurrent("part one")) << "another book";
  store_->setNFileID(1);
  auto note = Make(QXKAnnNote);
  ASSERT_TRUE(store_->insertAnnObject(note.get()));
  EXPECT_FALSE(store_->isBookCurrent("part one")) << "a row not yet in the book";
  // Saving clears the unsaved marks and records the new tag, so the store now matches the part
  // just written instead of the one it was loaded from.
  ASSERT_TRUE(store_->markAnnotationsSaved("part two"));
  EXPECT_TRUE(store_->isBookCurrent("part two")) << "written into the book";
  // Another process removes three rows, leaving no unsaved mark behind. The tag alone still
  // matches, so the check must also notice that the rows themselves are short.
  ASSERT_EQ("", Shell(path_, "DELETE FROM FileAnnotationsInfo WHERE AnnID IN "
                             "(SELECT AnnID FROM FileAnnotationsInfo LIMIT 3)"));
  EXPECT_FALSE(store_->isBookCurrent("part two")) << "rows lost behind the store's back";
  // Makes the tag current again for the remaining rows, so the failure after the next two calls
  // can only come from the table having been replaced.
  ASSERT_TRUE(store_->markAnnotationsSaved("part two"));
  store_->deleteAnnotationTable();
  store_->insertAnnotationsInfo();
  EXPECT_FALSE(store_->isBookCurrent("part two")) << "the table made again";

  // A part whose import fails halfway (here a row the database refuses) leaves the rows of
  // the part before, whole.
  QXKAnnotationObjects first;
  first.annObjects().push_back(Make(QXKAnnHighlight));
  EXPECT_FALSE(store_->loadAnnotationsFromBook(&first, "first"));
  ASSERT_EQ("", Shell(path_, "CREATE TRIGGER refuse BEFORE INSERT ON FileAnnotationsInfo "
                             "WHEN NEW.Content = 'poison' BEGIN SELECT RAISE(ABORT, 'no'); END"));
  reopen();
  QXKAnnotationObjects damaged;
  // A good note goes ahead of the refused one, so the import fails after it has begun to change
  // the table and has something to undo.
  damaged.annObjects().push_back(Make(QXKAnnNote));
  auto poison = Make(QXKAnnNote);
  static_cast<QXKAnnNoteObject*>(poison.get())->strContent = "poison";
  damaged.annObjects().push_back(std::move(poison));
  // False is also the answer of a successful fill, so the rows and tags checked below are what
  // show that the import was undone.
  EXPECT_FALSE(store_->loadAnnotationsFromBook(&damaged, "damaged"));
  auto kept = store_->getAllAnnotations();
  ASSERT_TRUE(kept);
  ASSERT_EQ(1, kept->getAnnotationCount());
  EXPECT_EQ(QXKAnnHighlight, kept->annObjects()[0]->nType);
  EXPECT_TRUE(store_->isBookCurrent("first"));
  EXPECT_FALSE(store_->isBookCurrent("damaged"));
}

TEST_F(QXKDataBaseTest, ReadingEveryRowPlacesEachOnceAndKeepsTheOrder) {
  // Each text range was put at the front of the answer, moving every row before it: a book of
  // 40,000 highlights took more than a second to read back at every save.
  auto read = [&](int rows, std::vector<int>* types, std::vector<uint32_t>* ids) {
    // Starting from a new table leaves no rows from the previous run, so the work measured belongs
    // to this number of rows.
    store_->deleteAnnotationTable();
    store_->insertAnnotationsInfo();
    QXKAnnotationObjects book;
    for (int i = 0; i < rows; ++i)
      book.annObjects().push_back(Make(i % 4 == 3 ? QXKAnnNote : QXKAnnHighlight));
    EXPECT_FALSE(store_->loadAnnotationsFromBook(&book, "part"));
    // The counter runs on for the whole process, so only the difference across this one read means
    // anything.
    const long long before = QXKDataBase::RowPlacementSteps();
    auto all = store_->getAllAnnotations();
    const long long steps = QXKDataBase::RowPlacementSteps() - before;
    EXPECT_TRUE(all);
    if (!all) return steps;
    EXPECT_EQ(rows, all->getAnnotationCount());
    for (auto& a : all->annObjects()) {
      types->push_back(a->nType);
      ids->push_back(a->nID);
    }
    return steps;
  };
  std::vector<int> types;
  std::vector<uint32_t> ids;
  const long long small = read(400, &types, &ids);
  // Text ranges first, latest row first; the others after, in row order.
  ASSERT_EQ(400u, types.size());
  // One row in four is a note, so 400 rows give 300 highlights followed by 100 notes.
  for (size_t i = 0; i < 300; ++i) EXPECT_EQ(QXKAnnHighlight, types[i]) << i;
  for (size_t i = 300; i < 400; ++i) EXPECT_EQ(QXKAnnNote, types[i]) << i;
  // Ids grow with insertion: falling ids mean the latest highlight comes first, and rising ids
  // below mean the notes keep their order.
  for (size_t i = 1; i < 300; ++i) EXPECT_GT(ids[i - 1], ids[i]) << i;
  for (size_t i = 301; i < 400; ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
  types.clear();
  ids.clear();
  const long long large = read(4000, &types, &ids);
  EXPECT_GT(small, 0);
  // Ten times the rows should cost about ten times the steps. Moving all earlier rows for each
  // highlight would cost about a hundred times as many, so a limit of 15 separates the two with
  // room to spare, and counting steps keeps machine speed out of it.
  EXPECT_LT(large, 15 * small) << "rows placed " << small << " for 400 rows, " << large
                               << " for 4,000";
}
