// The document controller's annotations and bookmarks on a generated PDF whose word boxes are
// known: annotations made from a selection, what is stored and reported, freehand strokes,
// which single taps the controller keeps, and bookmarks of the current page.
#include <gtest/gtest.h>

#include <sstream>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Shared/QXKStrings.h"
#include "platform/ui/editmenu.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

using qx::ui::EditMenu;
using qx::testpdf::Box;

/// The numbers of the array `object` ("pages/1/Annots/1/QuadPoints") as `mutool show` reads
/// it from the saved file.
std::vector<double> MutoolArray(const std::string& pdf, const std::string& object) {
  // Error output is dropped, so a missing object shows up as an empty result. Callers check the
  // size before they index into it.
  std::string shown = qx::testpdf::Run("mutool show " + qx::test::ShellQuote(pdf) + " " +
                                       qx::test::ShellQuote(object) + " 2>/dev/null");
  // With the brackets blanked, "[72 580 90 600]" reads as four plain numbers.
  for (char& c : shown)
    if (c == '[' || c == ']') c = ' ';
  std::istringstream in(shown);
  std::vector<double> numbers;
  // Reading stops at the first token that is not a number, so a reply such as "null" gives an
  // empty vector.
  for (double v; in >> v;) numbers.push_back(v);
  return numbers;
}

/// The boxes of the words of each text line of page `n` as `mutool draw -F stext` finds their
/// characters (blanks left out), in page space.
std::vector<Box> MutoolLines(const std::string& pdf, int n) {
  const std::string xml = qx::testpdf::Run("mutool draw -q -F stext -o - " +
                                           qx::test::ShellQuote(pdf) + " " + std::to_string(n) +
                                           " 2>/dev/null");
  std::vector<Box> lines;
  // The text output measures y downwards and page space upwards, so a corner at y 200 becomes 592.
  // The constant limits this helper to pages 792 points high.
  const double height = 792;
  for (size_t at = xml.find("<line "); at != std::string::npos; at = xml.find("<line ", at + 1)) {
    const size_t end = xml.find("</line>", at);
    // The box starts inside out, so the first corner read sets all four sides. A line of blanks
    // alone leaves it that way and is dropped by the width check below.
    Box box{1e9, 1e9, -1e9, -1e9};
    // The search itself runs through the whole text; `q < end` keeps it to the characters of this
    // line. A failed search returns the largest value, which ends the loop too.
    for (size_t q = xml.find("<char quad=\"", at); q < end; q = xml.find("<char quad=\"", q + 1)) {
      if (xml.compare(xml.find(" c=\"", q), 6, " c=\" \"") == 0) continue;
      // 12 is the length of `<char quad="`, so this cuts out the eight numbers up to the closing
      // quote.
      std::istringstream in(xml.substr(q + 12, xml.find('"', q + 12) - q - 12));
      for (int i = 0; i < 4; ++i) {
        double x, y;
        in >> x >> y;
        // Taking minimum and maximum over all four corners makes their order in the quad
        // irrelevant.
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.bottom = std::min(box.bottom, height - y);
        box.top = std::max(box.top, height - y);
      }
    }
    if (box.right > box.left) lines.push_back(box);
  }
  return lines;
}

/// Pixels of `pdf` page n as mutool draws it at two pixels a point, whose colour is mainly
/// red, as page points y downwards.
std::vector<Point> MutoolRedPoints(const std::string& pdf, int n) {
  int w = 0, h = 0;
  std::vector<uint8_t> px = qx::testpdf::MutoolPixels(pdf, n, 144, &w, &h);
  std::vector<Point> red;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Three bytes a pixel, row after row. The cast comes before the multiplication, so the
      // offset is worked out in `size_t`.
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      // Pale edge pixels such as (255, 128, 128) are left out. Halving brings pixel 145 back to
      // 72.5 points.
      if (p[0] > 180 && p[1] < 100 && p[2] < 100) red.emplace_back(x / 2.0, y / 2.0);
    }
  return red;
}


