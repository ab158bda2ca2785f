// The internal and public scenes over small engines of the test's own: open results, the views
// built per strategy, taps routed by area, the brightness veil, the prompt shown once, the
// outline reported to the delegate, and closing that releases once and empties the director.
#include "NuvraKit/Source/Scene/QXKScene.h"

#include <gtest/gtest.h>

#include <atomic>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"

namespace {

// KTVF: both strategies, PDF: fixed only, TXT: reflow only; EPUB has no engine. Every engine
// opens with the result the path names: "fail" fails, "password" wants the password "secret".
class SceneEngine : public QXKDocEngine {
 public:
  // A null strategy marks a kind of view the engine does not offer. The ten pages are what turns
  // 0.5 into page 5 in the frame test.
  SceneEngine(bool fixed, bool flow) {
    setStrategies(fixed ? std::make_unique<QXKDocFixed>() : nullptr,
                  flow ? std::make_unique<QXKDocFlow>() : nullptr);
    setNTotalPageNumber(10);
  }
  using QXKDocEngine::openBookfromPath;
  // The code pointer must be null or point to a std::string, since it is cast unchecked. The words
  // are looked for anywhere in the path, and "fail" wins over "password".
  QXKOpenResult openBookfromPath(const std::string& path, const void* code) override {
    const auto* password = static_cast<const std::string*>(code);
    if (path.find("fail") != std::string::npos) return QXKOpenFailed;
    if (path.find("password") != std::string::npos && !(password && *password == "secret"))
      return QXKOpenNeedsPassword;
    // The password has been settled above, so the base class is given none.
    return QXKDocEngine::openBookfromPath(path, nullptr);
  }
  // An empty outline is enough, as the tests count its completion and not its entries.
  void createDocCatalog() override { setDocCatalog(std::make_unique<QXKDocCatalog>()); }
};

class Delegate : public NuvraKitSceneDelegate {
 public:
  void singleTap(qx::ui::Point p) override {
    ++taps;
    last = p;
  }
  void completedCatalog() override { ++catalogs; }
  void saveAnnData(const QXKDictionary&) override { ++saves; }
  int taps = 0, saves = 0;
  // Atomic because the outline may be completed off the test's thread; the outline test calls
  // waitForOutline() before reading it.
  std::atomic<int> catalogs{0};
  qx::ui::Point last;
};

class SceneTest : public qx::test::LoopTest {
 protected:
  static void SetUpTestSuite() {
    QXKDocEngine::registerEngineMaker(QXKDocKTVF, [] { return std::make_unique<SceneEngine>(true, true); });
    QXKDocEngine::registerEngineMaker(QXKDocPDF, [] { return std::make_unique<SceneEngine>(true, false); });
    QXKDocEngine::registerEngineMaker(QXKDocTXT, [] { return std::make_unique<SceneEngine>(false, true); });
    // A maker that returns null is how a kind without an engine is set up, and open() then answers
    // QXKOpenNoEngine.
    QXKDocEngine::registerEngineMaker(QXKDocEPUB, [] { return nullptr; });
  }
  void SetUp() override {
    LoopTest::SetUp();
    qx::SetDataRoot(root_.path());
    // Settings left in memory are dropped after the data root moves to the temporary folder, so
    // each test starts from the values below. The tap tests rely on the 400 x 600 area.
    QXKSettingData::destroy();
    QXKSettingData::change([](QXKSettingValues& v) {
      v.setBoundryRect(qx::ui::Rect(0, 0, 400, 600));
      v.bEnableHorizontalPage = true;
      v.bEnableVerticalPage = false;
    });
  }
  void TearDown() override {
    // The director goes before the settings, so scenes it may still hold are not left without
    // them.
    QXKDirector::releaseSharedDirector();
    QXKSettingData::destroy();
    LoopTest::TearDown();
  }
  std::string book(const char* name) { return root_.path() + "/" + name; }
  qx::test::TempDir root_;
};

TEST_F(SceneTest, OpenResults) {
  struct Case {
    const char* name;
    const char* file;
    QXKDocFormat type;
    const char* password;  // null: the open without one
    QXKOpenResult result;
  };
  const Case kCases[] = {
      {"no engine for the kind", "a.epub", QXKDocEPUB, nullptr, QXKOpenNoEngine},
      {"the engine cannot open it", "fail.pdf", QXKDocPDF, nullptr, QXKOpenFailed},
      {"a password is needed", "password.pdf", QXKDocPDF, nullptr, QXKOpenNeedsPassword},
      {"a wrong password is needed again", "password.pdf", QXKDocPDF, "nope", QXKOpenNeedsPassword},
      {"the right password opens", "password.pdf", QXKDocPDF, "secret", QXKOpenOK},
      {"opened", "a.pdf", QXKDocPDF, nullptr, QXKOpenOK},
  };
  // The values the public scene has always documented.
  EXPECT_EQ(0, QXKOpenOK);
  EXPECT_EQ(1, QXKOpenFailed);
  EXPECT_EQ(2, QXKOpenNeedsPassword);
  EXPECT_EQ(4, QXKOpenNoEngine);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case, so a refused password cannot carry over into the next one.
    auto scene = NuvraKitScene::create();
    EXPECT_EQ(c.result, c.password ? scene->open(book(c.file), c.type, c.password)
                                   : scene->open(book(c.file), c.type));
    EXPECT_EQ(c.result == QXKOpenOK, scene->getNuvraKitView() != nullptr);
    // The count of 1 or 0 holds for each case in turn because close() at the end of the loop takes
    // the scene out of the director again.
    EXPECT_EQ(c.result == QXKOpenOK ? 1u : 0u, QXKDirector::sharedDirector()->sceneCount());
    // The format is optional, and an empty optional equals no value, so a failed open must compare
    // false here.
    EXPECT_EQ(c.result == QXKOpenOK, scene->docFormat() == c.type);
    scene->close();
  }
}

