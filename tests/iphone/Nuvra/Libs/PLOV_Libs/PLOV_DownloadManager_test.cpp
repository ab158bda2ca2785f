// PLOV_DownloadManager against the loopback server: one transfer at a time with the statuses
// told in order, resume with Range after a failure and a new launch, a process killed at any
// moment of its queue writes, time-outs that keep the partial file, removal of a running
// entry, restore that ignores foreign item files, and restored entries whose folders vanished.
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"

// POSIX leaves this declaration to the program. posix_spawn hands it to the child processes below,
// which is how the variables set with setenv just before reach them.
extern char** environ;
#include "tests/iphone/Nuvra/Libs/PLOV_Libs/queuetest.h"
#include "tests/support/filesizelimit.h"

namespace qx::test {
namespace {

// One report from the queue, copied when it is told. The queue passes its entry by reference and
// goes on changing it, so keeping the reference would show later values. The sizes are decimal
// strings, as in PLOV_File.
struct Told {
  std::string id;
  int status;
  std::string received, total;
};

// Collects what the queue tells, in order, across launches: nothing is dropped until a test clears
// told. A wait for a status that was already told therefore succeeds at once, so tests that fetch
// one address twice either clear told in between or wait for a status not yet seen.
struct Recorder : downloadManagerDelegate {
  void requestChangeStatus(const PLOV_File& file, int status) override {
    told.push_back({file.fileID, status, file.receiveSize, file.fileSize});
  }
  void requestGetFinish() override { ++finishes; }
  // The statuses told for one id, repeats of one status merged.
  std::vector<int> Statuses(const std::string& id) const {
    // Only neighbours merge. Progress reports 1, 2, 3, 3, 3, 7 become 1, 2, 3, 7, while a status
    // that came back later, as in 3, 7, 3, would still show twice.
    std::vector<int> out;
    for (const Told& t : told)
      if (t.id == id && (out.empty() || out.back() != t.status)) out.push_back(t.status);
    return out;
  }
  bool Has(const std::string& id, int status) const {
    for (const Told& t : told)
      if (t.id == id && t.status == status) return true;
    return false;
  }
  std::vector<Told> told;
  int finishes = 0;
};

// lstat does not follow links, so a dangling link counts as present. Any failure, a missing parent
// folder included, reads as absent.
bool OnDisk(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The id is the md5 of the derived file name, not of the address itself. It must follow the rule
// by which PLOV_File fills fileID, or lookups and recorded reports would no longer match.
std::string IdOf(const std::string& url) {
  return PLOV_CommonStuff::md5(PLOV_File::fileNameForUrl(url));
}

class QueueManagerTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    timeout_ = QXNetConnMgr::Instance()->Timeout();
    NewLaunch();
  }
  void TearDown() override {
    queue_.reset();
    // The connection manager is process-wide: a short limit set by one case must not reach
    // the next one.
    QXNetConnMgr::Instance()->SetTimeout(timeout_);
    QueueTest::TearDown();
  }
  // A new process as far as the queue can tell: a fresh object over the same caches folder.
  void NewLaunch() {
    // The old queue is destroyed before the new one is built. Assigning make_unique directly would
    // construct the second queue while the first still lived, and both would work on the same
    // folder; tests also rely on the old queue's writes being finished here.
    queue_.reset();
    queue_ = std::make_unique<PLOV_DownloadManager>();
    queue_->setDelegate(&rec_);
  }
  // Puts a file of repeatable bytes where the server finds it and returns its address. Only one
  // folder level is created: "a/book.epub" makes "a". The write is checked with EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::string Serve(const std::string& name, size_t size, unsigned seed) {
    size_t slash = name.find('/');
    if (slash != std::string::npos) PLOV_CommonStuff::createDir(files_ / name.substr(0, slash));
    EXPECT_TRUE(WriteFile(files_ / name, MakeBytes(size, seed)));
    return server_.FileUrl(name);
  }
  // Looks through all reports since told was last cleared, so a status told earlier satisfies it
  // without waiting.
  bool WaitStatus(const std::string& url, int status) {
    return RunUntil([&] { return rec_.Has(IdOf(url), status); });
  }
  // Holds only for entries added with the sub-path "books", which every accepted request in these
  // tests uses.
  std::string Target(const std::string& url) const {
    return Caches() + "/books/" + PLOV_File::fileNameForUrl(url);
  }
  // The partial file. The entry's item file lies beside it under the same name with ".plist"
  // added.
  std::string Temp(const std::string& url) const {
    return Caches() + "/dmtmp/" + PLOV_File::fileNameForUrl(url);
  }

  // Declared before queue_, so it is destroyed after it: the queue holds this object's address as
  // its delegate.
  Recorder rec_;
  double timeout_ = 0;
  std::unique_ptr<PLOV_DownloadManager> queue_;
};

