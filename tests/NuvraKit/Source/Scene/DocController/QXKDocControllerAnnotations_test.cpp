// The document controller's annotations and bookmarks on a generated PDF whose word boxes are
// known: annotations made from a selection, what is stored and reported, freehand strokes,
// which single taps the controller keeps, and bookmarks of the current page.
#include <gtest/gtest.h>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"
#include "platform/ui/editmenu.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

using qx::ui::EditMenu;


class Reports : public Delegate {
 public:
  void didAnnotated(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

class AnnotationsTest : public DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    EditMenu::reset();
  }
  void TearDown() override {
    EditMenu::reset();
    DocControllerTest::TearDown();
  }
  void OpenWords(int pages = 3, int layout = 0, Size size = Size(612, 792)) {
    path_ = root_.path() + "/words.pdf";
    ASSERT_TRUE(qx::testpdf::Write(path_, WordsBook(pages)));
    Reopen(layout, size);
  }
  void Reopen(int layout = 0, Size size = Size(612, 792)) {
    Open(path_, size, layout);
    ASSERT_NE(nullptr, fixed()->getImageViewFirst());
    scene_->setDelegate(&reports_);
  }
  QXKSelectionController& sel() { return *controller()->selectionController(); }
  Rect WordInScene(int i, QXKDocPageView* page = nullptr) {
    if (!page) page = fixed()->getImageViewFirst();
    qx::testpdf::Box b = qx::testpdf::WordBoxes(WordsBook(1).pages[0])[i];
    const int n = page->docPageData()->nPageNumber;
    Rect dev = scene()->getDocEngine()->logicalToDeviceRect(
        Rect(b.left, b.bottom, b.right - b.left, b.top - b.bottom), page->frame(), n);
    if (dev.height() < 0) dev = Rect(dev.x(), dev.y() + dev.height(), dev.width(), -dev.height());
    return page->convertRectTo(dev, scene()->getView().get());
  }
  Point AnimFromScene(Point p) {
    return fixed()->getAnimationView()->convertPointFrom(p, scene()->getView().get());
  }
  /// Long-presses word `i` of the left page, which selects it.
  void SelectWord(int i) {
    const Rect w = WordInScene(i);
    controller()->longTap(Point(w.midX(), w.midY()));
    ASSERT_FALSE(controller()->getSelectText().empty());
  }
  std::vector<AnnotationView*> ViewsOver(QXKDocPageView* page) {
    return controller()->annotationController()->viewsForKey(QXKDocController::keyFor(page));
  }
  int Stored(int page) {
    auto objects = scene()->getDocEngine()->annotation()->getAnnObjectsfromPageNumber(page);
    return objects ? objects->getAnnotationCount() : 0;
  }
  /// The freehand view a draw item made, with `points` as its stroke (animation view).
  AnnotationView* Stroke(const std::vector<Point>& points) {
    SelectWord(0);
    controller()->performMenuAction("drawMenuItem:");
    auto views = ViewsOver(fixed()->getImageViewFirst());
    if (views.empty()) return nullptr;
    AnnotationView* v = views.back();
    auto* a = dynamic_cast<QXKAnnPencilObject*>(v->dataObject());
    if (!a) return nullptr;
    a->dataArray.clear();
    for (Point p : points) a->dataArray.push_back(Rect(p, Size()));
    return v;
  }

  std::string path_;
  Reports reports_;
};

TEST_F(AnnotationsTest, EachStoredAnnotationReportsOneKindCode) {
  struct Row {
    const char* name;
    const char* action;
    int code;
  };
  const Row rows[] = {{"highlight", "highlightMenuItem:", 0},
                      {"underline", "underlineMenuItem:", 1},
                      {"strike-through", "crosslineMenuItem:", 2}};
  OpenWords();
  int stored = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reports_.codes.clear();
    SelectWord(1);
    controller()->performMenuAction(r.action);
    EXPECT_EQ(std::vector<int>{r.code}, reports_.codes);
    EXPECT_EQ(++stored, Stored(1));
    EXPECT_TRUE(controller()->getSelectText().empty());
  }
}

