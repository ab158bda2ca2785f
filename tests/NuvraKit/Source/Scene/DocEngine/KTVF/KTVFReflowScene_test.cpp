// Marks made on a reflowed page of a KTVF book through the kit's public scene: a highlight is
// stored with its flow reference, written into the book at close and drawn again, after the
// book reopens, over the word's own boxes on the reflowed page; a note takes the fixed page and
// point of its flow position and its bubble points at its word.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "NuvraKit/Source/Scene/DocController/QXKAnnotationController.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFlow.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "platform/ui/editmenu.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"

namespace {

using doccontroller_test::Point;
using doccontroller_test::Rect;

// "paper north quiet" is paragraph 1, on the first reflowed page.
constexpr uint32_t kPara = 1;

class KTVFReflowScene : public doccontroller_test::DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    ASSERT_TRUE(ktvf_test::StartKit());
    QXKKTVFEngine::registerMaker();
    qx::ui::EditMenu::reset();
    qx::ui::Screen::usePhone(true, 2);
    // The book is written at close: a copy of its own, not the shared fixture, known to the
    // kit's store by its name.
    ASSERT_EQ(0, mkdir((root_ / "Documents").c_str(), 0700));
    book_ = root_ / "Documents/reflow.ktvf";
    ASSERT_TRUE(qx::test::WriteFile(
        book_, qx::test::ReadFile(ktvf_test::Book("reader_v12.ktvf"))));
    ASSERT_EQ(SQLITE_OK, sqlite3_open((root_ / "Book.db").c_str(), &db_));
    const std::string schema =
        qx::test::ReadFile(qx::test::SourceDir() + "/iphone/Resources/BookDatabase_v1_0.sql") +
        "INSERT INTO FileInfo (FilePath) VALUES ('reflow.ktvf');";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr));
    QXKDataBase::createDatabase(db_, &lock_);
  }
  void TearDown() override {
    qx::ui::EditMenu::reset();
    DocControllerTest::TearDown();
    QXKDataBase::createDatabase(nullptr, nullptr);
    sqlite3_close(db_);
    qx::ui::Screen::reset();
  }

  void OpenReflowed(doccontroller_test::Size size = {320, 480}) {
    Open(book_, size, 0, QXKDocKTVF);
    ASSERT_NE(nullptr, engine());
    ASSERT_EQ(engine()->getCurrentStrategy(), QXKStrategyReflow);
    ASSERT_NE(nullptr, Page());
  }
  QXKKTVFEngine* engine() const {
    return scene() ? dynamic_cast<QXKKTVFEngine*>(scene()->getDocEngine()) : nullptr;
  }
  QXKDocPageView* Page() const {
    QXKDocPageView* page = fixed() ? fixed()->getImageViewFirst() : nullptr;
    return page && page->docPageData() ? page : nullptr;
  }
  /// The box of element `elem` of paragraph kPara on the shown page, in the page image's units.
  Rect Elem(uint32_t elem) {
    Rect rc;
    EXPECT_TRUE(engine()->getRectfromAnn(QXKRefPosObject(0, 1, 0, kPara, elem),
                                         *Page()->docPageData(), &rc));
    return rc;
  }
  /// Long-presses "paper" and picks `action` from the menu.
  void Mark(const char* action) {
    const Rect r = Elem(1);
    const Point at(r.midX(), r.midY());
    controller()->longTap(Page()->convertPointTo(at, scene()->getView().get()));
    ASSERT_EQ(controller()->getSelectText(), "paper");
    controller()->performMenuAction(action);
  }
  std::vector<AnnotationView*> ViewsOver(QXKDocPageView* page) {
    return controller()->annotationController()->viewsForKey(QXKDocController::keyFor(page));
  }

  std::string book_;
  sqlite3* db_ = nullptr;
  std::mutex lock_;
};

