// Text selection on a generated PDF page whose word boxes are known: the word under a long
// press, the grips' ordering, the three menus with their switches and placement, copying and
// search hits.
#include "NuvraKit/Source/Scene/DocController/QXKSelectionController.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "NuvraKit/Source/Scene/DocView/Selection/QXKSearchResultView.h"
#include "platform/ui/button.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/font.h"
#include "platform/ui/pasteboard.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"
#include "tests/support/viewgolden.h"

namespace doccontroller_test {
namespace {

using qx::ui::EditMenu;


/// The scene as it is, with the strategy the menus read replaceable.
class Wrapped : public QXKSelectionSceneDelegate {
 public:
  // Holds the scene without owning it, so the scene must outlive this object. Everything but the
  // strategy is passed straight through to it.
  explicit Wrapped(QXKScene* s) : s_(s) {}
  QXKReadingDocView* getActiveDocView() override { return s_->getActiveDocView(); }
  qx::ui::View* getSceneView() override { return s_->getView().get(); }
  QXKDocEngine* getDocEngine() override { return s_->getDocEngine(); }
  QXKStrategyCode getDocStrategy() override { return strategy; }
  // Read again at each getDocStrategy call, so a test can change it between two menus without
  // building a new controller.
  QXKStrategyCode strategy = QXKStrategyFixed;

 private:
  QXKScene* s_;
};

// Reduces a menu to its action names in order. Comparing these checks both which items are offered
// and their sequence, and does not depend on the titles, which change with the language.
std::vector<std::string> Actions(const std::vector<qx::ui::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.action);
  return out;
}

// The edit menu and the pasteboard are shared by the whole process. Both are reset before and
// after each test, so that a menu left open or a copied word cannot decide the next one.
class SelectionTest : public DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    EditMenu::reset();
    qx::ui::Pasteboard::general().reset();
  }
  void TearDown() override {
    EditMenu::reset();
    qx::ui::Pasteboard::general().reset();
    DocControllerTest::TearDown();
  }
  // Returns void because the ASSERT macros leave the function with a plain return. It has to run
  // before sel() or WordInScene is used, since both reach into the opened document.
  void OpenWords(int pages = 1, int layout = 0, Size size = Size(612, 792)) {
    std::string path = root_.path() + "/words.pdf";
    ASSERT_TRUE(qx::testpdf::Write(path, WordsBook(pages)));
    Open(path, size, layout);
    ASSERT_NE(nullptr, fixed()->getImageViewFirst());
  }
  // Dereferences the open document's controller, so it is valid only between Open and Close.
  QXKSelectionController& sel() { return *controller()->selectionController(); }
  /// Word i's box on the left page, in scene-view coordinates.
  Rect WordInScene(int i, QXKDocPageView* page = nullptr) {
    if (!page) page = fixed()->getImageViewFirst();
    // The boxes always come from the first page of the book, whichever page view is passed in. A
    // caller that passes the right page relies on its words lying in the same places.
    qx::testpdf::Box b = qx::testpdf::WordBoxes(WordsBook(1).pages[0])[i];
    const int n = page->docPageData()->nPageNumber;
    // The box is given in page units from its lower left corner and comes back as device
    // coordinates within the page view's frame.
    Rect dev = scene()->getDocEngine()->logicalToDeviceRect(
        Rect(b.left, b.bottom, b.right - b.left, b.top - b.bottom), page->frame(), n);
    // Page units run upwards and view coordinates downwards, so the height can come out negative.
    // The same area is then written with a positive one: y 100 with height -16 becomes y 84 with
    // height 16.
    if (dev.height() < 0) dev = Rect(dev.x(), dev.y() + dev.height(), dev.width(), -dev.height());
    return page->convertRectTo(dev, scene()->getView().get());
  }
  // longTap takes points in the scene's view, but the grip and selection calls take them in the
  // animation view, so a point has to pass through here before it goes to those.
  Point AnimFromScene(Point p) {
    return fixed()->getAnimationView()->convertPointFrom(p, scene()->getView().get());
  }
};