TEST_F(SceneTest, FailedOpenLeavesEveryCallANoOp) {
  auto scene = NuvraKitScene::create();
  ASSERT_EQ(QXKOpenNoEngine, scene->open(book("a.epub"), QXKDocEPUB));
  QXKDictionary position{{"page", 3}};
  scene->gotoPosition(position);
  QXKDictionary filled;
  // A dictionary passed in for filling must come back as it was: this one stays empty, and the one
  // below keeps its own page 2 without gaining a key.
  scene->getCurrentPosition(&filled);
  EXPECT_TRUE(filled.empty());
  EXPECT_EQ(nullptr, scene->getCatalog());
  qx::ui::Rect rc = scene->getPageRect(1, 0);
  EXPECT_EQ(0, rc.size.width);
  EXPECT_FALSE(scene->canSwitchStrategy());
  EXPECT_EQ(nullptr, scene->getNuvraKitView());
  EXPECT_FALSE(scene->docFormat().has_value());
  EXPECT_EQ("", scene->getSelectText());
  EXPECT_EQ(nullptr, scene->annotationListDelegate());
  EXPECT_EQ(nullptr, scene->getAnnotationViewController());
  EXPECT_EQ(nullptr, scene->getPageImage(1, {100, 100}));
  QXKDictionary asked{{"page", 2}};
  scene->getPosfromPagesInfo({0, 10, 20}, &asked);
  EXPECT_EQ(1u, asked.size());
  EXPECT_EQ(2, asked["page"].integer());
  scene->setCropsInfo(NuvraKitCropsInfo());
  scene->startProcessPagesBreak();
  scene->cancelProcessPagesBreak();
  // Closing a scene that never opened must be harmless too, and the director must not have counted
  // it.
  scene->close();
  EXPECT_EQ(0u, QXKDirector::sharedDirector()->sceneCount());
}

