// Reading data kept in the book: annotations made through the engine's holder are written
// into the book at close and read back at open, checked with the independent package reader
// (pkgcheck.py) and ktvfdump; a reader killed before or during the write, or a save that
// fails, loses nothing; books that may not carry reading data are never written.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "NuvraKit/Source/Model/AnnotationParser.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "engine/storage/DKStorageFileHooks.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/engine/support/failstream.h"

namespace {

// Both lookups of the part rely on this one value: PartText finds it as a PartID attribute in the
// book's document, and the dump check expects it beside the part's name and version.
constexpr const char* kPartID = "A3F7E980EFD1445995D60F2DCB1C8CB6";

// The search resumes one byte past each hit, and a tag given without its closing bracket matches
// with or without attributes, so "<Note" counts every element whose name starts that way.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A non-zero exit marks the test failed but does not stop it, and the output is still returned, so
// callers parse whatever was printed. The -B flag keeps Python from leaving bytecode files in the
// source tree.
std::string Pkgcheck(const std::string& args) {
  std::string out;
  int rc = qx::test::RunCommand(
      "python3 -B " + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py " + args, &out);
  EXPECT_EQ(0, rc) << args << "\n" << out;
  return out;
}

/// The number of revisions the package reader finds in the book.
int Revisions(const std::string& book) {
  std::string out = Pkgcheck("revisions " + book);
  size_t at = out.find("revisions ");
  // "revisions " is 10 characters long, so the number starts at `at + 10`, and atoi stops at the
  // first character that is not a digit. The -1 for output without the word cannot be mistaken for
  // a real count.
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 10);
}

/// The reading data part's bytes as the package reader sees them, found where the book's
/// document names them; "" when it names no such part.
std::string PartText(const std::string& book) {
  const std::string doc = Pkgcheck("cat " + book + " /Doc_1/Document.xml");
  size_t at = doc.find("PartID=\"" + std::string(kPartID) + "\"");
  if (at == std::string::npos) return "";
  // Both searches start at the part's ID, so the <Data> of an earlier part is not picked up. The
  // order check rejects a closing tag that belongs to something before this part's own opening
  // tag.
  size_t data = doc.find("<Data>", at), end = doc.find("</Data>", at);
  if (data == std::string::npos || end == std::string::npos || end < data) return "";
  // 6 is the length of "<Data>". A location without a leading slash is relative to the document's
  // folder, so "x.xml" becomes "/Doc_1/x.xml".
  std::string location = doc.substr(data + 6, end - data - 6);
  if (location[0] != '/') location = "/Doc_1/" + location;
  return Pkgcheck("cat " + book + " " + location);
}

std::string Dump(const std::string& book) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  std::string out;
  // The exit status is not looked at; callers judge by the text alone. Without QX_BINARY_DIR the
  // tool is looked for under the current directory.
  qx::test::RunCommand(std::string(bin ? bin : ".") + "/tools/ktvfdump/ktvfdump " + book, &out);
  return out;
}

// Covers elements 0 to 4 of paragraph `para`: Highlight(2, 4) runs from (200, 2, 0, 4, 0) to (200,
// 2, 4, 4, 4). The page goes into both the reference and nPageNumber, which have to agree.
std::unique_ptr<QXKAnnHighlightObject> Highlight(int page, uint32_t para) {
  auto h = std::make_unique<QXKAnnHighlightObject>();
  QXKRefContentObject range;
  range.startPos = QXKRefPosObject(page * 100, page, 0, para, 0);
  range.endPos = QXKRefPosObject(page * 100, page, 4, para, 4);
  h->refObject = range;
  h->nPageNumber = page;
  h->author = "Ann";
  return h;
}

// Only the page and the text vary; paragraph, element and point are fixed, so tests tell notes
// apart by their text or page.
std::unique_ptr<QXKAnnNoteObject> Note(int page, const std::string& text) {
  auto n = std::make_unique<QXKAnnNoteObject>();
  n->nPageNumber = page;
  n->nParaIndex = 8;
  n->nElemIndex = 2;
  n->ptPosition = qx::ui::Point(200, 300);
  n->strContent = text;
  n->author = "Ann";
  return n;
}