TEST_F(QueueManagerTest, OneAtATimeThenBothComplete) {
  const std::string a = Serve("a/book.epub", 300000, 1);
  const std::string b = Serve("b/book.epub", 120000, 2);  // the same last component
  queue_->addFileUrlToQueue(a, "books");
  queue_->addFileUrlToQueue(b, "books");
  EXPECT_NE(IdOf(a), IdOf(b));
  // A waiting entry already counts as active, although only the first one holds the single
  // download slot; hence kActive for b next to a count of 1.
  EXPECT_EQ(PLOV_DownloadManager::kActive, queue_->isFileInQueue(b));
  EXPECT_EQ(1u, queue_->currentDonwloadingCount());
  const PLOV_File* waiting = queue_->findFileFromRequestID(IdOf(b));
  ASSERT_NE(nullptr, waiting);
  EXPECT_EQ(PLOV_File::kWaiting, waiting->dlstatus);

  ASSERT_TRUE(WaitStatus(b, PLOV_File::kDone));
  // The numbers are waiting, requested, running and done. Writing them out pins the stored values
  // as well as the order, since the same numbers go into the plist files.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 7}), rec_.Statuses(IdOf(a)));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 7}), rec_.Statuses(IdOf(b)));
  // b was told nothing past waiting before a was done.
  size_t aDone = 0, bRequested = 0;
  // aDone keeps the last done report of a, bRequested the first request report of b. Zero stands
  // for not found, which works because the first report belongs to a; if b were never requested,
  // the comparison after the loop would fail.
  for (size_t i = 0; i < rec_.told.size(); ++i) {
    if (rec_.told[i].id == IdOf(a) && rec_.told[i].status == 7) aDone = i;
    if (rec_.told[i].id == IdOf(b) && rec_.told[i].status == 2 && !bRequested) bRequested = i;
  }
  EXPECT_LT(aDone, bRequested);
  for (const Told& t : rec_.told) {
    if (t.status == 7) {
      EXPECT_EQ(t.received, t.total);
    }
  }

  EXPECT_EQ(ReadFile(files_ / "a/book.epub"), ReadFile(Target(a)));
  EXPECT_EQ(ReadFile(files_ / "b/book.epub"), ReadFile(Target(b)));
  EXPECT_EQ(PLOV_DownloadManager::kComplete, queue_->isFileInQueue(a));
  EXPECT_FALSE(queue_->isDownloading());
  // The finish call may come after the last done status, so it gets a short wait of its own. The
  // result is ignored because the next line checks the count.
  RunUntil([&] { return rec_.finishes > 0; }, 2);
  EXPECT_GE(rec_.finishes, 1);

  const std::string db = queue_->completeDB();
  NewLaunch();  // the old queue's writes are done
  EXPECT_FALSE(OnDisk(Temp(a) + ".plist"));
  EXPECT_FALSE(OnDisk(Temp(b) + ".plist"));
  EXPECT_EQ(Caches() + "/dmsession/complete.plist", db);
  // The completed list is an array of twelve-key dictionaries in the order of finishing, so a is
  // at index 0 and b at index 1.
  EXPECT_EQ("2", PythonPlist(db, "len(d)"));
  EXPECT_EQ("12", PythonPlist(db, "len(d[0])"));
  EXPECT_EQ(a, PythonPlist(db, "d[0]['fileURL']"));
  EXPECT_EQ("7", PythonPlist(db, "d[1]['dlstatus']"));

  EXPECT_EQ(PLOV_DownloadManager::kComplete, queue_->isFileInQueue(b));
  // Removing a completed entry deletes its finished file and its record, but must leave the other
  // book alone. The shortened list is read only after the next launch, when the write is sure to
  // be done.
  queue_->removeRequest(IdOf(b));
  EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->isFileInQueue(b));
  EXPECT_FALSE(OnDisk(Target(b)));
  EXPECT_TRUE(OnDisk(Target(a)));
  NewLaunch();  // the old queue's writes are done
  EXPECT_EQ("1", PythonPlist(db, "len(d)"));
}

