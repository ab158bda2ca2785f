// A page of a real package drawn end to end on the cairo device: background and foreground
// templates around the content, references inheriting their layer's draw parameter, nested
// blocks, a reference to a draw parameter refused with its logged error, and templates that
// name themselves or each other cut with a log line.
#include "engine/base/DKLog.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/units/imagefixtures.h"
#include "tests/engine/page/units/logcapture.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string& PagesBook() {
  static const std::string book = units_test::UnitsFixture("pages.ktvf");
  return book;
}

using units_test::LogCapture;

class PageRender : public units_test::PackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(PagesBook()));
  }
};

TEST_F(PageRender, ContentDrawsWithInheritedDrawParam) {
  image_test::Canvas canvas(128);
  CXPLParserContext* context = doc_->GetParserContext();
  ASSERT_NE(nullptr, context);
  context->Logger().SetEnabled(true);
  LogCapture log;
  ASSERT_EQ(0, image_test::RenderPage(*doc_, 1, canvas));
  // 60 names itself; 61 names 62, which names 61 again: each loop is cut once, logged.
  ASSERT_EQ(2u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[0].find("template page 60"));
  EXPECT_NE(std::string::npos, log.lines[1].find("template page 61"));

  // Document units of 0.1 mm at 96 pixels per inch: 100 units are 37.8 pixels.
  auto at = [&](int x, int y) { return canvas.At(x, y); };
  struct Row {
    const char* name;
    int x, y;
    bool red;
  };
  const Row rows[] = {
      {"inside the square", 10, 10, true},
      {"between the squares", 45, 45, false},
      {"inside the nested block's square", 65, 65, true},
      {"beyond both", 100, 100, false},
      {"the background template's square", 100, 5, true},
      {"the foreground template's square", 5, 100, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint32_t p = at(row.x, row.y);
    if (row.red) {
      EXPECT_EQ(0xffu, p >> 24);
      EXPECT_EQ(0xffu, (p >> 16) & 0xff);
      EXPECT_EQ(0u, p & 0xffff);
    } else {
      EXPECT_EQ(0u, p);
    }
  }

  bool refused = false;
  CXPLParserLogger& logger = context->Logger();
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT result;
    logger.GetLog(i, result);
    if (result.code == 1130) refused = true;
    CXPLParserLogger::FreeResult(result);
  }
  EXPECT_TRUE(refused);
}

}  // namespace

namespace {

TEST_F(PageRender, OneReferenceWithItsClip) {
  auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(1, false));
  ASSERT_NE(nullptr, page);
  ASSERT_NE(nullptr, page->m_pContent);
  page->m_pContent->BindOnce(doc_->GetResourceCollection(), nullptr);
  CXPLPageBlock* block = page->m_pContent->m_pLayers[0]->m_pBlocks[0].get();
  auto* ref = dynamic_cast<CXPLGraphicRef*>((*block->m_pUnits)[0]);
  ASSERT_NE(nullptr, ref);  // the square of 100 units
  // It names no draw parameter: the layer's 50 is bound and kept as its own.
  EXPECT_EQ(50, ref->m_nDrawParam);
  EXPECT_NE(nullptr, ref->m_pDrawParamObj);
  // The reference naming a draw parameter as its unit stays unbound and unmeasured.
  CXPLPageBlock* refused = page->m_pContent->m_pLayers[0]->m_pBlocks[1].get();
  auto* unbound = dynamic_cast<CXPLGraphicRef*>((*refused->m_pUnits)[0]);
  ASSERT_NE(nullptr, unbound);
  EXPECT_EQ(nullptr, unbound->m_pUnit);
  unbound->GetBoundary();
  EXPECT_FALSE(unbound->IsBoundaryValid());

  constexpr int kSide = 64;
  std::vector<uint32_t> pixels(kSide * kSide, 0);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = bitmap.height = kSide;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = kSide * 4;
  bitmap.resolution = 96;
  bitmap.pixels = pixels.data();
  __DK_GREFRENDERINFO info;
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  info.box = __DK_BOX{0, 0, 200, 200};

  struct Row {
    const char* name;
    double zoom;
    void* target;
    long rc;
  };
  const Row rows[] = {
      {"zoom 0 makes no device", 0, &bitmap, XPLR_GREF_RENDER_ZOOM},
      {"no target", 1, nullptr, XPLR_GREF_RENDER_TARGET},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    __DK_GREFRENDERINFO bad = info;
    bad.zoomX = bad.zoomY = row.zoom;
    bad.deviceTarget = row.target;
    EXPECT_EQ(row.rc, ref->Render(&bad, nullptr));
  }

  // Clipped to the same square at a fifth of the size: 20 units, 7.6 pixels.
  auto clip = std::make_unique<CXPLClip>();
  clip->m_pAreas.resize(1);
  clip->m_pAreas[0].m_nPageObject = 30;
  clip->m_pAreas[0].m_matrix.a = clip->m_pAreas[0].m_matrix.d = 2;
  ASSERT_EQ(0, clip->UpdateData(doc_->GetResourceCollection(), nullptr));
  ref->m_pClips.push_back(std::move(clip));
  ref->m_bBoundaryValid = false;
  ASSERT_EQ(0, ref->Render(&info, nullptr));
  EXPECT_EQ(0xffff0000u, pixels[3 * kSide + 3]);
  EXPECT_EQ(0u, pixels[20 * kSide + 20]);
  EXPECT_EQ(0u, pixels[3 * kSide + 20]);
  doc_->ReleasePage(1, false);
}

}  // namespace
