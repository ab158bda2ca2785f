// The annotation controller: where each kind of view goes and how large it is, which views
// count as already shown, removal after a delete, restyling the parts of one annotation, and
// the order of views over a page.
#include "NuvraKit/Source/Scene/DocController/QXKAnnotationController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocController/QXKSelectionTextController.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnPencilView.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/screen.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Point;
using qx::ui::Rect;

// Stands in for the document behind the controller. Most of its answers push a short word into
// `calls`, so a test can compare the whole sequence, order included; `getInitNoteRect` and
// `isNeedHandleCrossPageAnnot` leave no trace there. `hasPosition`, `notePoint` and `ktvf` are set
// by the tests to choose the answers, also between two calls on the same controller.
class Doc : public QXKAnnotationControllerDelegate {
 public:
  bool getNotePosition(const QXKAnnotationObject&, qx::ui::View*, Point* p) override {
    calls.push_back("position");
    // With no place to give, `*p` keeps whatever the caller put there, and only the returned false
    // tells the controller so.
    if (hasPosition) *p = notePoint;
    return hasPosition;
  }
  Rect getInitNoteRect(qx::ui::View* v) override { return v->bounds(); }
  void deleteNote(AnnotationView*) override { calls.push_back("deleteNote"); }
  void deleteAnnObject(AnnotationView*) override { calls.push_back("deleteAnnObject"); }
  void updateAnnObject(AnnotationView*) override { calls.push_back("update"); }
  void doneAnnOjectWithView(AnnotationView*) override { calls.push_back("done"); }
  bool isNeedHandleCrossPageAnnot() override { return ktvf; }
  std::vector<std::string> calls;
  bool hasPosition = true;
  Point notePoint = Point(100, 200);
  bool ktvf = false;
};

class AnnotationControllerTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The expected line widths of 163 / 72 hold for a phone at scale 1, so the screen is fixed
    // before a view is made.
    qx::ui::Screen::usePhone(true, 1);
    page_ = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 400, 600));
    ctl_.setDelegate(&doc_);
  }
  // Origin (0, 0) and the full page bounds make the rectangles in an annotation's data plain page
  // coordinates.
  void Show(const QXKAnnotationObject& a, const std::string& key = "page1", float scale = 1) {
    ctl_.showAnnotationInView(page_.get(), Point(0, 0), nullptr, page_->bounds(), scale, &a, key);
  }
  // The newest view under the key, or null when there is none. Check it before use, because
  // showing an annotation may add no view.
  AnnotationView* Last(const std::string& key = "page1") {
    auto v = ctl_.viewsForKey(key);
    return v.empty() ? nullptr : v.back();
  }
  std::shared_ptr<qx::ui::View> page_;
  Doc doc_;
  QXKAnnotationController ctl_;
};

