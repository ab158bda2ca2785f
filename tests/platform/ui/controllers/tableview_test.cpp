// Table view: only the rows in view have cells, cells come back from the pool as the table
// scrolls, taps select, and the delete controls reach the data source once per deletion.
#include "platform/ui/controllers/tableview.h"

#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Data source and delegate in one, backed by a plain vector of texts. Tests read back what the
// table did through the counters and lists: cells made, rows selected, rows committed for
// deletion. Tables are given its address, so it has to live as long as a table may still call it.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int n) {
    for (int i = 0; i < n; ++i) items.push_back("行 " + std::to_string(i));
  }
  std::vector<std::string> items;
  int made = 0;
  std::vector<IndexPath> selected, committed;
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(items.size()); }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    // The pool is asked first and a cell is built only when it has none, so `made` counts real
    // constructions and shows whether reuse works.
    TableViewCellPtr c = tv.dequeueReusableCellWithIdentifier("row");
    if (!c) {
      c = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
      ++made;
    }
    // Set on every pass, for new and reused cells alike: a cell from the pool still carries the
    // text of the row it showed before.
    c->textLabel()->setText(items[ip.row]);
    c->detailTextLabel()->setText("detail");
    c->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return c;
  }
  bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
  void commitEditingStyle(TableView& tv, TableViewCellEditingStyle, const IndexPath& ip) override {
    committed.push_back(ip);
    // The model shrinks before the table is told. The table takes its row count from this object,
    // so with the two steps swapped it could still be told the old count after the deletion.
    items.erase(items.begin() + ip.row);
    tv.deleteRowsAtIndexPaths({ip});
  }
  void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
};

class TableTest : public ControllerTest {
 protected:
  // Connects the sources before the reload, since the reload reads the row count from them. The
  // default height of 440 holds exactly ten rows of 44, which the offsets in the tests are built
  // on.
  std::shared_ptr<TableView> Show(Rows& rows, double height = 440) {
    auto tv = std::make_shared<TableView>(Rect(0, 0, 320, height));
    tv->setDataSource(&rows);
    tv->setDelegate(&rows);
    window->addSubview(tv);
    tv->reloadData();
    return tv;
  }
};