// Kills the process at the nth write or flush through any package or temporary stream the
// storage area opens from now on.
long g_steps = 0;
// Steps are numbered from 1, because KillStep increments before it compares. A value of 0
// therefore never matches, which turns the same hook into a plain step counter.
long g_killAt = 0;
bool KillStep() { return ++g_steps == g_killAt; }

// Every override checks for the kill before it forwards the call, so the fatal step itself never
// reaches the wrapped stream. SIGKILL cannot be caught, so no destructor or cleanup code gets a
// chance to finish or undo the save.
class KillStream : public qx::test::FailStream {
 public:
  using FailStream::FailStream;
  long WriteData(const unsigned char* data, long long count) override {
    if (KillStep()) raise(SIGKILL);
    return FailStream::WriteData(data, count);
  }
  long WriteChar(unsigned char ch) override {
    if (KillStep()) raise(SIGKILL);
    return FailStream::WriteChar(ch);
  }
  long Flush() override {
    if (KillStep()) raise(SIGKILL);
    return FailStream::Flush();
  }
  // Changing the length alters the file as much as a write does, so it is counted as a step too.
  long SetLength(long long length) override {
    if (KillStep()) raise(SIGKILL);
    return FailStream::SetLength(length);
  }
};

IEosStream* WrapKilling(IEosStream* made) { return new KillStream(made); }
// Has no effect until g_storageFileHooks points at it. Tests set that pointer just around the
// opens and closes they want counted or killed.
DKStorageFileHooks g_killHooks{&WrapKilling, nullptr, nullptr};

// Gives each test a private folder and a real SQLite book database built from the app's own
// schema, with the shared store bound to it. A mark can thus be looked for in two places, the
// store's rows and the book file, and most tests compare the two after a close, a kill or a
// refused save.
class QXKKTVFAnnotationTest : public ktvf_test::KtvfTest {
 protected:
  void SetUp() override {
    KtvfTest::SetUp();
    docs_ = dir_ / "Documents";
    ASSERT_EQ(0, mkdir(docs_.c_str(), 0700));
    dbPath_ = dir_ / "Book.db";
    ASSERT_EQ(SQLITE_OK, sqlite3_open(dbPath_.c_str(), &db_));
    std::string schema =
        qx::test::ReadFile(qx::test::SourceDir() + "/iphone/Resources/BookDatabase_v1_0.sql");
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr));
    // The shared store works on this connection and lock by pointer, so both have to outlive its
    // use of them.
    QXKDataBase::createDatabase(db_, &lock_);
  }
  void TearDown() override {
    // The store is unbound before the connection closes; otherwise the shared object would still
    // point at a closed database when the next test starts.
    QXKDataBase::createDatabase(nullptr, nullptr);
    sqlite3_close(db_);
    KtvfTest::TearDown();
  }

  /// A copy of a fixture book under Documents/, known to the book database by its name.
  std::string Copy(const std::string& fixture, const std::string& name) {
    std::string path = docs_ + "/" + name;
    EXPECT_TRUE(qx::test::WriteFile(path, qx::test::ReadFile(ktvf_test::Book(fixture))));
    sqlite3_stmt* st = nullptr;
    // The bare file name is stored, not the full path, so two books in one test need different
    // names to be told apart.
    const char* sql = "INSERT INTO FileInfo (FilePath) VALUES (?)";
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db_, sql, -1, &st, nullptr));
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(st));
    sqlite3_finalize(st);
    return path;
  }

  // The engine stays owned by `made` until both the cast and the open have succeeded, so a failure
  // destroys it and yields null. Ownership moves to the derived pointer only after that.
  static std::unique_ptr<QXKKTVFEngine> OpenBook(const std::string& path) {
    std::unique_ptr<QXKDocEngine> made = QXKDocEngine::createEngineWithType(QXKDocKTVF);
    auto* engine = dynamic_cast<QXKKTVFEngine*>(made.get());
    if (!engine || engine->openBookfromPath(path) != QXKOpenOK) return nullptr;
    made.release();
    return std::unique_ptr<QXKKTVFEngine>(engine);
  }

  // Null when the engine's annotation object is not the kind that writes into the book, which is
  // how the tests recognise books that may not carry reading data.
  static QXKKTVFAnnotation* Holder(QXKKTVFEngine* engine) {
    return dynamic_cast<QXKKTVFAnnotation*>(engine->annotation());
  }

  // Counts the marks of the open book, not of the whole database: the kill test expects 1 here
  // although several books have marks in the same database. No list at all counts as 0.
  static int StoredCount() {
    auto all = QXKDataBase::sharedDatabase()->getAllAnnotations();
    return all ? all->getAnnotationCount() : 0;
  }

  /// In a child process: the shared store over a connection of its own, then `work`, then
  /// SIGKILL. Answers how the child ended.
  template <typename Work>
  int RunKilledChild(Work work) {
    // Empties the stdio buffers before the fork, so the child does not inherit pending output and
    // print it a second time.
    fflush(nullptr);
    pid_t child = fork();
    // Failed expectations in the child never reach the parent's test result, so the child reports
    // by how it ends: 2 for a database or book that did not open, 3 for a mark not added, 4 for
    // surviving the signal, 5 for a save that finished first. _exit skips the exit handlers
    // inherited from the test program.
    if (child == 0) {
      sqlite3* db = nullptr;
      // An SQLite connection must not be carried across a fork, so the child opens the same
      // database file anew and rebinds the store to it.
      if (sqlite3_open(dbPath_.c_str(), &db) != SQLITE_OK) _exit(2);
      static std::mutex lock;
      QXKDataBase::createDatabase(db, &lock);
      work();
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    return status;
  }

  qx::test::TempDir dir_;
  std::string docs_, dbPath_;
  sqlite3* db_ = nullptr;
  std::mutex lock_;
};

