// The shelf's book cell and the category tile: cover title sizes, the frames of both
// layouts, lock icons and dimming, and what reuse does to the check boxes.
#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCateItemView.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalCollectionListCell.h"
#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "platform/foundation/userdefaults.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"
#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// The fixture is the delegate of both cell kinds and only records the calls. The tests can then
// check how often a cell reported and in which order, not just its final state.
class CellTest : public UITest, public KVLocalCateItemViewDelegate, public LocalCollectionListCellDelegate {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // Set before any cell is made, so that every test runs with the same picture bundle whatever
    // was stored before.
    qx::UserDefaults::Standard().SetString("viewBundle", "redStyle.bundle");
  }
  void cateDidClick(const BookDbDictionary& cate) override { clicked.push_back(ZezizeBookDatabase::intValue(cate, "groupId")); }
  void cateCheckBoxDidSelect(const BookDbDictionary& cate, bool isCheck) override {
    checks.emplace_back(ZezizeBookDatabase::intValue(cate, "groupId"), isCheck);
  }
  void cellDidSelect(int bookID, const std::string& title, bool check) override {
    // One string holds the whole report: book 7 with the title 书 and a ticked box becomes "7书+",
    // an unticked one "7书-".
    books.push_back(std::to_string(bookID) + title + (check ? "+" : "-"));
  }
  std::vector<int> clicked;
  std::vector<std::pair<int, bool>> checks;
  std::vector<std::string> books;
};

TEST_F(CellTest, TheCoverTitleShrinksWithTheTitleLength) {
  struct Case { const char* name; const char* title; double size; };
  // The length is counted in characters, not bytes: 三个字 takes 9 bytes in UTF-8 and still gets the
  // largest size. The rows sit on the limits: three is the last length at 16 points, four and
  // seven enclose the range at 12, and eight drops to 9.
  const Case kCases[] = {
      {"three characters", "三个字", 16},
      {"four characters", "四个字的", 12},
      {"seven characters", "abcdefg", 12},
      {"eight characters", "八个字的书名很长", 9},
  };
  LocalCollectionListCell cell;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cell.setTitle(c.title);
    EXPECT_EQ(c.size, cell.coverTitleLabel()->font().pointSize());
    EXPECT_EQ(c.title, cell.titleLabel()->text());
  }
}

TEST_F(CellTest, EachLayoutPlacesTheBoxCoverAndLine) {
  struct Case { const char* name; bool list; Rect box; Rect cover; bool line; bool coverTitle; };
  // In the list the box has its own column, ending at 15 before the cover starts at 20. In the
  // grid it lies over the cover's upper right corner: the box spans 68 to 83, the cover 16 to 76.
  const Case kCases[] = {
      {"list", true, Rect(0, 40, 15, 15), Rect(20, 10, 60, 80), true, false},
      {"grid", false, Rect(68, 0, 15, 15), Rect(16, 5, 60, 80), false, true},
  };
  // Both modes expect the same frames, so switching to editing shows the box without moving the
  // cover.
  for (bool edit : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (edit ? " editing" : ""));
      LocalCollectionListCell cell(Rect(0, 0, c.list ? 300 : 90, 112));
      cell.setListTypeEnable(c.list);
      cell.setEditEnable(edit);
      EXPECT_EQ(c.box, cell.checkBox()->frame());
      EXPECT_EQ(c.cover, cell.cover()->frame());
      EXPECT_EQ(c.line, !cell.bgImageView()->isHidden());
      EXPECT_EQ(c.coverTitle, !cell.coverTitleLabel()->isHidden());
      EXPECT_EQ(edit, !cell.checkBox()->isHidden());
    }
  }
}

TEST_F(CellTest, TheCoverComesFromItsFileOrStaysEmpty) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir / "c.jpg", qx::test::MakeJpegCover(60, 80, 3)));
  ASSERT_TRUE(qx::test::WriteFile(dir / "bad.jpg", "not a picture"));
  struct Case { const char* name; std::string path; bool image; };
  const Case kCases[] = {
      {"a JPEG", dir / "c.jpg", true},
      {"a missing file", dir / "none.jpg", false},
      {"bytes that do not decode", dir / "bad.jpg", false},
      {"no path", "", false},
  };
  // One cell serves all the rows and the JPEG comes first, so the later rows also show that a
  // failed load removes the picture of the book before. A reused cell would otherwise carry a
  // wrong cover.
  LocalCollectionListCell cell;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cell.setCoverName(c.path);
    EXPECT_EQ(c.image, cell.cover()->image() != nullptr);
  }
}