TEST_F(TableTest, VisibleRowsFollowTheOffsetAndCellsAreReused) {
  Rows rows(100);
  auto tv = Show(rows);
  EXPECT_EQ(tv->contentSize().height, 100 * 44);
  // At offset 0 the view covers 0 to 440. Row 10 begins at 440, right on the lower edge, and does
  // not count as visible.
  auto vis = tv->indexPathsForVisibleRows();
  ASSERT_EQ(vis.size(), 10u);  // 440 / 44
  EXPECT_EQ(vis.front(), IndexPath(0, 0));
  EXPECT_EQ(vis.back(), IndexPath(0, 9));

  struct Case {
    const char* name;
    double offset;
    int first, last;
  };
  // Offset 22 covers 22 to 462 and so cuts both row 0 (0 to 44) and row 10 (440 to 484): eleven
  // rows. Offset 2200 starts exactly at row 50, so neither row 49 nor row 60 is included. The last
  // possible offset is 4400 - 440 = 3960, where row 90 begins.
  const Case kCases[] = {
      {"half a row down", 22, 0, 10},
      {"exactly row 50", 50 * 44, 50, 59},
      {"to the end", 100 * 44 - 440, 90, 99},
      {"back to the top", 0, 0, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tv->setContentOffset(Point(0, c.offset));
    vis = tv->indexPathsForVisibleRows();
    ASSERT_FALSE(vis.empty());
    EXPECT_EQ(vis.front().row, c.first);
    EXPECT_EQ(vis.back().row, c.last);
    EXPECT_EQ(static_cast<int>(vis.size()), c.last - c.first + 1);
    // Goes from cell to row and back to the model, which catches a reused cell that kept its old
    // text or its old place. Frames are in content coordinates, so y depends on the row and not on
    // the offset.
    for (TableViewCell* cell : tv->visibleCells()) {
      IndexPath ip = tv->indexPathForCell(cell);
      EXPECT_EQ(cell->displayText(), rows.items[ip.row]) << "a reused cell shows its new row";
      EXPECT_EQ(cell->frame().y(), ip.row * 44.0);
    }
  }
  // At most eleven rows are in view at once, at offset 22, so twelve leaves one to spare. Without
  // reuse the five positions would take 10 + 1 + 10 + 10 + 10 = 41 cells.
  EXPECT_LE(rows.made, 12) << "scrolling reuses cells instead of making new ones";
  EXPECT_GE(tv->pooledCellCount(), 1u);
}

TEST_F(TableTest, ADragScrollsAndATapSelectsTheRowUnderTheFinger) {
  Rows rows(50);
  auto tv = Show(rows);
  UITestDriver::settle();
  // The finger moves up by 220, so the content moves up by the same amount, five rows. The pause
  // that follows gives any remaining motion time to end, and the offset must still be exactly 220.
  UITestDriver::drag(tv.get(), Point(160, 400), 0, -220, 0.3);
  UITestDriver::advance(1);
  EXPECT_EQ(tv->contentOffset().y, 220);
  EXPECT_TRUE(rows.selected.empty()) << "a drag is not a tap";
  // A row has a cell only while it is in view. At offset 220 the view covers 220 to 660, rows 5 to
  // 14, so row 7 can be tapped.
  TableViewCell* cell = tv->cellForRowAtIndexPath(IndexPath(0, 7));
  ASSERT_NE(cell, nullptr);
  UITestDriver::tap(cell);
  ASSERT_EQ(rows.selected.size(), 1u);
  EXPECT_EQ(rows.selected[0], IndexPath(0, 7));
  EXPECT_EQ(tv->indexPathForSelectedRow(), IndexPath(0, 7));
  EXPECT_TRUE(cell->isSelected());
}

TEST_F(TableTest, ATapSelectsOnAStillTableButOnlyStopsAScrollingOne) {
  struct Case {
    const char* name;
    bool scrolling;  // an animated scroll is under way when the finger lands
  };
  const Case kCases[] = {{"still table", false}, {"scrolling table", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rows rows(50);
    // Each case gets its own rows and table, because the selection and the offset of one case
    // would disturb the next.
    auto tv = Show(rows);
    UITestDriver::settle();
    if (c.scrolling) {
      // Heads for row 20 and stops the clock halfway, so that the finger lands while the offset is
      // still changing.
      tv->setContentOffset(Point(0, 880), true);
      UITestDriver::advance(ScrollView::kSettleDuration / 2);
    }
    // Kept for two uses: adding 220, half the table's height, gives the middle of the view in
    // content coordinates, and after the tap the offset must still be this one although another
    // second has passed.
    Point before = tv->contentOffset();
    // The row under the middle of the table, wherever it has got to.
    IndexPath ip = tv->indexPathForRowAtPoint(Point(160, before.y + 220));
    TableViewCell* cell = tv->cellForRowAtIndexPath(ip);
    ASSERT_NE(cell, nullptr);
    UITestDriver::tap(cell);
    UITestDriver::advance(1);
    if (c.scrolling) {
      EXPECT_TRUE(rows.selected.empty()) << "the tap only stopped the scroll";
      EXPECT_FALSE(cell->isSelected());
      EXPECT_FALSE(cell->isHighlighted());
      EXPECT_EQ(tv->contentOffset(), before);
      // The first tap was spent on stopping the scroll. The table is now at rest, so the same tap
      // on the same cell selects.
      UITestDriver::tap(cell);
    }
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], ip);
    EXPECT_TRUE(cell->isSelected());
    // The window would otherwise keep the table after this pass, while the rows it points to end
    // with the loop body.
    tv->removeFromSuperview();
  }
}

