// Where every page starts, in the EPUB tests' books and in the EPUB benchmarks' books, through
// the reader's own path: the background pagination pass, then page turns from the book's first
// page to its last. Each book and page size has a golden under golden/page_starts/ (the pass's
// record, then "chapter page piece character" a page), so that work on the layout's speed
// cannot move one page break unnoticed. After an intended change of layout, rewrite them with
//   QX_UPDATE_GOLDEN=1 QX_JOBS=3 scripts/test -R EPUB_pagestarts
// and read the diff. The benchmarks' books lie outside the tree: QX_BOOKS_DIR names their folder,
// else the shared books folder beside the work tree is used; a book not found has its rows
// left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"

namespace {

const char kHere[] = "/tests/NuvraKit/Source/Scene/DocEngine/EPUB";

const std::string& TestBooks() {
  static const std::string dir = qx::test::SharedFixtureDir(
      "epub-page-start-books",
      "python3 -B " + qx::test::ShellQuote(qx::test::SourceDir() + kHere + "/page_start_books.py"),
      {qx::test::SourceDir() + kHere + "/page_start_books.py",
       qx::test::SourceDir() + kHere + "/select_catalog_books.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_epub_fixtures.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_chapter_fixtures.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_layout_fixtures.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_page_fixtures.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_open_book_fixtures.py",
       qx::test::SourceDir() + "/tests/engine/epub/make_reader_books.py"});
  return dir;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// One of the benchmarks' books (a file name), or "" when it is nowhere to be found.
std::string BenchmarkBook(const std::string& name) {
  const char* named = std::getenv("QX_BOOKS_DIR");
  std::vector<std::string> dirs;
  if (named && *named) dirs.push_back(named);
  // The main work tree has the shared folder beside it; a helper's work tree is one deeper.
  dirs.push_back(qx::test::SourceDir() + "/../shared/books");
  dirs.push_back(qx::test::SourceDir() + "/../../shared/books");
  for (const std::string& dir : dirs) {
    const std::string book = dir + "/" + name;
    if (IsFile(book)) return book;
  }
  return "";
}

/// Keeps the pagination's record.
class Record : public QXKDocEngineDelegate {
 public:
  void savePagesBreakInfo(const std::vector<long long>& info) override { saved = info; }
  std::vector<long long> saved;
};

/// The reader's settings for a view of w x h points at a screen scale, as `tools/reader pages
/// --size` makes them: the device's defaults, the view as the page.
void UseView(double w, double h, double scale) {
  qx::ui::Screen::set({w, h}, scale);
  QXKSettingData::change([w, h](QXKSettingValues& v) {
    v = QXKSettingData::defaults();
    v.setBoundryRect(qx::ui::Rect(0, 0, w, h));
  });
}

/// The pass's record and every page's start, as the golden holds them; failures of the reader
/// path are test failures.
std::string PageStarts(const std::string& path) {
  std::unique_ptr<QXKEPubEngine> engine = epub_test::Open(path);
  if (!engine) {
    ADD_FAILURE() << "the book did not open";
    return "";
  }
  Record record;
  engine->setDelegate(&record);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.bEnablePagesBreak = true;
    v.pagesBreakInfo.clear();
  });
  engine->getPagesBreak(nullptr);
  engine->setDelegate(nullptr);
  QXKSettingData::change([](QXKSettingValues& v) { v.bEnablePagesBreak = false; });
  std::ostringstream out;
  out << "pass";
  for (long long n : record.saved) out << ' ' << n;
  out << '\n';

  // Page turns from the first page, as a reader reads the book through.
  std::vector<long long> seen(static_cast<size_t>(engine->chapterCount()), 0);
  std::vector<std::unique_ptr<QXKEPubDocPageData>> firsts(seen.size());
  auto page = epub_test::PageData(1, 1);
  engine->gotoPosition(page.get(), {{"chapter", 1}});
  const size_t limit = 100000;  // no book here has so many pages: a turn that loops
  for (size_t n = 0; page && n < limit; ++n) {
    out << page->nPageNumber << ' ' << page->nPageNumberOfChapter << ' '
        << page->flowPos.lMainIndex << ' ' << page->flowPos.lSubIndex << '\n';
    const int chapter = page->nPageNumber;
    std::unique_ptr<QXKEPubDocPageData> next =
        epub_test::Turn(engine.get(), *page, QXKEPubPageNext);
    if (chapter >= 1 && chapter <= static_cast<int>(seen.size())) {
      if (seen[static_cast<size_t>(chapter - 1)]++ == 0)
        firsts[static_cast<size_t>(chapter - 1)] = std::move(page);
    }
    page = std::move(next);
  }