TEST_F(QXKKTVFAnnotationTest, AnnotationsTravelInTheBookAndLeaveWithTheLast) {
  const std::string book = Copy("reader_v12.ktvf", "round.ktvf");
  const int before = Revisions(book);
  std::string date;
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    QXKKTVFAnnotation* holder = Holder(engine.get());
    ASSERT_NE(nullptr, holder);
    EXPECT_TRUE(holder->getBookMark().empty());
    auto first = Highlight(1, 0), second = Highlight(2, 4);
    auto note = Note(3, "look here");
    ASSERT_TRUE(holder->addAnnot(first.get()));
    ASSERT_TRUE(holder->addAnnot(second.get()));
    ASSERT_TRUE(holder->addAnnot(note.get()));
    // The mark is read again after the add: it must have a non-zero annID by then, and its date is
    // saved to be compared with the one that comes back from the book.
    QXKDocAnnotation::Bookmark mark = QXKDocAnnotation::makeBookmark(2, 4, 0, "Second page");
    ASSERT_TRUE(holder->addBookMark(mark));
    ASSERT_NE(nullptr, mark.Find("annID"));
    EXPECT_NE(0, mark.Find("annID")->integer);
    date = mark.Find("date")->text;
    // Adding marks leaves the file alone; the close writes them, so the package reader may only
    // look after this call.
    engine->closeBook();
  }
  EXPECT_EQ(before + 1, Revisions(book));  // appended, not rewritten
  EXPECT_NE(std::string::npos,
            Dump(book).find("id " + std::string(kPartID) + " name ReadingData version 1"));
  const std::string xml = PartText(book);
  EXPECT_EQ(2, Count(xml, "<Highlight")) << xml;
  EXPECT_EQ(1, Count(xml, "<Note")) << xml;
  EXPECT_EQ(1, Count(xml, "<Bookmark")) << xml;
  EXPECT_NE(std::string::npos, xml.find("look here"));

  // Read back from the book alone: the store forgets what it had.
  QXKDataBase::sharedDatabase()->deleteAnnotationTable();
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    QXKKTVFAnnotation* holder = Holder(engine.get());
    ASSERT_NE(nullptr, holder);
    std::vector<QXKDocAnnotation::Bookmark> marks = holder->getBookMark();
    ASSERT_EQ(1u, marks.size());
    ASSERT_NE(nullptr, marks[0].Find("date"));
    EXPECT_EQ(date, marks[0].Find("date")->text);
    EXPECT_EQ("Second page", marks[0].Find("title")->text);
    EXPECT_TRUE(holder->hasBookMark(2, 4, 0));
    auto all = QXKDataBase::sharedDatabase()->getAllAnnotations();
    ASSERT_TRUE(all);
    // Two highlights, one note and one bookmark, all brought back from the part because the store
    // was emptied before the open.
    EXPECT_EQ(4, all->getAnnotationCount());
    auto onThree = holder->getAnnObjectsfromPageNumber(3);
    ASSERT_TRUE(onThree);
    ASSERT_EQ(1, onThree->getAnnotationCount());
    EXPECT_EQ("look here",
              dynamic_cast<QXKAnnNoteObject&>(*onThree->annObjects()[0]).strContent);
    // Importing the part does not count as a change. If it did, every open would lead to a write
    // at close.
    EXPECT_FALSE(holder->bChanged);

    // Bookmarks are skipped here because they are removed by index through deleteBookMark; the
    // single one is at index 0.
    for (auto& a : all->annObjects())
      if (a->nType != QXKAnnBookmark) { EXPECT_TRUE(holder->deleteAnnot(a.get())); }
    EXPECT_TRUE(holder->deleteBookMark(0));
    engine->closeBook();
  }
  // With no marks left, the close drops the part itself instead of writing an empty one, so the
  // document no longer names it.
  EXPECT_EQ(std::string::npos, Dump(book).find("ReadingData"));
  EXPECT_EQ("", PartText(book));
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(Holder(engine.get())->getBookMark().empty());
    // The deletions must hold in the store too, or the marks would be written back into the book
    // at a later close.
    EXPECT_EQ(0, StoredCount());
    engine->closeBook();
  }
}