// Keeps the kind codes in the order they arrive, so a test can tell one report from two as well as
// which kind was reported.
class Reports : public Delegate {
 public:
  void didAnnotated(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// Opens a generated book, selects words in it and runs menu actions, then lets a test look at
// three places: the views over a page, the engine's stored objects and the codes reported. Word
// positions come from the book's own description, so no test depends on coordinates read off the
// screen.
class AnnotationsTest : public DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    // The edit menu is one shared object, so a menu or responder left by another test has to go
    // before this one starts.
    EditMenu::reset();
  }
  void TearDown() override {
    // The menu may still hold the scene as its responder, so it is reset before the base takes its
    // own things down.
    EditMenu::reset();
    DocControllerTest::TearDown();
  }
  void OpenWords(int pages = 3, int layout = 0, Size size = Size(612, 792)) {
    OpenBook(WordsBook(pages), layout, size);
  }
  // The book is written to the same path each time, so opening a book again this way starts
  // without the marks made before. Use `Reopen` to keep them.
  void OpenBook(const qx::testpdf::Doc& book, int layout = 0, Size size = Size(612, 792)) {
    path_ = root_.path() + "/words.pdf";
    ASSERT_TRUE(qx::testpdf::Write(path_, book));
    Reopen(layout, size);
  }
  // Opens the file as it now stands, without writing it, so the annotations found are those that
  // were stored. The delegate is set again after each opening.
  void Reopen(int layout = 0, Size size = Size(612, 792)) {
    Open(path_, size, layout);
    ASSERT_NE(nullptr, fixed()->getImageViewFirst());
    scene_->setDelegate(&reports_);
  }
  QXKSelectionController& sel() { return *controller()->selectionController(); }
  // Looks the word up on the first page of a standard book, whichever page is passed. That is
  // right only for books from `WordsBook`, not for one built by hand.
  Rect WordInScene(int i, QXKDocPageView* page = nullptr) {
    return BoxInScene(qx::testpdf::WordBoxes(WordsBook(1).pages[0])[i], page);
  }
  // Goes from page space, with y upwards, to the page view's device coordinates and on to the
  // scene's. With no page given it uses the left one.
  Rect BoxInScene(const qx::testpdf::Box& b, QXKDocPageView* page = nullptr) {
    if (!page) page = fixed()->getImageViewFirst();
    const int n = page->docPageData()->nPageNumber;
    Rect dev = scene()->getDocEngine()->logicalToDeviceRect(
        Rect(b.left, b.bottom, b.right - b.left, b.top - b.bottom), page->frame(), n);
    // Turning the y axis over can leave a negative height: y 500 with height -20 becomes y 480
    // with height 20, the same area. The mid points and edges used by the tests need it this way
    // round.
    if (dev.height() < 0) dev = Rect(dev.x(), dev.y() + dev.height(), dev.width(), -dev.height());
    return page->convertRectTo(dev, scene()->getView().get());
  }
  // `longTap` takes scene points while `changeEndPoint` takes points of the animation view, so a
  // drag needs this conversion and a press does not.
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
  // Pages count from 1. A page for which the engine has no object counts as 0.
  int Stored(int page) {
    auto objects = scene()->getDocEngine()->annotation()->getAnnObjectsfromPageNumber(page);
    return objects ? objects->getAnnotationCount() : 0;
  }
  /// The freehand view a draw item made, with `points` as its stroke (animation view).
  AnnotationView* Stroke(const std::vector<Point>& points) {
    // The draw item is run with a word selected, as from the selection menu. The points are then
    // written straight into the view's object instead of being sent as touches, so the stroke
    // stays unfinished until the test calls `doneAnnotation`. Null means that the newest view is
    // not a freehand one.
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

// A mark made from a real selection is written where the selected words are: one quad a line
// (upper-left, upper-right, lower-left, lower-right) around the words as mutool finds them, a
// /Rect around every quad, an underline along the words' foot and a strike-out through their
// middle, in mutool's drawing and again in the kit's once the book is reopened. Over two lines
// of one page the selection's own boxes are kept; across a spread each page gets the boxes of
// its part.
TEST_F(AnnotationsTest, MarksFromASelectionAreWrittenWhereTheWordsAre) {
  struct Row {
    const char* name;
    const char* action;
    bool spread;  // from line 2 of the left page to line 1 of the right one
  };
  const Row rows[] = {{"highlight", "highlightMenuItem:", false},
                      {"underline", "underlineMenuItem:", false},
                      {"strike-out", "crosslineMenuItem:", false},
                      {"underline across a spread", "underlineMenuItem:", true}};
  // Both line marks are made pure red so that their pixels can be told from the black text. The
  // highlight's style is not touched, which is why that row is checked by its quads alone.
  const auto red = NuvraKitAnnObjectStyle::initStyleWithRed(1, 0, 0, 1);
  QXKSettingData::change([&](QXKSettingValues& v) {
    v.underlineStyle = v.deletelineStyle = red;
  });
  // Two lines a page, each one run of words.
  qx::testpdf::Doc book;
  qx::testpdf::Page page;
  page.words = {{"alpha beta gamma", 72, 200, kWordSize}, {"delta epsilon zeta", 72, 300, kWordSize}};
  book.pages = {page, page};
  // Each entry of `words` is a whole line, so `boxes[0]` is the upper line and `boxes[1]` the
  // lower.
  const std::vector<Box> boxes = qx::testpdf::WordBoxes(page);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool spread = r.spread;
    // The book is written anew for each row, so the row's mark is the first annotation of its page
    // and can be read as Annots/1.
    OpenBook(book, spread ? 2 : 0, spread ? Size(1024, 768) : Size(612, 792));
    QXKDocPageView* left = fixed()->getImageViewFirst();
    QXKDocPageView* right = spread ? fixed()->getImageViewSecond() : left;
    ASSERT_TRUE(left && right);
    // From inside the first word of the first line selected to inside the last word of the last.
    const Rect from = BoxInScene(boxes[spread ? 1 : 0], left), to = BoxInScene(boxes[spread ? 0 : 1], right);
    // Eight points in from the outer edges keeps both ends inside the first and last word.
    const Point start(from.x() + 8, from.midY()), end(to.maxX() - 8, to.midY());
    controller()->longTap(start);
    sel().changeEndPoint(AnimFromScene(start), AnimFromScene(end));
    // Confirms that the drag produced the kind of selection the row is about before anything is
    // stored from it.
    ASSERT_EQ(spread, sel().getSelectTextController()->crossLeftAndRightPage());
    controller()->performMenuAction(r.action);
    // The book is closed before mutool reads it; the checks that follow go by the file and not by
    // the kit's objects.
    Close();

    const bool underline = std::string(r.action) == "underlineMenuItem:";
    const bool cross = std::string(r.action) == "crosslineMenuItem:";
    for (int page = 1; page <= (spread ? 2 : 1); ++page) {
      SCOPED_TRACE(page);
      std::vector<Box> lines = MutoolLines(path_, page);
      ASSERT_EQ(2u, lines.size());
      // The selection runs from the lower line on the left to the upper line on the right, so page
      // 1 must hold the mark of its second line and page 2 that of its first.
      if (spread) lines = {lines[page == 1 ? 1 : 0]};
      const std::string annot = "pages/" + std::to_string(page) + "/Annots/1/";
      const std::vector<double> q = MutoolArray(path_, annot + "QuadPoints");
      const std::vector<double> box = MutoolArray(path_, annot + "Rect");
      // Eight numbers a line: two lines on one page need 16, and each page of the spread 8. The
      // exact size also makes the indexing below valid.
      ASSERT_EQ(8 * lines.size(), q.size());
      ASSERT_EQ(4u, box.size());
      for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const double* p = &q[8 * i];
        const Box& words = lines[i];
        EXPECT_EQ(p[0], p[4]);  // left side
        EXPECT_EQ(p[2], p[6]);  // right side
        EXPECT_EQ(p[1], p[3]);  // upper side
        EXPECT_EQ(p[5], p[7]);  // lower side
        // The quad has to cover the words, with half a point allowed for rounding between the two
        // libraries' measurements.
        EXPECT_LE(p[0], words.left + 0.5);
        EXPECT_GE(p[2], words.right - 0.5);
        EXPECT_GE(p[1], words.top - 0.5);
        EXPECT_LE(p[5], words.bottom + 0.5);
        // An upper limit is needed too, since a quad as high as the page would pass the four
        // checks above.
        EXPECT_LT(p[1] - p[5], 2 * (words.top - words.bottom));
        // /Rect is left, bottom, right, top in page space, so the first two must not exceed the
        // quad's and the last two must not fall short.
        EXPECT_LE(box[0], p[0]);
        EXPECT_LE(box[1], p[5]);
        EXPECT_GE(box[2], p[2]);
        EXPECT_GE(box[3], p[1]);
      }
      if (!underline && !cross) continue;
      // Every red pixel lies on a selected line: at its foot or through its middle.
      const std::vector<Point> ink = MutoolRedPoints(path_, page);
      ASSERT_FALSE(ink.empty());
      for (const Box& words : lines) {
        // Turned to y downwards, to match the ink points.
        const double top = 792 - words.top, bottom = 792 - words.bottom, h = bottom - top;
        int on = 0, off = 0;
        for (const Point& at : ink) {
          // Ink more than half a line height away is left to the other line's turn. For words from
          // y 180 to 200, ink from 170 to 210 is looked at; an underline must lie below 195 and a
          // strike-out between 185 and 195.
          if (at.y < top - h / 2 || at.y > bottom + h / 2) continue;
          const bool placed = underline ? at.y > bottom - h / 4 : std::abs(at.y - (top + h / 2)) < h / 4;
          ++(placed ? on : off);
        }
        EXPECT_GT(on, 0);
        EXPECT_EQ(0, off);
      }
    }
    // Only the underline on a single page goes on to be read back and drawn by the kit.
    if (!underline || spread) continue;

    // The kit reads the mark back as the selection made it, and draws it at the words' foot.
    Reopen();
    // Time has to pass after opening before the picture taken below can be expected to show the
    // annotations.
    Advance(1.0);
    auto objects = scene()->getDocEngine()->annotation()->getAnnObjectsfromPageNumber(1);
    ASSERT_NE(nullptr, objects);
    ASSERT_EQ(1, objects->getAnnotationCount());
    auto* mark = dynamic_cast<QXKAnnTextBlockObject*>(objects->annObjects()[0].get());
    ASSERT_NE(nullptr, mark);
    const std::vector<Box> lines = MutoolLines(path_, 1);
    ASSERT_EQ(lines.size(), mark->rectsArray.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const Rect& k = mark->rectsArray[i];
      // The kit keeps the upper side as y and a negative height reaching down from it: a line from
      // 592 to 572 is y 592, height -20. One line height of difference is accepted.
      EXPECT_NEAR(lines[i].top, k.y(), lines[i].top - lines[i].bottom);
      EXPECT_LT(k.height(), 0);
    }
    qx::ui::View* root = scene()->getView().get();
    // Rendered at scale 1, so scene coordinates can be used directly as pixel positions.
    qx::ui::ImagePtr shot = qx::ui::RenderView(*root, 1);
    ASSERT_TRUE(shot);
    for (int line = 0; line < 2; ++line) {
      SCOPED_TRACE(line);
      const Rect words = BoxInScene(boxes[static_cast<size_t>(line)]);
      const double top = words.y(), bottom = words.maxY(), h = bottom - top;
      int on = 0, off = 0;
      for (int y = static_cast<int>(top - h / 2); y <= static_cast<int>(bottom + h / 2); ++y)
        for (int x = static_cast<int>(words.x()); x < static_cast<int>(words.maxX()); ++x) {
          const qx::ui::Color c = shot->pixelAt(x, y);
          // Red in the lower half of the line counts as an underline, red in the upper half as
          // misplaced.
          if (c.r() > 0.7 && c.g() < 0.4 && c.b() < 0.4) ++(y > top + h / 2 ? on : off);
        }
      EXPECT_GT(on, 0);
      EXPECT_EQ(0, off);
    }
  }
}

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
  // All rows mark the same word of one open book, so the stored count grows 1, 2, 3 while the
  // codes are cleared for each row.
  int stored = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reports_.codes.clear();
    SelectWord(1);
    controller()->performMenuAction(r.action);
    EXPECT_EQ(std::vector<int>{r.code}, reports_.codes);
    EXPECT_EQ(++stored, Stored(1));
    // Storing a mark ends the selection, so the next row's long press starts from none.
    EXPECT_TRUE(controller()->getSelectText().empty());
  }
}

