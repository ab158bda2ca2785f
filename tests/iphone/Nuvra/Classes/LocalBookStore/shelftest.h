// Shared by the shelf tests: the library fixture with the book database rebuilt by sqlite3
// from the bundle's schema and the shelf rows script, generated book files and JPEG covers,
// and the shelf pushed in a navigation controller.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {

class ShelfTest : public LibraryTest {
 public:
  /// The shown cell of the book with this file id, or null.
  static LocalCollectionListCell* CellOf(KVLocalBookStoreViewController& shelf, int fileID);

 protected:
  void SetUp() override;
  /// The shelf as the root of a navigation controller in the window, appeared.
  std::shared_ptr<KVLocalBookStoreViewController> ShowShelf();
  /// The titles the shelf lists, joined by ",".
  static std::string Titles(const KVLocalBookStoreViewController& shelf);
  /// The controller on top of the navigation stack.
  qx::ui::ViewController* Top() const;
  /// Runs the loop past every slide and push (virtual time), then lays out.
  static void Settle();
  std::string DbPath() const;
  std::string Q(const std::string& sql) const { return Sqlite(DbPath(), sql); }
};

}  // namespace qx::test