TEST_F(SelectionTest, LongPressNearALineSelectsTheNearestWord) {
  OpenWords();
  const Rect alpha = WordInScene(0);
  struct Case { const char* name; double dy; const char* text; };
  // The offsets are measured from the top of the word. The height plus 3 is therefore 3 points
  // below its lower edge, and -3 is 3 points above the upper one. A miss by 3 still finds the
  // word, a miss by 8 does not.
  const Case kCases[] = {
      {"on the word", alpha.height() / 2, "alpha"},
      {"3 points below the line", alpha.height() + 3, "alpha"},
      {"3 points above the line", -3, "alpha"},
      {"8 points below: too far", alpha.height() + 8, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, the menu left by the previous case would satisfy the visibility check even if
    // this press showed none.
    EditMenu::reset();
    const Point p(alpha.midX(), alpha.y() + c.dy);
    controller()->longTap(p);
    EXPECT_EQ(c.text, sel().getSelectText());
    const bool onText = *c.text != 0;
    // A word gets the menu on text (its first item copies), empty space the one on space.
    ASSERT_TRUE(EditMenu::shared().isMenuVisible());
    EXPECT_EQ(onText ? "copyTextMenuItem:" : "selectAllTextItem:",
              EditMenu::shared().menuItems().front().action);
    QXKSelectionTextController* tc = sel().getSelectTextController();
    // After a press on empty space there may be no text controller at all, or one without a
    // selection. Both count as nothing selected.
    EXPECT_EQ(onText, tc && tc->hasSelection());
    if (onText) {
      // The selection view sits on the page cell, the lens is hidden after a press.
      EXPECT_NE(nullptr, fixed()->getAnimationView()->viewWithTag(QXKSelectionTextController::kSelectionTag));
      EXPECT_EQ(nullptr, tc->magnifyView());
    }
  }
}

TEST_F(SelectionTest, GripReleaseOrdersTheEnds) {
  OpenWords();
  const Rect beta = WordInScene(1), gamma = WordInScene(2);
  controller()->longTap(Point(beta.midX(), beta.midY()));
  QXKSelectionTextController* tc = sel().getSelectTextController();
  ASSERT_TRUE(tc);

  // Within one rectangle: the end grip dragged left of the start swaps the two by x.
  const Point s = AnimFromScene(Point(beta.maxX() - 2, beta.midY()));
  // Two points inside beta, s near its right edge and e near its left, so the pair arrives in the
  // wrong order.
  const Point e = AnimFromScene(Point(beta.x() + 2, beta.midY()));
  // changeEndPoint stands for the drag and didChangedEndPoint for the release. The ends are put in
  // order on release, which is what the two checks after it read.
  sel().changeEndPoint(s, e);
  ASSERT_EQ(1u, tc->dataArray.size());
  sel().didChangedEndPoint(s, e);
  EXPECT_EQ(e, tc->ptStart);
  EXPECT_EQ(s, tc->ptEnd);

  // Two lines: the order is by y, even when x says otherwise.
  const Point top = AnimFromScene(Point(beta.midX(), beta.midY()));
  const Point bottom = AnimFromScene(Point(gamma.midX(), gamma.midY()));
  ASSERT_TRUE(sel().selectTextInView(top, bottom));
  ASSERT_GE(tc->dataArray.size(), 2u);
  // The lower point is in the middle of gamma, so only the first letters are sure to be selected.
  // That is why "ga" is looked for and not the whole word.
  EXPECT_NE(std::string::npos, sel().getSelectText().find("ga")) << sel().getSelectText();
  // The ends are handed over bottom first. They must come back with the upper one as the start.
  sel().didChangedEndPoint(bottom, top);
  EXPECT_EQ(top, tc->ptStart);
  EXPECT_EQ(bottom, tc->ptEnd);

  // An end at x 0 leaves the ends as they were.
  sel().didChangedEndPoint(Point(5, 5), Point(0, 40));
  // Had the call been accepted, the start would now be one of the two points passed in, and not
  // the one from the previous release.
  EXPECT_EQ(top, tc->ptStart);
}

TEST_F(SelectionTest, MenusFollowTheSwitches) {
  OpenWords();
  // Annotation stays on in the engine throughout, so what differs between the cases comes from the
  // controller's own switches and the strategy.
  scene()->getDocEngine()->enableAnnotation = true;
  Wrapped wrapped(scene());
  // A controller of its own, apart from the one in the open document. It is declared after the
  // delegate it points to, and so is destroyed before it.
  QXKSelectionController s;
  s.setDelegate(&wrapped);
  struct Case {
    const char* name;
    bool copy, ann, share, search, selection;
    QXKStrategyCode strategy;
    std::vector<std::string> text, space;
  };
  // One switch can govern several items. Annotation brings both the annotate and the note item on
  // text, and the drawing item on space, which also needs the fixed strategy. Sharing adds an item
  // to both menus. Selection governs only select all, so "only copy" leaves the menu on space
  // empty.
  const Case kCases[] = {
      {"all on, fixed", true, true, true, true, true, QXKStrategyFixed,
       {"copyTextMenuItem:", "annMenuItem:", "noteMenuItem:", "selectShareItem:", "selectSearchItem:"},
       {"selectAllTextItem:", "drawMenuItem:", "selectShareItem:"}},
      {"all on, reflow: no drawing", true, true, true, true, true, QXKStrategyReflow,
       {"copyTextMenuItem:", "annMenuItem:", "noteMenuItem:", "selectShareItem:", "selectSearchItem:"},
       {"selectAllTextItem:", "selectShareItem:"}},
      {"annotation off", true, false, true, true, true, QXKStrategyFixed,
       {"copyTextMenuItem:", "selectShareItem:", "selectSearchItem:"},
       {"selectAllTextItem:", "selectShareItem:"}},
      {"only copy", true, false, false, false, false, QXKStrategyFixed, {"copyTextMenuItem:"}, {}},
      {"all off", false, false, false, false, false, QXKStrategyFixed, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s.bEnableCopy = c.copy;
    s.bEnableAnnotation = c.ann;
    s.bEnableShared = c.share;
    s.bEnableSearching = c.search;
    s.bEnableSelection = c.selection;
    wrapped.strategy = c.strategy;
    EXPECT_EQ(c.text, Actions(s.textMenuItems()));
    EXPECT_EQ(c.space, Actions(s.spaceMenuItems()));
    const std::vector<std::string> ann = Actions(s.annotationMenuItems());
    // The drawing item closes the annotation menu under the fixed strategy even with every switch
    // off. The list must not be empty in any case, since back() needs an element.
    EXPECT_EQ(c.strategy == QXKStrategyFixed, ann.back() == "drawMenuItem:");

    // With nothing to offer the menu on text stays away; the one on space shows empty.
    EditMenu::reset();
    s.showMainMenuOnText(Point(100, 300));
    EXPECT_EQ(!c.text.empty(), EditMenu::shared().isMenuVisible());
    EditMenu::reset();
    s.showMainMenuOnSpace(Point(100, 300));
    EXPECT_TRUE(EditMenu::shared().isMenuVisible());
    EXPECT_EQ(c.space.size(), EditMenu::shared().visibleItems().size());
  }
}

// The kit speaks the application's language, and on a phone's 320 points its annotate menu
// shows every title whole at the menu's own size.
TEST_F(SelectionTest, TheAnnotateMenuFitsAPhoneInChinese) {
  // The kit's texts from the bundle the build assembles.
  const char* bin = std::getenv("QX_BINARY_DIR");
  ASSERT_NE(nullptr, bin);
  const char* before = std::getenv("QX_KIT_RESOURCE_DIR");
  // Copied at once, because the pointer from getenv may no longer be valid after the setenv that
  // follows.
  const std::string kept = before ? before : "";
  setenv("QX_KIT_RESOURCE_DIR", (std::string(bin) + "/NuvraKitResources.bundle").c_str(), 1);
  // Puts the variable back in its destructor, so that it is restored even when an ASSERT leaves
  // the test early. Whether it was set is kept apart from its value, as unset and empty are
  // different states.
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) setenv("QX_KIT_RESOURCE_DIR", value.c_str(), 1);
      else unsetenv("QX_KIT_RESOURCE_DIR");
    }
  } restore{before != nullptr, kept};
  OpenWords(1, 0, Size(320, 480));
  const Rect beta = WordInScene(1);
  controller()->longTap(Point(beta.midX(), beta.midY()));
  ASSERT_EQ("beta", sel().getSelectText());
  sel().showAnnotaionMenu();
  ASSERT_TRUE(EditMenu::shared().isMenuVisible());
  qx::ui::View* strip = EditMenu::shared().menuView();
  ASSERT_NE(nullptr, strip);
  // After the first entry come highlight, strike-out, underline and freehand drawing, in the order
  // of the strip's subviews.
  const std::vector<std::string> want = {"<<", "高亮", "删除线", "下划线", "涂鸦"};
  std::vector<std::string> titles;
  const Rect window = strip->window()->bounds();
  EXPECT_LE(strip->frame().maxX(), window.maxX());
  EXPECT_GE(strip->frame().minX(), window.minX());
  for (const qx::ui::ViewPtr& v : strip->subviews()) {
    auto* b = dynamic_cast<qx::ui::Button*>(v.get());
    // Only the buttons carry titles, so any other subview of the strip is passed over.
    if (!b) continue;
    titles.push_back(b->currentTitle());
    const qx::ui::Font font = b->titleLabel()->font();
    // The size is checked together with the width below: a title that fits only because its font
    // was shrunk would pass the width check alone.
    EXPECT_EQ(14, font.pointSize()) << b->currentTitle();
    EXPECT_LE(font.widthOf(b->currentTitle()), b->frame().width()) << b->currentTitle();
  }
  EXPECT_EQ(want, titles);
}