// A cut transfer is stopped and resumable; a new launch shows it paused; adding the address
// again asks only for the rest, and the result is right whether the server honours Range.
TEST_F(QueueManagerTest, FailureAndRelaunchResumeWithRange) {
  struct Case {
    const char* name;
    bool ignoreRange;
  };
  const Case kCases[] = {{"range honoured", false}, {"range ignored", true}};
  unsigned seed = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The seed is part of the name, giving r10.pdf and r11.pdf. With one shared address the second
    // case would find the first case's finished entry.
    const std::string name = std::string("r") + std::to_string(seed) + ".pdf";
    const std::string url = Serve(name, 200000, seed++);
    server_.SetIgnoreRange(false);
    server_.FailPath("/files/" + name, Fault::CutAfter(70000));
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(WaitStatus(url, PLOV_File::kStopped));
    EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
    EXPECT_EQ(0u, queue_->currentDonwloadingCount());
    struct stat st;
    ASSERT_EQ(0, stat(Temp(url).c_str(), &st));
    // The size is read from the disk, not taken to be 70000, so the test does not depend on how
    // much of the cut reply was written. Every later check uses this number.
    const long long held = st.st_size;
    EXPECT_GT(held, 0);

    NewLaunch();
    EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
    const PLOV_File* restored = queue_->findFileFromRequestID(IdOf(url));
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(PLOV_File::kPaused, restored->dlstatus);
    EXPECT_EQ(std::to_string(held), restored->receiveSize);

    server_.SetIgnoreRange(c.ignoreRange);
    // Drops the requests of the cut attempt, so that Requests()[0] below is the first one of the
    // resumed attempt.
    server_.ClearRequests();
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(WaitStatus(url, PLOV_File::kDone));
    ASSERT_GE(server_.RequestCount(), 1u);
    // The client asks for the rest in both cases, as it cannot know what the server will do. When
    // Range is ignored, all 200000 bytes arrive again and must replace the partial file: appended
    // to 70000 held bytes they would give 270000, and the comparison below would fail.
    EXPECT_EQ("bytes=" + std::to_string(held) + "-", server_.Requests()[0].Header("Range"));
    EXPECT_EQ(ReadFile(files_ / name), ReadFile(Target(url)));
    EXPECT_FALSE(OnDisk(Temp(url)));
    rec_.told.clear();
  }
  server_.SetIgnoreRange(false);
}

// A disk that fills up under a book: the short file is not complete and takes no book's name;
// with room again, adding the address fetches only the rest and the book is whole.
TEST_F(QueueManagerTest, ABookCutShortByAFullDiskIsNotComplete) {
  const std::string url = Serve("full.epub", 300000, 41);
  {
    // The limit is 500 bytes short of the book. It applies to the whole process, so the
    // 300000-byte source has to be written before it is set, and the block ends before the second
    // attempt so that the rest fits.
    FileSizeLimit full(299500);
    ASSERT_TRUE(full.Set());
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(WaitStatus(url, PLOV_File::kStopped));
  }
  EXPECT_FALSE(OnDisk(Target(url)));
  EXPECT_NE(PLOV_DownloadManager::kComplete, queue_->isFileInQueue(url));
  struct stat st;
  ASSERT_EQ(0, stat(Temp(url).c_str(), &st));
  const long long held = st.st_size;
  EXPECT_LE(held, 299500);
  server_.ClearRequests();
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kDone));
  ASSERT_GE(server_.RequestCount(), 1u);
  EXPECT_EQ("bytes=" + std::to_string(held) + "-", server_.Requests()[0].Header("Range"));
  EXPECT_EQ(ReadFile(files_ / "full.epub"), ReadFile(Target(url)));
}

// A disk too full for the completed list when a book finishes: the book is told done, but
// its record must not vanish with its item file, or the next launch knows nothing of it.
TEST_F(QueueManagerTest, AFinishWhoseListTheDiskRefusesKeepsTheBookOnRecord) {
  std::vector<std::string> books;
  for (unsigned i = 0; i < 3; ++i) {
    books.push_back(Serve("listed" + std::to_string(i) + ".epub", 200, 60 + i));
    queue_->addFileUrlToQueue(books.back(), "books");
  }
  for (const std::string& b : books) ASSERT_TRUE(WaitStatus(b, PLOV_File::kDone));
  const std::string db = queue_->completeDB();
  NewLaunch();  // the old queue's writes are done
  struct stat st;
  ASSERT_EQ(0, stat(db.c_str(), &st));
  const long long listed = st.st_size;  // three records: a fourth does not fit, an item file does
  const std::string last = Serve("unlisted.epub", 200, 63);
  {
    FileSizeLimit full(static_cast<rlim_t>(listed));
    // The limit is the exact size of the present list. The 200-byte book and its item file stay
    // below it, while a list rewritten with a fourth record goes over it.
    ASSERT_TRUE(full.Set());
    queue_->addFileUrlToQueue(last, "books");
    ASSERT_TRUE(WaitStatus(last, PLOV_File::kDone));
    NewLaunch();  // the writes of the finish meet the full disk
  }
  EXPECT_EQ(ReadFile(files_ / "unlisted.epub"), ReadFile(Target(last)));
  // The refused write must leave the earlier list whole, not shortened or empty, so its three
  // records are still readable.
  EXPECT_EQ("3", PythonPlist(db, "len(d)"));
  // Either inactive or complete is accepted here; what matters is that the new launch still knows
  // the entry.
  ASSERT_NE(PLOV_DownloadManager::kNotQueued, queue_->isFileInQueue(last));
  for (const std::string& b : books) EXPECT_EQ(PLOV_DownloadManager::kComplete, queue_->isFileInQueue(b));
  // With room again, asked for once more, the entry ends complete and on the list.
  queue_->addFileUrlToQueue(last, "books");
  // Asks the queue for its state instead of using WaitStatus: done was already told for this
  // address under the full disk, so that wait would return at once.
  ASSERT_TRUE(RunUntil([&] { return queue_->isFileInQueue(last) == PLOV_DownloadManager::kComplete; }));
  EXPECT_EQ(ReadFile(files_ / "unlisted.epub"), ReadFile(Target(last)));
  NewLaunch();
  EXPECT_EQ("4", PythonPlist(db, "len(d)"));
  EXPECT_FALSE(OnDisk(Temp(last) + ".plist"));
}