TEST_F(SceneTest, ViewsPerStrategy) {
  struct Case {
    const char* name;
    QXKDocFormat type;
    QXKStrategyCode strategy;
    bool fixed;
    bool reflowShown;
  };
  // When an engine offers both strategies the fixed one is active first.
  const Case kCases[] = {
      {"both: the fixed view shows, reflow hidden", QXKDocKTVF, QXKStrategyFixed, true, false},
      {"fixed only", QXKDocPDF, QXKStrategyFixed, true, false},
      {"reflow only", QXKDocTXT, QXKStrategyReflow, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKScene scene(book("a.doc"), c.type);
    ASSERT_EQ(QXKOpenOK, scene.open());
    EXPECT_EQ(c.strategy, scene.getDocStrategy());
    ASSERT_TRUE(scene.getActiveDocView());
    // The class name is compared because the reflow view can also be held as a
    // QXKReadingFixedDocView, so a cast would not tell the two apart.
    EXPECT_EQ(c.fixed, std::string(scene.getActiveDocView()->className()) == "QXKReadingFixedDocView");
    EXPECT_EQ(c.type, scene.getActiveDocView()->nDocFormat);
    // The outline may still be in the making, so it is waited for before the scene goes out of
    // scope.
    scene.getDocEngine()->waitForOutline();
  }
  QXKScene both(book("b.doc"), QXKDocKTVF);
  ASSERT_EQ(QXKOpenOK, both.open());
  both.switchStrategy();  // the controller is absent: the views follow the engine's strategy
  both.setDocStrategy(QXKStrategyReflow);
  EXPECT_EQ(QXKStrategyReflow, both.getDocStrategy());
  EXPECT_EQ("QXKReadingReflowDocView", std::string(both.getActiveDocView()->className()));
}

TEST_F(SceneTest, TapsByArea) {
  struct Case {
    const char* name;
    qx::ui::Point p;
    std::vector<int> areas;
    int delegateTaps;
  };
  // Areas are 0 left, 1 right and 2 top. In the 400-wide view x = 40 is exactly a tenth and still
  // turns back. The top edge is asked about as well, but with horizontal paging it turns nothing,
  // so the tap goes on to the delegate.
  const Case kCases[] = {
      {"left tenth turns back", {40, 300}, {0}, 0},
      {"right edge turns on", {380, 300}, {1}, 0},
      {"top edge with horizontal paging goes on to the delegate", {200, 50}, {2}, 1},
      {"middle reaches the delegate", {200, 300}, {}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Delegate delegate;
    QXKScene scene(book("a.pdf"), QXKDocPDF);
    scene.setPublicDelegate(&delegate);
    ASSERT_EQ(QXKOpenOK, scene.open());
    scene.singleTapped(c.p);
    // areasAsked grows with each question put to the view, so comparing the whole list also shows
    // that no other area was tried.
    EXPECT_EQ(c.areas, scene.getActiveDocView()->areasAsked);
    EXPECT_EQ(c.delegateTaps, delegate.taps);
    if (c.delegateTaps) {
      EXPECT_DOUBLE_EQ(c.p.x, delegate.last.x);
    }
  }
}

// A desktop keyboard's arrow and page keys reach the scene's view and turn as a tap on
// that edge would.
TEST_F(SceneTest, KeysTurnAsATapOnThatEdge) {
  using qx::ui::Key;
  struct Case {
    const char* name;
    bool vertical, fromLeft;
    Key key;
    int area;
  };
  // Arrow keys and page keys part ways in a book paged from the left: Page Down moves on, which is
  // the left edge there (area 0), and Left still means the left edge. With vertical paging the
  // forward keys all go to the bottom edge (area 3), Right included.
  const Case kCases[] = {
      {"right turns on", false, false, Key::Right, 1},
      {"left turns back", false, false, Key::Left, 0},
      {"page down turns on", false, false, Key::PageDown, 1},
      {"page up turns back", false, false, Key::PageUp, 0},
      {"down turns on", false, false, Key::Down, 1},
      {"up turns back", false, false, Key::Up, 0},
      {"page down in a book paged from the left", false, true, Key::PageDown, 0},
      {"left in a book paged from the left", false, true, Key::Left, 0},
      {"page down paging vertically", true, false, Key::PageDown, 3},
      {"right paging vertically", true, false, Key::Right, 3},
      {"up paging vertically", true, false, Key::Up, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set before the scene is built, so that it opens with this paging direction.
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.bEnableHorizontalPage = !c.vertical;
      v.bEnableVerticalPage = c.vertical;
      v.bEnablePageLelf = c.fromLeft;
    });
    Delegate delegate;
    QXKScene scene(book("a.pdf"), QXKDocPDF);
    scene.setPublicDelegate(&delegate);
    ASSERT_EQ(QXKOpenOK, scene.open());
    EXPECT_TRUE(scene.getView()->handleKey(c.key));
    EXPECT_EQ(std::vector<int>{c.area}, scene.getActiveDocView()->areasAsked);
    // A key press must not also count as a tap in the middle, which would reach the delegate.
    EXPECT_EQ(0, delegate.taps) << "no bars";
  }
}

TEST_F(SceneTest, BrightnessVeil) {
  struct Case {
    const char* name;
    float degree;
    double alpha;
  };
  // The veil's alpha is 1 minus the degree, once the degree is held between 0.2 and 1: 0 becomes
  // 0.2 and gives 0.8, while 1.5 becomes 1 and gives 0. The floor keeps the page from going fully
  // black.
  const Case kCases[] = {
      {"above 1 is 1: no veil", 1.5f, 0.0},
      {"0 is held at 0.2", 0.0f, 0.8},
      {"half", 0.5f, 0.5},
  };
  QXKScene scene(book("a.pdf"), QXKDocPDF);
  ASSERT_EQ(QXKOpenOK, scene.open());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    scene.changeBrightnessWithChangeValue(c.degree);
    EXPECT_NEAR(c.alpha, scene.veil()->backgroundColor().a(), 1e-6);
  }
}