TEST_F(KTVFReflowScene, AHighlightIsKeptInTheBookAndDrawnOverItsWordAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenReflowed());
  // "paper": from its first letter's left to its last letter's right.
  const Rect first = Elem(0), last = Elem(4);
  ASSERT_GT(last.maxX(), first.x());
  ASSERT_NO_FATAL_FAILURE(Mark("highlightMenuItem:"));
  Close();

  // The book carries it, by flow reference.
  {
    std::unique_ptr<QXKDocEngine> reader = QXKDocEngine::createEngineWithType(QXKDocKTVF);
    ASSERT_EQ(QXKOpenOK, reader->openBookfromPath(book_));
    auto* holder = dynamic_cast<QXKKTVFAnnotation*>(reader->annotation());
    ASSERT_NE(nullptr, holder);
    std::unique_ptr<QXKAnnotationObjects> stored = holder->parserExtentionData();
    ASSERT_NE(nullptr, stored);
    int highlights = 0;
    for (const auto& a : stored->annObjects()) {
      auto* t = dynamic_cast<const QXKAnnTextBlockObject*>(a.get());
      if (!t || t->nType != QXKAnnHighlight) continue;
      ++highlights;
      ASSERT_TRUE(t->refObject && t->refObject->startPos && t->refObject->endPos);
      EXPECT_EQ(t->refObject->startPos->nParaIndex, kPara);
      EXPECT_EQ(t->refObject->startPos->nParaElemIndex, 0u);
      EXPECT_EQ(t->refObject->endPos->nParaIndex, kPara);
      EXPECT_EQ(t->refObject->endPos->nParaElemIndex, 4u);
    }
    EXPECT_EQ(highlights, 1);
    reader->closeBook();
  }

  // Reopened, the display pass draws it from the store over the word as laid out now.
  ASSERT_NO_FATAL_FAILURE(OpenReflowed());
  Advance(0.2);
  QXKDocPageView* page = Page();
  AnnotationView* shown = nullptr;
  for (AnnotationView* v : ViewsOver(page))
    if (v->dataObject() && v->dataObject()->nType == QXKAnnHighlight) shown = v;
  ASSERT_NE(nullptr, shown);
  const std::vector<Rect>& rects = shown->dataObject()->dataArray;
  ASSERT_FALSE(rects.empty());
  Rect box = rects.front();
  for (const Rect& r : rects) box = box.unionWith(r);
  const Rect drawn = page->convertRectFrom(box, page->superview());
  EXPECT_NEAR(drawn.x(), first.x(), 1.0);
  EXPECT_NEAR(drawn.maxX(), last.maxX(), 1.0);
  EXPECT_LE(drawn.y(), first.midY());
  EXPECT_GE(drawn.maxY(), first.midY());
  EXPECT_EQ(engine()->heldPageCount(), 0);
}

TEST_F(KTVFReflowScene, ANoteTakesTheFixedPlaceOfItsWordAndPointsAtIt) {
  ASSERT_NO_FATAL_FAILURE(OpenReflowed());
  ASSERT_NO_FATAL_FAILURE(Mark("noteMenuItem:"));
  QXKDocPageView* page = Page();
  const QXKAnnNoteObject* note = nullptr;
  for (AnnotationView* v : ViewsOver(page))
    if (auto* n = dynamic_cast<const QXKAnnNoteObject*>(v->dataObject())) note = n;
  ASSERT_NE(nullptr, note);
  EXPECT_EQ(note->nParaIndex, kPara);
  EXPECT_EQ(note->nElemIndex, 0u);

  // Its fixed place: page 1, where "paper" begins (x 200 of the page, above its baseline 420).
  int fixedPage = 0;
  Point fixedPoint;
  ASSERT_TRUE(engine()->getPointfromAnn(QXKRefPosObject(0, 1, 0, kPara, 0),
                                        *page->docPageData(), &fixedPage, &fixedPoint));
  EXPECT_EQ(note->nPageNumber, 1);
  EXPECT_EQ(note->nPageNumber, fixedPage);
  EXPECT_DOUBLE_EQ(note->ptPosition.x, fixedPoint.x);
  EXPECT_DOUBLE_EQ(note->ptPosition.y, fixedPoint.y);
  EXPECT_NEAR(note->ptPosition.x, 200, 1.0);
  EXPECT_LT(note->ptPosition.y, 420);

  // The bubble's anchor on the reflowed page is the word's first letter.
  QXKDocPageGroupView* cell = fixed()->getCurrentReadingPageView();
  ASSERT_NE(nullptr, cell);
  Point anchor;
  ASSERT_TRUE(controller()->getNotePosition(*note, cell, &anchor));
  const Point expected = cell->convertPointFrom(Elem(0).origin, page);
  EXPECT_NEAR(anchor.x, expected.x, 1.0);
  EXPECT_NEAR(anchor.y, expected.y, Elem(0).height());
}

// A reflowed page may begin on one fixed page and run into the next: it shows the marks of
// what it holds, not of the fixed page it reports.
TEST_F(KTVFReflowScene, APageShowsTheMarksOfTheNextFixedPageItHolds) {
  ASSERT_NO_FATAL_FAILURE(OpenReflowed({768, 1004}));
  QXKDocPageView* page = Page();
  ASSERT_EQ(page->docPageData()->nPageNumber, 1);
  auto shown = std::dynamic_pointer_cast<const QXKKTVFDocPageData>(page->docPageData());
  ASSERT_NE(nullptr, shown);
  // Paragraph 5 is "paper north quiet" of fixed page 2.
  ASSERT_GT(shown->posEnd.nParaIndex, 5u);
  QXKAnnHighlightObject mark;
  QXKRefContentObject range;
  range.startPos = QXKRefPosObject(201, 2, 0, 5, 0);
  range.endPos = QXKRefPosObject(201, 2, 4, 5, 4);
  mark.refObject = range;
  mark.nPageNumber = 2;
  ASSERT_TRUE(engine()->annotation()->addAnnot(&mark));

  controller()->getPagesAnnoInfoByDocPage(page);
  const QXKAnnotationObject* drawn = nullptr;
  for (AnnotationView* v : ViewsOver(page))
    if (v->dataObject() && v->dataObject()->nType == QXKAnnHighlight) drawn = v->dataObject();
  ASSERT_NE(nullptr, drawn);
  EXPECT_FALSE(drawn->dataArray.empty());
}

}  // namespace