TEST_F(AnnotationsTest, ANoteIsStoredWhenItsBubbleFirstClosesAndReportsFourOnce) {
  OpenWords();
  SelectWord(2);
  controller()->performMenuAction("noteMenuItem:");
  EXPECT_TRUE(controller()->bOpenNote);
  EXPECT_TRUE(reports_.codes.empty());
  EXPECT_EQ(0, Stored(1));
  AnnotationView* note = nullptr;
  for (AnnotationView* v : ViewsOver(fixed()->getImageViewFirst()))
    if (dynamic_cast<AnnNoteView*>(v)) note = v;
  ASSERT_NE(nullptr, note);
  controller()->closingNoteBegin(note);
  EXPECT_FALSE(controller()->bOpenNote);
  controller()->closingNoteBegin(note);  // a second close edits, it adds nothing
  EXPECT_EQ(std::vector<int>{4}, reports_.codes);
  EXPECT_EQ(1, Stored(1));
}

TEST_F(AnnotationsTest, AOnePointStrokeIsRemovedAndNotStored) {
  OpenWords();
  AnnotationView* v = Stroke({Point(100, 100)});
  ASSERT_NE(nullptr, v);
  // As the stroke's view finishes it: the view is still used after the controller answers.
  controller()->annotationController()->doneAnnotation(v);
  Advance(0.5);
  EXPECT_TRUE(ViewsOver(fixed()->getImageViewFirst()).empty());
  EXPECT_TRUE(reports_.codes.empty());
  EXPECT_EQ(0, Stored(1));
}

TEST_F(AnnotationsTest, AStrokeOfThreePointsIsStoredAsFreehand) {
  OpenWords();
  AnnotationView* v = Stroke({Point(100, 100), Point(150, 120), Point(200, 180)});
  ASSERT_NE(nullptr, v);
  controller()->annotationController()->doneAnnotation(v);
  EXPECT_EQ(std::vector<int>{3}, reports_.codes);
  EXPECT_EQ(1, Stored(1));
  Reopen();
  Advance(1.0);
  auto views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(1u, views.size());
  auto* shown = dynamic_cast<QXKAnnPencilObject*>(views[0]->dataObject());
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(3u, shown->dataArray.size());
}

// A PDF keeps annotations per page, so each page stores its own part; the reader still made
// one highlight.
TEST_F(AnnotationsTest, AHighlightAcrossTwoPdfPagesShowsOnBothAndReportsOnce) {
  OpenWords(4, 2, Size(1024, 768));
  QXKDocPageView* left = fixed()->getImageViewFirst();
  QXKDocPageView* right = fixed()->getImageViewSecond();
  ASSERT_TRUE(left && right);
  const Rect alpha = WordInScene(1, left), delta = WordInScene(3, right);
  controller()->longTap(Point(alpha.midX(), alpha.midY()));
  const Point s = AnimFromScene(Point(alpha.midX(), alpha.midY()));
  const Point e = AnimFromScene(Point(delta.midX(), delta.midY()));
  sel().changeEndPoint(s, e);
  ASSERT_TRUE(sel().getSelectTextController()->crossLeftAndRightPage());
  controller()->performMenuAction("highlightMenuItem:");
  EXPECT_EQ(1u, ViewsOver(left).size());
  EXPECT_EQ(1u, ViewsOver(right).size());
  EXPECT_EQ(std::vector<int>{0}, reports_.codes);
  EXPECT_EQ(1, Stored(1));
  EXPECT_EQ(1, Stored(2));
}

// The view's copy is made after storing, so it names the stored annotation.
TEST_F(AnnotationsTest, DeletingAFreshAnnotationFromItsViewRemovesItFromTheBook) {
  OpenWords();
  SelectWord(0);
  controller()->performMenuAction("crosslineMenuItem:");
  SelectWord(1);
  controller()->performMenuAction("highlightMenuItem:");
  ASSERT_EQ(2, Stored(1));
  auto views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(2u, views.size());
  controller()->annotationController()->deleteAnnObject(views[0]);
  Advance(0.5);
  EXPECT_EQ(1, Stored(1));
  EXPECT_EQ(1u, ViewsOver(fixed()->getImageViewFirst()).size());
  EXPECT_FALSE(controller()->bOpenNote);
}

TEST_F(AnnotationsTest, StoredAnnotationsAreShownAgainAfterReopening) {
  OpenWords();
  SelectWord(1);
  controller()->performMenuAction("underlineMenuItem:");
  Reopen();
  EXPECT_EQ(1, Stored(1));
  Advance(1.0);
  auto views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(1u, views.size());
  // Over the word it was made on.
  QXKDocPageView* page = fixed()->getImageViewFirst();
  const Rect word = page->convertRectFrom(WordInScene(1), scene()->getView().get());
  const Rect shown = views[0]->superview()->convertRectTo(views[0]->frame(), page);
  EXPECT_TRUE(shown.intersects(word)) << shown.x() << "," << shown.y() << " " << shown.width()
                                      << "x" << shown.height() << " vs " << word.x() << ","
                                      << word.y() << " " << word.width() << "x" << word.height();
}

