// The annotation views: line widths per device, what a tap must be to open the menu, the
// menus' items and what they change, drawing and moving a stroke, the note's two looks, and
// pictures of each kind of annotation on pad and phone.
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnHighlightView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnPencilView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnUnderlineView.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "tests/platform/ui/uitest.h"
#include "tests/support/viewgolden.h"

namespace {

using qx::ui::EditMenu;
using qx::ui::Point;
using qx::ui::Rect;

// Writes each notification as a word into `calls`, so tests can compare which ones came and in
// what order. The two yes-or-no questions are answered from the fields and not logged, which keeps
// exact comparisons free of them.
class Recorder : public AnnViewDelegate {
 public:
  void closeView(AnnotationView*) override { calls.push_back("closeView"); }
  void doneAnnotation(AnnotationView*) override { calls.push_back("done"); }
  void closingNotebegin(AnnotationView*) override { calls.push_back("closing"); }
  void openedNote(AnnotationView*) override { calls.push_back("opened"); }
  void deleteNote(AnnotationView*) override { calls.push_back("deleteNote"); }
  void deleteAnnObject(AnnotationView*) override { calls.push_back("deleteAnnObject"); }
  void updateAnnObject(AnnotationView*) override { calls.push_back("update"); }
  void touchPencilBegan(AnnotationView*) override { calls.push_back("pencilBegan"); }
  void touchPencilEnd(AnnotationView*) override { calls.push_back("pencilEnd"); }
  bool isShowEditMenu() override { return allowMenus; }
  // The flag becomes part of the entry, because the tap test tells an opened menu ("cancel:NO")
  // from a refused one ("cancel:YES") by it.
  void cancelEditMenu(bool c) override { calls.push_back(c ? "cancel:YES" : "cancel:NO"); }
  void didShowEditMenu(AnnotationView*) override { calls.push_back("didShow"); }
  bool isShowShareMenu() override { return share; }
  std::vector<std::string> calls;
  bool allowMenus = true;
  bool share = false;
};

/// A page that records the touches annotation views hand on.
class Page : public qx::ui::View {
 public:
  using View::View;
  // Counts instead of calling the base class, so a touch that an annotation passes up ends here.
  void touchesEnded(const qx::ui::Touch&) override { ++ended; }
  int ended = 0;
};

// Previous and current location are equal, so a single touch carries no movement; a drag comes
// from the difference between successive touches.
qx::ui::Touch TouchAt(Point p, int fingers = 1) {
  qx::ui::Touch t;
  t.location = t.previousLocation = p;
  t.touchCount = fingers;
  return t;
}

std::vector<std::string> Actions() {
  std::vector<std::string> out;
  for (const auto& i : EditMenu::shared().menuItems()) out.push_back(i.action);
  return out;
}

// The menu is chosen from by title, so the action is looked up first; false means the menu has no
// such item. Returning at once matters, because a choice can replace the items being looped over,
// as the colour item does when it brings up the colours.
bool Choose(const std::string& action) {
  for (const auto& i : EditMenu::shared().menuItems())
    if (i.action == action) return EditMenu::shared().chooseItem(i.title);
  return false;
}

// Gives each test a white 400 x 300 page and a Recorder as the delegate. The edit menu is one
// shared object, so it is reset before and after each test; otherwise a menu left open would make
// the next tap close it instead.
class AnnotationViewTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    EditMenu::reset();
    page_ = qx::ui::View::make<Page>(Rect(0, 0, 400, 300));
    page_->setBackgroundColor(qx::ui::Color::whiteColor());
  }
  void TearDown() override {
    EditMenu::reset();
    UITest::TearDown();
  }
  // Builds a view of type V with an annotation of type O and puts it on the page. The page keeps
  // it as a subview, so a caller may drop the returned pointer. The page's bounds are passed as
  // the area the annotation belongs to.
  template <class V, class O>
  std::shared_ptr<V> Make(const Rect& frame, std::vector<Rect> rects) {
    auto v = qx::ui::View::make<V>(frame);
    auto o = std::make_unique<O>();
    o->dataArray = std::move(rects);
    v->setDataObject(std::move(o));
    v->setAnnotationDelegate(&rec_);
    v->setRcParentView(page_->bounds());
    page_->addSubview(v);
    return v;
  }
  std::shared_ptr<Page> page_;
  Recorder rec_;
};

