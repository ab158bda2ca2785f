// PDF books through the kit's public face: the factory's engine for QXKDocPDF, the public open
// results of the scene-less document, its facts and its first page; a protected book in the
// public scene, which opens only with its password; and the scene's pages, crops and
// annotation list.
#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"

namespace {

class NuvraKitDocPDF : public PDFBookTest {
 protected:
  void SetUp() override {
    PDFBookTest::SetUp();
    QXKPDFEngine::registerMaker();
  }
};

TEST_F(NuvraKitDocPDF, PublicOpenResults) {
  qx::testpdf::Doc d = qx::testpdf::Plain(2);
  d.title = "Public";
  std::string plain = Book("p.pdf", d), locked = dir_ / "l.pdf", text = dir_ / "t.pdf";
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, locked, "pw", "owner"));
  ASSERT_TRUE(qx::test::WriteFile(text, "not a PDF"));
  struct Case { const char* name; std::string path; QXKOpenResult expect; };
  const Case kCases[] = {
      {"opened", plain, QXKOpenOK},
      {"failed", text, QXKOpenFailed},
      {"needs a password", locked, QXKOpenNeedsPassword},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = NuvraKitDoc::create();
    EXPECT_EQ(c.expect, doc->open(c.path, QXKDocPDF));
  }
  auto doc = NuvraKitDoc::create();
  ASSERT_EQ(QXKOpenOK, doc->open(plain, QXKDocPDF));
  std::unique_ptr<NuvraKitDocInfo> info = doc->getDocInfo();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ("Public", info->title);
  EXPECT_EQ(2u, info->number);
  qx::ui::ImagePtr page = doc->getCover(true, {306, 396});
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(612, page->pixelWidth());  // the screen's scale 2
  EXPECT_EQ(nullptr, doc->getCover(false, {306, 396}));
}

TEST_F(NuvraKitDocPDF, SceneOpensOnlyWithThePassword) {
  const std::string locked = dir_ / "l.pdf";
  ASSERT_TRUE(qx::testpdf::Encrypt(Book("p.pdf", qx::testpdf::Plain(2)), locked, "pw", "owner"));
  struct Case { const char* name; const char* password; QXKOpenResult expect; };
  const Case kCases[] = {
      {"none", nullptr, QXKOpenNeedsPassword},
      {"a wrong one", "wrong", QXKOpenNeedsPassword},
      {"an empty one", "", QXKOpenNeedsPassword},
      {"the reader's", "pw", QXKOpenOK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto scene = NuvraKitScene::create();
    EXPECT_EQ(c.expect, c.password ? scene->open(locked, QXKDocPDF, c.password)
                                   : scene->open(locked, QXKDocPDF));
    EXPECT_EQ(c.expect == QXKOpenOK, scene->getNuvraKitView() != nullptr);
    if (c.expect == QXKOpenOK) {
      QXKDictionary info;
      scene->getDocInfo(&info);
      EXPECT_EQ(2, info["number"].integer());
    }
    scene->close();
  }
  QXKDirector::releaseSharedDirector();
}

// What the application reaches of the document controller through the public scene: a page
// rendered whole at a size, crops taken for the next drawing, the annotation list screen; the
// page-break calls and the calls kept for their names change nothing in a PDF book.
TEST_F(NuvraKitDocPDF, ThePublicSceneRendersPagesTakesCropsAndListsAnnotations) {
  const std::string path = Book("s.pdf", qx::testpdf::Plain(3));
  auto scene = NuvraKitScene::create();
  ASSERT_EQ(QXKOpenOK, scene->open(path, QXKDocPDF));
  scene->setNuvraKitViewFrame({0, 0, 612, 792});

  qx::ui::ImagePtr page = scene->getPageImage(2, {306, 396});
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(612, page->pixelWidth());  // the screen's scale 2
  EXPECT_EQ(792, page->pixelHeight());
  bool ink = false;
  for (int y = 0; y < page->pixelHeight() && !ink; y += 2)
    for (int x = 0; x < page->pixelWidth() && !ink; x += 2) ink = page->pixelAt(x, y).r() < 0.3;
  EXPECT_TRUE(ink);
  EXPECT_EQ(nullptr, scene->getPageImage(-1, {306, 396}));

  NuvraKitCropsInfo crops;
  crops.eCropsType = 2;
  crops.rcCropsOdd = qx::ui::Rect(50, 100, 400, 500);
  scene->setCropsInfo(crops);
  scene->updateView();
  EXPECT_EQ(qx::ui::Rect(50, 100, 400, 500), scene->getPageRect(1, 2));

  std::unique_ptr<AnnotationViewController> list = scene->getAnnotationViewController();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(scene->annotationListDelegate(), list->delegate);
  ASSERT_NE(nullptr, list->sceneDelegate);
  EXPECT_EQ(3, list->sceneDelegate->numberOfPages());

  QXKDictionary position{{"page", 2}};
  scene->getPosfromPagesInfo({0, 100, 200}, &position);
  EXPECT_EQ(1u, position.size());
  EXPECT_EQ(2, position["page"].integer());
  scene->startProcessPagesBreak();
  scene->cancelProcessPagesBreak();
  scene->setDoubleTapZoomInEnabled(false);
  QXKArray annotations;
  scene->getAnnotationfromPage(1, &annotations);
  EXPECT_TRUE(annotations.empty());
  scene->close();
  QXKDirector::releaseSharedDirector();
}

}  // namespace
