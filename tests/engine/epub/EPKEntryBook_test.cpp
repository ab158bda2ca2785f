// The kit's entry points with books: a first start whose style tables fail is not counted, books
// made while the kit is stopped or without a file open with 7601, and `epub open` prints what
// the entry points give of a book.
#include "tests/engine/epub/book_testutil.h"

#include <atomic>
#include <thread>

namespace {

using namespace epub_book_test;

TEST_F(EPKBookTest, FailedFirstStartIsNotCountedAndALaterStartWorks) {
  while (EPKStartCount() > 0) EPK_Destroy();
  // Style tables that cannot be built: the start answers 1 and leaves the kit stopped.
  CEKBaseBook::m_nsInitStatus = -1;
  EXPECT_EQ(1, EPK_Initialize(L"/res/", nullptr));
  EXPECT_EQ(0, EPKStartCount());
  EXPECT_EQ(nullptr, EPK_CreateFile(Widen(Fixture("open.epub")).c_str()));
  EXPECT_EQ(EKR_KIT_NOTSTARTED, EPK_Destroy());
  // The failed tables were dropped, so a later start builds them anew.
  ASSERT_EQ(0, EPK_Initialize(L"/res/", nullptr));
  EXPECT_EQ(1, EPKStartCount());
  EXPECT_EQ(1, CEKBaseBook::m_nsInitStatus);
  // The last stop drops the tables.
  EXPECT_EQ(0, EPK_Destroy());
  EXPECT_EQ(0, CEKBaseBook::m_nsInitStatus);
  EXPECT_EQ(0, EPK_DeleteFile(nullptr));
}

TEST_F(EPKBookTest, OpenRefusesMissingPathsAndAStoppedKitWith7601) {
  const std::wstring good = Widen(Fixture("open.epub"));
  struct Case {
    const char* name;
    const wchar_t* path;
    bool stopped;
  };
  const std::wstring missing = Widen(Fixture("missing.epub"));
  const Case kCases[] = {{"null path", nullptr, false},
                         {"empty path", L"", false},
                         {"missing file", missing.c_str(), false},
                         {"kit stopped", good.c_str(), true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.stopped)
      while (EPKStartCount() > 0) EPK_Destroy();
    BookPtr book(EPK_CreateFile(c.path));
    ASSERT_NE(nullptr, book);
    long status = 0;
    EXPECT_EQ(EKR_EPKBOOK_NOFILE, book->Open(&status));
    // The status tells the failure as well, not a success.
    EXPECT_EQ(EKR_EPKBOOK_NOFILE, status);
    EXPECT_EQ(0, book->GetChapterCount());
    EXPECT_EQ(nullptr, book->GetChapter(1));
    EXPECT_EQ(nullptr, book->GetBookInfo());
    EXPECT_EQ(nullptr, book->GetOutline());
    __DKFILEINFO* cover = nullptr;
    long coverPage = -1;
    EXPECT_EQ(EKR_EPKBOOK_NOTOPEN, book->GetCover(cover, coverPage));
    EXPECT_EQ(nullptr, cover);
    EXPECT_EQ(0, coverPage);
    if (c.stopped) {
      // Openable once the kit is started.
      ASSERT_EQ(0, EPK_Initialize(Widen(*kitDirs_ / "res").c_str(), Widen(working_).c_str()));
      EXPECT_EQ(0, book->Open());
      EXPECT_EQ(3, book->GetChapterCount());
    }
  }
}

// The kit's folders read on one thread while another starts and stops the kit: every read is
// the whole folder or nothing (the ThreadSanitizer build sees a read made after the lock went).
TEST_F(EPKBookTest, FoldersReadWhileAnotherThreadStartsAndStopsTheKit) {
  constexpr int kCycles = 20;
  while (EPKStartCount() > 0) EPK_Destroy();
  // Longer than a string keeps in place, so each start writes the folder's own buffer.
  const std::wstring resources = Widen(*kitDirs_ / "resources-of-the-kit-started-and-stopped/");
  const std::wstring working = Widen(working_);
  std::atomic<bool> done{false};
  std::thread starter([&] {
    for (int i = 0; i < kCycles; ++i) {
      EXPECT_EQ(0, EPK_Initialize(resources.c_str(), working.c_str()));
      EXPECT_EQ(0, EPK_Destroy());
    }
    done = true;
  });
  while (!done) {
    const std::wstring seen = EPKResourceFolderW();
    if (!seen.empty()) { EXPECT_TRUE(seen == resources); }
    const std::wstring work = EPKWorkingFolderW();
    if (!work.empty()) { EXPECT_TRUE(work == working); }
  }
  starter.join();
  EXPECT_TRUE(EPKResourceFolderW().empty());
}

TEST(EPubTool, OpenPrintsChaptersInfoAndCover) {
  auto dir = epub_test::FixtureDir("make_open_book_fixtures.py");
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string tool = std::string(bin ? bin : QX_BINARY_DIR) + "/tools/epub/epub";
  std::string md5;
  ASSERT_EQ(0, qx::test::RunCommand("bsdtar -xOf '" + (*dir / "open.epub") +
                                        "' OEBPS/Images/cover.png | md5sum | cut -c1-32",
                                    &md5));
  while (!md5.empty() && md5.back() == '\n') md5.pop_back();
  ASSERT_EQ(32u, md5.size());
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("'" + tool + "' open '" + (*dir / "open.epub") + "'", &out));
  EXPECT_EQ("chapters: 3\ntitle: Open Book\nauthor: Ann Writer\ncover: 101 bytes md5 " + md5 +
                "\ncover page: 1\n",
            out);
  EXPECT_EQ(2, qx::test::RunCommand("'" + tool + "' open '" + (*dir / "not_zip.epub") +
                                        "' > /dev/null",
                                    nullptr));
}

}  // namespace
