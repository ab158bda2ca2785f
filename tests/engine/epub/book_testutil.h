// What the book, callback and entry point tests share: a started document engine with the
// editors, the EPUB helper and system fonts, the kit started per test with private folders, and
// the books make_open_book_fixtures.py writes.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKCallBack.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace epub_book_test {

using epub_test::Widen;

// Gives book tests a fixture with two lifetimes: the engine, its fonts and the generated books
// last for a whole suite, while the kit and its folders are renewed for each test. A test opens a
// book through OpenBook and holds it in a BookPtr, which returns it to the kit when it goes out of
// scope. Local books are therefore gone before TearDown stops the kit and deletes its folders.
const char kWenQuanYi[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// Names of the files below a folder, recursively.
inline void ListFiles(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened adds no names and is not reported as an error.
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Following these two entries would make the recursion endless.
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (e->d_type == DT_DIR)
      ListFiles(path, out);
    else
      out.push_back(path);
  }
  closedir(d);
}

// Books come from EPK_CreateFile, so they go back through EPK_DeleteFile instead of a plain
// delete.
struct BookDeleter {
  void operator()(IEPKBook* book) const { EPK_DeleteFile(book); }
};
typedef std::unique_ptr<IEPKBook, BookDeleter> BookPtr;

class EPKBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = epub_test::FixtureDir("make_open_book_fixtures.py");
    engineDirs_ = std::make_unique<qx::test::TempDir>();
    // The hooks have to be in place before XEK_Initialize below starts the engine.
    EPKAddEngineStartHooks();
    const std::string res = *engineDirs_ / "res", work = *engineDirs_ / "xek";
    // The in-memory document reads the engine's part schema from the resource folder.
    const char* bin = std::getenv("QX_BINARY_DIR");
    // The environment variable, when set, wins over the folder compiled in.
    const std::string schema =
        std::string(bin ? bin : QX_BINARY_DIR) + "/ktvf-resources/Schema.bsg";
    const std::string folder = res + "/Resource/BinarySchema";
    ASSERT_EQ(0, qx::test::RunCommand("mkdir -p '" + folder + "' '" + work + "' && cp '" + schema +
                                          "' '" + folder + "/KTVF_Full_v1.2.bsg'",
                                      nullptr));
    ASSERT_EQ(0, XEK_Initialize(Widen(res).c_str(), Widen(work).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(
                     L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"DejaVu Sans Mono", Widen(kDejaVuMono).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", Widen(kWenQuanYi).c_str()));
  }
  static void TearDownTestSuite() {
    // The engine stops before the folders it was started with are removed.
    XEK_Destroy();
    engineDirs_.reset();
    fixtures_.reset();
  }

  void SetUp() override {
    kitDirs_ = std::make_unique<qx::test::TempDir>();
    working_ = *kitDirs_ / "work";
    ASSERT_EQ(0, EPK_Initialize(Widen(*kitDirs_ / "res").c_str(), Widen(working_).c_str()));
  }
  // Loops because a test may have started the kit several times or stopped it already; the next
  // test must begin from a count of zero.
  void TearDown() override {
    while (EPKStartCount() > 0) EPK_Destroy();
    kitDirs_.reset();
  }

  static std::string Fixture(const char* name) { return *fixtures_ / name; }

  /// The open book of open.epub; null (with a failure) when it does not open.
  static BookPtr OpenBook(const char* name = "open.epub") {
    BookPtr book(EPK_CreateFile(Widen(Fixture(name)).c_str()));
    if (!book) {
      ADD_FAILURE() << "no book";
      return book;
    }
    // Starts at -1 so that a status Open never wrote is not mistaken for success.
    long status = -1;
    const long rc = book->Open(&status);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, status);
    // Only the return code decides whether the caller gets null; a nonzero status alone fails the
    // test but still hands the book over.
    if (rc != 0) book.reset();
    return book;
  }
  // The cast is unchecked and gives a borrowed pointer, valid only while the BookPtr holds the
  // book.
  static CEPKBook* Book(const BookPtr& book) { return static_cast<CEPKBook*>(book.get()); }
  static CE2XBookCallBack* CallBack(const BookPtr& book) {
    return Book(book)->GetBookParams().callback;
  }

  std::vector<std::string> WorkingFiles() const {
    std::vector<std::string> files;
    ListFiles(working_, files);
    return files;
  }

  // Inline lets the header define these statics itself, even when several test sources include it.
  static inline std::unique_ptr<qx::test::TempDir> fixtures_;
  static inline std::unique_ptr<qx::test::TempDir> engineDirs_;
  std::unique_ptr<qx::test::TempDir> kitDirs_;
  std::string working_;
};

}  // namespace epub_book_test