TEST_F(AnnotationsTest, ANoteIsStoredWhenItsBubbleFirstClosesAndReportsFourOnce) {
  OpenWords();
  SelectWord(2);
  controller()->performMenuAction("noteMenuItem:");
  // Choosing the item only opens the bubble: the note is neither stored nor reported until it
  // closes.
  EXPECT_TRUE(controller()->bOpenNote);
  EXPECT_TRUE(reports_.codes.empty());
  EXPECT_EQ(0, Stored(1));
  AnnotationView* note = nullptr;
  for (AnnotationView* v : ViewsOver(fixed()->getImageViewFirst()))
    if (dynamic_cast<AnnNoteView*>(v)) note = v;
  ASSERT_NE(nullptr, note);
  // This first close stores the note and reports it; the count and the single code are checked
  // after the second close, so a repeated store or report would show.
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
  // The stroke's view goes after a short delay, not within the call above.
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
  // All three points survive being written to the PDF and read back, and the object comes back as
  // a freehand one.
  EXPECT_EQ(3u, shown->dataArray.size());
}

// A PDF keeps annotations per page, so each page stores its own part; the reader still made
// one highlight.
TEST_F(AnnotationsTest, AHighlightAcrossTwoPdfPagesShowsOnBothAndReportsOnce) {
  OpenWords(4, 2, Size(1024, 768));
  QXKDocPageView* left = fixed()->getImageViewFirst();
  QXKDocPageView* right = fixed()->getImageViewSecond();
  ASSERT_TRUE(left && right);
  // Word 1 of the left page and word 3 of the right one; both pages carry the same words, so one
  // lookup serves them.
  const Rect alpha = WordInScene(1, left), delta = WordInScene(3, right);
  controller()->longTap(Point(alpha.midX(), alpha.midY()));
  const Point s = AnimFromScene(Point(alpha.midX(), alpha.midY()));
  const Point e = AnimFromScene(Point(delta.midX(), delta.midY()));
  sel().changeEndPoint(s, e);
  // Without this check, a drag that stayed on the left page would fail further down with a
  // misleading count.
  ASSERT_TRUE(sel().getSelectTextController()->crossLeftAndRightPage());
  controller()->performMenuAction("highlightMenuItem:");
  EXPECT_EQ(1u, ViewsOver(left).size());
  EXPECT_EQ(1u, ViewsOver(right).size());
  // Two views and two stored parts, yet a single code 0, because the report belongs to the action
  // and not to the page.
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
  // Two marks of different kinds on one page, so that the delete has to pick the right one and
  // leave its neighbour.
  ASSERT_EQ(2, Stored(1));
  auto views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(2u, views.size());
  controller()->annotationController()->deleteAnnObject(views[0]);
  // The view is taken away with a delay, so both counts are read after it.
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
  // The word is known in scene coordinates and the view's frame in those of its superview; both
  // are brought into the page view's before they are compared.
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
    // Cleared for every row, or the open note of the second row would also decide the third.
    controller()->bOpenNote = false;
    r.arrange(controller());
    // The point is the default one in every row: what is kept depends here on the controller's
    // state, not on where the tap falls.
    EXPECT_EQ(r.kept, controller()->hitOnText(Point()));
  }
  // A kept menu holds back one tap only.
  controller()->bOpenNote = false;
  // Set once, asked twice: the first tap uses the kept state up and the second goes through.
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
  // x 740 on a page 768 wide is near the right edge, where a tap turns to the next page. The same
  // tap at the end of the test proves the spot does so.
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(1, CurrentPage());
  // The held tap is not passed on to the scene's delegate either.
  EXPECT_EQ(0, reports_.taps);
  // The same tap turns the page once the bubble has closed.
  for (AnnotationView* v : ViewsOver(fixed()->getImageViewFirst()))
    if (dynamic_cast<AnnNoteView*>(v)) controller()->closingNoteBegin(v);
  ASSERT_FALSE(controller()->bOpenNote);
  // The word selected for the note is cleared as well, so the second tap meets neither an open
  // note nor a selection.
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
  // The tap itself switches the mode off, which is why the next one turns the page.
  EXPECT_FALSE(controller()->selectionController()->bEnableDeleting);
  Tap({740, 500});  // nothing is held back any more
  Advance(1.0);
  EXPECT_EQ(2, CurrentPage());
}

