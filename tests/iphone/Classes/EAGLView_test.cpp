// EAGLView: where a frame lands on its surface, what reaches the picture, and frames handed
// over from another thread while the main thread paints.
#include "iphone/Classes/EAGLView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/runloop.h"
#include "platform/ui/renderer.h"
#include "tests/support/testenv.h"

namespace {

using qx::ui::Rect;

TEST(EAGLViewFit, FrameFitsTheBackingWithItsAspect) {
  struct Case {
    const char* name;
    int fw, fh, bw, bh;
    EAGLFit expect;
  };
  const Case kCases[] = {
      {"4:3 on 3:2: full height, 426.67 made even", 320, 240, 480, 320, {27, 0, 426, 320}},
      {"16:9 on 3:2: too wide, full width", 640, 360, 480, 320, {0, 25, 480, 270}},
      {"same aspect fills", 480, 320, 480, 320, {0, 0, 480, 320}},
      {"portrait frame", 240, 320, 480, 320, {120, 0, 240, 320}},
      {"small surface", 320, 240, 320, 240, {0, 0, 320, 240}},
      {"empty frame", 0, 240, 480, 320, {0, 0, 0, 0}},
      {"empty surface", 320, 240, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EAGLFit got = EAGLFitFrame(c.fw, c.fh, c.bw, c.bh);
    EXPECT_EQ(c.expect, got) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

// RGB565, little endian: a frame whose left half is pure red and right half pure blue.
std::vector<unsigned char> HalfAndHalf(int w, int h) {
  std::vector<unsigned char> px(size_t(w) * h * 2);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint16_t v = x < w / 2 ? 0xF800 : 0x001F;
      px[(size_t(y) * w + x) * 2] = uint8_t(v & 0xff);
      px[(size_t(y) * w + x) * 2 + 1] = uint8_t(v >> 8);
    }
  return px;
}

TEST(EAGLViewPicture, FrameIsPaintedAtItsFittedRectangle) {
  auto view = qx::ui::View::make<EAGLView>(Rect(0, 0, 480, 320));
  std::vector<unsigned char> px = HalfAndHalf(320, 240);
  view->setDrawWidth(320);
  view->setDrawHeight(240);
  view->setDrawData(px.data());
  ASSERT_TRUE(view->drawView());
  px.assign(px.size(), 0);  // the view painted from its own copy
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::ui::RenderViewToPng(*view, dir / "surface.png", 1));
  qx::ui::ImagePtr img = qx::ui::Image::fromFile(dir / "surface.png", 1);
  ASSERT_TRUE(img);
  struct Probe {
    const char* name;
    int x, y;
    int r, g, b;
  };
  // The frame covers x 27..452, y 0..319; its halves meet at x 240.
  const Probe kProbes[] = {
      {"black bar on the left", 10, 160, 0, 0, 0},   {"black bar on the right", 470, 160, 0, 0, 0},
      {"red left edge", 30, 5, 255, 0, 0},           {"red left half", 200, 300, 255, 0, 0},
      {"blue right half", 280, 20, 0, 0, 255},       {"blue right edge", 449, 315, 0, 0, 255},
  };
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.name);
    qx::ui::Color c = img->pixelAt(p.x, p.y);
    EXPECT_NEAR(p.r, c.r() * 255, 8);
    EXPECT_NEAR(p.g, c.g() * 255, 8);
    EXPECT_NEAR(p.b, c.b() * 255, 8);
  }
}

TEST(EAGLViewPicture, OversizeOrEmptyFramesAreNotTaken) {
  auto view = qx::ui::View::make<EAGLView>(Rect(0, 0, 480, 320));
  std::vector<unsigned char> px(2049 * 2 * 2);
  struct Case {
    const char* name;
    int w, h;
    const unsigned char* data;
    bool taken;
  };
  const Case kCases[] = {
      {"wider than the texture", 2049, 2, px.data(), false},
      {"taller than the texture", 2, 2049, px.data(), false},
      {"no pixels", 2, 2, nullptr, false},
      {"zero width", 0, 2, px.data(), false},
      {"2048 wide", 2048, 2, px.data(), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    view->setDrawWidth(c.w);
    view->setDrawHeight(c.h);
    view->setDrawData(c.data);
    EXPECT_EQ(c.taken, view->drawView());
  }
  int w = 0, h = 0;
  view->shownFrameSize(&w, &h);
  EXPECT_EQ(2048, w);
  EXPECT_EQ(2, h);
}

// The loop thread hands frames of changing sizes while the main thread paints: each paint
// sees one whole frame (the sanitizers watch the rest).
TEST(EAGLViewPicture, FramesFromAnotherThreadWhilePainting) {
  auto view = qx::ui::View::make<EAGLView>(Rect(0, 0, 160, 120));
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    std::vector<unsigned char> a = HalfAndHalf(64, 48), b = HalfAndHalf(32, 24);
    for (int i = 0; !stop; i++) {
      bool big = i % 2 == 0;
      view->setDrawWidth(big ? 64 : 32);
      view->setDrawHeight(big ? 48 : 24);
      view->setDrawData(big ? a.data() : b.data());
      view->drawView();
    }
  });
  for (int w = 0, h = 0; w == 0; view->shownFrameSize(&w, &h)) std::this_thread::yield();
  for (int i = 0; i < 50; i++) {
    qx::ui::ImagePtr img = qx::ui::RenderView(*view, 1);
    ASSERT_TRUE(img);
    qx::ui::Color left = img->pixelAt(40, 60), right = img->pixelAt(120, 60);
    EXPECT_GT(left.r(), 0.9);
    EXPECT_GT(right.b(), 0.9);
  }
  stop = true;
  loop.join();
}

// A frame handed over on the loop thread asks the main loop for a repaint at once; frames
// that come while that request waits ride on it, and a frame after it asks again.
class EAGLViewRepaint : public qx::test::LoopTest {
 protected:
  static void Count() { ++asked; }
  static std::atomic<int> asked;
};
std::atomic<int> EAGLViewRepaint::asked{0};

TEST_F(EAGLViewRepaint, EachFrameAsksTheMainLoopForAPicture) {
  qx::ui::View::SetDisplayObserver(&Count);
  auto view = qx::ui::View::make<EAGLView>(Rect(0, 0, 160, 120));
  std::vector<unsigned char> px = HalfAndHalf(32, 24);
  auto hand = [&](int frames) {
    std::thread loop([&] {
      for (int i = 0; i < frames; i++) {
        view->setDrawWidth(32);
        view->setDrawHeight(24);
        view->setDrawData(px.data());
        EXPECT_TRUE(view->drawView());
      }
    });
    loop.join();
  };
  asked = 0;
  hand(1);
  EXPECT_EQ(0, asked.load()) << "asked on the main loop, not on the loop thread";
  qx::RunLoop::Main().RunPending();
  EXPECT_EQ(1, asked.load());
  hand(5);
  qx::RunLoop::Main().RunPending();
  EXPECT_EQ(2, asked.load()) << "one request for a burst";
  hand(1);
  qx::RunLoop::Main().RunPending();
  EXPECT_EQ(3, asked.load());
  // A view gone before its request runs is not touched.
  hand(1);
  view.reset();
  qx::RunLoop::Main().RunPending();
  EXPECT_EQ(3, asked.load());
  qx::ui::View::SetDisplayObserver(nullptr);
}

}  // namespace