TEST_F(QXKKTVFAnnotationTest, ABookWithReadingDataOpensWithItAndIsNotWrittenUnchanged) {
  const std::string book = Copy("reader_readingdata.ktvf", "stored.ktvf");
  const std::string bytes = qx::test::ReadFile(book);
  auto engine = OpenBook(book);
  ASSERT_TRUE(engine);
  QXKKTVFAnnotation* holder = Holder(engine.get());
  ASSERT_NE(nullptr, holder);
  std::vector<QXKDocAnnotation::Bookmark> marks = holder->getBookMark();
  ASSERT_EQ(1u, marks.size());
  // The date is the one kept in the part, not the time of the import.
  EXPECT_EQ("2026-03-04T05:06:07", marks[0].Find("date")->text);
  EXPECT_EQ("Second page", marks[0].Find("title")->text);
  EXPECT_EQ(3, StoredCount());
  engine->closeBook();
  // Comparing whole files also catches a save that would append a revision with identical content.
  EXPECT_TRUE(bytes == qx::test::ReadFile(book)) << "the book was written";
}

// The mark reaches the database inside addAnnot, long before the close that writes the book. A
// kill in between leaves the file untouched and the row in place, and the next open has to notice
// that the store is ahead of the book.
TEST_F(QXKKTVFAnnotationTest, AReaderKilledAfterAHighlightKeepsIt) {
  const std::string book = Copy("reader_v12.ktvf", "killed.ktvf");
  const std::string bytes = qx::test::ReadFile(book);
  int status = RunKilledChild([&] {
    auto engine = OpenBook(book);
    if (!engine) _exit(2);
    auto h = Highlight(5, 12);
    if (!engine->annotation()->addAnnot(h.get())) _exit(3);
    raise(SIGKILL);  // with the book still open
  });
  // A plain exit fails here, so a child that could not open the book or add the mark is not taken
  // for a killed one.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(bytes == qx::test::ReadFile(book)) << "the book was written";
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    auto all = QXKDataBase::sharedDatabase()->getAllAnnotations();
    ASSERT_TRUE(all);
    ASSERT_EQ(1, all->getAnnotationCount());
    EXPECT_EQ(QXKAnnHighlight, all->annObjects()[0]->nType);
    // The unsaved state was recorded in the database by the dead process, since this engine has
    // made no change of its own. It is what makes the following close write the highlight.
    EXPECT_TRUE(Holder(engine.get())->bChanged);
    engine->closeBook();
  }
  EXPECT_EQ(1, Count(PartText(book), "<Highlight"));
}

