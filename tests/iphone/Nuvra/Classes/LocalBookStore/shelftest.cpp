/*
 * Rebuilds the book database and the book folder from nothing before each shelf test, then shows
 * the shelf and finds things in it. SetUp runs first and must finish before ShowShelf. ShowShelf
 * puts the shelf in the window under a navigation controller and keeps that controller in nav_,
 * which Top reads. CellOf and Titles work on the shelf's own row list. Settle is the common step
 * after a tap or a push.
 */
#include "tests/iphone/Nuvra/Classes/LocalBookStore/shelftest.h"

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/passwordhash.h"
#include "platform/ui/controllers/navigationcontroller.h"

namespace qx::test {

using namespace qx::ui;

void ShelfTest::SetUp() {
  LibraryTest::SetUp();
  UseVirtualTime();
  // A low iteration count keeps password hashing quick; it is set before a test makes its first
  // hash.
  qx::PasswordHash::SetIterationsForTesting(1000);
  UserDefaults::Standard().Remove("defaultCate");
  // The shared database is closed before its file is deleted, so that it does not go on using the
  // old file.
  ZezizeBookDatabase::closeShared();
  ::remove(DbPath().c_str());
  const std::string dir = SourceDir();
  // The schema goes in first because the row script needs its tables.
  ASSERT_EQ(0, RunCommand("sqlite3 '" + DbPath() + "' < '" + dir + "/iphone/Resources/BookDatabase_v1_0.sql'", nullptr));
  ASSERT_EQ(0, RunCommand("sqlite3 '" + DbPath() + "' < '" + dir +
                              "/tests/iphone/Nuvra/Classes/LocalBookStore/shelf_rows.sql'", nullptr));
  const std::string books = KVLocalBookStoreViewController::booksFolder();
  PLOV_CommonStuff::removeDir(books);
  ASSERT_TRUE(PLOV_CommonStuff::createDir(books));
  ASSERT_TRUE(PLOV_CommonStuff::createDir(BookCoverFolder()));
  for (int i = 1; i <= 6; ++i) {
    if (i == 3) continue;  // book 3's file is missing
    // Lengths differ by book: book 1 gets 2001 bytes and book 6 gets 2006.
    ASSERT_TRUE(WriteFile(books + "/book" + std::to_string(i) + ".epub", std::string(2000 + i, 'x')));
    ASSERT_TRUE(WriteFile(BookCoverPath(Id(i)), MakeJpegCover(60, 80, unsigned(i))));
  }
  // The escaping row's target exists, so only the path rule keeps it out.
  ASSERT_TRUE(WriteFile(PLOV_CommonStuff::getAppLibCaches() + "/book8.epub", "outside"));
}

void ShelfTest::Settle() {
  UITestDriver::advance(1.0);
  UITestDriver::settle();
}

std::string ShelfTest::DbPath() const { return ZezizeBookDatabase::databasePath(); }

std::shared_ptr<KVLocalBookStoreViewController> ShelfTest::ShowShelf() {
  auto shelf = std::make_shared<KVLocalBookStoreViewController>();
  nav_ = std::make_shared<NavigationController>(shelf);
  nav_->navigationBar()->setTranslucent(false);
  window_->setRootViewController(nav_);
  Settle();
  return shelf;
}

std::string ShelfTest::Titles(const KVLocalBookStoreViewController& shelf) {
  std::string out;
  for (const BookDbDictionary& row : shelf.items()) {
    if (!out.empty()) out += ",";
    out += ZezizeBookDatabase::stringValue(row, "title");
  }
  return out;
}

ViewController* ShelfTest::Top() const {
  return nav_ && !nav_->viewControllers().empty() ? nav_->viewControllers().back().get() : nullptr;
}

LocalCollectionListCell* ShelfTest::CellOf(KVLocalBookStoreViewController& shelf, int fileID) {
  CollectionView* cv = shelf.innerCollectionView();
  cv->layoutIfNeeded();
  for (size_t i = 0; i < shelf.items().size(); ++i) {
    if (ZezizeBookDatabase::intValue(shelf.items()[i], "fileID") != fileID) continue;
    // A row outside the visible area may have no cell yet, so the row is scrolled in without
    // animation and laid out before the cell is asked for.
    cv->scrollToItemAtIndexPath(IndexPath(0, int(i)), false);
    cv->layoutIfNeeded();
    return dynamic_cast<LocalCollectionListCell*>(cv->cellForItemAtIndexPath(IndexPath(0, int(i))));
  }
  return nullptr;
}

}  // namespace qx::test
