// An EPUB book through the kit's public scene: it opens in the reflow view, pages forward from
// its first page to its last and back over the same (chapter, page) list with the neighbours
// drawn on the loading queue, answers its position and is searched to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "platform/foundation/runloop.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Rect;
using Place = std::pair<int, int>;

// Drives a whole reader scene in a window and checks which (chapter, page) it shows after each
// move. A test opens a generated book through OpenBook, moves through the view or by a position,
// lets the queues and the main loop run, then reads the place back from the controller. Turns are
// asked of the active view, while the place comes from the controller's page data, so the two must
// agree. The accessors give null while there is no scene, and the scene must be opened before a
// turn is tried.
class EPubScene : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ASSERT_TRUE(epub_test::StartKit());
    epub_test::ResetSettings();
  }
  void TearDown() override {
    // The scene closes and goes before the window that shows its view and before the shared
    // director. The null check covers a test that ended before creating one.
    if (scene_) scene_->close();
    scene_.reset();
    window_.reset();
    QXKDirector::releaseSharedDirector();
    epub_test::ResetSettings();
    UITest::TearDown();
  }
  // A failed assertion here leaves only this helper, not the calling test, so callers check the
  // view or engine themselves before using it.
  void OpenBook(const std::string& name) {
    scene_ = NuvraKitScene::create();
    ASSERT_EQ(QXKOpenOK, scene_->open(epub_test::Book(name), QXKDocEPUB));
    window_ = ShowWindow();
    window_->addSubview(scene_->getNuvraKitView());
    scene_->setNuvraKitViewFrame(Rect(0, 0, 320, 480));
    scene_->updateView();
    Settle();
  }
  // Each round waits for the drawing queues first, then runs what they left for the main loop.
  // That work can queue more drawing, hence several rounds.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      if (auto* v = dynamic_cast<QXKReadingFixedDocView*>(view()))
        v->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
      if (controller()) controller()->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      qx::RunLoop::Main().RunPending();
    }
  }
  QXKScene* scene() const { return scene_ ? scene_->internalScene() : nullptr; }
  QXKDocController* controller() const {
    return scene() ? static_cast<QXKDocController*>(scene()->docController()) : nullptr;
  }
  QXKReadingDocView* view() const { return scene() ? scene()->getActiveDocView() : nullptr; }
  QXKEPubEngine* engine() const {
    return scene() ? dynamic_cast<QXKEPubEngine*>(scene()->getDocEngine()) : nullptr;
  }
  /// The (chapter, page) the controller shows.
  Place Shown() const {
    auto* d = controller() ? dynamic_cast<const QXKEPubDocPageData*>(
                                 controller()->currentDocPageData())
                           : nullptr;
    // Real places count from 1, so (0, 0) can't be mistaken for a shown page.
    return d ? epub_test::Place(*d) : Place(0, 0);
  }
  bool CanTurn(bool forward) const {
    QXKDocPageGroupView* cell = view()->getCurrentReadingPageView();
    // Without a current page the answer is no, which also ends the paging loops.
    if (!cell) return false;
    return forward ? view()->readingDocDelegate->canPageNextfrom(cell)
                   : view()->readingDocDelegate->canPagePreviousfrom(cell);
  }

  std::shared_ptr<NuvraKitScene> scene_;
  std::shared_ptr<qx::ui::Window> window_;
};

TEST_F(EPubScene, PagesForwardToTheEndAndBackOverTheSamePages) {
  OpenBook("four_chapters.epub");
  ASSERT_NE(nullptr, view());
  EXPECT_STREQ("QXKReadingReflowDocView", view()->className());
  ASSERT_NE(nullptr, engine());
  ASSERT_EQ(Place(1, 1), Shown());

  std::vector<Place> forward{Shown()};
  while (CanTurn(true)) {
    view()->scrollToNextPage();
    Settle();
    // A turn that changes nothing fails here at once instead of repeating until the size limit.
    ASSERT_NE(forward.back(), Shown());
    forward.push_back(Shown());
    ASSERT_LT(forward.size(), 400u);
  }
  // Starts at the last page, where the forward walk stopped, so the reversed list has the same
  // ends as the forward one.
  std::vector<Place> backward{Shown()};
  while (CanTurn(false)) {
    view()->scrollToPreviousPage();
    Settle();
    ASSERT_NE(backward.back(), Shown());
    backward.push_back(Shown());
    ASSERT_LT(backward.size(), 400u);
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);

  // Every page of every chapter, in order: each chapter from 1 to its page count.
  ASSERT_FALSE(forward.empty());
  EXPECT_EQ(4, forward.back().first);
  const auto inFirst = [](const Place& p) { return p.first == 1; };
  EXPECT_GT(std::count_if(forward.begin(), forward.end(), inFirst), 2);
  for (size_t i = 1; i < forward.size(); ++i) {
    const Place& a = forward[i - 1];
    const Place& b = forward[i];
    // After (1, 3) only (1, 4) or (2, 1) may follow, so a skipped page or chapter shows up.
    if (a.first == b.first) EXPECT_EQ(a.second + 1, b.second) << i;
    else EXPECT_EQ(Place(a.first + 1, 1), b) << i;
  }
  EXPECT_LE(engine()->pages()->chapterParsed().size(), QXKEPubPage::kMaxParsedChapters);
}