TEST_F(TableTest, EditingControlsDeleteOneRowThroughTheDataSource) {
  Rows rows(5);
  auto tv = Show(rows);
  tv->setEditing(true);
  UITestDriver::settle();
  TableViewCell* cell = tv->cellForRowAtIndexPath(IndexPath(0, 2));
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->editingControl(), nullptr);
  // Deleting takes two taps. The first opens the confirmation on this row; the second, on the
  // button, makes the table call commitEditingStyle, where Rows removes the item and then tells
  // the table to drop the row.
  UITestDriver::tap(cell->editingControl());
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  EXPECT_EQ(tv->indexPathShowingDeleteConfirmation(), IndexPath(0, 2));
  EXPECT_TRUE(rows.committed.empty()) << "the red control only asks for confirmation";
  UITestDriver::settle();
  UITestDriver::tap(cell->deleteConfirmationButton());
  ASSERT_EQ(rows.committed.size(), 1u);
  EXPECT_EQ(rows.committed[0], IndexPath(0, 2));
  EXPECT_EQ(tv->numberOfRowsInSection(0), 4);
  // What was row 3 has moved up to index 2. The cell is looked up anew because the deleted row's
  // cell no longer stands for this position, and the open confirmation must not pass on to the row
  // that took its place.
  EXPECT_EQ(tv->cellForRowAtIndexPath(IndexPath(0, 2))->displayText(), "行 3");
  EXPECT_FALSE(tv->cellForRowAtIndexPath(IndexPath(0, 2))->showingDeleteConfirmation());
}

TEST_F(TableTest, ASwipeShowsDeleteAndATapElsewhereOnlyHidesIt) {
  Rows rows(5);
  auto tv = Show(rows);
  UITestDriver::settle();
  TableViewCell* cell = tv->cellForRowAtIndexPath(IndexPath(0, 1));
  UITestDriver::swipe(cell, SwipeLeft);
  ASSERT_EQ(tv->indexPathShowingDeleteConfirmation(), IndexPath(0, 1));
  // While a confirmation is open, a tap on another row is used up by closing it: row 3 is not
  // selected and nothing is deleted. IndexPath(-1, -1) is the answer for "no row".
  UITestDriver::tap(tv->cellForRowAtIndexPath(IndexPath(0, 3)));
  EXPECT_EQ(tv->indexPathShowingDeleteConfirmation(), IndexPath(-1, -1));
  EXPECT_TRUE(rows.selected.empty());
  EXPECT_TRUE(rows.committed.empty());
}

TEST_F(TableTest, SectionsWithTitlesAndScrollToRow) {
  // Three sections with an empty one in the middle. Section 1 has no rows but still has a title,
  // so its header takes up height and shifts section 2 down.
  class Sections : public TableViewDataSource {
   public:
    int numberOfSectionsInTableView(TableView&) override { return 3; }
    int numberOfRowsInSection(TableView&, int s) override { return s == 1 ? 0 : 20; }
    std::string titleForHeaderInSection(TableView&, int s) override { return "第" + std::to_string(s) + "组"; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath&) override {
      return tv.dequeueReusableCell("c", IndexPath());
    }
  } ds;
  auto tv = std::make_shared<TableView>(Rect(0, 0, 320, 400));
  tv->setDataSource(&ds);
  window->addSubview(tv);
  tv->reloadData();
  // Three headers of 22 and twice twenty rows of 44: 66 + 1760 = 1826. The empty section adds its
  // header alone.
  EXPECT_EQ(tv->contentSize().height, 3 * 22 + 40 * 44);
  // Above this row lie header 0 (22), twenty rows (880), the empty section's header (22) and
  // section 2's own header (22), which makes 946.
  EXPECT_EQ(tv->rectForRowAtIndexPath(IndexPath(2, 0)).y(), 22 + 20 * 44 + 22 + 22);
  // Row 5 of the section begins at 946 + 220 = 1166. That is below the largest offset, 1826 - 400
  // = 1426, so the row really can reach the top edge.
  tv->scrollToRowAtIndexPath(IndexPath(2, 5), TableViewScrollPosition::Top, false);
  EXPECT_EQ(tv->contentOffset().y, tv->rectForRowAtIndexPath(IndexPath(2, 5)).y());
  View* header = tv->headerViewForSection(2);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->frame().y(), tv->contentOffset().y) << "a plain table pins the header";
  // The last row begins at 946 + 19 * 44 = 1782, beyond the largest offset of 1426, so the scroll
  // stops there and the row is shown lower in the view.
  tv->scrollToRowAtIndexPath(IndexPath(2, 19), TableViewScrollPosition::Top, false);
  EXPECT_EQ(tv->contentOffset().y, tv->maxContentOffset().y) << "never past the end";
}

