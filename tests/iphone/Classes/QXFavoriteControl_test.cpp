// The favourites screen over the device's own table: rows and heights, the course mark,
// swipe delete, the empty placeholder, and opening an item offline.
#include "iphone/Classes/QXFavoriteControl.h"

#include <cstdio>
#include <cstring>

#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXFavoriteView.h"
#include "iphone/Classes/QXMyFavoriteCell.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using namespace qx::ui;

// Wide letters: past three lines within the 99 bytes a title may hold.
const char* const kLongTitle = "WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW WWWWWWW";

class FavouritesTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    nav_->navigationBar()->setTranslucent(false);
    QXFavorites* fav = QXFavorites::GetInstance();
    // The favourites are one shared instance that outlasts a single test. Reading them from the
    // table again keeps entries an earlier test left in memory out of this one.
    fav->LoadFromDB();
  }
  // The order matters: the screen leaves the stack and pending work runs out before the last
  // reference goes, and all of that comes before the base class takes its set-up down. nav_ is
  // tested because TearDown also runs after a SetUp that failed.
  void TearDown() override {
    if (nav_) nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    screen_.reset();
    ListsTest::TearDown();
  }
  // Model 0 makes a course item and other values a courseware item, both filled through their
  // common base. The fields are fixed arrays, so snprintf cuts a longer text to fit. The function
  // returns void because ASSERT_EQ demands it; a failure there leaves this helper, not the test
  // that called it.
  static void Add(const char* id, const char* flag, int model, const char* title, const char* type = "") {
    std::unique_ptr<TBrowserItem> item;
    if (model == 0) item = std::make_unique<TClassItem>();
    else item = std::make_unique<TCoursewareItem>();
    std::snprintf(item->id, sizeof item->id, "%s", id);
    std::snprintf(item->flag, sizeof item->flag, "%s", flag);
    std::snprintf(item->title, sizeof item->title, "%s", title);
    std::snprintf(item->type, sizeof item->type, "%s", type);
    std::snprintf(item->pubdate, sizeof item->pubdate, "%s", "2026-12-01");
    item->model = model;
    ASSERT_EQ(1, QXFavorites::GetInstance()->AddFavorite(*item));
  }
  // The returned pointer belongs to the screen, which screen_ keeps alive until TearDown or the
  // next Open. The layout pass at the end makes the table build its cells, so that a test can ask
  // for them straight away.
  QXFavoriteView* Open() {
    screen_ = ViewController::make<QXFavoriteControl>();
    screen_->setTitle(L("favorites"));
    nav_->pushViewController(screen_, false);
    Settle();
    screen_->favoriteview->tableView()->layoutIfNeeded();
    return screen_->favoriteview.get();
  }
  // Gives null both when the table has no cell for the row and when the cell is of another class,
  // so callers check before reading its labels.
  static QXMyFavoriteCell* Cell(QXFavoriteView* v, int row) {
    return dynamic_cast<QXMyFavoriteCell*>(v->tableView()->cellForRowAtIndexPath(IndexPath(0, row)));
  }
  std::shared_ptr<QXFavoriteControl> screen_;
};

TEST_F(FavouritesTest, RowsHeightsAndCourseMark) {
  Add("c1", "course", 0, "领导力基础");
  Add("w1", "course", 1, "第一课", "text/html");
  Add("c2", "news", 0, "A news item kept as a favourite");
  Add("c3", "course", 0, kLongTitle);
  QXFavoriteView* v = Open();
  TableView& tv = *v->tableView();
  ASSERT_EQ(4, tv.numberOfRowsInSection(0));
  EXPECT_TRUE(v->placeholder()->isHidden());
  EXPECT_EQ(TableViewSeparatorStyle::SingleLine, tv.separatorStyle());
  // Taken from the font rather than written as a number, so the expected heights follow the font's
  // own metrics.
  const double line = Font::systemFont(16).lineHeight();
  struct Case { const char* name; int row; double height; bool mark; };
  // Rows come in the order they were added. A title of one line makes 8 + line + 25; one past
  // three lines stops at 93 however long it is. The mark needs both the course flag and model 0:
  // row 1 has the flag but model 1, row 2 has model 0 but the flag "news".
  const Case kCases[] = {
      {"course", 0, 8 + line + 25, true},
      {"courseware", 1, 8 + line + 25, false},
      {"course outside the course list", 2, 8 + line + 25, false},
      {"title past three lines", 3, 93, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.height, tv.rectForRowAtIndexPath(IndexPath(0, c.row)).height());
    QXMyFavoriteCell* cell = Cell(v, c.row);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(!c.mark, cell->typeImageView->isHidden());
    EXPECT_EQ("2026-12-01", cell->lbltime->text());
  }
  EXPECT_EQ("领导力基础", Cell(v, 0)->lbltitle->text());
  EXPECT_EQ(QXFavorites::GetInstance(), screen_->GetContenthandler());
}

