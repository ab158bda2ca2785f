// Table classes: ended touches reach the table's container, the detail cell's layout against
// the content width, and the grouped-look backgrounds chosen by place and checked on pixels.
#include "iphone/Classes/QXTableView.h"

#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/QXTableViewCell.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using TableClassesTest = UIFoundTest;

// A container that counts the touches it hears.
class TouchCounter : public View {
 public:
  using View::View;
  // Kept apart from the ended count, so the test can tell a forwarded end of a touch from a whole
  // touch being passed on.
  void touchesBegan(const Touch&) override { ++began; }
  void touchesMoved(const Touch&) override { ++moved; }
  void touchesEnded(const Touch&) override { ++ended; }
  void touchesCancelled(const Touch&) override { ++cancelled; }
  int began = 0, moved = 0, ended = 0, cancelled = 0;
};

// Two rows fill only the top of a 400-point table, leaving empty space to touch below them.
class TwoRows : public TableViewDataSource {
 public:
  int numberOfRowsInSection(TableView&, int) override { return 2; }
  TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
    auto c = std::make_shared<TableViewCell>();
    c->textLabel()->setText(ip.row == 0 ? "一" : "二");
    return c;
  }
};

TEST_F(TableClassesTest, EndedTouchesReachTheContainerOthersDoNot) {
  auto container = View::make<TouchCounter>(Rect(0, 0, 320, 400));
  auto table = View::make<QXTableView>(Rect(0, 0, 320, 400));
  TwoRows rows;
  table->setDataSource(&rows);
  container->addSubview(table);
  window->addSubview(container);
  table->reloadData();
  UITestDriver::settle();
  // No row lies at this point, so the touch belongs to the table itself and row selection plays no
  // part.
  UITestDriver::tapAt(table.get(), Point(160, 300));  // below the rows
  EXPECT_EQ(container->ended, 1);
  EXPECT_EQ(container->began, 0);
  UITestDriver::longPress(table.get(), 0.2);
  // The count is cumulative, one for the tap and one for the press. The container hears the end
  // without a beginning or a move, so it cannot rely on seeing a complete touch.
  EXPECT_EQ(container->ended, 2);
  EXPECT_EQ(container->began, 0);
  EXPECT_EQ(container->moved, 0);
}