TEST_F(TableTest, SectionHeaderAndFooterHeightsFollowTheirPrecedence) {
  // The delegate's height, else the table's, else the delegate's view (22 when it has no
  // height), else the standard height for the style and whether the section has a title.
  struct Edges : TableViewDataSource, TableViewDelegate {
    // The height the delegate answers for headers and footers alike. The cases use -1 to mean that
    // it has no answer, which passes the choice on to the table's own height.
    double asked = kAutomatic;
    double viewHeight = -1;  // below 0: no view
    bool titled = false;
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::string titleForHeaderInSection(TableView&, int) override { return titled ? "h" : ""; }
    std::string titleForFooterInSection(TableView&, int) override { return titled ? "f" : ""; }
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath&) override {
      return tv.dequeueReusableCell("c", IndexPath());
    }
    double heightForHeaderInSection(TableView&, int) override { return asked; }
    double heightForFooterInSection(TableView&, int) override { return asked; }
    ViewPtr viewForHeaderInSection(TableView&, int) override { return Edge(); }
    ViewPtr viewForFooterInSection(TableView&, int) override { return Edge(); }
    // Tells two cases apart: below zero the delegate has no view at all, while zero gives a view
    // that exists but has no height. The second leads to 22, the first on to the standard heights.
    ViewPtr Edge() const {
      return viewHeight < 0 ? nullptr : std::make_shared<View>(Rect(0, 0, 320, viewHeight));
    }
  };
  struct Case {
    const char* name;
    TableViewStyle style;
    double asked, tableDefault, viewHeight;
    bool titled;
    double header0, header1, footer;
  };
  // Each case gives up one more source of the height than the one before, until style and titles
  // decide. Grouped without titles is the uneven one: the first header is 35, the second 18 and
  // each footer 18, so with two rows of 44 the content is 35 + 18 + 36 + 88 = 177.
  const Case kCases[] = {
      {"delegate's height first", TableViewStyle::Plain, 7, 9, 30, true, 7, 7, 7},
      {"then the table's", TableViewStyle::Plain, -1, 9, 30, true, 9, 9, 9},
      {"then the view's", TableViewStyle::Plain, -1, -1, 30, false, 30, 30, 30},
      {"a view without height", TableViewStyle::Plain, -1, -1, 0, false, 22, 22, 22},
      {"plain with titles", TableViewStyle::Plain, -1, -1, -1, true, 22, 22, 22},
      {"plain without", TableViewStyle::Plain, -1, -1, -1, false, 0, 0, 0},
      {"grouped with titles", TableViewStyle::Grouped, -1, -1, -1, true, 38, 38, 30},
      {"grouped without", TableViewStyle::Grouped, -1, -1, -1, false, 35, 18, 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Edges edges;
    edges.asked = c.asked;
    edges.viewHeight = c.viewHeight;
    edges.titled = c.titled;
    auto tv = std::make_shared<TableView>(Rect(0, 0, 320, 400), c.style);
    // The table's default is set for headers and footers before the reload, which is the step that
    // measures the sections. The table needs no window for this, since the rectangles come from
    // the layout alone.
    tv->setSectionHeaderHeight(c.tableDefault);
    tv->setSectionFooterHeight(c.tableDefault);
    tv->setDataSource(&edges);
    tv->setDelegate(&edges);
    tv->reloadData();
    EXPECT_EQ(tv->rectForHeaderInSection(0).height(), c.header0);
    EXPECT_EQ(tv->rectForHeaderInSection(1).height(), c.header1);
    EXPECT_EQ(tv->rectForFooterInSection(0).height(), c.footer);
    EXPECT_EQ(tv->rectForFooterInSection(1).height(), c.footer);
    EXPECT_EQ(tv->contentSize().height, c.header0 + c.header1 + 2 * c.footer + 2 * 44);
  }
}

