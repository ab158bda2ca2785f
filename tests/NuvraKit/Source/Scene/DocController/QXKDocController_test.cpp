// The controller over a generated PDF through the public scene: the first drawing, tap turns
// to the last page and its prompt on a tablet and a phone, two-page spreads, positions,
// bookmark records, crops, the light degree, and closing while renders are queued.
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

// One tap 28 points from the right edge of a 768-point page goes from page 1 to page 2. The
// drawing count is read before any tap, so opening alone must give exactly one drawing. The golden
// is rendered at scale 2.
TEST_F(DocControllerTest, FirstDrawingAndATapToPageTwo) {
  Open(MakeBook(10), {768, 1004});
  EXPECT_EQ(1, delegate_.drawings);
  EXPECT_EQ(1, CurrentPage());
  EXPECT_EQ(1, ShownPage());
  Tap({740, 500});
  Settle();
  EXPECT_EQ(2, CurrentPage());
  EXPECT_EQ(2, ShownPage());
  EXPECT_EQ(0, delegate_.taps) << "an edge tap turns and goes no further";
  qx::ui::ImagePtr img = qx::ui::RenderView(*scene()->getView(), 2);
  ASSERT_NE(nullptr, img);
  qx::ui::test::ExpectMatchesGolden(*img, "doccontroller_page2.png");
}

TEST_F(DocControllerTest, TapsTurnToTheLastPageOnEveryProfile) {
  struct Case {
    const char* name;
    bool phone;
    Size size;
  };
  const Case kCases[] = {
      {"tablet", false, {768, 1004}},
      {"phone", true, {320, 548}},
  };
  std::string book = MakeBook(10);
  // Each pass sets its own screen profile before Open, so no case depends on the one that ran
  // before it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.phone)
      qx::ui::Screen::usePhone(true, 2);
    else
      qx::ui::Screen::set({768, 1024}, 2);
    Open(book, c.size);
    // The lists start with the page before any tap, so nine taps give the ten entries 1 to 10.
    std::vector<int> pages{CurrentPage()}, shown{ShownPage()};
    for (int i = 0; i < 9; ++i) {
      Tap({c.size.width - 10, c.size.height / 2});
      Settle();
      pages.push_back(CurrentPage());
      shown.push_back(ShownPage());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), pages);
    EXPECT_EQ(pages, shown);
    EXPECT_EQ(0, Prompts());
    // Two more taps at the edge while page 10 is current: the page stays at 10 and the second tap
    // adds no second prompt.
    Tap({c.size.width - 10, c.size.height / 2});
    Settle();
    Tap({c.size.width - 10, c.size.height / 2});
    Settle();
    EXPECT_EQ(10, CurrentPage());
    EXPECT_EQ(1, Prompts()) << "one last-page prompt however often";
    // Two seconds on the loop are enough for the prompt to leave by itself, with page 10 still
    // shown.
    Advance(2);
    EXPECT_EQ(0, Prompts());
    EXPECT_EQ(10, ShownPage());
  }
}

TEST_F(DocControllerTest, TwoPageSpreads) {
  struct Case {
    const char* name;
    int layout, page;
    int left, right, current;
  };
  // Layout 2 pairs an odd page with the even one after it, so asking for page 4 gives 3 and 4.
  // Layout 3 puts page 1 alone on the right, which with ten pages leaves page 10 alone on the
  // left. An empty side reads -1 on the left and 0 on the right. The current page is the left one,
  // or the right one where the left is empty.
  const Case kCases[] = {
      {"layout 2, next to last", 2, 9, 9, 10, 9},
      {"layout 2, even page pairs with the odd before it", 2, 4, 3, 4, 3},
      {"layout 3, first page alone on the right", 3, 1, -1, 1, 1},
      {"layout 3, last page alone on the left", 3, 10, 10, 0, 10},
  };
  std::string book = MakeBook(10);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(book, {1024, 748}, c.layout);
    controller()->gotoPosition({{"page", c.page}});
    Settle();
    EXPECT_EQ(c.left, PageOf(fixed()->getImageViewFirst()));
    EXPECT_EQ(c.right, PageOf(fixed()->getImageViewSecond()));
    EXPECT_EQ(c.current, CurrentPage());
  }
}