TEST_F(FavouritesTest, SwipeDeleteRemovesTheRowFromTableAndList) {
  Add("f0", "course", 0, "Zero");
  Add("f1", "course", 0, "One");
  QXFavoriteView* v = Open();
  TableView& tv = *v->tableView();
  ASSERT_EQ(2, tv.numberOfRowsInSection(0));
  EXPECT_EQ(L("delete"), v->titleForDeleteConfirmationButton(tv, IndexPath(0, 0)));
  struct Step { const char* name; int row; std::vector<std::string> left; };
  // Both steps use row 0: once f0 is gone, f1 moves up into its place. The second step therefore
  // also proves that the rows were renumbered.
  const Step kSteps[] = {{"the first of two", 0, {"f1"}}, {"the last one", 0, {}}};
  for (const Step& st : kSteps) {
    SCOPED_TRACE(st.name);
    TableViewCell* cell = tv.cellForRowAtIndexPath(IndexPath(0, st.row));
    ASSERT_NE(nullptr, cell);
    UITestDriver::swipe(cell, SwipeLeft);
    UITestDriver::advance(1);
    // The swipe alone deletes nothing; it opens the confirmation on that row, and the tap on the
    // button does the rest.
    ASSERT_EQ(st.row, tv.indexPathShowingDeleteConfirmation().row);
    View* button = UITestDriver::find("Button", L("delete"));
    ASSERT_NE(nullptr, button);
    UITestDriver::tap(button);
    UITestDriver::advance(1);
    std::vector<std::string> left;
    QXFavorites* fav = QXFavorites::GetInstance();
    for (int i = 0; i < fav->GetItemCount(); ++i) {
      TClassItem c;
      // GetItem takes a pointer to the base type and fills the object behind it, which is why the
      // id can be read from c afterwards.
      TBrowserItem* out = &c;
      if (fav->GetItem(i, out)) left.push_back(c.id);
    }
    EXPECT_EQ(st.left, left);
    // The list and the table are compared separately, as a row could vanish from one and stay in
    // the other.
    EXPECT_EQ(static_cast<int>(st.left.size()), tv.numberOfRowsInSection(0));
  }
  // The last one gone, the placeholder is back at once.
  EXPECT_FALSE(v->placeholder()->isHidden());
  EXPECT_EQ(TableViewSeparatorStyle::None, tv.separatorStyle());
  // And the favourites are gone from the device.
  QXFavorites::GetInstance()->LoadFromDB();
  EXPECT_EQ(0, QXFavorites::GetInstance()->GetItemCount());
}

TEST_F(FavouritesTest, EmptyTableShowsNoData) {
  QXFavoriteView* v = Open();
  EXPECT_EQ(0, v->tableView()->numberOfRowsInSection(0));
  EXPECT_FALSE(v->placeholder()->isHidden());
  // Stronger than the check before it: a view can have its own hidden flag off and still not be
  // seen, for instance inside a hidden parent.
  EXPECT_TRUE(UITestDriver::isVisible(v->placeholder()));
  EXPECT_NE(nullptr, UITestDriver::findText(L("nodata")));
  EXPECT_EQ(TableViewSeparatorStyle::None, v->tableView()->separatorStyle());
}

TEST_F(FavouritesTest, TapOpensTheItemOffline) {
  Add("w1", "course", 1, "第一课", "text/html");
  Add("c1", "course", 0, "领导力基础");
  QXGlobal::TheOne()->SetOffline(1);
  // Counted after the set-up, so that the comparison covers just the opening of the list.
  const size_t before = server_.RequestCount();
  QXFavoriteView* v = Open();
  EXPECT_EQ(before, server_.RequestCount()) << "the list is the device's own";
  struct Case { const char* name; int row; bool page; };
  // The courseware was added first and so is row 0. Offline, web courseware still opens its page
  // and a course its detail screen, so the model and type must select the screen without an answer
  // from the server.
  const Case kCases[] = {{"web courseware", 0, true}, {"course", 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableViewCell* cell = v->tableView()->cellForRowAtIndexPath(IndexPath(0, c.row));
    ASSERT_NE(nullptr, cell);
    UITestDriver::tap(cell);
    UITestDriver::advance(1);
    ViewController* top = nav_->topViewController();
    if (c.page) {
      EXPECT_NE(nullptr, dynamic_cast<QXNewsInfoControl*>(top));
    } else {
      EXPECT_NE(nullptr, dynamic_cast<QXCourseDetailControl*>(top));
    }
    // Back to the list itself, not to the root, so the next row can be tapped. The layout below
    // has the cells in place before the loop asks for one.
    nav_->popToViewController(screen_.get(), false);
    UITestDriver::advance(1);
    v->tableView()->layoutIfNeeded();
  }
}

TEST_F(FavouritesTest, ComingBackShowsFavouritesAddedElsewhere) {
  Add("a", "course", 0, "First");
  QXFavoriteView* v = Open();
  ASSERT_EQ(1, v->tableView()->numberOfRowsInSection(0));
  auto other = ViewController::make<QXViewController>();
  nav_->pushViewController(other, false);
  UITestDriver::advance(1);
  // Goes straight to the shared list while the screen is covered, and nothing tells the screen
  // about it. The second row can thus come only from the screen catching up by itself by the time
  // it is back.
  Add("b", "course", 0, "Second");
  nav_->popViewController(false);
  UITestDriver::advance(1);
  EXPECT_EQ(2, v->tableView()->numberOfRowsInSection(0));
}

}  // namespace