TEST_F(TableTest, ReloadClearsTheSelectionAndKeepsTheOffsetInsideTheContent) {
  Rows rows(100);
  auto tv = Show(rows);
  struct Case {
    const char* name;
    int rowsAfter;
    double offsetAfter;
  };
  // The offset is 2000 before the reload. A hundred rows allow up to 3960, so it stays. Fifty rows
  // allow 2200 - 440 = 1760, so it is pulled back. Three rows are 132 high, less than the view,
  // which leaves 0.
  const Case kCases[] = {
      {"same rows keep the offset", 100, 2000},
      {"fewer rows pull it back to the end", 50, 50 * 44 - 440},
      {"too few to scroll go to the top", 3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Brings the table back to a hundred rows first, because the case before may have left it too
    // short for an offset of 2000.
    rows.items.resize(100, "x");
    tv->reloadData();
    tv->setContentOffset(Point(0, 2000));
    // Row 46 covers 2024 to 2068 and is in view at offset 2000. Its cell therefore exists and is
    // selected, so the later check that no visible cell is selected has something to find.
    tv->selectRowAtIndexPath(IndexPath(0, 46), false, TableViewScrollPosition::None);
    rows.items.resize(c.rowsAfter);
    tv->reloadData();
    EXPECT_EQ(tv->indexPathForSelectedRow(), IndexPath(-1, -1));
    EXPECT_EQ(tv->contentOffset().y, c.offsetAfter);
    EXPECT_EQ(tv->contentSize().height, c.rowsAfter * 44.0);
    for (TableViewCell* cell : tv->visibleCells()) {
      IndexPath ip = tv->indexPathForCell(cell);
      ASSERT_LT(ip.row, c.rowsAfter);
      EXPECT_FALSE(cell->isSelected());
    }
  }
}

TEST_F(TableTest, ReplacingTheScrollDelegateThroughTheBaseKeepsTheCellsCurrent) {
  struct Spy : ScrollViewDelegate {
    int scrolled = 0, dragging = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolled; }
    void scrollViewWillBeginDragging(ScrollView&) override { ++dragging; }
  } spy;
  Rows rows(100);
  auto tv = Show(rows);
  // Calls made through the base type replace just the listener for scroll calls. The table's own
  // tiling must not depend on who that listener is, or on there being one.
  ScrollView* base = tv.get();
  struct Case {
    const char* name;
    ScrollViewDelegate* scrollDelegate;
  };
  const Case kCases[] = {
      {"someone else hears the scrolling", &spy},
      {"nobody hears the scrolling", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    base->setDelegate(c.scrollDelegate);
    // The second case starts from where the first one's drag ended. Going to the top before the
    // counters are cleared keeps this move out of the counts.
    base->setContentOffset(Point(0, 0));
    spy.scrolled = spy.dragging = 0;
    base->setContentOffset(Point(0, 50 * 44));
    // Read the subviews before any accessor that would bring the cells up to date itself.
    bool shown = false;
    for (const ViewPtr& v : tv->subviews()) shown = shown || v->displayText() == "行 55";
    EXPECT_TRUE(shown) << "the row scrolled into view has its cell in the table";
    TableViewCell* cell = tv->cellForRowAtIndexPath(IndexPath(0, 55));
    ASSERT_NE(cell, nullptr) << "cells follow an offset set through the base";
    EXPECT_EQ(cell->displayText(), "行 55");
    // Row 5 was in view at offset 0. After the jump to rows 50 to 59 it must have given its cell
    // up.
    EXPECT_EQ(tv->cellForRowAtIndexPath(IndexPath(0, 5)), nullptr);

    // A drag still tiles, and still hides a shown delete button as it begins.
    tv->showDeleteConfirmationForRowAtIndexPath(IndexPath(0, 52));
    ASSERT_EQ(tv->indexPathShowingDeleteConfirmation(), IndexPath(0, 52));
    // The start point is in content coordinates: 2200 is the offset and 400 the place within the
    // view. The drag ends at 2420, where rows 55 to 64 are in view, so row 60 has a cell for the
    // tap below.
    UITestDriver::drag(tv.get(), Point(160, 2200 + 400), 0, -220, 0.3);
    UITestDriver::advance(1);
    EXPECT_EQ(tv->contentOffset().y, 50 * 44 + 220);
    EXPECT_EQ(tv->indexPathShowingDeleteConfirmation(), IndexPath(-1, -1));
    cell = tv->cellForRowAtIndexPath(IndexPath(0, 60));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->displayText(), "行 60");
    // Just whether the spy heard scrolling is compared, since the number of scroll calls in a drag
    // is not fixed here. A drag begins once, so that count is exact.
    EXPECT_EQ(spy.scrolled > 0, c.scrollDelegate == &spy);
    EXPECT_EQ(spy.dragging, c.scrollDelegate == &spy ? 1 : 0);

    // The table's own delegate still answers taps.
    rows.selected.clear();
    UITestDriver::tap(cell);
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], IndexPath(0, 60));
  }
  // Set through the table's own type, the delegate takes both roles again, rows and scrolling, and
  // replaces what was set through the base.
  tv->setDelegate(&rows);
  EXPECT_EQ(base->delegate(), &rows) << "the table's delegate hears the scroll calls again";
}

