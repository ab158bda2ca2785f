// The emoji board: its fixed frame, the map it stores, the grid's hit test, touches that
// insert or delete, the delete rules, both targets, paging and the page dots' pictures.
#include "iphone/Classes/Common/FaceView/FaceBoard.h"

#include "iphone/Classes/Common/FaceView/GrayPageControl.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Counts the change reports a board sends its delegate. The tests read the running total after
// each edit, so a double report shows too.
struct Heard : TextViewDelegate {
  int changes = 0;
  void textViewDidChange(TextView&) override { ++changes; }
};

class FaceBoardTest : public qx::ui::test::UITest {
 protected:
  // The centre of a cell on the grid.
  static Point Cell(int index) {
    // A page holds 28 cells in four rows of seven. Index 35 gives page 1, row 7 / 7 = 1 and column
    // 0.
    int page = index / 28, row = (index % 28) / 7, column = index % 7;
    return Point(page * 320 + column * FaceButton::kHitPitch + 20, row * FaceButton::kHitPitch + 20);
  }
  // Pads the number to the map's three-digit key, so 1 looks up "001". A number without an entry
  // makes at() throw, which fails the test instead of comparing with an empty code.
  static std::string Code(int number) {
    char key[8];
    std::snprintf(key, sizeof key, "%03d", number);
    return qx::chat::LoadBundleFaceMap().at(key);
  }
};

TEST_F(FaceBoardTest, AnyFrameGivesTheBoardItsOwnAndStoresTheMap) {
  // A map left by an earlier test would satisfy the checks below even if no board stored one.
  qx::UserDefaults::Standard().Remove("FaceMap");
  const Rect kFrames[] = {Rect(), Rect(5, 5, 100, 100), Rect(0, 300, 1024, 768)};
  for (const Rect& f : kFrames) {
    auto board = View::make<FaceBoard>(f);
    EXPECT_EQ(Rect(0, 0, 320, 216), board->frame());
  }
  EXPECT_EQ(86u, qx::UserDefaults::Standard().GetStringMap("FaceMap").size());
  EXPECT_EQ(qx::chat::LoadBundleFaceMap(), qx::UserDefaults::Standard().GetStringMap("FaceMap"));
}

TEST_F(FaceBoardTest, TouchesHitCellsOnTheirPitch) {
  struct Case { const char* name; Point p; int index; const char* picture; };
  // Delete keys take cells but no picture number. Index 35 has one before it, so 35 + 1 - 1 gives
  // "035"; index 88 has three, so 88 + 1 - 3 gives "086". The empty part still has indexes: x 1270
  // is page 3, column 6, and y 150 is row 3, which makes 3 * 28 + 27 = 111.
  const Case kCases[] = {
      {"page 1, column 0, row 1", Point(330, 50), 35, "035"},
      {"below the grid counts as row 3", Point(10, 180), 21, "022"},
      {"above the grid counts as row 0", Point(10, -5), 0, "001"},
      {"left of the grid counts as column 0", Point(-5, 10), 0, "001"},
      {"a delete key", Point(300, 150), 27, "backFace"},
      {"last emoji", Cell(88), 88, "086"},
      {"empty part of page 3", Point(1270, 150), 111, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index, FaceButton::indexWithPoint(c.p));
    if (c.picture) {
      EXPECT_EQ(c.picture, FaceButton::pictureNameForIndex(c.index));
      EXPECT_TRUE(Image::named(c.picture)) << "picture missing from the resources";
    }
  }
  for (const char* name : {"backFace", "emoji_touch", "inactive_page_image", "active_page_image"}) {
    EXPECT_TRUE(Image::named(name)) << name;
  }
}