TEST_F(AnnotationsTest, SingleTapsTheControllerKeeps) {
  struct Row {
    const char* name;
    std::function<void(QXKDocController*)> arrange;
    bool kept;
  };
  OpenWords();
  const Row rows[] = {
      {"nothing pending", [](QXKDocController*) {}, false},
      {"an open note", [](QXKDocController* c) { c->bOpenNote = true; }, true},
      {"a view kept the menu", [](QXKDocController* c) { c->cancelEditMenu(false); }, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    controller()->bOpenNote = false;
    r.arrange(controller());
    EXPECT_EQ(r.kept, controller()->hitOnText(Point()));
  }
  // A kept menu holds back one tap only.
  controller()->bOpenNote = false;
  controller()->cancelEditMenu(false);
  EXPECT_TRUE(controller()->hitOnText(Point()));
  EXPECT_FALSE(controller()->hitOnText(Point()));
}

TEST_F(AnnotationsTest, ATapWhileANoteIsOpenTurnsNoPage) {
  OpenWords(3, 0, Size(768, 1004));
  ASSERT_EQ(1, CurrentPage());
  SelectWord(2);
  controller()->performMenuAction("noteMenuItem:");
  ASSERT_TRUE(controller()->bOpenNote);
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(1, CurrentPage());
  EXPECT_EQ(0, reports_.taps);
  // The same tap turns the page once the bubble has closed.
  for (AnnotationView* v : ViewsOver(fixed()->getImageViewFirst()))
    if (dynamic_cast<AnnNoteView*>(v)) controller()->closingNoteBegin(v);
  ASSERT_FALSE(controller()->bOpenNote);
  sel().clearSelectText();
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(2, CurrentPage());
}

TEST_F(AnnotationsTest, ATapInDeletingModeClearsTheSelectionAndTurnsNoPage) {
  OpenWords(3, 0, Size(768, 1004));
  SelectWord(0);
  controller()->selectionController()->bEnableDeleting = true;
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(1, CurrentPage());
  EXPECT_TRUE(controller()->getSelectText().empty());
  EXPECT_FALSE(controller()->selectionController()->bEnableDeleting);
  Tap({740, 500});  // nothing is held back any more
  Advance(1.0);
  EXPECT_EQ(2, CurrentPage());
}

TEST_F(AnnotationsTest, TheFirstTapAfterTheMenuStartsHidingOnlyClearsThat) {
  OpenWords(3, 0, Size(768, 1004));
  qx::ui::EditMenu::shared().setMenuVisible(true);
  qx::ui::EditMenu::shared().setMenuVisible(false);  // the controller hears it start to hide
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(1, CurrentPage());
  EXPECT_FALSE(controller()->isControllerIgnoreTap());
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(2, CurrentPage());
}

TEST_F(AnnotationsTest, ABookmarkWithoutTitleTakesTheLocalisedNoTitleText) {
  OpenWords();
  QXKDocAnnotation::Bookmark mark = controller()->addBookMark();
  const qx::PlistValue* title = mark.Find("title");
  ASSERT_NE(nullptr, title);
  EXPECT_FALSE(title->text.empty());
  EXPECT_EQ(QXKLocalizedString("STRING_NO_TITLE"), title->text);
  ASSERT_NE(nullptr, mark.Find("pageNo"));
  EXPECT_EQ(1, mark.Find("pageNo")->integer);
  EXPECT_TRUE(reports_.codes.empty());  // bookmarks report nothing
}

TEST_F(AnnotationsTest, DeletingBookmarkMinusOneRemovesTheCurrentPagesOnly) {
  OpenWords();
  QXKDocEngine* e = scene()->getDocEngine();
  controller()->addBookMark();
  QXKDictionary page2;
  page2["page"] = QXKValue(2LL);
  controller()->gotoPosition(page2);
  Settle();
  ASSERT_EQ(2, CurrentPage());
  controller()->addBookMark();
  ASSERT_TRUE(e->hasBookMark(1, 0, 0));
  ASSERT_TRUE(e->hasBookMark(2, 0, 0));
  controller()->deleteBookMark(-1);
  EXPECT_FALSE(e->hasBookMark(2, 0, 0));
  EXPECT_TRUE(e->hasBookMark(1, 0, 0));
  controller()->deleteBookMark(0);
  EXPECT_TRUE(e->getBookMark().empty());
}

TEST_F(AnnotationsTest, APdfBookGetsAListAnsweredByTheController) {
  OpenWords();
  auto list = controller()->getAnnotationViewController();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(controller(), list->delegate);
  ASSERT_NE(nullptr, list->sceneDelegate);
  EXPECT_EQ(3, list->sceneDelegate->numberOfPages());
}

TEST_F(AnnotationsTest, ANewColourOnAHighlightViewColoursTheNextHighlight) {
  OpenWords();
  SelectWord(0);
  controller()->performMenuAction("highlightMenuItem:");
  auto views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(1u, views.size());
  const qx::ui::Color blue = qx::ui::Color::rgba(0, 0, 1, 1);
  views[0]->dataObject()->setColor(blue);
  controller()->updateAnnObject(views[0]);
  SelectWord(1);
  controller()->performMenuAction("highlightMenuItem:");
  views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(2u, views.size());
  const auto& made = views[1]->dataObject()->color();
  ASSERT_TRUE(made.has_value());
  EXPECT_DOUBLE_EQ(0.0, made->r());
  EXPECT_DOUBLE_EQ(1.0, made->b());
  EXPECT_DOUBLE_EQ(1.0, made->a());
}

}  // namespace
}  // namespace doccontroller_test