TEST_F(AnnotationControllerTest, EachKindGetsItsViewAndFrame) {
  const double w = 163.0 / 72;  // one width level on a phone at scale 1
  struct Case { const char* name; int type; std::vector<Rect> data; const char* cls; Rect frame; };
  // The highlight takes the union of its two boxes, x 10.4 to 60.6 and y 20.6 to 50, and rounds
  // origin and size: 10, 21, 50, 29. The lines grow by w, about 2.26, on each side. The note's
  // anchor (100, 200) is its lower left corner, so a view 25 high starts at y 175.
  const Case kCases[] = {
      {"highlight: rounded box", QXKAnnHighlight, {Rect(10.4, 20.6, 50.2, 10.5), Rect(10.4, 40, 30, 10)},
       "AnnHighlightView", Rect(10, 21, 50, 29)},
      {"underline: grown by the line", QXKAnnUnderline, {Rect(10, 20, 50, 10)},
       "AnnUnderlineView", Rect(10 - w, 20 - w, 50 + 2 * w, 10 + 2 * w)},
      {"strike-through: the box", QXKAnnCrossline, {Rect(10, 20, 50, 10)}, "AnnCrosslineView",
       Rect(10, 20, 50, 10)},
      {"stroke of one point: 1 x 1 grown", QXKAnnPencil, {Rect(30, 40, 0, 0)}, "AnnPencilView",
       Rect(30 - w, 40 - w, 1 + 2 * w, 1 + 2 * w)},
      {"no data: the whole page", QXKAnnCrossline, {}, "AnnCrosslineView", Rect(0, 0, 400, 600)},
      {"note at its anchor", QXKAnnNote, {}, "AnnNoteView", Rect(100, 175, 29, 25)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, a row that gets no view would be judged by the view of the row before it.
    ctl_.clearAnnotaionsView();
    auto a = QXKCreateAnnotationObject(c.type);
    a->dataArray = c.data;
    Show(*a);
    AnnotationView* v = Last();
    ASSERT_NE(nullptr, v);
    EXPECT_STREQ(c.cls, v->className());
    EXPECT_NEAR(c.frame.x(), v->frame().x(), 1e-9);
    EXPECT_NEAR(c.frame.y(), v->frame().y(), 1e-9);
    EXPECT_NEAR(c.frame.width(), v->frame().width(), 1e-9);
    EXPECT_NEAR(c.frame.height(), v->frame().height(), 1e-9);
    EXPECT_EQ(page_.get(), v->superview());
  }
  // The stroke's points are now the view's own.
  ctl_.clearAnnotaionsView();
  QXKAnnPencilObject pen;
  pen.dataArray = {Rect(30, 40, 0, 0), Rect(60, 80, 0, 0)};
  Show(pen);
  // The frame starts w to the left of the leftmost point, at 30 - w, so the point at page x 30
  // lies at w inside the view.
  EXPECT_NEAR(w, Last()->dataObject()->dataArray[0].x(), 1e-9);
  // Bookmarks get no view.
  QXKAnnBookmarkObject mark;
  Show(mark);
  // The one view counted is the stroke's from above.
  EXPECT_EQ(1u, ctl_.viewsForKey("page1").size());
}

TEST_F(AnnotationControllerTest, NotesWithoutAPlaceGetNoViewAndCloseTowardsZero) {
  // Two situations use this switch: showing a note that has no place, and closing one whose place
  // has been lost since it was shown.
  doc_.hasPosition = false;
  QXKAnnNoteObject note;
  Show(note);
  EXPECT_TRUE(ctl_.viewsForKey("page1").empty());

  doc_.hasPosition = true;
  // An empty author is filled in with the device's name, which the label then shows.
  note.author = "";
  Show(note);
  auto* view = static_cast<AnnNoteView*>(Last());
  ASSERT_TRUE(view);
  EXPECT_EQ(qx::ui::Device::name(), view->authorlabel()->text());
  EXPECT_EQ(19u, view->timelabel()->text().size());  // "yyyy-MM-dd HH:mm:ss"
  view->textViewRemarkContent()->setText("kept");
  doc_.hasPosition = false;
  doc_.calls.clear();
  ctl_.closeView(view);
  // Closing reports the finished note first and only then asks where it belongs. The vector was
  // cleared just before, so the calls made while showing the note are not in it.
  EXPECT_EQ((std::vector<std::string>{"done", "position"}), doc_.calls);
  qx::RunLoop::Main().RunFor(1);
  // No position came back, so the anchor is (0, 0), and the same rule that gave y 175 for an
  // anchor at 200 gives 0 - 25 here.
  EXPECT_EQ(Rect(0, -25, 29, 25), view->frame());
  // The text typed into the bubble has been copied to the view's annotation object by the close.
  EXPECT_EQ("kept", static_cast<QXKAnnNoteObject*>(view->dataObject())->strContent);
}

TEST_F(AnnotationControllerTest, AlreadyShownByIndexOrByID) {
  QXKAnnHighlightObject a;
  a.nPageNumber = 3;
  a.nIndex = 2;
  a.nID = 40;
  // The one view every row is compared with: page 3, index 2, id 40, under "page1".
  Show(a);
  struct Case { const char* name; bool ktvf; int page; uint32_t index, id; const char* key; bool want; };
  const Case kCases[] = {
      {"same index", false, 3, 2, 99, "page1", true},
      {"other index", false, 3, 1, 40, "page1", false},
      {"other page", false, 4, 2, 40, "page1", false},
      {"other key", false, 3, 2, 40, "page2", false},
      {"KTVF: same id", true, 3, 7, 40, "page1", true},
      {"KTVF: other id", true, 3, 2, 41, "page1", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The flag changes after the view was shown, so the same view is judged by both rules. When it
    // is off, key, page and index must agree and the id is ignored; when it is on, the id decides,
    // and index 7 still matches through id 40.
    doc_.ktvf = c.ktvf;
    QXKAnnHighlightObject b;
    b.nPageNumber = c.page;
    b.nIndex = c.index;
    b.nID = c.id;
    EXPECT_EQ(c.want, ctl_.alreadyDrawed(b, c.key));
  }
}

TEST_F(AnnotationControllerTest, DeletingRemovesThePartsAfterAMoment) {
  auto left = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 200, 300));
  auto right = qx::ui::View::make<qx::ui::View>(Rect(200, 0, 200, 300));
  // One object shown on two pages under two keys makes two views with the same id 7, as for an
  // annotation that runs over a page break.
  QXKAnnHighlightObject part;
  part.nID = 7;
  part.dataArray = {Rect(10, 10, 50, 10)};
  for (bool ktvf : {false, true}) {
    SCOPED_TRACE(ktvf ? "KTVF: both parts" : "other documents: the touched view");
    doc_.ktvf = ktvf;
    ctl_.clearAnnotaionsView();
    ctl_.showAnnotationInView(left.get(), Point(), nullptr, left->bounds(), 1, &part, "L");
    ctl_.showAnnotationInView(right.get(), Point(), nullptr, right->bounds(), 1, &part, "R");
    doc_.calls.clear();
    // The delegate hears of the delete once, during this call, while the views go later from the
    // run loop. A caller may therefore still use the view it passed in just after the call.
    ctl_.deleteAnnObject(ctl_.viewsForKey("L")[0]);
    EXPECT_EQ((std::vector<std::string>{"deleteAnnObject"}), doc_.calls);
    EXPECT_EQ(1u, ctl_.viewsForKey("L").size());  // not yet
    qx::RunLoop::Main().RunFor(0.3);
    EXPECT_TRUE(ctl_.viewsForKey("L").empty());
    // When the flag is on, the part under the other key is found by its id and removed too;
    // otherwise only the touched view goes. The superview's children are counted as well, so a
    // view dropped from the list but left on the page would fail.
    EXPECT_EQ(ktvf ? 0u : 1u, ctl_.viewsForKey("R").size());
    EXPECT_EQ(ktvf ? 0u : 1u, right->subviews().size());
  }
}