TEST_F(QueueManagerTest, ARestoredEntryWhoseFolderVanishedIsFetchedAgain) {
  struct Case {
    const char* name;
    const char* folder;  // gone before the fetch
    bool blocked;        // a plain file takes its place until the second fetch
  };
  const Case kCases[] = {
      {"target folder", "books", false},
      {"partial file's folder", "dmtmp", false},
      {"a file where the partial file's folder was", "dmtmp", true},
  };
  unsigned seed = 30;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "v" + std::to_string(seed) + ".epub";
    const std::string url = Serve(name, 60000, seed++);
    server_.FailPath("/files/" + name, Fault::CutAfter(20000));
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(WaitStatus(url, PLOV_File::kStopped));
    NewLaunch();
    ASSERT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
    const std::string folder = Caches() + "/" + c.folder;
    // Removing "dmtmp" takes the item file along with the partial one. The entry then lives only
    // in the memory of the queue that restored it, which has to create the folder again.
    ASSERT_TRUE(PLOV_CommonStuff::removeDir(folder));
    if (c.blocked) {
      ASSERT_TRUE(WriteFile(folder, "not a folder"));
    }
    // The cut attempt left a stopped report for this address. Without the clearing, ended would be
    // true before the second attempt had begun.
    rec_.told.clear();
    auto ended = [&] {
      return rec_.Has(IdOf(url), PLOV_File::kDone) || rec_.Has(IdOf(url), PLOV_File::kStopped);
    };
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(RunUntil(ended));
    // With a plain file in the folder's place the partial file cannot be opened, so the attempt
    // must end stopped and give its slot back. Once the obstacle is unlinked, the same entry has
    // to succeed without another launch.
    if (c.blocked) {
      EXPECT_FALSE(rec_.Has(IdOf(url), PLOV_File::kDone));
      EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
      EXPECT_EQ(0u, queue_->currentDonwloadingCount());
      ASSERT_EQ(0, ::unlink(folder.c_str()));
      rec_.told.clear();
      queue_->addFileUrlToQueue(url, "books");
      ASSERT_TRUE(RunUntil(ended));
    }
    EXPECT_TRUE(rec_.Has(IdOf(url), PLOV_File::kDone));
    EXPECT_EQ(PLOV_DownloadManager::kComplete, queue_->isFileInQueue(url));
    // Comparing inside EXPECT_TRUE keeps 60000 raw bytes out of the message when the contents
    // differ.
    EXPECT_TRUE(ReadFile(files_ / name) == ReadFile(Target(url)));
    rec_.told.clear();
  }
}

// Run only as the child of the test below: downloads until it is killed.
TEST_F(QueueManagerTest, ChildDownloadsUntilKilled) {
  const char* url = std::getenv("QX_QUEUE_CHILD_URL");
  const char* root = std::getenv("QX_QUEUE_CHILD_ROOT");
  if (!url || !root) GTEST_SKIP() << "the child of KilledProcessLeavesAResumableEntry";
  // The queue made by SetUp belongs to this process's own folder and must be gone before the data
  // root changes. NewLaunch then opens the parent's folder.
  queue_.reset();
  SetDataRoot(root);
  NewLaunch();
  queue_->addFileUrlToQueue(url, "books");
  // The condition never holds, so only the kill or the limit of 60 ends the wait. The limit keeps
  // a child from running on forever if its parent dies first.
  RunUntil([] { return false; }, 60);
}

