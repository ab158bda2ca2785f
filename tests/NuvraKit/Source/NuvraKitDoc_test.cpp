// Covers read without a scene: the format's own picture, or the first page rendered at the
// size asked for, and nothing at all when there is no engine or the engine has no picture.
#include <cstring>

#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "platform/ui/color.h"
#include "tests/support/testenv.h"

namespace {

// What the engine was last asked to render, so a test can check the request as well as the
// picture.
struct Seen {
  int page = 0;
  qx::ui::Size size;
};
// One record for the whole process. It is not reset between tests, so read it only after a request
// made in the same test.
Seen& LastRequest() {
  static Seen seen;
  return seen;
}

// PDF has a cover and renders blue pages of the requested size; EPUB has neither; KTVF has no
// engine.
class CoverEngine : public QXKDocEngine {
 public:
  explicit CoverEngine(bool pictures) : pictures_(pictures) { setNTotalPageNumber(5); }
  qx::ui::ImagePtr getCover() override {
    if (!pictures_) return nullptr;
    // One pixel in the order blue, green, red, alpha; the test reads it back with a red component
    // of 1.0.
    uint8_t red[4] = {0, 0, 0xFF, 0xFF};
    return QXKDocEngineBuilder::createImageByARGBDataWithContext(red, 1, 1);
  }
  std::unique_ptr<uint8_t[]> getPageImageBytes(const QXKDocPageData& request, int* width,
                                               int* height) override {
    // Recorded before the check below, so a request is noted even when this engine has no picture
    // to give.
    LastRequest() = {request.nPageNumber, request.rcPage.size};
    if (!pictures_) return QXKDocEngine::getPageImageBytes(request, width, height);
    *width = static_cast<int>(request.rcPage.size.width);
    *height = static_cast<int>(request.rcPage.size.height);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[*width * *height * 4]);
    // The explicit length of 4 matters because the literal contains zero bytes. With blue first in
    // the pixel, this one is opaque blue.
    for (int i = 0; i < *width * *height; ++i) std::memcpy(&bytes[i * 4], "\xFF\0\0\xFF", 4);
    return bytes;
  }

 private:
  bool pictures_;
};

class DocCover : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test. The KTVF maker returns null, which stands for a kind
  // that has no engine.
  static void SetUpTestSuite() {
    QXKDocEngine::registerEngineMaker(QXKDocPDF, [] { return std::make_unique<CoverEngine>(true); });
    QXKDocEngine::registerEngineMaker(QXKDocEPUB, [] { return std::make_unique<CoverEngine>(false); });
    QXKDocEngine::registerEngineMaker(QXKDocKTVF, [] { return nullptr; });
  }
  qx::test::TempDir dir_;
};

TEST_F(DocCover, OwnCoverAndFirstPage) {
  auto doc = NuvraKitDoc::create();
  // The test writes no book.pdf; the registered engine supplies the pictures.
  ASSERT_EQ(QXKOpenOK, doc->open(dir_ / "book.pdf", QXKDocPDF));

  qx::ui::ImagePtr cover = doc->getCover(false, qx::ui::Size(40, 60));
  ASSERT_NE(nullptr, cover);
  // The engine's own cover keeps its size of 1 by 1 although 40 by 60 was asked for.
  EXPECT_EQ(1, cover->pixelWidth());
  EXPECT_EQ(1.0, cover->pixelAt(0, 0).r());

  qx::ui::ImagePtr page = doc->getCover(true, qx::ui::Size(40, 60));
  ASSERT_NE(nullptr, page);
  // Pages count from 1, so the first page is 1 and not 0.
  EXPECT_EQ(1, LastRequest().page);
  EXPECT_EQ(40, LastRequest().size.width);
  EXPECT_EQ(60, LastRequest().size.height);
  EXPECT_EQ(40, page->pixelWidth());
  EXPECT_EQ(60, page->pixelHeight());
  // The last pixel of a 40 by 60 page: it is blue only if the whole buffer arrived with the right
  // row length.
  EXPECT_EQ(1.0, page->pixelAt(39, 59).b());
  EXPECT_EQ(0.0, page->pixelAt(39, 59).r());
  NuvraKitDoc::destroy(std::move(doc));
}

TEST_F(DocCover, NothingToShow) {
  struct Row {
    const char* name;
    QXKDocFormat type;
    bool page;
  } rows[] = {
      {"format without a cover", QXKDocEPUB, false},
      {"format that renders no bytes", QXKDocEPUB, true},
      {"kind without an engine", QXKDocKTVF, false},
      {"kind without an engine, page", QXKDocKTVF, true},
  };
  for (const Row& r : rows) {
    auto doc = NuvraKitDoc::create();
    // The result is not asserted, since the rows include a kind without an engine; what counts is
    // that getCover then returns null.
    doc->open(dir_ / "book", r.type);
    EXPECT_EQ(nullptr, doc->getCover(r.page, qx::ui::Size(10, 10))) << r.name;
  }
  auto closed = NuvraKitDoc::create();
  ASSERT_EQ(QXKOpenOK, closed->open(dir_ / "book.pdf", QXKDocPDF));
  // The engine for this type does have a cover, so the null below is due to closing.
  closed->close();
  EXPECT_EQ(nullptr, closed->getCover(false, qx::ui::Size(10, 10))) << "closed";
}

}  // namespace