// Every write and flush of the save is a place to die: the first steps, the middle and the
// last ones. The book opens at the old or the new revision, and the next close writes it.
TEST_F(QXKKTVFAnnotationTest, AKillDuringTheSaveLeavesTheOldOrTheNewBook) {
  const std::string counted = Copy("reader_v12.ktvf", "counted.ktvf");
  const int before = Revisions(counted);
  // A counting run comes first: with g_killAt at 0 nothing is killed, and g_steps ends as the
  // number of steps in a full open, mark and close.
  g_steps = 0;
  g_killAt = 0;
  g_storageFileHooks = &g_killHooks;
  {
    auto engine = OpenBook(counted);
    ASSERT_TRUE(engine);
    auto h = Highlight(5, 12);
    ASSERT_TRUE(engine->annotation()->addAnnot(h.get()));
    engine->closeBook();
  }
  // Taken off before anything else opens a book, so the parent's later opens and closes run on
  // plain streams.
  g_storageFileHooks = nullptr;
  const long steps = g_steps;
  ASSERT_GT(steps, 1);
  ASSERT_EQ(1, Count(PartText(counted), "<Highlight"));
  // The set folds equal points together, and values below 1 are skipped. With 2 steps the list 1,
  // 1, 0, 1, 2 leaves kills at 1 and 2.
  std::set<long> points = {1, steps / 2, steps - 2, steps - 1, steps};
  std::set<int> seen;
  for (long k : points) {
    if (k < 1) continue;
    SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps));
    // Each point gets a fresh copy of the same fixture and the same mark as the counting run, so
    // that step k falls at the same place in the save.
    const std::string book = Copy("reader_v12.ktvf", "kill" + std::to_string(k) + ".ktvf");
    int status = RunKilledChild([&] {
      // These assignments change only the child's copies of the globals. Counting starts before
      // the open, as it did in the counting run.
      g_steps = 0;
      g_killAt = k;
      g_storageFileHooks = &g_killHooks;
      auto engine = OpenBook(book);
      if (!engine) _exit(2);
      auto h = Highlight(5, 12);
      if (!engine->annotation()->addAnnot(h.get())) _exit(3);
      engine->closeBook();
      _exit(5);  // the save ended without reaching the step
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const int revisions = Revisions(book);
    // One more revision means the save was complete; any other number would mean a half-written
    // one was accepted.
    ASSERT_TRUE(revisions == before || revisions == before + 1) << revisions;
    seen.insert(revisions);
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    // This reads the part in the book itself, so it shows which revision survived whatever the
    // store holds: no marks in the old one, one in the new.
    auto inBook = Holder(engine.get())->parserExtentionData();
    EXPECT_EQ(revisions == before ? 0 : 1, inBook ? inBook->getAnnotationCount() : 0);
    // The mark is in the store after either outcome, and only once even when the surviving book
    // carries it as well.
    EXPECT_EQ(1, StoredCount());
    engine->closeBook();
    // The second open checks that the close just before brought the book up to date, whichever
    // revision it started from.
    engine = OpenBook(book);
    ASSERT_TRUE(engine);
    inBook = Holder(engine.get())->parserExtentionData();
    ASSERT_TRUE(inBook);
    EXPECT_EQ(1, inBook->getAnnotationCount());
    engine->closeBook();
  }
  // A kill at step 1 comes before the first write gets through, so at least one book must still be
  // at the old revision. Seeing the new one is not required.
  EXPECT_TRUE(seen.count(before));
}