TEST_F(EPubScene, AnswersItsPositionGoesToPercentAndIsSearched) {
  OpenBook("four_chapters.epub");
  ASSERT_NE(nullptr, engine());
  QXKDictionary end;
  scene_->getPosfromPercent(1.0f, &end);
  scene_->gotoPosition(end);
  Settle();
  EXPECT_EQ(4, Shown().first);
  EXPECT_FALSE(CanTurn(true));
  QXKDictionary position;
  scene_->getCurrentPosition(&position);
  EXPECT_EQ(4, position["page"].integer());
  EXPECT_NEAR(1.0, position["percent"].number(), 1e-6);
  EXPECT_NEAR(1.0, position["flowScale"].number(), 1e-6);

  QXKDictionary request{{"title", "hello"}};
  int steps = 0, hits = 0;
  // The same dictionary goes back in at each step and carries the end flag out. The step limit
  // keeps a search that never ends from hanging the test.
  while (!request["isEnd"].number() && steps < 500) {
    scene_->searchingFor(&request);
    ++steps;
    auto results = request.find("searchResultsArray");
    if (results != request.end())
      hits += static_cast<int>(std::get<QXKArray>(results->second.v).size());
  }
  EXPECT_TRUE(request["isEnd"].number());
  EXPECT_EQ(1, hits);
}

TEST_F(EPubScene, TurnsBackAcrossChaptersWhileTheLoadingQueueDrawsNeighbours) {
  OpenBook("four_chapters.epub");
  ASSERT_NE(nullptr, engine());
  auto* v = dynamic_cast<QXKReadingFixedDocView*>(view());
  ASSERT_NE(nullptr, v);
  // A fixed seed repeats the same choices on each run, though the queue's own timing may still
  // vary.
  std::mt19937 rng(148);
  // Sixty here through the views; the pages' own test turns back two hundred times.
  for (int i = 0; i < 60; ++i) {
    // Cycles through chapters 2, 3, 4, so there is a chapter before it and turning back from page
    // 1 must cross into it.
    const int from = 2 + i % 3;
    // Going there while the queue may still draw the neighbours of the page turned to last.
    scene_->gotoPosition({{"chapter", from}, {"page", 1}, {"percent", 0.0}});
    // About half the rounds run main-loop work before the wait below, the others only after it,
    // which varies the order.
    if (rng() % 2) qx::RunLoop::Main().RunPending();
    // The view turns only to a neighbour it holds.
    v->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
    qx::RunLoop::Main().RunPending();
    ASSERT_EQ(Place(from, 1), Shown()) << i;
    view()->scrollToPreviousPage();
    qx::RunLoop::Main().RunPending();
    const Place back = Shown();
    ASSERT_EQ(from - 1, back.first) << i;
    ASSERT_GE(back.second, 1) << i;
    ASSERT_LE(engine()->pages()->chapterParsed().size(), QXKEPubPage::kMaxParsedChapters);
  }
  Settle();
}

TEST_F(EPubScene, AZipThatIsNoBookDoesNotOpen) {
  // OpenBook asserts success, so the scene is made directly here. TearDown closes it a second
  // time.
  scene_ = NuvraKitScene::create();
  EXPECT_EQ(QXKOpenFailed, scene_->open(epub_test::Book("not_epub.epub"), QXKDocEPUB));
  scene_->close();
}

}  // namespace
