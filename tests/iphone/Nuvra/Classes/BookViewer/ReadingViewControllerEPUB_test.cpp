// The reading screen over EPUB books opened by a tap on the local bookshelf through the real
// kit: the first page of an English book and of a Japanese book with ruby match their goldens
// on a phone and a pad, in the parchment and the night theme, and a tap on the page's right
// edge turns to the next page.
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"
#include "tests/support/viewgolden.h"

namespace reader_test {
namespace {

class EPUBReaderScreen : public ReaderTest {
 protected:
  static void SetUpTestSuite() {
    books_ = new qx::test::TempDir();
    ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/epub/make_reader_books.py " +
                                          books_->path(),
                                      nullptr));
  }
  static void TearDownTestSuite() {
    delete books_;
    books_ = nullptr;
  }
  void SetUp() override {
    // The kit starts once, over a data root of its own; the test's root comes after it.
    ASSERT_TRUE(ktvf_test::StartKit());
    ReaderTest::SetUp();
    if (!QXKDocEngine::createEngineWithType(QXKDocEPUB))
      GTEST_SKIP() << "no EPUB engine registered with the kit's factory (type 3)";
  }

  /// Puts the generated book on the shelf as `file` (a downloaded book of the default
  /// category).
  void Shelve(int fileID, const std::string& book, const std::string& file) {
    const std::string books = KVLocalBookStoreViewController::booksFolder();
    ASSERT_TRUE(PLOV_CommonStuff::createDir(books));
    ASSERT_TRUE(qx::test::WriteFile(books + "/" + file,
                                    qx::test::ReadFile(books_->path() + "/" + book)));
    const std::string id = std::to_string(fileID);
    Sql("INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, DateAdded, Title, Author, "
        "Publisher, IDentifier, URL) VALUES (" + id + ", '" + file + "', 'epub', 2, "
        "'2026-12-01', 'Book " + id + "', 'Ann Writer', 'North Press', 'E" + id + "', 'u" + id +
        "'); INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag, IDentifier) "
        "VALUES (" + id + ", 2, 1, 'u" + id + "', 0, 'E" + id + "');");
  }
  /// Shows the shelf and taps the book's cell; the reading screen it pushes becomes reader_.
  void OpenFromShelf(int fileID) {
    window_ = ShowWindow();
    auto shelf = std::make_shared<KVLocalBookStoreViewController>();
    nav_ = std::make_shared<qx::ui::NavigationController>(shelf);
    window_->setRootViewController(nav_);
    qx::ui::UITestDriver::advance(1.0);
    qx::ui::CollectionView* cv = shelf->innerCollectionView();
    cv->layoutIfNeeded();
    qx::ui::View* cell = nullptr;
    for (size_t i = 0; i < shelf->items().size(); ++i) {
      if (ZezizeBookDatabase::intValue(shelf->items()[i], "fileID") != fileID) continue;
      cv->scrollToItemAtIndexPath(qx::ui::IndexPath(0, static_cast<int>(i)), false);
      cv->layoutIfNeeded();
      cell = cv->cellForItemAtIndexPath(qx::ui::IndexPath(0, static_cast<int>(i)));
    }
    ASSERT_NE(nullptr, cell);
    qx::ui::UITestDriver::tap(cell);
    qx::ui::UITestDriver::advance(1.0);
    reader_ = std::dynamic_pointer_cast<ReadingViewController>(nav_->viewControllers().back());
    ASSERT_NE(nullptr, reader_);
    Advance(ReadingViewController::kOpenDelay);
    ASSERT_NE(nullptr, reader_->scene());
    Settle();
  }
  /// Chapter and page within it of the page shown.
  std::pair<int, int> Shown() {
    QXKDocEngine* engine = scene() ? scene()->getDocEngine() : nullptr;
    auto* view = scene() ? dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView())
                         : nullptr;
    QXKDocPageView* page = view ? view->getImageViewFirst() : nullptr;
    std::shared_ptr<const QXKEPubDocPageData> data =
        page ? std::dynamic_pointer_cast<const QXKEPubDocPageData>(page->docPageData()) : nullptr;
    if (!engine || !data) return {0, 0};
    return {data->nPageNumber, data->nPageNumberOfChapter};
  }

  static qx::test::TempDir* books_;
};

qx::test::TempDir* EPUBReaderScreen::books_ = nullptr;

TEST_F(EPUBReaderScreen, FirstPagesMatchTheirGoldensInBothThemesAndATapTurns) {
  struct Case {
    const char* name;
    bool pad;
    int theme;
    const char* book;
    const char* golden;
  };
  const Case kCases[] = {
      {"phone, parchment", false, ReadingViewController::kThemeParchment, "four_chapters.epub",
       "epub_reading_screen_phone_parchment.png"},
      {"phone, night", false, ReadingViewController::kThemeNight, "four_chapters.epub",
       "epub_reading_screen_phone_night.png"},
      {"pad, parchment", true, ReadingViewController::kThemeParchment, "four_chapters.epub",
       "epub_reading_screen_pad_parchment.png"},
      {"pad, night", true, ReadingViewController::kThemeNight, "four_chapters.epub",
       "epub_reading_screen_pad_night.png"},
      {"Japanese with ruby, phone", false, ReadingViewController::kThemeParchment,
       "japanese_ruby.epub", "epub_reading_screen_ruby_phone.png"},
  };
  int fileID = 60;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    ++fileID;
    qx::UserDefaults::Standard().SetInt(ReadingViewController::kThemeKey, c.theme);
    ASSERT_NO_FATAL_FAILURE(
        Shelve(fileID, c.book, "epub" + std::to_string(fileID) + ".epub"));
    ASSERT_NO_FATAL_FAILURE(OpenFromShelf(fileID));
    EXPECT_EQ(QXKStrategyReflow, scene()->getDocEngine()->getCurrentStrategy());
    EXPECT_EQ(std::make_pair(1, 1), Shown());
    qx::test::ExpectViewMatchesGolden(*reader_->view(), c.golden);

    // The right edge of the page turns to the next one, within the first chapter.
    const qx::ui::Rect bounds = reader_->view()->bounds();
    qx::ui::UITestDriver::tapAt(reader_->view(),
                                qx::ui::Point(bounds.width() - 10, bounds.height() / 2));
    Advance(1.0);
    EXPECT_EQ(std::make_pair(1, 2), Shown());
    Leave();
    reader_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    window_.reset();
    qx::RunLoop::Main().RunPending();
  }
}

}  // namespace
}  // namespace reader_test