TEST_F(TableTest, RendersANavigationScreenWithATable) {
  Rows rows(12);
  auto root = std::make_shared<ViewController>();
  root->setTitle("课程列表");
  auto nav = std::make_shared<NavigationController>(root);
  auto tv = std::make_shared<TableView>(Rect(0, 64, 320, 568 - 64));
  tv->setDataSource(&rows);
  tv->setDelegate(&rows);
  root->view()->addSubview(tv);
  root->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("编辑"));
  window->setRootViewController(nav);
  tv->reloadData();
  // Has to come after the reload, which clears the selection; the other way round the picture
  // would show no grey row.
  tv->selectRowAtIndexPath(IndexPath(0, 1), false, TableViewScrollPosition::None);
  UITestDriver::settle();
  std::string path = std::string(QX_BINARY_DIR) + "/uictl_navigation_table.png";
  std::string error;
  // Two pixels are drawn for each point, so the 320 point window becomes a picture 640 pixels
  // wide.
  ASSERT_TRUE(RenderViewToPng(*window, path, 2, &error)) << error;
  ImagePtr img = Image::fromFile(path, 2);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixelWidth(), 640);
  // The selected row is grey, an unselected one white.
  Color sel = img->pixelAt(600, (64 + 44 + 4) * 2);
  // The table starts at 64, so row 1 covers 108 to 152 and row 2 begins at 152. Each sample lies 4
  // points below its row's top edge, at 112 and 156, doubled for pixels; x 600 is point 300, near
  // the right edge and away from the text.
  Color plain = img->pixelAt(600, (64 + 88 + 4) * 2);
  EXPECT_LT(sel.r(), 0.95);
  EXPECT_GT(plain.r(), 0.99);
}

}  // namespace
}  // namespace qx::ui::test