TEST_F(SelectionTest, MenuPlacement) {
  OpenWords();
  QXKSelectionController& s = sel();
  qx::ui::View* anim = fixed()->getAnimationView();
  qx::ui::View* root = scene()->getView().get();
  const double h = root->bounds().height();
  // The cases are written in scene coordinates. getMenuRectfromArray takes its rectangles in the
  // animation view and answers in the scene's, so only the input is converted.
  auto inAnim = [&](Rect r) { return anim->convertRectFrom(r, root); };
  struct Case { const char* name; Rect scene; bool down; double y; };
  // The menu keeps 30 points away from the selection. At y 300 it goes above, to 270. At y 40 only
  // 10 points would remain, so it goes below the box: 40 + 16 + 30 = 86. A selection from the top
  // into the bottom gets its middle. The last case leaves no room below, so the menu sits at the
  // top of the last line, 16 points above the selection's end.
  const Case kCases[] = {
      {"near the top: below, arrow up", Rect(50, 40, 100, 16), false, 40 + 16 + 30},
      {"lower down: above, arrow down", Rect(50, 300, 100, 16), true, 300 - 30},
      {"tall from the top into the bottom: middle", Rect(50, 20, 100, h - 40), true, 20 + (h - 40) / 2},
      {"tall from the top, ends early: below", Rect(50, 20, 100, 300), false, 20 + 300 + 30},
      {"tall near the bottom: over the last line", Rect(50, h - 95, 100, 100), false, h - 95 + 100 - 16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Rect> rects = {inAnim(c.scene)};
    if (c.scene.height() >= 100) rects = {inAnim(Rect(c.scene.x(), c.scene.y(), 100, c.scene.height() - 16)),
                                          inAnim(Rect(c.scene.x(), c.scene.maxY() - 16, 100, 16))};
    // Starts as true, so the cases that expect false pass only if the call really writes its
    // answer.
    bool down = true;
    Rect r = s.getMenuRectfromArray(rects, &down);
    EXPECT_EQ(c.down, down);
    EXPECT_NEAR(c.y, r.y(), 0.01);
    EXPECT_NEAR(c.scene.midX(), r.x(), 0.01);
  }
  // No selection: from the press, 30 points above, or below with the arrow up near the top.
  controller()->longTap(Point(5, 50));
  EXPECT_EQ(qx::ui::MenuArrow::Up, EditMenu::shared().arrowDirection());
  // 30 points above the press at y 50 would be y 20, too near the top, so the target is 50 + 30 =
  // 80 and the arrow points up.
  EXPECT_EQ(Rect(5, 80, 0, 0), EditMenu::shared().targetRect());
}

TEST_F(SelectionTest, TwoPageSelectionPutsTheMenuInTheCentre) {
  OpenWords(2, 2, Size(1024, 768));
  QXKDocPageView* left = fixed()->getImageViewFirst();
  QXKDocPageView* right = fixed()->getImageViewSecond();
  ASSERT_TRUE(left && right);
  // Word 1 is beta, which is why "beta" is what the text is searched for below. The second box is
  // placed on the right-hand page.
  const Rect alpha = WordInScene(1, left), delta = WordInScene(3, right);
  controller()->longTap(Point(alpha.midX(), alpha.midY()));
  QXKSelectionTextController* tc = sel().getSelectTextController();
  ASSERT_TRUE(tc);
  const Point s = AnimFromScene(Point(alpha.midX(), alpha.midY()));
  const Point e = AnimFromScene(Point(delta.midX(), delta.midY()));
  sel().changeEndPoint(s, e);
  ASSERT_TRUE(tc->crossLeftAndRightPage());
  // A missing text info is read as empty text, so the test then fails on the two searches below
  // and does not crash.
  const std::string text = tc->textInfo() ? tc->textInfo()->strContent : "";
  EXPECT_NE(std::string::npos, text.find("beta")) << text;
  EXPECT_NE(std::string::npos, text.find("delta")) << text;
  sel().didChangedEndPoint(s, e);
  const Rect f = fixed()->getAnimationView()->frame();
  // The menu's target is a point, a rectangle of no size in the middle of the animation view, and
  // not a place next to either half of the selection.
  EXPECT_EQ(Rect(f.width() / 2, f.height() / 2, 0, 0), EditMenu::shared().targetRect());
  EXPECT_EQ(qx::ui::MenuArrow::Down, EditMenu::shared().arrowDirection());
}

TEST_F(SelectionTest, CopyAndSelectAllThroughTheMenu) {
  OpenWords();
  const Rect gamma = WordInScene(2);
  controller()->longTap(Point(gamma.midX(), gamma.midY()));
  // The item is chosen by the title it has at this moment, so the test works in whatever language
  // the menu is shown.
  EXPECT_TRUE(EditMenu::shared().chooseItem(EditMenu::shared().menuItems().front().title));
  EXPECT_EQ("gamma", qx::ui::Pasteboard::general().string());

  // Copy switched off copies nothing.
  qx::ui::Pasteboard::general().reset();
  sel().bEnableCopy = false;
  sel().copyTextMenuItem();
  EXPECT_FALSE(qx::ui::Pasteboard::general().hasStrings());
  sel().bEnableCopy = true;

  // Select all from the menu on space takes the page's text.
  const Rect alpha = WordInScene(0);
  // 60 points above and 30 to the left of the first word is well outside the few points of
  // tolerance around a line, so this counts as empty space and the menu's first item is select
  // all.
  controller()->longTap(Point(alpha.x() - 30, alpha.y() - 60));
  ASSERT_TRUE(EditMenu::shared().chooseItem(EditMenu::shared().menuItems().front().title));
  const std::string all = sel().getSelectText();
  for (const char* w : {"alpha", "beta", "gamma", "delta"}) EXPECT_NE(std::string::npos, all.find(w)) << all;
}

TEST_F(SelectionTest, SearchHitShownTwiceLeavesOneView) {
  OpenWords();
  qx::testpdf::Box b = qx::testpdf::WordBoxes(WordsBook(1).pages[0])[3];
  // The hit is described in page units, with y as the lower edge, taken from the same box that
  // says where delta was written on the page.
  QXKArray rects = {QXKDictionary{{"x", b.left}, {"y", b.bottom}, {"width", b.right - b.left},
                                  {"height", b.top - b.bottom}}};
  QXKDictionary hit{{"rects", rects}, {"page", 1}, {"PageDatas", QXKArray{QXKDictionary{{"page", 1}}}}};
  sel().highlightPosition(hit);
  sel().highlightPosition(hit);
  qx::ui::View* anim = fixed()->getAnimationView();
  int shown = 0;
  // Each comparison adds 0 or 1, so this counts the hit views. A second call that added a view
  // without removing the first would give 2.
  for (const auto& v : anim->subviews()) shown += v->tag() == QXKSearchResultObject::kTag;
  EXPECT_EQ(1, shown);
  // The hit covers delta where the page shows it.
  const Rect delta = WordInScene(3);
  qx::ui::View* view = anim->viewWithTag(QXKSearchResultObject::kTag);
  ASSERT_TRUE(view);
  const Rect at = view->convertRectTo(view->bounds(), scene()->getView().get());
  EXPECT_NEAR(delta.x(), at.x(), 0.5);
  EXPECT_NEAR(delta.y(), at.y(), 0.5);
  // A hit found by the engine's search is marked a second after the controller is asked.
  sel().removeAllObject();
  QXKDictionary request{{"title", "delta"}};
  QXKDictionary found;
  // The search goes forward one call at a time, and the same request carries its state from call
  // to call. The loop stops at the first hit, when the engine reports the end, or after ten calls.
  for (int step = 0; step < 10 && found.empty(); ++step) {
    scene_->searchingFor(&request);
    // get_if gives null when the entry does not hold an array, so a step without results is simply
    // followed by the next one.
    if (auto* r = std::get_if<QXKArray>(&request["searchResultsArray"].v); r && !r->empty()) found = (*r)[0];
    if (request["isEnd"].number() != 0) break;
  }
  ASSERT_FALSE(found.empty());
  controller()->highlightPosition(&found);
  EXPECT_EQ(nullptr, anim->viewWithTag(QXKSearchResultObject::kTag));
  // Just over the one second of delay. The check before it makes sure that the mark was not there
  // at once.
  Advance(1.1);
  qx::ui::View* marked = anim->viewWithTag(QXKSearchResultObject::kTag);
  ASSERT_TRUE(marked);
  const Rect markedAt = marked->convertRectTo(marked->bounds(), scene()->getView().get());
  // The engine's box is the font's, a little larger than the ink.
  EXPECT_TRUE(markedAt.contains(delta.center())) << markedAt.toString() << " " << delta.toString();
  // No pages: nothing happens.
  sel().removeAllObject();
  // The same rectangles without the two page entries, so a mark could only appear if the
  // rectangles alone were enough.
  sel().highlightPosition(QXKDictionary{{"rects", rects}});
  EXPECT_EQ(nullptr, anim->viewWithTag(QXKSearchResultObject::kTag));
}

}  // namespace
}  // namespace doccontroller_test