TEST_F(QueueManagerTest, KilledProcessLeavesAResumableEntry) {
  const std::string url = Serve("k.epub", 400000, 12);
  // At 200000 bytes a second the file takes about 2 s. The kill is aimed at 150000 bytes, after
  // about 0.75 s, which leaves over a second in which the transfer is still running.
  server_.FailPath("/files/k.epub", Fault::Rate(200000));
  setenv("QX_QUEUE_CHILD_URL", url.c_str(), 1);
  setenv("QX_QUEUE_CHILD_ROOT", root_.path().c_str(), 1);
  const std::string filter = "--gtest_filter=QueueManagerTest.ChildDownloadsUntilKilled";
  // The child is this same test binary, limited by the filter to one test. The path is a writable
  // array because argv takes char pointers that are not const.
  char exe[] = "/proc/self/exe";
  char* argv[] = {exe, const_cast<char*>(filter.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(0, posix_spawn(&pid, exe, nullptr, nullptr, argv, environ));
  unsetenv("QX_QUEUE_CHILD_URL");
  unsetenv("QX_QUEUE_CHILD_ROOT");
  const std::string temp = Temp(url);
  // A missing file counts as 0 bytes, so the wait can begin before the child has created it.
  auto held = [&] {
    struct stat st;
    return stat(temp.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0LL;
  };
  const auto tick = RunLoop::Main().AddTimer(0.02, [] {}, 0.02);  // wakes the wait to look
  const bool half = RunUntil([&] { return held() >= 150000; }, 30);
  RunLoop::Main().CancelTimer(tick);
  // SIGKILL cannot be caught: no destructor runs in the child and nothing is flushed, so the
  // folder stays as the last completed system call left it.
  kill(pid, SIGKILL);
  int status = 0;
  // Waiting for the child leaves no zombie and makes sure that it writes no more before the size
  // is read and the new queue opens the folder.
  waitpid(pid, &status, 0);
  // Checked only now, because a failed ASSERT returns from the test and would have left the child
  // running.
  ASSERT_TRUE(half);
  const long long kept = held();
  EXPECT_LT(kept, 400000);

  NewLaunch();
  EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
  const PLOV_File* restored = queue_->findFileFromRequestID(IdOf(url));
  ASSERT_NE(nullptr, restored);
  EXPECT_EQ(PLOV_File::kPaused, restored->dlstatus);
  server_.ClearFaults();
  server_.ClearRequests();
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kDone));
  // The resume must start exactly at the size found after the kill: a lower offset would fetch
  // bytes twice, a higher one would leave a hole.
  EXPECT_EQ("bytes=" + std::to_string(kept) + "-", server_.Requests()[0].Header("Range"));
  EXPECT_EQ(ReadFile(files_ / "k.epub"), ReadFile(Target(url)));
}

// Run only as the child of the test below: resumes every queued entry, two at a time, and
// runs until it is killed.
TEST_F(QueueManagerTest, ChildWritesTheQueueUntilKilled) {
  const char* root = std::getenv("QX_QUEUE_KILL_ROOT");
  if (!root) GTEST_SKIP() << "the child of QueueFilesKilledAtAnyMomentAreOldOrNew";
  queue_.reset();
  SetDataRoot(root);
  NewLaunch();
  // Two transfers at once let the status and progress writes of one entry fall between the
  // finishing writes of the other.
  queue_->setMaxConcurrentCount(2);
  for (const PLOV_File& f : queue_->getRequestDownloadingList()) queue_->resumeRequest(f.fileID);
  RunUntil([] { return false; }, 60);
}

// A process killed at any moment while it writes the queue (statuses, progress, finishes
// rewriting a long completed list) leaves every entry as it was or as it became: paused with
// its item file, or complete with its file; none lost, none half written.
TEST_F(QueueManagerTest, QueueFilesKilledAtAnyMomentAreOldOrNew) {
  constexpr int kItems = 8;
  constexpr int kFiller = 400;  // completed entries: each finish rewrites them all
  constexpr int kKills = 8;
  std::vector<std::string> urls;
  for (int i = 0; i < kItems; ++i) urls.push_back(Serve("q" + std::to_string(i) + ".epub", 30000, 50 + i));
  // The fixed seed repeats the same series of delays in every run. Where each kill lands among the
  // writes still depends on the machine's timing.
  std::mt19937 rng(124);
  std::uniform_int_distribution<int> delayUs(0, 250000);
  // The loop variable hides the function kill inside the body, which is why the call below is
  // written ::kill.
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    // The queue goes first, so that it cannot write into folders that are being emptied. Each
    // round then starts from the same state: 400 completed records and 8 paused items.
    queue_.reset();
    for (const char* folder : {"/dmtmp", "/dmsession", "/books"}) PLOV_CommonStuff::removeDir(Caches() + folder);
    for (const char* folder : {"/dmtmp", "/dmsession", "/books"}) PLOV_CommonStuff::createDir(Caches() + folder);
    qx::PlistValue done = qx::PlistValue::Array();
    for (int i = 0; i < kFiller; ++i) {
      PLOV_File f;
      f.initWithUrl("http://h/done" + std::to_string(i) + ".epub", "books");
      f.dlstatus = PLOV_File::kDone;
      done.items.push_back(f.fileStatus());
    }
    ASSERT_TRUE(qx::WritePlistFile(Caches() + "/dmsession/complete.plist", done, false));
    for (int i = 0; i < kItems; ++i) {
      PLOV_File f;
      f.initWithUrl(urls[i], "books");
      // Times rise from 01:00:00 to 01:00:07, so the list, oldest first, keeps the order of urls.
      // The first address is then among the first two resumed, and its finished file can serve
      // below as the sign that finishes have begun.
      f.time = "12-14 01:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      f.dlstatus = PLOV_File::kPaused;
      ASSERT_TRUE(f.saveToPlist(false));
    }

    setenv("QX_QUEUE_KILL_ROOT", root_.path().c_str(), 1);
    const std::string filter = "--gtest_filter=QueueManagerTest.ChildWritesTheQueueUntilKilled";
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, exe, nullptr, nullptr, argv, environ));
    unsetenv("QX_QUEUE_KILL_ROOT");
    // The moment counts from the first finish, so it falls among the writes, not the start.
    const std::string firstTarget = Target(urls[0]);
    bool started = false;
    // Looks every 2 ms, for about 20 s at most. If the child never finishes a book, started stays
    // false, and the test fails only after the child has been killed and reaped.
    for (int waited = 0; waited < 20000 && !started; waited += 2) {
      started = OnDisk(firstTarget);
      if (!started) usleep(2000);
    }
    usleep(static_cast<useconds_t>(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started);

    NewLaunch();
    int complete = 0;
    for (int i = 0; i < kItems; ++i) {
      SCOPED_TRACE(urls[i]);
      const int code = queue_->isFileInQueue(urls[i]);
      // This has to be an ASSERT: the branch for entries that are not complete uses the looked-up
      // pointer without a null check, which is sound only for an entry the queue knows.
      ASSERT_TRUE(code == PLOV_DownloadManager::kInactive || code == PLOV_DownloadManager::kComplete) << code;
      if (code == PLOV_DownloadManager::kComplete) {
        ++complete;
        EXPECT_TRUE(ReadFile(Target(urls[i])) == ReadFile(files_ / ("q" + std::to_string(i) + ".epub")));
        // If the kill falls between writing the list and deleting the item file, the entry is on
        // record twice. After the new launch only the completed record may remain.
        EXPECT_FALSE(OnDisk(Temp(urls[i]) + ".plist"));
      } else {
        EXPECT_EQ(PLOV_File::kPaused, queue_->findFileFromRequestID(IdOf(urls[i]))->dlstatus);
      }
    }
    // The two sums catch lost and doubled entries. With 3 books finished before the kill, the
    // lists must hold 403 and 5.
    EXPECT_EQ(static_cast<size_t>(kFiller + complete), queue_->getRequestCompleteList().size());
    EXPECT_EQ(static_cast<size_t>(kItems - complete), queue_->getRequestDownloadingList().size());
  }
}