namespace doccontroller_test {
namespace {

class AppResponder : public qx::ui::EditMenuResponder {
 public:
  bool canPerformAction(const std::string&) override { return true; }
  void performAction(const std::string& action) override { actions.push_back(action); }
  std::vector<std::string> actions;
};

TEST_F(AnnotationsTest, ThePublicScenesSwitchesReachTheSelection) {
  struct Row {
    const char* name;
    void (NuvraKitScene::*set)(bool);
    bool QXKSelectionController::*field;
  };
  const Row rows[] = {
      {"copy", &NuvraKitScene::setCopyEnabled, &QXKSelectionController::bEnableCopy},
      {"share", &NuvraKitScene::setSharedEnabled, &QXKSelectionController::bEnableShared},
      {"annotate", &NuvraKitScene::setAnnotationEnabled,
       &QXKSelectionController::bEnableAnnotation},
      {"select", &NuvraKitScene::setSelectionEnabled, &QXKSelectionController::bEnableSelection},
      {"search", &NuvraKitScene::setSearchingEnabled, &QXKSelectionController::bEnableSearching},
      {"show annotations", &NuvraKitScene::setAnnotationVisibility,
       &QXKSelectionController::bAnnotationVisible},
  };
  OpenWords();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    (scene_.get()->*r.set)(false);
    EXPECT_FALSE(sel().*r.field);
    (scene_.get()->*r.set)(true);
    EXPECT_TRUE(sel().*r.field);
  }
}

TEST_F(AnnotationsTest, AMenuItemOfTheSelectionMenuMakesTheAnnotation) {
  OpenWords();
  SelectWord(1);
  qx::ui::EditMenuResponder* r = EditMenu::shared().firstResponder();
  ASSERT_NE(nullptr, r);
  EXPECT_TRUE(scene_->canPerformAction("underlineMenuItem:"));
  EXPECT_FALSE(scene_->canPerformAction("formatDiskMenuItem:"));
  r->performAction("underlineMenuItem:");
  EXPECT_EQ(std::vector<int>{1}, reports_.codes);
  EXPECT_EQ(1, Stored(1));
}

TEST_F(AnnotationsTest, TheReadingScreensResponderTakesTheMenu) {
  OpenWords();
  AppResponder app;
  scene_->setResponder(&app);
  SelectWord(1);
  EXPECT_TRUE(EditMenu::shared().isFirstResponder(&app));
  EXPECT_TRUE(scene_->canPerformAction("highlightMenuItem:"));
  // The screen hands the item back to the scene, which carries it out.
  scene_->performMenuAction("highlightMenuItem:");
  EXPECT_EQ(std::vector<int>{0}, reports_.codes);
  EditMenu::shared().resignFirstResponder(&app);
  scene_->setResponder(nullptr);
}

}  // namespace
}  // namespace doccontroller_test