namespace doccontroller_test {
namespace {

class SelectionGoldenTest : public SelectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SelectionGoldenTest, SelectionWithItsMagnifier) {
  const bool pad = GetParam();
  const Size size = pad ? Size(768, 1004) : Size(320, 460);
  // The phone profile must be in place before the document is opened, so that the scene is built
  // for it.
  if (!pad) qx::ui::Screen::usePhone(true, 2);
  OpenWords(1, 0, size);
  const Rect alpha = WordInScene(0), delta = WordInScene(3);
  controller()->longTap(Point(alpha.midX(), alpha.midY()));
  QXKSelectionTextController* tc = sel().getSelectTextController();
  ASSERT_TRUE(tc);
  // Mid-drag of the end grip: the lens shows the text under the finger.
  sel().changeEndPoint(AnimFromScene(Point(alpha.x(), alpha.y())),
                       AnimFromScene(Point(delta.x() + delta.width() / 2, delta.midY())));
  // No didChangedEndPoint follows the drag, so the picture is taken with the grip still held and
  // the lens up.
  ASSERT_NE(nullptr, tc->magnifyView());
  qx::test::ExpectViewMatchesGolden(*scene()->getView(),
                                    pad ? "selection-magnifier-pad.png" : "selection-magnifier-phone.png");
}

// The generator turns the flag into the test's name suffix, true into Pad and false into Phone, so
// a failing picture can be told by its name.
INSTANTIATE_TEST_SUITE_P(Device, SelectionGoldenTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pad" : "Phone"; });

}  // namespace
}  // namespace doccontroller_test