// Through the public scene, as the reading screen asks: a jump redraws.
TEST_F(DocControllerTest, PositionsGoAndComeBack) {
  Open(MakeBook(10), {768, 1004});
  QXKDictionary first;
  // The opening position is kept because it is fed back below: what the scene hands out must also
  // be accepted by gotoPosition.
  scene_->getCurrentPosition(&first);
  EXPECT_EQ(0.0, first["percent"].number());
  EXPECT_EQ(1, first["page"].integer());
  EXPECT_FALSE(first["hasBookMark"].number());

  struct Case {
    const char* name;
    QXKDictionary position;
    int page;
  };
  // The bookmark record names two pages, pageNo 7 and page 2. With bookMark set, pageNo wins.
  const Case kCases[] = {
      {"plain page", {{"page", 6}}, 6},
      {"bookmark record goes by pageNo",
       {{"bookMark", true}, {"pageNo", 7}, {"paraIndex", 3}, {"page", 2}},
       7},
      {"the first page's own position", first, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Counted afresh before each jump, so the check below demands exactly one drawing per jump,
    // also for the last case that returns to page 1.
    int before = delegate_.drawings;
    scene_->gotoPosition(c.position);
    Settle();
    EXPECT_EQ(c.page, CurrentPage());
    EXPECT_EQ(c.page, ShownPage());
    EXPECT_EQ(before + 1, delegate_.drawings);
  }
  QXKDictionary last;
  scene_->getPosfromPercent(1.0f, &last);
  EXPECT_EQ(10, last["page"].integer());
  // There is no Settle here: the current page must already be 10 when gotoPosition returns.
  scene_->gotoPosition(last);
  EXPECT_EQ(10, CurrentPage());
}

TEST_F(DocControllerTest, AnimationTypeFollowsZoomAndLayout) {
  struct Case {
    const char* name;
    int layout, setting;
    bool zoomed;
    int expect;
  };
  // The setting counts only in layout 0 without zoom. Layout 1 turns setting 1 into 2, and zoom
  // turns setting 0 into 2, so even a reader who switched animation off gets type 2 while zoomed.
  const Case kCases[] = {
      {"settings decide", 0, 1, false, 1},
      {"layout 1 slides", 1, 1, false, 2},
      {"zoomed slides", 0, 0, true, 2},
      {"no animation", 0, 0, false, 0},
  };
  std::string book = MakeBook(3);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) { v.animationType = c.setting; });
    Open(book, {768, 1004}, c.layout);
    if (c.zoomed) {
      fixed()->setZoomScale(2.0);
      // The end of the zoom is reported by hand, with the same scale the view was just given,
      // because no gesture takes place here.
      controller()->scrollViewDidEndZooming(*fixed(), fixed()->getAnimationView(), 2.0);
    }
    EXPECT_EQ(c.expect, controller()->getPageAnimationType());
  }
}

TEST_F(DocControllerTest, CropsShapeThePagesButNotAWholePagePicture) {
  Open(MakeBook(3), {768, 1004});
  NuvraKitCropsInfo crops;
  crops.eCropsType = 2;
  // Page units count upwards from the bottom left, so y 396 to 792 is the upper half of a page 792
  // high, and x 0 to 306 the left half of its 612.
  crops.rcCropsOdd = Rect(0, 396, 306, 396);  // the top left quarter, in page units
  controller()->setCropsInfo(crops);
  // The crops are set first and the view updated after, then Settle lets the redraw finish before
  // the shown page's data is read.
  scene_->updateView();
  Settle();
  EXPECT_EQ(Rect(0, 396, 306, 396), controller()->getPageRect(1, 2));
  std::shared_ptr<const QXKDocPageData> shown = fixed()->getImageViewFirst()->docPageData();
  ASSERT_NE(nullptr, shown);
  EXPECT_NEAR(306.0 / 396, shown->rcViewMinimumPage.width() / shown->rcViewMinimumPage.height(),
              0.005)
      << "the cropped page's shape";
  // The size is asked for in points. At scale 2, 306 x 396 points become the 612 x 792 pixels
  // expected below.
  qx::ui::ImagePtr whole = controller()->getPageImage(1, {306, 396});
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(612, whole->pixelWidth()) << "the whole page at the screen's scale";
  EXPECT_EQ(792, whole->pixelHeight());
  EXPECT_EQ(0, scene()->getDocEngine()->cropsInfo().eCropsType) << "crops are cleared for it";
}

TEST_F(DocControllerTest, LightDegreeReachesTheVeilAndTheApplication) {
  // The saved value starts at -1, which is no light degree used here, so a call that never arrives
  // shows up as a failure.
  struct Recorder : Delegate {
    void saveLightDegree(float d) override { saved = d; }
    float saved = -1;
  } recorder;
  Open(MakeBook(2), {768, 1004});
  scene_->setDelegate(&recorder);
  controller()->setLightDegree(0.6f);
  // The veil's alpha is one minus the degree: 1 - 0.6 = 0.4. The tolerance is there because 0.6f
  // is not exactly 0.6.
  EXPECT_NEAR(0.4, scene()->veil()->backgroundColor().a(), 1e-6);
  controller()->saveLightDegree(0.6f);
  EXPECT_FLOAT_EQ(0.6f, recorder.saved);
  // The recorder is a local of this test, while the scene is still open and holds its address. The
  // fixture's delegate goes back before the recorder is destroyed.
  scene_->setDelegate(&delegate_);
}

// Work is put on two queues and the scene is closed at once, without a Settle between. How far the
// renders have come differs from pass to pass, hence the hundred repeats.
TEST_F(DocControllerTest, ClosingWithRendersQueuedDrawsNothingAfter) {
  std::string book = MakeBook(6);
  qx::ui::Screen::set({240, 320}, 1);  // small pages: the loop is about timing, not pixels
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    Open(book, {240, 320});
    Tap({230, 160});  // a turn queues neighbour renders on the view's loading queue
    fixed()->setZoomScale(2.0);
    controller()->scrollViewDidEndZooming(*fixed(), fixed()->getAnimationView(), 2.0);
    controller()->delayDrawingFastMoving();  // a part render on the controller's queue
    controller()->cleanCachePageData();
    // Taken right before Close, so a drawing reported from here on makes the counts differ.
    const int drawings = delegate_.drawings;
    Close();
    // The main loop runs for a second after closing, so that whatever the queues had posted to it
    // gets its chance to run while the test is still watching.
    qx::RunLoop::Main().RunFor(1.0);
    EXPECT_EQ(drawings, delegate_.drawings);
    EXPECT_EQ(0u, QXKDirector::sharedDirector()->sceneCount());
  }
}

}  // namespace
}  // namespace doccontroller_test