TEST_F(QueueManagerTest, ErrorRepliesLeaveNothingAndAreTold) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case kCases[] = {
      {"not found", Fault::Status(404)},
      {"server error", Fault::Status(500)},
      {"dropped", Fault::Drop()},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "e" + std::to_string(n++) + ".epub";
    const std::string url = Serve(name, 5000, 3);
    // The fault stays for every request, so a retry cannot succeed and hide the error. It is
    // cleared after the loop.
    server_.FailPath("/files/" + name, c.fault, TestServer::kForever);
    queue_->addFileUrlToQueue(url, "books");
    ASSERT_TRUE(WaitStatus(url, PLOV_File::kStopped));
    EXPECT_FALSE(OnDisk(Target(url)));
    EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(url));
    EXPECT_EQ(0u, queue_->currentDonwloadingCount());
    EXPECT_FALSE(queue_->isDownloading());
  }
  server_.ClearFaults();
}

TEST_F(QueueManagerTest, StallIsReportedAndTheNextAttemptResumes) {
  // Both limits are lowered, the connection manager's and the queue's own. TearDown restores the
  // first; the second goes away with the queue.
  QXNetConnMgr::Instance()->SetTimeout(0.5);
  queue_->setRequestTimeout(0.5);
  const std::string url = Serve("s.epub", 100000, 4);
  server_.FailPath("/files/s.epub", Fault::CutAfter(30000));
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kStopped));
  rec_.told.clear();

  server_.FailPath("/files/s.epub", Fault::Silence(), 2);  // the one retry stalls too
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kTimedOut));
  server_.ReleaseSilent();
  // A time-out differs from a stop: the stopped entry stays in the queue as inactive, the
  // timed-out one leaves it and loses its item file. Only the partial file is kept, and adding the
  // address again picks it up.
  EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->isFileInQueue(url));
  EXPECT_TRUE(RunUntil([&] { return !OnDisk(Temp(url) + ".plist"); }));
  EXPECT_TRUE(OnDisk(Temp(url))) << "the partial file is the next attempt's start";
  EXPECT_EQ(0u, queue_->currentDonwloadingCount());

  server_.ClearRequests();
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kDone));
  // The cut attempt stored 30000 bytes and the silent ones added none, so the third attempt starts
  // exactly there.
  EXPECT_EQ("bytes=30000-", server_.Requests()[0].Header("Range"));
  EXPECT_EQ(ReadFile(files_ / "s.epub"), ReadFile(Target(url)));
}