TEST_F(SceneTest, PromptShownOnceAndRemoved) {
  // Time moves just when RunFor() is called, so the prompt's life can be checked exactly and
  // without real waiting.
  UseVirtualTime();
  QXKScene scene(book("a.pdf"), QXKDocPDF);
  ASSERT_EQ(QXKOpenOK, scene.open());
  auto prompts = [&] {
    int n = 0;
    for (const auto& v : scene.getView()->subviews()) n += v->tag() == QXKScene::kPromptTag;
    return n;
  };
  scene.alreadyLastPage();
  qx::RunLoop::Main().RunFor(0.5);
  // Asked for again at 0.5 s while the first prompt is still up: no second one is added, and by
  // 1.5 s nothing is left.
  scene.alreadyLastPage();
  EXPECT_EQ(1, prompts());
  qx::RunLoop::Main().RunFor(1.0);
  EXPECT_EQ(0, prompts());
  // Once the old prompt has gone a new one may appear, and the first-page prompt carries the same
  // tag as the last-page one.
  scene.alreadyFirstPage();
  EXPECT_EQ(1, prompts());
}

TEST_F(SceneTest, OutlineReachesDelegateExceptForText) {
  struct Case {
    const char* name;
    QXKDocFormat type;
    int catalogs;
  };
  const Case kCases[] = {{"KTVF builds its outline", QXKDocKTVF, 1},
                         {"plain text does not", QXKDocTXT, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Delegate delegate;
    QXKScene scene(book("a.doc"), c.type);
    scene.setPublicDelegate(&delegate);
    ASSERT_EQ(QXKOpenOK, scene.open());
    // Waited for in the plain text case too, so that an outline arriving late would be caught and
    // not missed.
    scene.getDocEngine()->waitForOutline();
    EXPECT_EQ(c.catalogs, delegate.catalogs.load());
  }
}

TEST_F(SceneTest, CloseTwiceReleasesOnceAndEmptiesDirector) {
  Delegate delegate;
  auto first = NuvraKitScene::create();
  auto second = NuvraKitScene::create();
  first->setDelegate(&delegate);
  ASSERT_EQ(QXKOpenOK, first->open(book("a.pdf"), QXKDocPDF));
  ASSERT_EQ(QXKOpenOK, second->open(book("b.pdf"), QXKDocPDF));
  QXKDirector* director = QXKDirector::sharedDirector();
  // The scene opened last is the active one; closing it hands the role back to the scene opened
  // before it.
  EXPECT_EQ(second->internalScene(), director->getActiveScene());
  second->close();
  EXPECT_EQ(first->internalScene(), director->getActiveScene());
  first->close();
  // The second close must do nothing: saves stays at 1. The other scene has no delegate, so its
  // close adds none.
  first->close();
  EXPECT_EQ(1, delegate.saves);
  EXPECT_EQ(0u, director->sceneCount());
  EXPECT_EQ(nullptr, director->getActiveScene());
  EXPECT_EQ(nullptr, first->getNuvraKitView());
  // Calls after closing answer with false or null, as after a failed open.
  EXPECT_FALSE(first->saveExtentionData({}));
  EXPECT_EQ(nullptr, first->getExtentionData());
}

TEST_F(SceneTest, FrameChangeFollowsIntoSettings) {
  struct Case {
    const char* name;
    int layout;
    double pageWidth;
  };
  // In layout 2 the page is half the view's width, 500 / 2 = 250, while the height stays at 700.
  const Case kCases[] = {{"one page", 0, 500}, {"two half pages", 2, 250}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.viewLayoutType = c.layout;
      v.viewDegree = 0.5f;
    });
    auto scene = NuvraKitScene::create();
    ASSERT_EQ(QXKOpenOK, scene->open(book("a.pdf"), QXKDocPDF));
    // The settings take the size of this frame but not its position, hence the x of 0 expected
    // below.
    scene->setNuvraKitViewFrame(qx::ui::Rect(10, 20, 500, 700));
    QXKSettingData::Snapshot setting = QXKSettingData::sharedSetting();
    EXPECT_DOUBLE_EQ(0, setting->boundryRect.origin.x);
    EXPECT_DOUBLE_EQ(500, setting->boundryRect.size.width);
    EXPECT_DOUBLE_EQ(c.pageWidth, setting->pageSize.width);
    EXPECT_DOUBLE_EQ(700, setting->pageSize.height);
    // The veil covers the full 500 even when the pages are halves, and keeps the alpha of 1 - 0.5
    // from the stored degree through the resize.
    EXPECT_DOUBLE_EQ(500, scene->internalScene()->veil()->frame().size.width);
    EXPECT_NEAR(0.5, scene->internalScene()->veil()->backgroundColor().a(), 1e-6);
    QXKDictionary pos;
    scene->getPosfromPercent(0.5f, &pos);
    // Half of the engine's ten pages is page 5.
    EXPECT_EQ(5, pos["page"].integer());
    scene->close();
  }
}

}  // namespace
