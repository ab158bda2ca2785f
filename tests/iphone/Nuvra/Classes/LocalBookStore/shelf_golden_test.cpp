// The shelf painted to PNG: grid, list and edit mode, the category manager in edit mode with
// its lock icons, and the password screen. QX_UPDATE_GOLDEN=1 rewrites the pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategoryManagerViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/LocalBookStore/shelftest.h"
#include "tests/support/viewgolden.h"

namespace qx::test {
namespace {

using namespace qx::ui;

void ExpectGolden(View& view, const std::string& name) {
  qx::test::ExpectViewMatchesGolden(view, name);
}

class ShelfGoldenTest : public ShelfTest {};

// One shelf goes through all three pictures in turn, so each picture starts from the state the
// taps before it left behind.
TEST_F(ShelfGoldenTest, ShelfLayoutsMatchTheirPictures) {
  auto shelf = ShowShelf();
  ExpectGolden(*nav_->view(), "shelf_grid.png");
  UITestDriver::tap(shelf->listMenuButton());
  Settle();
  ExpectGolden(*nav_->view(), "shelf_list.png");
  // This tap and the next share one Settle, so the change of layout and the switch to edit mode
  // are both finished before the check box is looked up.
  UITestDriver::tap(shelf->listMenuButton());
  UITestDriver::tap(shelf->editMenuButton());
  Settle();
  // The 4 is a file id, not a row: CellOf finds the row, scrolls to it and lays out before handing
  // back the cell.
  UITestDriver::tap(CellOf(*shelf, 4)->checkBox());
  Settle();
  ExpectGolden(*nav_->view(), "shelf_edit.png");
}

TEST_F(ShelfGoldenTest, ManagerInEditModeAndThePasswordScreenMatchTheirPictures) {
  ZezizeBookDatabase* db = ZezizeBookDatabase::shareZezizeBookDatabase();
  // The password on group 3 and the extra group are stored before the shelf is built.
  db->updateGroupPasswd(3, LocalPasswordViewController::hashForStorage("123456"));
  db->addGroup("历史");
  auto shelf = ShowShelf();
  UITestDriver::tap(shelf->tilteMenuButton());
  Settle();
  auto* m = dynamic_cast<KVLocalCategoryManagerViewController*>(nav_->viewControllers().back().get());
  ASSERT_NE(nullptr, m);
  m->baseEditButton();
  Settle();
  ExpectGolden(*nav_->view(), "shelf_manager_edit.png");

  // Layout comes before the lookup, in the same order as in CellOf.
  m->innerCollectionView()->layoutIfNeeded();
  auto* tile = dynamic_cast<KVLocalCateItemView*>(m->innerCollectionView()->cellForItemAtIndexPath(IndexPath(0, 0)));
  ASSERT_NE(nullptr, tile);
  UITestDriver::tap(tile->readButton());
  Settle();
  // Two of the six digits leave the entry unfinished, so the picture catches the password screen
  // half filled.
  UITestDriver::type("1");
  UITestDriver::type("2");
  Settle();
  ExpectGolden(*nav_->view(), "shelf_password.png");
}

}  // namespace
}  // namespace qx::test