TEST_F(AnnotationViewTest, LineWidthInPixelsPerDevice) {
  struct Case { const char* name; bool pad; double screenScale; double width; double want; };
  const Case kCases[] = {
      {"pad", true, 1, 1, 1.83},
      {"phone", false, 1, 1, 2.26},
      {"retina phone", false, 2, 1, 4.53},
      {"thin line is one pixel", false, 1, 0.1, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) qx::ui::Screen::useTablet(c.screenScale);
    else qx::ui::Screen::usePhone(true, c.screenScale);
    // Created anew for each case, after the screen was switched, so nothing from the previous
    // device can linger in the view.
    AnnotationView v;
    EXPECT_NEAR(c.want, v.lineWidth2Pixel(c.width), 0.005);
  }
}

TEST_F(AnnotationViewTest, OnlyAShortTapOnTheTextOpensTheMenu) {
  // Two words with a gap between them; the view spans both.
  auto v = Make<AnnHighlightView, QXKAnnHighlightObject>(
      Rect(50, 50, 200, 20), {Rect(50, 50, 60, 20), Rect(150, 50, 100, 20)});
  struct Case { const char* name; Point from, to; int fingers; bool allow; bool menu; int handedOn; };
  // Points count from the view's corner, where the words cover x 0 to 60 and 100 to 200, so x = 80
  // falls into the gap. Moving from 10 to 29 is 19 points and still a tap; 10 to 30 is 20 and no
  // longer one.
  const Case kCases[] = {
      {"ends 19 points away", Point(10, 10), Point(29, 10), 1, true, true, 0},
      {"ends 20 points away", Point(10, 10), Point(30, 10), 1, true, false, 0},
      {"between the two words", Point(80, 10), Point(80, 10), 1, true, false, 0},
      {"two fingers", Point(10, 10), Point(10, 10), 2, true, false, 0},
      {"menus not allowed: to the page", Point(10, 10), Point(10, 10), 1, false, false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A menu left from the case before would turn the next tap into one that closes it.
    EditMenu::reset();
    rec_.calls.clear();
    rec_.allowMenus = c.allow;
    page_->ended = 0;
    // Touches carry positions outside the view's own coordinates, so (10, 10) in the view is sent
    // as (60, 60), the spot the taps after the loop use directly.
    v->touchesBegan(TouchAt(v->convertPointTo(c.from, nullptr)));
    v->touchesEnded(TouchAt(v->convertPointTo(c.to, nullptr), c.fingers));
    EXPECT_EQ(c.menu, EditMenu::shared().isMenuVisible());
    EXPECT_EQ(c.handedOn, page_->ended);
    // Where menus are not allowed the touch goes to the page, and what the delegate hears is left
    // unchecked. Otherwise the last call must match whether a menu opened.
    if (c.allow) {
      ASSERT_FALSE(rec_.calls.empty());
      EXPECT_EQ(c.menu ? "cancel:NO" : "cancel:YES", rec_.calls.back());
    }
  }
  // A second tap while its menu shows closes it.
  EditMenu::reset();
  // The last case of the loop switched menus off, so they are allowed again.
  rec_.allowMenus = true;
  v->touchesBegan(TouchAt(Point(60, 60)));
  v->touchesEnded(TouchAt(Point(60, 60)));
  ASSERT_TRUE(EditMenu::shared().isMenuVisible());
  v->touchesBegan(TouchAt(Point(60, 60)));
  v->touchesEnded(TouchAt(Point(60, 60)));
  EXPECT_FALSE(EditMenu::shared().isMenuVisible());
}

// Drives each menu through its items and checks the annotation's data after the choice. Sharing is
// switched on, which adds its item for the highlight and the underline but not for the stroke.
TEST_F(AnnotationViewTest, MenusAndWhatTheirItemsChange) {
  rec_.share = true;
  auto hi = Make<AnnHighlightView, QXKAnnHighlightObject>(Rect(10, 10, 100, 20), {Rect(10, 10, 100, 20)});
  auto un = Make<AnnUnderlineView, QXKAnnUnderlineObject>(Rect(10, 60, 100, 20), {Rect(10, 60, 100, 20)});
  auto pen = Make<AnnPencilView, QXKAnnPencilObject>(Rect(10, 110, 100, 50), {});
  // Marks the stroke as finished, since here no touches have drawn it.
  pen->setBDone(true);

  hi->showEditTextMenu();
  EXPECT_EQ((std::vector<std::string>{"selectColorMenuItem:", "selectShareItem:", "selectDeleteItem:"}), Actions());
  // Choosing this item replaces the menu with the colours, so the second choice finds its item
  // without the menu being shown again.
  ASSERT_TRUE(Choose("selectColorMenuItem:"));
  ASSERT_TRUE(Choose("selectGreenItem:"));
  EXPECT_EQ(qx::ui::Color::rgb255(185, 233, 78), *hi->dataObject()->color());

  EditMenu::reset();
  un->showEditTextMenu();
  EXPECT_EQ((std::vector<std::string>{"selectColorMenuItem:", "selectLineStyleMenuItem:",
                                      "selectShareItem:", "selectDeleteItem:"}), Actions());
  // The underline has its own green, (0, 255, 36), unlike the highlight's (185, 233, 78), and its
  // colour items have separate actions.
  ASSERT_TRUE(Choose("selectColorMenuItem:"));
  ASSERT_TRUE(Choose("selectlineGreenItem:"));
  EXPECT_EQ(qx::ui::Color::rgb255(0, 255, 36), *un->dataObject()->color());
  // The menu still holds the colours after the choice, so the top level has to be shown again
  // before the line style can be picked.
  un->showEditTextMenu();
  ASSERT_TRUE(Choose("selectLineStyleMenuItem:"));
  ASSERT_TRUE(Choose("selectDotDashMenuItem:"));
  EXPECT_EQ(QXKLineDotDash, static_cast<QXKAnnUnderlineObject*>(un->dataObject())->style);

  EditMenu::reset();
  pen->showEditTextMenu();
  EXPECT_EQ((std::vector<std::string>{"selectColorMenuItem:", "selectLineWidthMenuItem:", "selectDeleteItem:"}), Actions());
  // Going up a width and back down leaves the frame as it was.
  const Rect before = pen->frame();
  ASSERT_TRUE(Choose("selectLineWidthMenuItem:"));
  ASSERT_TRUE(Choose("selectFivePixelMenuItem:"));
  const double grow = 2 * (pen->lineWidth2Pixel(5) - pen->lineWidth2Pixel(1));
  EXPECT_NEAR(before.width() + grow, pen->frame().width(), 1e-9);
  pen->showEditTextMenu();
  ASSERT_TRUE(Choose("selectLineWidthMenuItem:"));
  ASSERT_TRUE(Choose("selectOnePixelMenuItem:"));
  EXPECT_NEAR(before.width(), pen->frame().width(), 1e-9);
  EXPECT_NEAR(before.height(), pen->frame().height(), 1e-9);
  // The origin is compared exactly, so the move out and the move back must cancel without a
  // remainder.
  EXPECT_EQ(before.origin, pen->frame().origin);

  // Delete goes to the delegate.
  rec_.calls.clear();
  // The log was cleared just before, so the exact match below also shows that bringing up this
  // menu tells the delegate nothing.
  pen->showEditTextMenu();
  ASSERT_TRUE(Choose("selectDeleteItem:"));
  EXPECT_EQ((std::vector<std::string>{"deleteAnnObject"}), rec_.calls);
}

TEST_F(AnnotationViewTest, StrokesStayOnThePage) {
  Rect pageRect(20, 20, 300, 200);
  // Made without the helper, because the annotation has to be created by the drawing touches
  // themselves and not handed in beforehand.
  auto pen = qx::ui::View::make<AnnPencilView>(page_->bounds());
  pen->setAnnotationDelegate(&rec_);
  pen->setRcParentView(pageRect);
  page_->addSubview(pen);
  pen->touchesBegan(TouchAt(Point(50, 50)));
  pen->touchesMoved(TouchAt(Point(60, 60)));
  pen->touchesMoved(TouchAt(Point(10, 60)));   // left of the page: dropped
  pen->touchesMoved(TouchAt(Point(70, 80)));
  pen->touchesEnded(TouchAt(Point(80, 300)));  // below the page: dropped
  ASSERT_TRUE(pen->dataObject());
  // The allowed area runs from 20 to 320 across and 20 to 220 down. (50, 50), (60, 60) and (70,
  // 80) are kept; x = 10 and y = 300 lie outside and are left out without ending the stroke.
  EXPECT_EQ(3u, pen->dataObject()->dataArray.size());
  EXPECT_TRUE(pen->bDone());
  EXPECT_EQ((std::vector<std::string>{"done", "cancel:YES"}), rec_.calls);

  // A finished drawing dragged against the page's edge stops there.
  pen->setFrame(Rect(100, 100, 50, 40));
  // With the drawing done, touches move the view instead of adding points. Going from 110 to 400
  // would carry its right edge from 150 to 440, so it is held at 320, with x at 270.
  pen->touchesBegan(TouchAt(Point(110, 110)));
  pen->touchesMoved(TouchAt(Point(400, 110)));
  EXPECT_EQ(pageRect.maxX(), pen->frame().maxX());
  // Aims 10 points inside the view's current left edge, the same grip as at the start, so the move
  // is purely upwards and stops at 20.
  pen->touchesMoved(TouchAt(Point(pen->frame().x() + 10, -500)));
  EXPECT_EQ(pageRect.minY(), pen->frame().minY());
}

TEST_F(AnnotationViewTest, NoteClosedOpenAndClosingAgain) {
  qx::ui::Screen::useTablet();
  auto parent = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 768, 1004));
  auto note = AnnNoteView::loadFromNib("AnnNoteView");
  ASSERT_TRUE(note);
  EXPECT_EQ(nullptr, AnnNoteView::loadFromNib("NoSuchNib"));
  auto obj = std::make_unique<QXKAnnNoteObject>();
  obj->strContent = "old";
  note->setDataObject(std::move(obj));
  note->setAnnotationDelegate(&rec_);
  parent->addSubview(note);
  // The given point is the icon's lower left corner: with a height of 25, y = 200 puts the top at
  // 175.
  note->setClosedNoteWithNoAnimation(Point(100, 200));
  EXPECT_EQ(Rect(100, 175, 29, 25), note->frame());

  note->openNote(note.get());
  // Opening is animated. Running the loop for a second lets it finish, after which the frame is
  // final and "opened" has been reported.
  qx::RunLoop::Main().RunFor(1);
  EXPECT_TRUE(note->bOpened());
  // Centred across the parent: (768 - 424) / 2 = 172. The top is 20 points above the vertical
  // centre, (1004 - 426) / 2 = 289.
  EXPECT_EQ(Rect(172, 269, 424, 426), note->contentView()->frame());
  EXPECT_EQ("opened", rec_.calls.back());

  // The bubble box for touches: (172, 289) to (596, 715), its edge outside.
  note->textViewRemarkContent()->setText("new text");
  rec_.calls.clear();
  // x = 173 is just inside the bubble and does nothing, while 172 lies on its edge and counts as
  // outside.
  note->touchesEnded(TouchAt(Point(173, 400)));
  EXPECT_TRUE(rec_.calls.empty());
  note->touchesEnded(TouchAt(Point(172, 400)));
  EXPECT_EQ((std::vector<std::string>{"closeView"}), rec_.calls);
  // The text is stored in the annotation as the close is requested. The view only asks for it: the
  // Recorder doesn't act on "closeView", so the note is still open afterwards and the test closes
  // it itself.
  EXPECT_EQ("new text", static_cast<QXKAnnNoteObject*>(note->dataObject())->strContent);

  note->textViewRemarkContent()->setText("closing text");
  // This way of closing has to store the text too, since it can be called without a touch before
  // it.
  note->setClosedNotefromPoint(Point(300, 400));
  qx::RunLoop::Main().RunFor(1);
  EXPECT_FALSE(note->bOpened());
  EXPECT_EQ(Rect(300, 375, 29, 25), note->frame());
  EXPECT_EQ("closing text", static_cast<QXKAnnNoteObject*>(note->dataObject())->strContent);

  rec_.calls.clear();
  // The annotation is reported first and the note view second; the order is part of the check.
  note->onDeleteNote();
  EXPECT_EQ((std::vector<std::string>{"deleteAnnObject", "deleteNote"}), rec_.calls);
}

