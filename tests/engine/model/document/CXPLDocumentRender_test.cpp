// Drawing pages: the device sees no page for a view box off the page, a clip rectangle for an
// unturned page and a clip path for a turned one; requests are checked; drawing holds a page
// only while it draws, so a render-only reader keeps the cache bounded, on two threads too.
#include "engine/model/document/CXPLDocument.h"

#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

/// The cairo device, counting the calls the page drawing makes of it.
class RecordingDevice : public CCPKSkiaOutputSystem {
 public:
  // Each override counts and then forwards, so the page is really drawn and the counts come from a
  // full run.
  int BeginPage(DK_OUTPUTDEV_TYPE type, void* target, bool printing, __DK_PRINTEXT* ext,
                __DK_RENDERINFOSTATUS* status) override {
    ++begins;
    return CCPKSkiaOutputSystem::BeginPage(type, target, printing, ext, status);
  }
  void ClipRect(__DK_BOX box, DK_COMBINEMODE_TYPE mode) override {
    ++rects;
    CCPKSkiaOutputSystem::ClipRect(box, mode);
  }
  void ClipPath(IDKOutputPath* path, DK_COMBINEMODE_TYPE mode) override {
    ++paths;
    CCPKSkiaOutputSystem::ClipPath(path, mode);
  }
  int begins = 0, rects = 0, paths = 0;
};

// A square bitmap with its own pixels. bitmap.pixels points into the vector, so a Target must not
// be copied and its vector must not be resized: the pointer would still refer to the old storage.
struct Target {
  explicit Target(int side = 64) : pixels(static_cast<size_t>(side) * side) {
    bitmap.width = bitmap.height = side;
    bitmap.format = DK_BITMAP_ALPHA;
    // Bytes, not pixels: each pixel is a uint32_t, so a side of 64 gives 256 bytes a row.
    bitmap.rowBytes = side * 4;
    bitmap.resolution = 96;
    bitmap.pixels = pixels.data();
  }
  std::vector<uint32_t> pixels;
  __DK_OUTPUTBITMAP bitmap;
};

// The request keeps a pointer to the target's bitmap, so the target must outlive it. Page numbers
// start at 1.
__DK_RENDERINFO Request(Target& target, int page, double rotation) {
  __DK_RENDERINFO info;
  info.pageNum = page;
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &target.bitmap;
  info.renderBox = __DK_BOX{0, 0, 2100, 2970};
  info.zoomX = info.zoomY = 0.1;
  info.rotation = rotation;
  return info;
}