// Root writes past a file's mode, so the book is also held by another reader's shared lock,
// which the save's exclusive lock cannot take.
TEST_F(QXKKTVFAnnotationTest, AFailedSaveLosesNothingAndTheNextCloseWrites) {
  const std::string book = Copy("reader_v12.ktvf", "locked.ktvf");
  const std::string bytes = qx::test::ReadFile(book);
  ASSERT_EQ(0, chmod(book.c_str(), 0444));
  int fd = open(book.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Zeroing the struct leaves l_len at 0, which locks to the end of the file, and l_pid at 0,
  // which F_OFD_SETLK requires.
  struct flock shared = {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  // An open file description lock belongs to `fd`, not to the process, so it conflicts with a lock
  // the engine takes in this same process. An ordinary process lock would not, and it would also
  // be dropped as soon as the engine closed its own descriptor of the book.
  ASSERT_EQ(0, fcntl(fd, F_OFD_SETLK, &shared));
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    auto note = Note(3, "kept");
    auto h = Highlight(1, 0);
    ASSERT_TRUE(engine->annotation()->addAnnot(note.get()));
    ASSERT_TRUE(engine->annotation()->addAnnot(h.get()));
    engine->closeBook();
  }
  EXPECT_TRUE(bytes == qx::test::ReadFile(book)) << "the book was written";
  // Closing the descriptor releases the lock. The lock and the read-only mode both have to go
  // before the next close can write.
  close(fd);
  ASSERT_EQ(0, chmod(book.c_str(), 0644));
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    EXPECT_EQ(2, StoredCount());
    // The failed save must not clear the unsaved state, or the next close would see nothing to
    // write.
    EXPECT_TRUE(Holder(engine.get())->bChanged);
    engine->closeBook();
  }
  const std::string xml = PartText(book);
  EXPECT_EQ(1, Count(xml, "<Note")) << xml;
  EXPECT_EQ(1, Count(xml, "<Highlight")) << xml;
}

// Marks are still offered to these books, through whatever annotation object the engine supplies,
// and the results of the adds are not checked. The test is only about the file's bytes.
TEST_F(QXKKTVFAnnotationTest, BooksThatMayNotCarryReadingDataAreNeverWritten) {
  struct Case { const char* name; const char* fixture; };
  const Case kCases[] = {
      {"version 1.0", "reader_v10.ktvf"},
      {"a subset other than the full one", "reader_subset_m.ktvf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string book = Copy(c.fixture, std::string("old_") + c.fixture);
    const std::string bytes = qx::test::ReadFile(book);
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    EXPECT_EQ(nullptr, Holder(engine.get()));
    QXKDocAnnotation::Bookmark mark = QXKDocAnnotation::makeBookmark(1, 0, 0, "kept beside");
    engine->annotation()->addBookMark(mark);
    auto h = Highlight(1, 0);
    engine->annotation()->addAnnot(h.get());
    engine->closeBook();
    EXPECT_TRUE(bytes == qx::test::ReadFile(book)) << "the book was written";
  }
}

}  // namespace

namespace {

// SQLite calls this just before each commit. Returning 0 lets the commit go on; any other value
// would turn it into a rollback.
int CountCommit(void* count) {
  ++*static_cast<int*>(count);
  return 0;
}

}  // namespace