TEST_F(AnnotationsTest, TheFirstTapAfterTheMenuStartsHidingOnlyClearsThat) {
  OpenWords(3, 0, Size(768, 1004));
  // The menu is shown first so that hiding it is a real change for the controller to hear.
  qx::ui::EditMenu::shared().setMenuVisible(true);
  qx::ui::EditMenu::shared().setMenuVisible(false);  // the controller hears it start to hide
  Tap({740, 500});
  Advance(1.0);
  EXPECT_EQ(1, CurrentPage());
  // The ignored tap has cleared the flag, so exactly one is swallowed.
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
  // Guards the comparison below, which two empty strings would pass as well.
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
  // Positions are passed as a dictionary; "page" alone is enough here to reach page 2.
  page2["page"] = QXKValue(2LL);
  controller()->gotoPosition(page2);
  Settle();
  ASSERT_EQ(2, CurrentPage());
  controller()->addBookMark();
  ASSERT_TRUE(e->hasBookMark(1, 0, 0));
  ASSERT_TRUE(e->hasBookMark(2, 0, 0));
  // -1 stands for the page being shown, page 2 here, whereas other numbers are an index into the
  // list. Index 0 below is therefore page 1's bookmark, the only one left.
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
  // The three pages `OpenWords` makes by default, answered through the list's other delegate.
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
  // The colour was set on the view's object only; this call makes the controller take it over for
  // highlights made later.
  controller()->updateAnnObject(views[0]);
  SelectWord(1);
  controller()->performMenuAction("highlightMenuItem:");
  views = ViewsOver(fixed()->getImageViewFirst());
  ASSERT_EQ(2u, views.size());
  // The second view belongs to the highlight just made, which was never given a colour itself, so
  // blue can only have come from the first.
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

// Plays a reading screen that accepts any menu action and notes the ones it is given, without
// carrying them out.
class AppResponder : public qx::ui::EditMenuResponder {
 public:
  bool canPerformAction(const std::string&) override { return true; }
  void performAction(const std::string& action) override { actions.push_back(action); }
  std::vector<std::string> actions;
};

// Pairs each public setter with the selection controller's field through member pointers, so a new
// switch needs one more row only.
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
    // Off and then on: a setter that did nothing would fail one of the two checks whatever the
    // field held before.
    EXPECT_FALSE(sel().*r.field);
    (scene_.get()->*r.set)(true);
    EXPECT_TRUE(sel().*r.field);
  }
}