TEST_F(CellTest, ReusedShelfCellKeepsItsBoxAndTellsItsBook) {
  LocalCollectionListCell cell;
  cell.setCellDelegate(this);
  cell.setBookID(7);
  cell.setTitle("书");
  cell.setEditEnable(true);
  cell.checkBox()->setChecked(true);
  // The second call stands for the cell being set up again while editing. It neither clears the
  // tick nor reports it anew, so the one record comes from setChecked. The category tile behaves
  // differently and unticks itself.
  cell.setEditEnable(true);
  EXPECT_TRUE(cell.checkBox()->checked());
  ASSERT_EQ(1u, books.size());
  EXPECT_EQ("7书+", books[0]);
}

TEST_F(CellTest, TileFramesForTheTileSize) {
  KVLocalCateItemView tile(Rect(0, 0, 100, 150));
  // The lock is centred across the tile (30 + 40 + 30 = 100). The title ends at 118 + 16 = 134,
  // where the second line begins, and that one ends at 146, inside the tile's 150.
  EXPECT_EQ(Rect(30, 40, 40, 40), tile.lockImageView()->frame());
  EXPECT_EQ(Rect(84, 0, 15, 15), tile.checkBox()->frame());
  EXPECT_EQ(Rect(0, 118, 100, 16), tile.titleLabel()->frame());
  EXPECT_EQ(Rect(0, 134, 100, 12), tile.subTitleLabel()->frame());
  EXPECT_EQ(Rect(7, 5, 85, 110), tile.innerImageView()->frame());
  EXPECT_EQ(Rect(0, 0, 85, 110), tile.readButton()->frame());
  // A new tile hides its lock until setLockStatus is called, which shows the view in every
  // combination, even where it has no picture.
  EXPECT_TRUE(tile.lockImageView()->isHidden());
}

TEST_F(CellTest, LockIconsAndDimmingInAndOutOfEditMode) {
  struct Case { const char* name; bool locked; bool edit; const char* icon; double alpha; };
  // The picture depends on both flags: browsing shows the present state, editing shows what a tap
  // would do, so pre_lock.png stands for a locked category in one mode and an open one in the
  // other. The dimming follows the lock alone.
  const Case kCases[] = {
      {"open, browsing", false, false, "", 1.0},
      {"locked, browsing", true, false, "pre_lock.png", 0.8},
      {"open, editing", false, true, "pre_lock.png", 1.0},
      {"locked, editing", true, true, "pre_unlock.png", 0.8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    KVLocalCateItemView tile;
    tile.setLockStatus(c.locked, c.edit);
    // An open category that is being browsed keeps the view visible but without an image, so
    // nothing is drawn for it.
    EXPECT_FALSE(tile.lockImageView()->isHidden());
    EXPECT_EQ(c.icon, tile.lockImageName());
    EXPECT_EQ(std::string(c.icon).empty(), tile.lockImageView()->image() == nullptr);
    EXPECT_DOUBLE_EQ(c.alpha, tile.innerImageView()->alpha());
    EXPECT_DOUBLE_EQ(c.alpha, tile.titleLabel()->alpha());
    EXPECT_DOUBLE_EQ(c.alpha, tile.subTitleLabel()->alpha());
  }
}

TEST_F(CellTest, AReusedTileUnchecksItselfAndTapsNeedADelegate) {
  auto window = ShowWindow();
  auto tile = std::make_shared<KVLocalCateItemView>(Rect(0, 100, 100, 150));
  window->addSubview(tile);
  tile->setUserInfo(BookDbDictionary{{"groupId", 5}, {"groupName", std::string("五")}});
  // With no delegate the tap has to pass without effect. The same tap is repeated once the
  // delegate is set, which shows that the button itself works.
  UITestDriver::tap(tile->readButton());
  EXPECT_TRUE(clicked.empty());
  tile->setCateOpDelegate(this);
  UITestDriver::tap(tile->readButton());
  ASSERT_EQ(std::vector<int>{5}, clicked);
  tile->setEditEnable(true);
  UITestDriver::tap(tile->checkBox());
  ASSERT_EQ(1u, checks.size());
  EXPECT_TRUE(checks[0].second);
  // Setting edit mode again, as for a reused tile, clears the tick and reports it. Without the
  // report the owner would go on counting category 5 as selected.
  tile->setEditEnable(true);
  EXPECT_FALSE(tile->checkBox()->checked());
  ASSERT_EQ(2u, checks.size());
  EXPECT_EQ(std::make_pair(5, false), checks[1]);
  tile->setEditEnable(false);
  // The box was already clear when edit mode ended, so there is no change to report and the count
  // stays at two.
  EXPECT_EQ(2u, checks.size());
  EXPECT_TRUE(tile->checkBox()->isHidden());
}

}  // namespace
}  // namespace qx::ui::test