class Render : public ktvf_test::Engine {
 protected:
  void TearDown() override {
    // The file goes before the base class's TearDown, while the engine it was opened with is still
    // up.
    if (file_) XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }
  // Gives null when the file can't be opened, so callers assert before use. Call it once per test:
  // file_ holds a single file, and a second call would lose the first before TearDown could
  // destroy it.
  CXPLDocument* Open(const std::string& name) {
    file_ = OpenFile(name);
    if (!file_) return nullptr;
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  CXPLKTVFFile* file_ = nullptr;
};

TEST_F(Render, ViewBoxAndRotationOnARecordingDevice) {
  CXPLDocument* doc = Open("v12_full.ktvf");
  ASSERT_NE(nullptr, doc);
  struct Case {
    const char* name;
    __DK_BOX view;
    double rotation;
    int begins, rects, paths;
  };
  // The rows pin the limit between unturned and turned. 0.00005 degrees still gets the clip
  // rectangle, while 0.0001 in either direction gets the path, so the limit itself counts as
  // turned and the sign doesn't matter.
  const Case kCases[] = {
      {"view box off the page", {3000, 0, 4000, 100}, 0, 0, 0, 0},
      {"unturned", {0, 0, 2100, 2970}, 0, 1, 1, 0},
      {"0.00005 degrees", {0, 0, 2100, 2970}, 0.00005, 1, 1, 0},
      {"0.0001 degrees", {0, 0, 2100, 2970}, 0.0001, 1, 0, 1},
      {"-0.0001 degrees", {0, 0, 2100, 2970}, -0.0001, 1, 0, 1},
      {"90 degrees", {0, 0, 2100, 2970}, 90, 1, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Target target;
    // A new device for each case, so the counts start from zero.
    RecordingDevice device;
    __DK_RENDERINFO info = Request(target, 1, c.rotation);
    info.renderBox = c.view;
    // A view box that misses the page is no error: the call gives 0 and the device is never begun.
    EXPECT_EQ(0, XPLDrawDocumentPage(doc, &device, &info, nullptr, nullptr));
    EXPECT_EQ(c.begins, device.begins);
    EXPECT_EQ(c.rects, device.rects);
    EXPECT_EQ(c.paths, device.paths);
  }
}

TEST_F(Render, RequestsAreChecked) {
  CXPLDocument* doc = Open("v12_full.ktvf");
  ASSERT_NE(nullptr, doc);
  Target target;
  struct Case {
    const char* name;
    int page;
    bool target;
    double zoom;
    long render, print;
  };
  // Rendering and printing refuse the same requests, each with its own code. Every refused row has
  // one fault only, so the rows say nothing of which check comes first.
  const Case kCases[] = {
      {"drawn", 2, true, 0.1, 0, 0},
      {"page 0", 0, true, 0.1, XPLR_DOC_RENDER_PAGENUM, XPLR_DOC_PRINT_PAGENUM},
      {"past the end", 5, true, 0.1, XPLR_DOC_RENDER_PAGENUM, XPLR_DOC_PRINT_PAGENUM},
      {"no target", 1, false, 0.1, XPLR_DOC_RENDER_TARGET, XPLR_DOC_PRINT_TARGET},
      {"zoom 0", 1, true, 0, XPLR_DOC_RENDER_ZOOM, XPLR_DOC_PRINT_ZOOM},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_RENDERINFO info = Request(target, c.page, 0);
    if (!c.target) info.deviceTarget = nullptr;
    info.zoomX = c.zoom;
    EXPECT_EQ(c.render, doc->RenderPage(&info, nullptr));
    EXPECT_EQ(c.print, doc->PrintPage(&info, nullptr));
  }
  EXPECT_EQ(DKR_INVALIDARG, doc->RenderPage(nullptr, nullptr));
  RecordingDevice device;
  EXPECT_EQ(DKR_INVALIDARG, XPLDrawDocumentPage(doc, &device, nullptr, nullptr, nullptr));
}

TEST_F(Render, DrawingLeavesNoPageHeld) {
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  // Twenty pages are drawn with room for three. If each drawing kept its page held, the cache
  // could not drop any and the count below would reach 20.
  doc->SetPageCacheCapacity(3);
  Target target;
  for (int n = 1; n <= 20; ++n) {
    __DK_RENDERINFO info = Request(target, n, 0);
    ASSERT_EQ(0, doc->RenderPage(&info, nullptr));
  }
  unsigned parsed = 0;
  for (unsigned n = 1; n <= doc->GetPageCount(); ++n) parsed += doc->IsPageParsed(n) ? 1 : 0;
  EXPECT_LE(parsed, 3u);
  // A page the client holds stays held after drawing it.
  IXEKPage* held = doc->GetPage(7u);
  __DK_RENDERINFO info = Request(target, 7, 0);
  EXPECT_EQ(0, doc->RenderPage(&info, nullptr));
  // The refusal shows that RenderPage gave back only its own hold and not the client's.
  EXPECT_EQ(XPLR_DOC_PAGE_HELD, doc->ForceReleasePage(held));
  // Pairs with GetPage above; the client's hold ends here.
  doc->ReleasePage(held);
}

TEST_F(Render, TwoThreadsRenderAndRelease) {
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  doc->SetPageCacheCapacity(3);
  auto reader = [doc](int first) {
    Target target;
    for (int round = 0; round < 60; ++round) {
      // The steps of 5 take the first thread through pages 1, 6, 11 up to 56 and the second
      // through 3, 8, 13 up to 58, then round again. The threads never share a page, but their 24
      // pages compete for three places.
      int n = 1 + (first + round * 5) % 60;
      // Every third round is turned, so both the rectangle and the path clip run while the other
      // thread works.
      __DK_RENDERINFO info = Request(target, n, round % 3 == 0 ? 30 : 0);
      EXPECT_EQ(0, doc->RenderPage(&info, nullptr));
      IXEKPage* page = doc->GetPage(static_cast<unsigned>(n));
      EXPECT_NE(nullptr, page);
      // Without this the page would stay held and the bound checked at the end could not be met.
      doc->ReleasePage(page);
    }
  };
  std::thread a(reader, 0), b(reader, 2);
  // Both threads must be done before the count: a page held by a running thread can't be trimmed
  // and could push it over three.
  a.join();
  b.join();
  unsigned parsed = 0;
  for (unsigned n = 1; n <= doc->GetPageCount(); ++n) parsed += doc->IsPageParsed(n) ? 1 : 0;
  EXPECT_LE(parsed, 3u);
}

TEST_F(Render, TwoThreadsDrawOnePage) {
  // With room for one page and another page cached, the first drawing to end trims the cache:
  // the page the other still draws (its second picture, at a larger size) must stay; the
  // sanitizers see a page freed under it.
  CXPLDocument* doc = Open("v11_cluster.ktvf");
  ASSERT_NE(nullptr, doc);
  doc->SetPageCacheCapacity(1);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Fetched and released at once, so page 2 is cached but not held when the drawings of page 1
    // begin.
    doc->ReleasePage(doc->GetPage(2u));
    std::atomic<int> ready{0};
    // Starts at -1 so that a thread that never stored its result can't pass for success. Each
    // thread writes its own slot, read only after the joins.
    long rc[2] = {-1, -1};
    auto drawer = [&](int i) {
      Target target(i == 0 ? 512 : 16);
      __DK_RENDERINFO info = Request(target, 1, i == 0 ? 30 : 0);
      // Makes the first drawing much the larger, 512 pixels a side at zoom 0.6 against 16 at 0.01,
      // so the second is likely to end and trim while the first still draws.
      info.zoomX = info.zoomY = i == 0 ? 0.6 : 0.01;
      ++ready;
      // A spin barrier: neither thread draws until both have counted themselves in, so the
      // drawings overlap instead of running one after the other.
      while (ready.load() < 2) {
      }
      rc[i] = doc->RenderPage(&info, nullptr);
    };
    std::thread a(drawer, 0), b(drawer, 1);
    a.join();
    b.join();
    EXPECT_EQ(0, rc[0]);
    EXPECT_EQ(0, rc[1]);
  }
}

}  // namespace