TEST_F(AnnotationViewTest, PhoneNoteClosesOnlyThroughItsControls) {
  qx::ui::Screen::usePhone();
  auto parent = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 320, 500));
  auto note = AnnNoteView::loadFromNib("AnnNoteViewforiPhone");
  note->setDataObject(std::make_unique<QXKAnnNoteObject>());
  note->setAnnotationDelegate(&rec_);
  parent->addSubview(note);
  note->openNote(note.get());
  qx::RunLoop::Main().RunFor(1);
  // The text area follows the parent's size: 320 - 59 = 261 wide and 500 - 112 = 388 high. That
  // leaves 31 points on the right and 46 below.
  EXPECT_EQ(Rect(28, 66, 320 - 59, 500 - 112), note->textViewRemarkContent()->frame());
  rec_.calls.clear();
  // A touch this far out would close the note on a tablet; on the phone it must have no effect.
  note->touchesEnded(TouchAt(Point(1, 1)));
  EXPECT_TRUE(rec_.calls.empty());
  note->onClickCloseButton();
  EXPECT_EQ((std::vector<std::string>{"closeView"}), rec_.calls);
}

// ---- Pictures

class AnnotationGoldenTest : public AnnotationViewTest,
                             public ::testing::WithParamInterface<bool> {
 protected:
  /// A page with two lines of dark text over which the annotations lie.
  void Paper() {
    // The parameter is true for the tablet. The screen is chosen before any annotation view is
    // made, because line widths depend on it.
    if (GetParam()) qx::ui::Screen::useTablet();
    else qx::ui::Screen::usePhone(true, 2);
    text_ = qx::ui::View::make<qx::ui::View>(page_->bounds());
    text_->setBackgroundColor(qx::ui::Color::whiteColor());
    // The lines start at y 20, 80, 140 and 200, and the annotations in the pictures are placed to
    // lie over them.
    for (int line = 0; line < 4; ++line) {
      auto l = qx::ui::View::make<qx::ui::Label>(Rect(20, 20 + 60 * line, 360, 24));
      l->setText("Reading annotations over text");
      l->setFont(qx::ui::Font::systemFont(20));
      text_->addSubview(l);
    }
    page_->addSubview(text_);
  }
  // Each device compares with a picture of its own, so a new picture is needed once for the pad
  // and once for the phone.
  std::string Name(const std::string& what) {
    return std::string("annotation-") + what + (GetParam() ? "-pad.png" : "-phone.png");
  }
  std::shared_ptr<qx::ui::View> text_;
};