TEST_F(AnnotationsTest, AMenuItemOfTheSelectionMenuMakesTheAnnotation) {
  OpenWords();
  SelectWord(1);
  // Selecting a word has given the menu a responder. Acting through it takes the path of a tapped
  // menu item instead of calling the controller directly.
  qx::ui::EditMenuResponder* r = EditMenu::shared().firstResponder();
  ASSERT_NE(nullptr, r);
  EXPECT_TRUE(scene_->canPerformAction("underlineMenuItem:"));
  // A name the scene does not know is refused, so the check above is not met by a plain yes to
  // everything.
  EXPECT_FALSE(scene_->canPerformAction("formatDiskMenuItem:"));
  r->performAction("underlineMenuItem:");
  EXPECT_EQ(std::vector<int>{1}, reports_.codes);
  EXPECT_EQ(1, Stored(1));
}

TEST_F(AnnotationsTest, TheReadingScreensResponderTakesTheMenu) {
  OpenWords();
  AppResponder app;
  // Set before the word is selected, since the selection is what brings up the menu and chooses
  // its responder.
  scene_->setResponder(&app);
  SelectWord(1);
  EXPECT_TRUE(EditMenu::shared().isFirstResponder(&app));
  EXPECT_TRUE(scene_->canPerformAction("highlightMenuItem:"));
  // The screen hands the item back to the scene, which carries it out.
  scene_->performMenuAction("highlightMenuItem:");
  EXPECT_EQ(std::vector<int>{0}, reports_.codes);
  // `app` lives only as long as this test body, while the menu and the scene outlive it, so both
  // must let go of it before the end.
  EditMenu::shared().resignFirstResponder(&app);
  scene_->setResponder(nullptr);
}

}  // namespace
}  // namespace doccontroller_test
