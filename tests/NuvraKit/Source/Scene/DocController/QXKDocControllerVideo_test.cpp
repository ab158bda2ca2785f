// Page videos through the scene's tap: an engine that reports a video in a box of its pages
// (over a generated PDF, opened as the format that carries videos) gets it started over the
// page at the box, once; other objects, other formats and a video without data start none;
// a tap on another video replaces the first; moving on or closing ends it.
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

#include <fstream>

namespace doccontroller_test {
namespace {

// The box the video fills on every page, in page units (the page is 612 x 792); centred
// upright so the page units' vertical direction does not matter.
const Rect kBox(153, 297, 306, 198);

struct Answers {
  int type = 2;
  int id = 5;
  bool idAsText = false;
  std::string file;  // "" gives no video data
  int hits = 0;
};
Answers g_answers;

class VideoPageEngine : public QXKPDFEngine {
 public:
  bool hitTestObject(const QXKDocPageData&, Point p, QXKDictionary* object) override {
    ++g_answers.hits;
    (void)p;
    (*object)["type"] = g_answers.type;
    if (g_answers.idAsText) (*object)["id"] = std::to_string(g_answers.id);
    else (*object)["id"] = g_answers.id;
    return true;
  }
  Rect hitTestObjectBox(const QXKDocPageData&, Point) override { return kBox; }
  std::string createVideoDataFile(const QXKDocPageData&, Point) override { return g_answers.file; }
};

class DocControllerVideoTest : public DocControllerTest {
 protected:
  void SetUp() override {
    DocControllerTest::SetUp();
    g_answers = Answers();
    g_answers.file = root_.path() + "/video.bin";
    std::ofstream(g_answers.file) << "video data";
    QXKDocEngine::registerEngineMaker(QXKDocKTVF, [] { return std::make_unique<VideoPageEngine>(); });
    QXKDocEngine::registerEngineMaker(QXKDocPDF, [] { return std::make_unique<VideoPageEngine>(); });
  }
  void TearDown() override {
    DocControllerTest::TearDown();
    QXKDocEngine::registerEngineMaker(QXKDocKTVF, [] { return nullptr; });
    QXKPDFEngine::registerMaker();
  }
  /// The centre of the video's box as the window shows it.
  Point BoxCentreOnScreen() {
    QXKDocPageView* page = fixed()->getImageViewFirst();
    const Rect f = page->convertRectTo(page->bounds(), nullptr);
    return Point(f.x() + f.width() * (kBox.midX() / 612), f.y() + f.height() * (kBox.midY() / 792));
  }
  Point ScenePoint(Point window) { return scene()->getView()->convertPointFrom(window, nullptr); }
};

TEST_F(DocControllerVideoTest, ATapOnAVideoStartsItOverItsBoxOnce) {
  Open(MakeBook(3), {768, 1004}, 0, QXKDocKTVF);
  const Point centre = BoxCentreOnScreen();
  Tap(ScenePoint(centre));
  QXKMovieController* movie = controller()->movieController();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(movie->movieID(), 5);
  EXPECT_EQ(movie->pageNumber(), 1);
  EXPECT_EQ(movie->rectInPage(), kBox);
  EXPECT_EQ(movie->url(), "file://" + g_answers.file);
  EXPECT_EQ(movie->movieView()->superview(), fixed()->getAnimationView());
  const Rect shown = movie->movieView()->convertRectTo(movie->movieView()->bounds(), nullptr);
  EXPECT_NEAR(shown.midX(), centre.x, 1);
  EXPECT_NEAR(shown.midY(), centre.y, 1);
  QXKDocPageView* page = fixed()->getImageViewFirst();
  const Rect pageOnScreen = page->convertRectTo(page->bounds(), nullptr);
  EXPECT_NEAR(shown.width(), pageOnScreen.width() / 2, 1);
  EXPECT_EQ(0, delegate_.taps) << "the tap stops at the video";

  // The same video again, its id now given as text: it goes on as it is.
  g_answers.idAsText = true;
  Tap(ScenePoint(centre));
  EXPECT_EQ(controller()->movieController(), movie);
  EXPECT_EQ(1, CurrentPage());

  // Another video takes its place.
  g_answers.id = 6;
  Tap(ScenePoint(centre));
  ASSERT_NE(nullptr, controller()->movieController());
  EXPECT_EQ(controller()->movieController()->movieID(), 6);
  const auto& onPage = fixed()->getAnimationView()->subviews();
  EXPECT_EQ(1, std::count_if(onPage.begin(), onPage.end(), [](const qx::ui::ViewPtr& v) {
              return v->className() == std::string("ImageView");
            })) << "one surface on the page";

  // Moving on ends it.
  controller()->stopPlayVideo();
  EXPECT_EQ(nullptr, controller()->movieController());
  Tap(ScenePoint(centre));
  ASSERT_NE(nullptr, controller()->movieController());
  Close();  // closing with a video on the page ends it too
}

TEST_F(DocControllerVideoTest, NoVideoStartsWhereThereIsNone) {
  struct Case {
    const char* name;
    QXKDocFormat type;  // document kind opened
    int objectType;  // what the engine reports
    bool data;      // the engine writes the video's data
  } const kCases[] = {
      {"another kind of object", QXKDocKTVF, 1, true},
      {"no data for the video", QXKDocKTVF, 2, false},
      {"a format without videos", QXKDocPDF, 2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_answers.type = c.objectType;
    if (!c.data) g_answers.file.clear();
    Open(MakeBook(3), {768, 1004}, 0, c.type);
    const int hits = g_answers.hits;
    Tap(ScenePoint(BoxCentreOnScreen()));
    EXPECT_EQ(nullptr, controller()->movieController());
    EXPECT_EQ(g_answers.hits, hits + (c.type == QXKDocKTVF ? 1 : 0));
    EXPECT_EQ(1, delegate_.taps) << "the tap goes on to the reader";
    delegate_.taps = 0;
    g_answers = Answers();
    g_answers.file = root_.path() + "/video.bin";
  }
}

}  // namespace
}  // namespace doccontroller_test