TEST_F(QXKKTVFAnnotationTest, AnUnchangedPartIsNotImportedAgainAtTheNextOpen) {
  // Every open imported the part again, one transaction an annotation: a book of 40,000
  // took a minute and a half to open, every time.
  const std::string book = Copy("reader_v12.ktvf", "many.ktvf");
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    // Keeps every highlight alive until the book is closed, as addAnnot is handed a bare pointer.
    std::vector<std::unique_ptr<QXKAnnHighlightObject>> made;
    for (int i = 0; i < 500; ++i) {
      // The paragraph number makes each of the 500 highlights distinct, while the pages cycle
      // through 1, 2, 3.
      made.push_back(Highlight(1 + i % 3, static_cast<uint32_t>(i)));
      ASSERT_TRUE(engine->annotation()->addAnnot(made.back().get()));
    }
    engine->closeBook();
  }
  EXPECT_EQ(500, Count(PartText(book), "<Highlight"));
  struct Round {
    const char* name;
    int commits;  // at most
  };
  // The first round opens a part this reader wrote itself; the second follows a close that had
  // nothing to write. Neither open may commit anything.
  for (const Round& round : {Round{"written by the last close", 0}, Round{"opened again", 0}}) {
    SCOPED_TRACE(round.name);
    int commits = 0;
    // The hook sits on the connection the store uses and is removed right after the open, so
    // commits made later are not counted and the pointer to the local counter is not left behind.
    sqlite3_commit_hook(db_, &CountCommit, &commits);
    auto engine = OpenBook(book);
    sqlite3_commit_hook(db_, nullptr, nullptr);
    ASSERT_TRUE(engine);
    EXPECT_LE(commits, round.commits);
    EXPECT_EQ(500, StoredCount());
    EXPECT_FALSE(Holder(engine.get())->bChanged);
    engine->closeBook();
  }
  // A part changed in the book is imported again, in one transaction.
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    QXKAnnotationObjects fewer;
    fewer.annObjects().push_back(Highlight(2, 7));
    const std::string xml = AnnotationParser::saveAnnotation(fewer);
    // Writes the part straight into the book without touching the store, which still has 500
    // highlights. Book and store now differ, as if the book had been changed elsewhere.
    ASSERT_TRUE(Holder(engine.get())->saveExtentionData(&xml));
    engine->closeBook();
  }
  int commits = 0;
  sqlite3_commit_hook(db_, &CountCommit, &commits);
  auto engine = OpenBook(book);
  sqlite3_commit_hook(db_, nullptr, nullptr);
  ASSERT_TRUE(engine);
  // Exactly one commit covers removing the 500 old rows and adding the new one. The count of 1
  // below shows that the part replaces the stored marks and is not merged with them.
  EXPECT_EQ(1, commits);
  EXPECT_EQ(1, StoredCount());
  engine->closeBook();
}

TEST_F(QXKKTVFAnnotationTest, ReadingDataTheReaderWouldRefuseIsNotWritten) {
  // The written form is several times the loaded one: a part under the loader's limit could
  // save to one over it, and the book's annotations would not load again.
  const std::string book = Copy("reader_v12.ktvf", "huge.ktvf");
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    auto h = Highlight(1, 0);
    ASSERT_TRUE(engine->annotation()->addAnnot(h.get()));
    engine->closeBook();
  }
  const std::string before = qx::test::ReadFile(book);
  {
    auto engine = OpenBook(book);
    ASSERT_TRUE(engine);
    // The text alone is as long as the limit, so the markup around it is certain to push the saved
    // document over.
    auto note = Note(2, std::string(AnnotationParser::kMaxDocumentBytes, 'x'));
    // The add succeeds: the size is judged for the whole document when it is saved, not for each
    // mark.
    ASSERT_TRUE(engine->annotation()->addAnnot(note.get()));
    engine->closeBook();  // its save is refused
  }
  EXPECT_TRUE(before == qx::test::ReadFile(book)) << "the old part stays";
  EXPECT_EQ(1, Count(PartText(book), "<Highlight"));
  auto engine = OpenBook(book);
  ASSERT_TRUE(engine);
  // One highlight from the book plus the note that could not be saved.
  EXPECT_EQ(2, StoredCount()) << "the note is kept, unsaved";
  EXPECT_TRUE(QXKDataBase::sharedDatabase()->hasUnsavedAnnotations());
  auto all = QXKDataBase::sharedDatabase()->getAllAnnotations();
  ASSERT_TRUE(all);
  const std::string xml = AnnotationParser::saveAnnotation(*all);
  // closeBook returns nothing the test could check, so the writer is called directly to see the
  // reason for the refusal.
  EXPECT_EQ(QXKReadingDataTooLarge, Holder(engine.get())->writeReadingData(&xml));
  engine->closeBook();
}
