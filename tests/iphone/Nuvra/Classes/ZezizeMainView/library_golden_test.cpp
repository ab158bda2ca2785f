// The library painted to PNG: a list of three rows (one downloading) and a book's detail,
// the same under C.UTF-8 and a Chinese locale. QX_UPDATE_GOLDEN=1 rewrites the pictures.
#include <clocale>
#include <cstdlib>

#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"
#include "tests/support/viewgolden.h"

namespace qx::test {
namespace {

using namespace qx::ui;

void ExpectGolden(View& view, const std::string& name) {
  qx::test::ExpectViewMatchesGolden(view, name);
}

class LibraryGoldenTest : public LibraryTest {};

TEST_F(LibraryGoldenTest, ListAndDetailMatchTheirPicturesInEitherLocale) {
  const char* kLocales[] = {"C.UTF-8", "zh_CN.UTF-8"};
  std::string missing;
  for (const char* locale : kLocales) {
    SCOPED_TRACE(locale);
    // Copied into a string because later setlocale calls may overwrite the buffer this pointer
    // refers to.
    std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, locale)) {
      std::setlocale(LC_ALL, old.c_str());
      // A missing locale is only noted here, and the skip waits until after the loop, so a locale
      // that is installed still has its pictures compared.
      missing += std::string(" ") + locale;
      continue;
    }
    // Without this the second locale would find the covers of the first on disk and never fetch
    // them.
    PLOV_CommonStuff::removeDir(BookCoverFolder());
    ServeBooks(3);
    platform_.SetReply("nuvra/commendlist", PageXml(1, 3, 3));
    // Book 2 is the row at index 1, tapped below. Its server never answers, so the download stays
    // open and the row is painted in the same downloading state each time.
    platform_.FailPath("/files/book2.epub", Fault::Silence());
    auto list = ShowList();
    ASSERT_TRUE(WaitRows(*list, 3));
    for (int r = 0; r < 3; ++r) {
      auto* row = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(r, 0)));
      ASSERT_NE(nullptr, row);
      // Covers must have arrived before painting, or the picture would depend on how far each load
      // had come.
      ASSERT_TRUE(RunUntil([&] { return !row->activityView()->isAnimating(); }));
      if (r == 1) UITestDriver::tap(row->downloadButton());
    }
    UITestDriver::settle();
    ExpectGolden(*nav_->view(), "library_list.png");

    platform_.SetReply("nuvra/bookdetail",
                       "<Result Code=\"0\" Message=\"成功\"><Record><Identifier>M0001</Identifier>"
                       "<Title>书名 1</Title><Creator>作者 1</Creator><Publisher>出版社 1</Publisher>"
                       "<PublishDate>2012-05-01</PublishDate><ISBN>978-7-0000-1</ISBN>"
                       "<Abstract>一本关于图书馆的书。</Abstract></Record></Result>");
    auto* row = dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    UITestDriver::tapAt(row, Point(60, 40));
    UITestDriver::advance(1);
    auto* detail = dynamic_cast<ZezizeBookDetailViewController*>(nav_->topViewController());
    ASSERT_NE(nullptr, detail);
    ASSERT_TRUE(RunUntil([&] { return !detail->activityView()->isAnimating(); }));
    UITestDriver::settle();
    ExpectGolden(*nav_->view(), "library_detail.png");
    // The screens go first, then the silent request is released, the faults are cleared and the
    // queue is emptied. Otherwise the next locale would start with book 2 already downloading.
    window_->setRootViewController(nullptr);
    nav_.reset();
    platform_.ReleaseSilent();
    platform_.ClearFaults();
    PLOV_DownloadManager::shareDownloadManager()->clearAll();
    std::setlocale(LC_ALL, old.c_str());
  }
  if (!missing.empty()) GTEST_SKIP() << "locales missing (scripts/setup makes them):" << missing;
}

}  // namespace
}  // namespace qx::test