TEST_F(FaceBoardTest, LiftedTouchesInsertOrDelete) {
  struct Case { const char* name; std::vector<Point> path; std::string before, after; };
  // The first point begins the touch and the rest are moves. A touch that begins past index 88
  // stays dead even when it moves onto emoji, while one that began on an emoji keeps it when
  // dragged over the empty part. Moving from cell 26 to the delete key at 55 drops the emoji and
  // deletes the "b".
  const Case kCases[] = {
      {"tap on the first emoji", {Cell(0)}, "好", "好" + Code(1)},
      {"lifted on the last cell reached", {Cell(0), Cell(1), Cell(9)}, "", Code(10)},
      {"beginning past the last cell does nothing", {Cell(90), Cell(84), Cell(85)}, "a", "a"},
      {"page 3 emoji dragged over the empty part", {Cell(84), Cell(95)}, "", Code(82)},
      {"delete key", {Cell(27)}, "a" + Code(3), "a"},
      {"emoji moved onto a delete key deletes only", {Cell(26), Cell(55)}, "ab", "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto field = View::make<TextField>(Rect(0, 0, 200, 30));
    auto board = View::make<FaceBoard>();
    board->setInputTextField(field.get());
    field->setText(c.before);
    FaceButton* grid = board->grid();
    grid->touchBeganAt(c.path[0]);
    for (size_t i = 1; i < c.path.size(); ++i) grid->touchMovedTo(c.path[i]);
    grid->touchEnded();
    EXPECT_EQ(c.after, field->text());
    // Lifting must clear the touched index and turn scrolling back on whatever the path was, or
    // the board could no longer be paged.
    EXPECT_EQ(-1, grid->touchedIndex());
    EXPECT_TRUE(board->faceView()->isScrollEnabled());
  }
}

TEST_F(FaceBoardTest, BalloonFollowsTheFingerAndScrollingPauses) {
  auto board = View::make<FaceBoard>();
  FaceButton* grid = board->grid();
  grid->touchBeganAt(Point(330, 50));  // index 35
  EXPECT_EQ(35, grid->touchedIndex());
  EXPECT_FALSE(board->faceView()->isScrollEnabled());
  EXPECT_EQ(1, board->balloon()->alpha());
  // Index 35 is on page 1, yet the frame has no 320 in it: the balloon is placed by the column
  // within the page. At (-21, -22) its middle is at x 22.5, the middle of a 45-point column, and
  // its bottom at y 90, the lower edge of row 1.
  EXPECT_EQ(Rect(0 * 45 - 21, 1 * 45 - 67, 87, 112), board->balloon()->frame());
  EXPECT_EQ(Image::named("035"), board->balloon()->emoji());
  grid->touchMovedTo(Cell(45));  // column 3, row 2
  EXPECT_EQ(Rect(3 * 45 - 21, 2 * 45 - 67, 87, 112), board->balloon()->frame());
  grid->touchCancelled();
  EXPECT_EQ(0, board->balloon()->alpha());
  EXPECT_TRUE(board->faceView()->isScrollEnabled());

  grid->touchBeganAt(Cell(27));  // a delete key: no balloon, scrolling stays on
  EXPECT_EQ(0, board->balloon()->alpha());
  EXPECT_TRUE(board->faceView()->isScrollEnabled());
  grid->touchEnded();
}

TEST_F(FaceBoardTest, DeleteTakesAWholeCodeOrOneWholeCharacter) {
  const qx::chat::FaceMap map = qx::chat::LoadBundleFaceMap();
  struct Case { const char* name; std::string text; std::string after; };
  // The last opening bracket is the one that counts: in "x[" plus a code, starting from the first
  // would give a string the map does not hold. Bracketed text that is not in the map loses only
  // its final character. A character is what the reader sees, so the thumb and its skin tone,
  // eight bytes in two code points, go in one step.
  const Case kCases[] = {
      {"trailing code", "好" + Code(1), "好"},
      {"only a code", Code(2), ""},
      {"two codes, the last goes", Code(3) + Code(9), Code(3)},
      {"bracketed text not in the map loses its bracket", "[未知]", "[未知"},
      {"closing bracket without an opening one", "abc]", "abc"},
      {"code after a further opening bracket", "x[" + Code(1), "x["},
      {"one Chinese character, all its bytes", "a好", "a"},
      {"non-BMP character whole", "a\xF0\x9F\x98\x80", "a"},
      {"emoji with a skin tone as one", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "a"},
      {"letter with a combining accent as one", "ae\xCC\x81", "a"},
      {"ASCII", "ab", "a"},
      {"empty stays empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.after, FaceBoard::DeleteLast(c.text, map));
  }
}

TEST_F(FaceBoardTest, BothTargetsGetEveryEditAndOnlyTheTextViewIsReported) {
  Heard heard;
  auto field = View::make<TextField>(Rect(0, 0, 200, 30));
  auto textView = View::make<TextView>(Rect(0, 0, 200, 60));
  auto board = View::make<FaceBoard>(Rect(0, 0, 320, 216));
  board->setDelegate(&heard);
  board->insertFace(Code(1));  // serves nothing yet: harmless
  EXPECT_EQ(0, heard.changes);

  board->setInputTextField(field.get());
  board->setInputTextView(textView.get());
  field->setText("f");
  textView->setText("v");
  board->grid()->touchBeganAt(Cell(0));
  board->grid()->touchEnded();
  EXPECT_EQ("f" + Code(1), field->text());
  EXPECT_EQ("v" + Code(1), textView->text());
  EXPECT_EQ(1, heard.changes);

  board->backFace();  // reads the text view, writes both
  // The field ends with "v", not "f": the result worked out from the text view overwrites whatever
  // the field held.
  EXPECT_EQ("v", field->text());
  EXPECT_EQ("v", textView->text());
  EXPECT_EQ(2, heard.changes);

  textView->setText("");
  board->backFace();
  EXPECT_EQ("v", field->text()) << "an empty source changes nothing";
  EXPECT_EQ(2, heard.changes);

  // Without a text view the field becomes the source, so its own last character goes.
  board->setInputTextView(nullptr);
  board->backFace();
  EXPECT_EQ("", field->text());
  EXPECT_EQ(2, heard.changes) << "a text field's edits are not reported";
}

TEST_F(FaceBoardTest, PagesFollowTheScrollAndTheDots) {
  auto board = View::make<FaceBoard>();
  GrayPageControl* dots = board->facePageControl();
  EXPECT_EQ(Rect(110, 190, 100, 20), dots->frame());
  EXPECT_EQ(4, dots->numberOfPages());
  EXPECT_EQ(0, dots->currentPage());
  EXPECT_EQ(Size(1280, 190), board->faceView()->contentSize());
  board->faceView()->setContentOffset(Point(640, 0));
  board->scrollViewDidEndDecelerating(*board->faceView());
  EXPECT_EQ(2, dots->currentPage());

  // A tap on the dots is played in two steps: the new page first, then the ValueChanged action
  // that makes the board scroll to it.
  dots->setCurrentPage(1);
  dots->sendActions(ValueChanged);
  UITestDriver::advance(1);
  EXPECT_EQ(320, board->faceView()->contentOffset().x);
  EXPECT_EQ(Image::named("inactive_page_image"), dots->dotImage(1)) << "the current page's dot";
  EXPECT_EQ(Image::named("active_page_image"), dots->dotImage(0));
}

TEST_F(FaceBoardTest, MatchesItsGolden) {
  auto board = View::make<FaceBoard>();
  // The touch is never lifted, so the balloon for row 1, column 1 is part of the picture.
  board->grid()->touchBeganAt(Cell(8));
  ImagePtr img = RenderView(*board, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "chat_face_board.png");
}

TEST_F(FaceBoardTest, PageDotsStartAtPageOneAndStayInRange) {
  GrayPageControl dots;
  EXPECT_EQ(1, dots.currentPage());
  const int kKeep = -100;  // the step only sets the count
  struct Step { const char* name; int pages; int select; int expect; };
  // The steps share one control and run in order: the first relies on the starting page 1, which a
  // count of one page pulls to 0.
  const Step kSteps[] = {
      {"a smaller count pulls the page inside it", 1, kKeep, 0},
      {"selected", 4, 3, 3},
      {"past the end clamps", 4, 9, 3},
      {"negative clamps", 4, -2, 0},
      {"no pages", 0, 2, 0},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // The count goes first because the page is clamped against it: with four pages, 9 becomes 3.
    dots.setNumberOfPages(s.pages);
    if (s.select != kKeep) dots.setCurrentPage(s.select);
    EXPECT_EQ(s.expect, dots.currentPage());
  }
}

}  // namespace