TEST_F(TableClassesTest, DetailCellLaysOutAgainstTheContentWidth) {
  // Two widths show which frames are fixed and which follow the content width.
  for (double width : {320.0, 768.0}) {
    SCOPED_TRACE(width);
    auto cell = std::make_shared<QXTableViewCell>(TableViewCellStyle::Default, "contact");
    cell->setFrame(Rect(0, 0, width, 66));
    cell->layoutIfNeeded();
    // Read after the layout, because the accessory narrows the content view only then; the
    // expectations below are built on w, not on the cell's width.
    double w = cell->contentView()->bounds().width();
    EXPECT_LT(w, width);  // the disclosure indicator takes its room
    EXPECT_EQ(cell->LeftImageView()->frame(), Rect(12, 8, 50, 50));
    EXPECT_EQ(cell->TitelLabel()->frame(), Rect(67, 8, 150, 25));
    // The phone label ends exactly at the content's right edge.
    EXPECT_EQ(cell->PhoneLabel()->frame(), Rect(w - 150, 8, 150, 25));
    // Starting at 64 with a width of w - 77, the label ends at w - 13, as the check below
    // confirms.
    EXPECT_EQ(cell->DescLabel()->frame(), Rect(64, 33, w - 77, 22));
    EXPECT_DOUBLE_EQ(cell->DescLabel()->frame().maxX(), w - 13);
    // The label is a child of the cell itself, although its place is worked out against the
    // content view.
    EXPECT_EQ(cell->TitelLabel()->superview(), cell.get());
    EXPECT_EQ(cell->DescLabel()->textColor(), Color::rgb255(167, 167, 167));
    EXPECT_EQ(cell->PhoneLabel()->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(cell->selectionStyle(), TableViewCellSelectionStyle::Gray);
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
  }
}

// Which background a picker installed, told by its rectangles.
std::string Kind(TableViewCell& cell) {
  View* back = cell.backgroundView().get();
  if (!back) return "none";
  Rect f = back->frame();
  Rect b = back->subviews()[0]->frame();
  double h = f.height();
  // The order of these tests matters. A left edge at -10 marks the single full-width look, then a
  // width of 320 the other full-width ones; what remains is inset.
  if (f.x() == -10) return "single";
  if (f.width() == 320) return b.height() == h ? "bottom" : "top/middle";
  // Must precede the height tests: a first rectangle starting at -10 identifies the inset bottom
  // row whatever its height.
  if (b.y() == -10) return "bottomRound";
  if (b.height() == h) return "singleRound";
  // The inset top or middle row has a rectangle 10 points taller than its view, which pushes the
  // lower border out of sight. Any other shape gives "?" and fails the comparison.
  return b.height() == h + 10 ? "top/middleRound" : "?";
}

TEST_F(TableClassesTest, BackgroundsArePickedByPlaceInTheSection) {
  struct Case { const char* name; int count, index; const char* full; const char* round; };
  const Case kCases[] = {
      {"empty section",   0, 0, "none",   "none"},
      {"negative count", -1, 0, "none",   "none"},
      {"one row",         1, 0, "single", "singleRound"},
      {"two rows, first", 2, 0, "top/middle", "top/middleRound"},
      {"two rows, last",  2, 1, "bottom", "bottomRound"},
      {"middle of three", 3, 1, "top/middle", "top/middleRound"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableViewCell full, round;
    // Red is a marker: a picker that does nothing leaves it, one that installs a background must
    // clear it.
    full.setBackgroundColor(Color::red());
    setSection(full, c.count, c.index, 44);
    setRoundSection(round, c.count, c.index, 44);
    EXPECT_EQ(Kind(full), c.full);
    EXPECT_EQ(Kind(round), c.round);
    if (std::string(c.full) == "none") {
      // A count of 0 or -1 has no place to choose from, so the cell stays untouched, selection
      // background included.
      EXPECT_EQ(full.backgroundColor(), Color::red());
      EXPECT_EQ(full.selectedBackgroundView(), nullptr);
    } else {
      EXPECT_TRUE(full.backgroundColor().isClear());
      EXPECT_EQ(full.selectedBackgroundView()->backgroundColor(), Color::white(0.8, 0.8));
    }
  }
}

// Tells a border line from white or empty space. White has r = 1 and fails the second test, a
// clear pixel has a = 0 and fails the first; the alpha limit still admits a partly transparent
// line.
bool Grey(const Color& c) { return c.a() > 0.3 && c.r() < 0.97; }

TEST_F(TableClassesTest, BackgroundLinesShowOnlyWhereTheBorderFallsInside) {
  struct Case {
    const char* name;
    void (*set)(TableViewCell&, double);
    bool top, bottom, left, right;
  };
  // Top and middle rows have no lower line because the row beneath draws its own on top, so
  // neighbours share one line instead of showing two.
  const Case kCases[] = {
      {"top",          setTop,          true,  false, false, false},
      {"middle",       setMiddle,       true,  false, false, false},
      {"bottom",       setButtom,       true,  true,  false, false},
      {"top inset",    setTopRound,     true,  false, true,  true},
      {"bottom inset", setButtomRound,  true,  true,  true,  true},  // separator on top
      {"single inset", setSingleRound,  true,  true,  true,  true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableViewCell cell;
    cell.setFrame(Rect(0, 0, 320, 44));
    c.set(cell, 44);
    View& back = *cell.backgroundView();
    ImagePtr img = RenderView(back, 2);
    ASSERT_TRUE(img);
    int w = img->pixelWidth(), h = img->pixelHeight();
    // The samples lie at the middle of each edge, away from the corners, where two borders meet or
    // the shape may be rounded.
    EXPECT_EQ(Grey(img->pixelAt(w / 2, 0)), c.top);
    EXPECT_EQ(Grey(img->pixelAt(w / 2, h - 1)), c.bottom);
    EXPECT_EQ(Grey(img->pixelAt(0, h / 2)), c.left);
    EXPECT_EQ(Grey(img->pixelAt(w - 1, h / 2)), c.right);
    // The centre must not be grey, or a background filled with grey would pass for one with four
    // borders.
    EXPECT_FALSE(Grey(img->pixelAt(w / 2, h / 2)));
  }
}

}  // namespace
}  // namespace uifound_test