TEST_F(AnnotationControllerTest, RestylingReachesTheOtherPartsOfOneAnnotation) {
  doc_.ktvf = true;
  QXKAnnUnderlineObject a, other;
  a.nID = 5;
  other.nID = 6;
  Show(a, "L");
  Show(a, "R");
  Show(other, "R");
  AnnotationView* touched = ctl_.viewsForKey("L")[0];
  // Colour and style are changed on the touched view's object alone; `updateAnnObject` has to
  // carry them to the other part.
  touched->dataObject()->setColor(qx::ui::Color::rgb255(0, 96, 255));
  static_cast<QXKAnnUnderlineObject*>(touched->dataObject())->style = QXKLineDot;
  ctl_.updateAnnObject(touched);
  auto* sibling = static_cast<QXKAnnUnderlineObject*>(ctl_.viewsForKey("R")[0]->dataObject());
  auto* unrelated = static_cast<QXKAnnUnderlineObject*>(ctl_.viewsForKey("R")[1]->dataObject());
  EXPECT_EQ(qx::ui::Color::rgb255(0, 96, 255), *sibling->color());
  EXPECT_EQ(QXKLineDot, sibling->style);
  // Id 6 shares the key "R" with the sibling but not its id, so it keeps its red.
  EXPECT_EQ(qx::ui::Color::red(), *unrelated->color());
  // Two views were restyled, but the document hears of one change.
  EXPECT_EQ((std::vector<std::string>{"update"}), doc_.calls);
}

TEST_F(AnnotationControllerTest, NotesAndTheSelectionStayOnTop) {
  auto selection = qx::ui::View::make<qx::ui::View>(page_->bounds());
  selection->setTag(QXKSelectionTextController::kSelectionTag);
  // The selection is added first and the highlight last, so plain adding order would give
  // selection, note, highlight. The expected order, lowest view first, is the reverse.
  page_->addSubview(selection);
  QXKAnnNoteObject note;
  Show(note);
  QXKAnnHighlightObject hi;
  hi.dataArray = {Rect(10, 10, 20, 10)};
  Show(hi);
  const auto& subs = page_->subviews();
  ASSERT_EQ(3u, subs.size());
  EXPECT_STREQ("AnnHighlightView", subs[0]->className());
  EXPECT_STREQ("AnnNoteView", subs[1]->className());
  EXPECT_EQ(QXKSelectionTextController::kSelectionTag, subs[2]->tag());
}

TEST_F(AnnotationControllerTest, AFinishedStrokeIsFittedToItsPoints) {
  auto pen = std::make_unique<QXKAnnPencilObject>();
  // A stroke without points gets the whole page as its frame, so touch locations and page points
  // are the same numbers until it is fitted.
  Show(*pen);
  auto* view = static_cast<AnnPencilView*>(Last());
  ASSERT_EQ(Rect(0, 0, 400, 600), view->frame());
  qx::ui::Touch t;
  for (Point p : {Point(50, 60), Point(90, 100), Point(120, 70)}) {
    t.location = p;
    // The first of the three points starts the stroke and the others extend it.
    if (p.x == 50) view->touchesBegan(t);
    else view->touchesMoved(t);
  }
  // `t` still holds the last point (120, 70), so ending there cannot widen the box.
  view->touchesEnded(t);
  const double w = 163.0 / 72;
  EXPECT_EQ((std::vector<std::string>{"done"}), doc_.calls);
  EXPECT_NEAR(50 - w, view->frame().x(), 1e-9);
  // The points span x 50 to 120, which is 70 wide, plus w on either side.
  EXPECT_NEAR(70 + 2 * w, view->frame().width(), 1e-9);
  EXPECT_NEAR(w, view->dataObject()->dataArray[0].x(), 1e-9);
}

}  // namespace
