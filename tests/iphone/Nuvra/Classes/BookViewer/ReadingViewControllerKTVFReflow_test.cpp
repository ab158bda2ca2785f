// The reading screen over a KTVF book with flow structure, opened by a tap on the local
// bookshelf through the real kit: it reads reflowed on a phone and on a pad and matches its
// goldens, and a highlight made on the reflowed page is in the book's reading data once the
// screen is left.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"
#include "tests/support/viewgolden.h"

namespace reader_test {
namespace {

constexpr const char* kPartID = "A3F7E980EFD1445995D60F2DCB1C8CB6";

std::string Pkgcheck(const std::string& args) {
  std::string out;
  const int rc = qx::test::RunCommand(
      "python3 -B " + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py " + args, &out);
  EXPECT_EQ(0, rc) << args << "\n" << out;
  return out;
}

/// The reading data part as the independent package reader finds it where the book's
/// document names it; "" when the document names none.
std::string ReadingData(const std::string& book) {
  const std::string doc = Pkgcheck("cat " + book + " /Doc_1/Document.xml");
  const size_t at = doc.find("PartID=\"" + std::string(kPartID) + "\"");
  if (at == std::string::npos) return "";
  const size_t data = doc.find("<Data>", at), end = doc.find("</Data>", at);
  if (data == std::string::npos || end == std::string::npos || end < data) return "";
  std::string location = doc.substr(data + 6, end - data - 6);
  if (location[0] != '/') location = "/Doc_1/" + location;
  return Pkgcheck("cat " + book + " " + location);
}

class KTVFReflowReaderScreen : public ReaderTest {
 protected:
  void SetUp() override {
    // The kit starts once, over a data root of its own; the test's root comes after it.
    ASSERT_TRUE(ktvf_test::StartKit());
    ReaderTest::SetUp();
    QXKKTVFEngine::registerMaker();
  }

  /// Puts the book with structure on the shelf as `file` (a downloaded book of the default
  /// category) and answers its path.
  std::string Shelve(int fileID, const std::string& file) {
    const std::string books = KVLocalBookStoreViewController::booksFolder();
    EXPECT_TRUE(PLOV_CommonStuff::createDir(books));
    const std::string path = books + "/" + file;
    EXPECT_TRUE(qx::test::WriteFile(
        path, qx::test::ReadFile(ktvf_test::Book("reader_v12.ktvf"))));
    const std::string id = std::to_string(fileID);
    Sql("INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, DateAdded, Title, Author, "
        "Publisher, IDentifier, URL) VALUES (" + id + ", '" + file + "', 'ktvf', 2, "
        "'2026-12-01', 'Rivers and Stones', 'Ann Writer', 'North Press', 'K" + id + "', 'u" +
        id + "'); INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag, "
        "IDentifier) VALUES (" + id + ", 2, 1, 'u" + id + "', 0, 'K" + id + "');");
    return path;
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
  }
  /// Long-presses "paper" (paragraph 1, on the first reflowed page) and marks it.
  void HighlightPaper(const char* action = "highlightMenuItem:") {
    auto* engine = dynamic_cast<QXKKTVFEngine*>(scene()->getDocEngine());
    auto* view = dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView());
    ASSERT_TRUE(engine && view);
    QXKDocPageView* page = view->getImageViewFirst();
    ASSERT_TRUE(page && page->docPageData());
    Rect r;
    ASSERT_TRUE(engine->getRectfromAnn(QXKRefPosObject(0, 1, 0, 1, 1), *page->docPageData(), &r));
    controller()->longTap(page->convertPointTo(Point(r.midX(), r.midY()),
                                               scene()->getView().get()));
    ASSERT_EQ(controller()->getSelectText(), "paper");
    controller()->performMenuAction(action);
    Settle();
  }
  /// The rows of the contents' annotation list, opened by its tab as a reader opens it.
  int ListedMarks() {
    reader_->singleTap(Point(160, 280));
    Advance(1);
    qx::ui::UITestDriver::tap(reader_->catalogButton());
    Advance(1);
    auto* contents = dynamic_cast<ReadingContentsViewController*>(reader_->readingContentsViewController());
    if (!contents || !contents->annButton()) return -1;
    qx::ui::UITestDriver::tap(contents->annButton());
    Advance(1);
    auto* list = dynamic_cast<AnnotationViewController*>(contents->annViewController());
    int n = 0;
    if (list)
      for (const AnnotationList& section : list->arrayAnnotation()) n += section.objs->getAnnotationCount();
    reader_->dismissReadingContents();
    Advance(1);
    return n;
  }
};

TEST_F(KTVFReflowReaderScreen, OpensReflowedFromTheShelfAndKeepsAHighlightInTheBook) {
  // A phone reads the book reflowed from its first opening, as its preferred reading mode
  // asks; a pad, which opens a book at its fixed pages, reads it reflowed again from where its
  // reading history left it (the first page).
  struct Case {
    const char* name;
    bool pad;
    int fileID;
    const char* file;
    const char* golden;
  };
  const Case kCases[] = {
      {"phone", false, 41, "reflow41.ktvf", "ktvf_reflow_reading_screen_phone.png"},
      {"pad", true, 42, "reflow42.ktvf", "ktvf_reflow_reading_screen_pad.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    const std::string book = Shelve(c.fileID, c.file);
    if (c.pad)
      Sql("INSERT INTO FileHistoryInfo (FileID, LastParaIndex, LastElemIndex, LastPageNumber, "
          "LastReflowScale, LastReadingTime, LastReadingProcess) VALUES (" +
          std::to_string(c.fileID) + ", 0, 0, 1, 1.25, '2026-12-01', 0);");
    ASSERT_NO_FATAL_FAILURE(OpenFromShelf(c.fileID));
    EXPECT_EQ(scene()->getDocEngine()->getCurrentStrategy(), QXKStrategyReflow);
    EXPECT_EQ(1, CurrentPage());
    Settle();
    qx::test::ExpectViewMatchesGolden(*reader_->view(), c.golden);
    EXPECT_EQ("", ReadingData(book));

    ASSERT_NO_FATAL_FAILURE(HighlightPaper());
    Leave();
    const std::string data = ReadingData(book);
    EXPECT_NE(std::string::npos, data.find("<Highlight")) << data;
    EXPECT_NE(std::string::npos, data.find("ParaIndex=\"1\" ElemIndex=\"0\"")) << data;
    EXPECT_NE(std::string::npos, data.find("ParaIndex=\"1\" ElemIndex=\"4\"")) << data;
    reader_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    window_.reset();
  }
}

// The marks made on a reflowed page are in the contents' annotation list, a highlight and an
// underline alike, and still there when the book is opened again.
TEST_F(KTVFReflowReaderScreen, MarksOnAReflowedPageAreListed) {
  qx::ui::Screen::usePhone();
  struct Case {
    const char* name;
    int fileID;
    const char* action;
  };
  const Case kCases[] = {{"highlight", 43, "highlightMenuItem:"}, {"underline", 44, "underlineMenuItem:"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Shelve(c.fileID, std::string("marks") + std::to_string(c.fileID) + ".ktvf");
    ASSERT_NO_FATAL_FAILURE(OpenFromShelf(c.fileID));
    ASSERT_NO_FATAL_FAILURE(HighlightPaper(c.action));
    EXPECT_EQ(1, ListedMarks());
    Leave();
    reader_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    window_.reset();
    ASSERT_NO_FATAL_FAILURE(OpenFromShelf(c.fileID));
    EXPECT_EQ(1, ListedMarks()) << "after opening the book again";
    Leave();
    reader_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    window_.reset();
  }
}

}  // namespace
}  // namespace reader_test