TEST_F(QueueManagerTest, SlowSteadyTransferOutlastingTheLimitCompletes) {
  // 1.5 s of steady bytes against a 1 s silence limit: long enough that a loaded machine's
  // scheduling gaps are not mistaken for a stall.
  QXNetConnMgr::Instance()->SetTimeout(1.0);
  queue_->setRequestTimeout(1.0);
  const std::string url = Serve("slow.txt", 60000, 11);
  server_.FailPath("/files/slow.txt", Fault::Rate(40000));
  queue_->addFileUrlToQueue(url, "books");
  // Waits for either outcome, so that a wrong time-out is reported at once and not only when the
  // wait runs out.
  ASSERT_TRUE(RunUntil([&] {
    return rec_.Has(IdOf(url), PLOV_File::kDone) || rec_.Has(IdOf(url), PLOV_File::kTimedOut);
  }));
  EXPECT_TRUE(rec_.Has(IdOf(url), PLOV_File::kDone));
  EXPECT_EQ(1u, server_.RequestCount()) << "no retry: bytes kept coming";
  EXPECT_EQ(ReadFile(files_ / "slow.txt"), ReadFile(Target(url)));
}

TEST_F(QueueManagerTest, ChunkedReplyHasNoProgressUntilDone) {
  const std::string url = Serve("c.txt", 150000, 5);
  server_.FailPath("/files/c.txt", Fault::Chunked());
  queue_->addFileUrlToQueue(url, "books");
  ASSERT_TRUE(WaitStatus(url, PLOV_File::kDone));
  for (const Told& t : rec_.told) {
    // A chunked reply carries no length, so the total stays "0" during the transfer. Only at the
    // end is it filled in from what arrived.
    if (t.status == PLOV_File::kDone) {
      EXPECT_EQ("150000", t.total);
    } else {
      EXPECT_EQ("0", t.total);
    }
  }
  EXPECT_EQ(ReadFile(files_ / "c.txt"), ReadFile(Target(url)));
}

TEST_F(QueueManagerTest, RemovingTheRunningEntryStartsTheNext) {
  const std::string a = Serve("slow.epub", 50000, 6);
  const std::string b = Serve("next.epub", 50000, 7);
  const std::string c = Serve("last.epub", 50000, 8);
  server_.FailPath("/files/slow.epub", Fault::Silence());
  queue_->addFileUrlToQueue(a, "books");
  queue_->addFileUrlToQueue(b, "books");
  queue_->addFileUrlToQueue(c, "books");
  // Makes sure that the first request has reached the server and hangs there, so the removal hits
  // a transfer under way and not one about to start.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
  queue_->removeRequest(IdOf(a));
  EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->isFileInQueue(a));
  EXPECT_TRUE(RunUntil([&] { return !OnDisk(Temp(a) + ".plist"); }));
  ASSERT_TRUE(WaitStatus(b, PLOV_File::kRunning));
  queue_->removeRequest(IdOf(b));  // two removals in a row must not stop the queue
  ASSERT_TRUE(WaitStatus(c, PLOV_File::kDone));
  server_.ReleaseSilent();
  EXPECT_EQ(ReadFile(files_ / "last.epub"), ReadFile(Target(c)));
  EXPECT_EQ(0u, queue_->currentDonwloadingCount());
  EXPECT_FALSE(queue_->isDownloading());
}