TEST_P(AnnotationGoldenTest, HighlightUnderlinesStrikeThroughAndStroke) {
  Paper();
  auto hi = Make<AnnHighlightView, QXKAnnHighlightObject>(Rect(20, 20, 200, 26), {Rect(20, 20, 200, 26)});
  // Paper has to run first, as it creates the text view that is handed over here.
  hi->setLayerView(text_.get());
  // The four line styles stand side by side at x 20, 110, 200 and 290; the last ends at 370, still
  // on the 400-point page. Each view is 3 points larger than its text on all sides, while the
  // annotation keeps the text's own rectangle.
  for (int style = 1; style <= 4; ++style) {
    const Rect r(20 + 90 * (style - 1), 80, 80, 26);
    auto un = Make<AnnUnderlineView, QXKAnnUnderlineObject>(r.insetBy(-3, -3), {r});
    static_cast<QXKAnnUnderlineObject*>(un->dataObject())->style = style;
  }
  Make<AnnCrosslineView, QXKAnnCrosslineObject>(Rect(20, 140, 250, 26), {Rect(20, 140, 250, 26)});
  // Each rectangle of zero size is one point of the stroke, counted from the view's corner and not
  // from the page's as with the marks above.
  auto pen = Make<AnnPencilView, QXKAnnPencilObject>(Rect(20, 190, 300, 80),
                                                     {Rect(10, 60, 0, 0), Rect(80, 10, 0, 0),
                                                      Rect(150, 60, 0, 0), Rect(280, 20, 0, 0)});
  pen->setBDone(true);
  // Keeps the text under the stroke visible in the picture.
  pen->setBackgroundColor(qx::ui::Color::clear());
  qx::test::ExpectViewMatchesGolden(*page_, Name("kinds"), 2);
}