  // What the turns found agrees with what the pass counted, but for a chapter the layout
  // refuses (a parse error): the pass counts it no page, a turn still stops on it once, and
  // that page draws nothing.
  long long before = 0;
  for (size_t i = 0; i < seen.size() && i < record.saved.size(); ++i) {
    const long long counted = record.saved[i] - before;
    before = record.saved[i];
    if (counted == seen[i]) continue;
    SCOPED_TRACE("chapter " + std::to_string(i + 1));
    EXPECT_EQ(0, counted) << "the pass and the page turns count different pages";
    EXPECT_EQ(1, seen[i]);
    int w = 0, h = 0;
    EXPECT_EQ(nullptr, engine->getPageImageBytes(*firsts[i], &w, &h));
  }
  EXPECT_EQ(seen.size(), record.saved.size());
  engine->closeBook();
  return out.str();
}

/// Compares with the golden (or rewrites it with QX_UPDATE_GOLDEN=1), naming the first line
/// that differs.
void ExpectGolden(const std::string& got, const std::string& name) {
  const std::string golden =
      qx::test::SourceDir() + kHere + "/golden/page_starts/" + name + ".txt";
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(qx::test::WriteFile(golden, got)) << golden;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden " << golden;
  std::istringstream want(std::string((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>()));
  std::istringstream have(got);
  std::string a, b;
  for (int line = 1;; ++line) {
    const bool moreWanted = static_cast<bool>(std::getline(want, a));
    const bool moreGot = static_cast<bool>(std::getline(have, b));
    if (!moreWanted && !moreGot) return;
    if (moreWanted != moreGot || a != b) {
      ADD_FAILURE() << golden << ":" << line << ": expected \"" << (moreWanted ? a : "(end)")
                    << "\", got \"" << (moreGot ? b : "(end)") << "\"";
      return;
    }
  }
}

class EPubPageStarts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(epub_test::StartKit()); }
  void TearDown() override { epub_test::ResetSettings(); }
};

TEST_F(EPubPageStarts, TheTestBooksKeepTheirPageStarts) {
  struct View {
    const char* name;
    double w, h, scale;
    bool everyBook;  // else only the books of a few pages
  };
  // The reader tool's view, and a phone's at its screen scale (thousands of pages of the two
  // long books there would add nothing but time).
  const View kViews[] = {{"600x800", 600, 800, 1, true}, {"320x480@2", 320, 480, 2, false}};
  const char* const kLongBooks[] = {"big", "tables"};
  const char* const kBooks[] = {"chapters", "layout",  "pages",         "open",
                                "select",   "chinese", "japanese_ruby", "four_chapters",
                                "typeset"};
  for (const View& view : kViews) {
    std::vector<const char*> books(std::begin(kBooks), std::end(kBooks));
    if (view.everyBook) books.insert(books.begin(), std::begin(kLongBooks), std::end(kLongBooks));
    for (const char* book : books) {
      SCOPED_TRACE(std::string(book) + " at " + view.name);
      UseView(view.w, view.h, view.scale);
      ExpectGolden(PageStarts(TestBooks() + "/" + book + ".epub"),
                   std::string(book) + "@" + view.name);
    }
  }
}

// Both books of the benchmarks at both of their page sizes: a narrow page breaks lines (and
// hyphenates) far more often than a wide one.
TEST_F(EPubPageStarts, TheBenchmarkBooksKeepTheirPageStarts) {
  struct Row {
    const char* book;
    double w, h;
    const char* golden;
  };
  const Row kRows[] = {{"pride-and-prejudice", 600, 800, "pride-and-prejudice@600x800"},
                       {"pride-and-prejudice", 320, 480, "pride-and-prejudice@320x480"},
                       {"moby-dick", 600, 800, "moby-dick@600x800"},
                       {"moby-dick", 320, 480, "moby-dick@320x480"}};
  int found = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.golden);
    const std::string book = BenchmarkBook(std::string(row.book) + ".epub");
    if (book.empty()) continue;
    ++found;
    UseView(row.w, row.h, 1);
    ExpectGolden(PageStarts(book), row.golden);
  }
  if (found == 0)
    GTEST_SKIP() << "the benchmarks' books not found (QX_BOOKS_DIR names their folder)";
}

}  // namespace