TEST_F(QueueManagerTest, PauseFreesTheSlotAndResumeContinues) {
  // With two slots and a single entry, the count of 0 after the pause can only mean that the
  // paused entry gave up its slot.
  queue_->setMaxConcurrentCount(2);
  const std::string a = Serve("p.epub", 80000, 9);
  server_.FailPath("/files/p.epub", Fault::Silence());
  queue_->addFileUrlToQueue(a, "books");
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
  queue_->pauseRequest(IdOf(a));
  EXPECT_EQ(PLOV_DownloadManager::kInactive, queue_->isFileInQueue(a));
  EXPECT_EQ(0u, queue_->currentDonwloadingCount());
  // The paused entry is still listed, and the queue's dump names it with its status.
  ASSERT_EQ(1u, queue_->status().size());
  EXPECT_EQ(IdOf(a), queue_->sortRequestArrbyTime().at(0).fileID);
  {
    qx::test::TempDir tmp;
    const std::string logPath = tmp / "log.txt";
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The logger is shared by the whole process, so its type, level and descriptor are saved here
    // and put back right after the dump.
    QXLogger* logger = QXLogger::GetLogger();
    const _LOG_TYPE oldType = logger->GetType();
    const _LOG_LVL oldLevel = logger->GetLevel();
    const int oldFd = logger->ConsoleFd();
    logger->SetConsoleFd(fd);
    logger->SetType(LOG_TYPE_CONSOLE);
    logger->SetLevel(LOG_LVL_I);
    queue_->poDM();
    // The old descriptor goes back before the file is closed, so the logger never holds a closed
    // descriptor, whose number the next open could reuse.
    logger->SetConsoleFd(oldFd);
    logger->SetType(oldType);
    logger->SetLevel(oldLevel);
    ::close(fd);
    const std::string log = ReadFile(logPath);
    EXPECT_NE(std::string::npos, log.find("index=1,")) << log;
    EXPECT_NE(std::string::npos, log.find(IdOf(a))) << log;
  }
  server_.ReleaseSilent();
  queue_->addFileUrlToQueue(a, "books");
  ASSERT_TRUE(WaitStatus(a, PLOV_File::kDone));
  EXPECT_EQ(ReadFile(files_ / "p.epub"), ReadFile(Target(a)));
}

TEST_F(QueueManagerTest, RestoreIgnoresForeignItemFiles) {
  PLOV_File good;
  good.initWithUrl("http://h/ok.epub", "books");
  good.time = "12-14 01:00:00";
  PLOV_File early;
  early.initWithUrl("http://h/early.epub", "books");
  // Earlier than the other entry's time although it is saved second, so the expected order can
  // come only from the time field, not from the order of saving.
  early.time = "12-14 00:30:00";
  PLOV_CommonStuff::createDir(Caches() + "/dmtmp");
  ASSERT_TRUE(good.saveToPlist());
  ASSERT_TRUE(early.saveToPlist());

  PLOV_File evil;
  evil.initWithUrl("http://h/evil.epub", "books");
  // This item file has the right name but a changed target path; the next one has valid contents
  // under a name that is not its own. Both must be passed over without spoiling the restore of the
  // two good entries.
  qx::PlistValue dict = evil.fileStatus();
  dict.Set("targetPath", qx::PlistValue::String("../x"));
  ASSERT_TRUE(qx::WritePlistFile(evil.plistPath(), dict));
  PLOV_File renamed;
  renamed.initWithUrl("http://h/renamed.epub", "books");
  ASSERT_TRUE(qx::WritePlistFile(Caches() + "/dmtmp/other.plist", renamed.fileStatus()));
  ASSERT_TRUE(WriteFile(Caches() + "/dmtmp/junk.plist", "<plist"));

  // The queue made by SetUp was built before these files existed; only a new one reads the folder
  // with them in it.
  NewLaunch();
  std::vector<PLOV_File> list = queue_->getRequestDownloadingList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(early.fileID, list[0].fileID) << "oldest first";
  EXPECT_EQ(good.fileID, list[1].fileID);
  EXPECT_EQ(PLOV_File::kPaused, list[0].dlstatus);
  EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->findRequestID(evil.fileID));
  EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->findRequestID(renamed.fileID));
  EXPECT_TRUE(rec_.told.empty()) << "restored entries are not told";
  EXPECT_EQ(0u, queue_->currentDonwloadingCount());
}

TEST_F(QueueManagerTest, UnacceptableRequestsAreRefused) {
  struct Case {
    const char* name;
    std::string url;
    const char* sub;
  };
  const Case kCases[] = {
      {"file address", "file:///etc/passwd", "books"},
      {"ftp address", "ftp://h/x.epub", "books"},
      {"empty", "", "books"},
      {"sub-path climbing out", server_.FileUrl("x.epub"), "../up"},
      {"absolute sub-path", server_.FileUrl("x.epub"), "/tmp"},
      {"sub-path into dmtmp", server_.FileUrl("x.epub"), "dmtmp"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    queue_->addFileUrlToQueue(c.url, c.sub);
    EXPECT_EQ(PLOV_DownloadManager::kNotQueued, queue_->isFileInQueue(c.url));
  }
  EXPECT_TRUE(queue_->getRequestDownloadingList().empty());
  // Refusal has to come before any traffic. The last three addresses are reachable on the server,
  // so a request sent before the sub-path check would be counted here.
  EXPECT_EQ(0u, server_.RequestCount());
}

}  // namespace
}  // namespace qx::test