TEST_P(AnnotationGoldenTest, ClosedAndOpenNote) {
  Paper();
  auto closed = AnnNoteView::loadFromNib(GetParam() ? "AnnNoteView" : "AnnNoteViewforiPhone");
  closed->setDataObject(std::make_unique<QXKAnnNoteObject>());
  page_->addSubview(closed);
  closed->setClosedNoteWithNoAnimation(Point(330, 60));
  qx::test::ExpectViewMatchesGolden(*page_, Name("note-closed"), 2);

  auto open = AnnNoteView::loadFromNib(GetParam() ? "AnnNoteView" : "AnnNoteViewforiPhone");
  open->setDataObject(std::make_unique<QXKAnnNoteObject>());
  // The open note gets a parent of its own, because the tablet's bubble of 424 x 426 would not fit
  // on the 400 x 300 page.
  auto big = qx::ui::View::make<qx::ui::View>(Rect(0, 0, GetParam() ? 600 : 320, 520));
  big->setBackgroundColor(qx::ui::Color::whiteColor());
  big->addSubview(open);
  open->authorlabel()->setText("reader");
  // Fixed texts, including the time, keep the picture the same from run to run.
  open->timelabel()->setText("2026-12-14 10:00:00");
  open->textViewRemarkContent()->setText("A note about this page.");
  open->openNote(open.get());
  // A picture taken before the opening animation ends would show the note half open.
  qx::RunLoop::Main().RunFor(1);
  qx::test::ExpectViewMatchesGolden(*big, Name("note-open"), 1);
}

// Runs each picture test once per device and names the runs Pad and Phone instead of by number.
INSTANTIATE_TEST_SUITE_P(Device, AnnotationGoldenTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pad" : "Phone"; });

}  // namespace
