// One frame of a page's animations (the time line set to a time, its 200 animated references
// drawn, then restored) through the document's page rendering, next to its anchor: the plain
// render of the same page, all 220 squares, on the same bitmap device. Both run 50 times per
// iteration. The plain page is hashed before and after the frames and must match (every
// frame restores what it changed), and a frame must differ from it.
#include "bench/support/pagebook.h"
#include "bench/support/ratio.h"
#include "engine/base/DKFile.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLPageContent.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 50;  // 40 ms apart over the animations' 2 s
// A4 in document units of 0.1 mm, and in pixels at 96 dpi.
constexpr double kPageW = 2100, kPageH = 2970;
const int kPixW = static_cast<int>(kPageW / 254 * 96 + 0.999);
const int kPixH = static_cast<int>(kPageH / 254 * 96 + 0.999);

std::string g_dir;

struct Book : qx::bench::KtvfBook {
  bool Open() { return KtvfBook::Open(g_dir + "/animated.ktvf", 1); }
  /// Draws the page on white, at a point of time when anim is given; false when it fails.
  bool Draw(__DK_ANIMRENDERINFO* anim, std::vector<uint32_t>& pixels) {
    pixels.assign(static_cast<size_t>(kPixW) * kPixH, 0xffffffffu);
    __DK_OUTPUTBITMAP bitmap;
    bitmap.width = kPixW;
    bitmap.height = kPixH;
    bitmap.format = DK_BITMAP_ALPHA;
    bitmap.rowBytes = kPixW * 4;
    bitmap.resolution = 96;
    bitmap.pixels = pixels.data();
    __DK_RENDERINFO info;
    info.pageNum = 1;
    info.deviceType = DK_OUTPUTDEV_BITMAP;
    info.deviceTarget = &bitmap;
    info.renderBox = __DK_BOX{0, 0, kPageW, kPageH};
    info.zoomX = info.zoomY = 1;
    info.smoothFlag = DK_SMOOTH_FIGURE;
    info.animInfo = anim;
    return doc->RenderPage(&info, nullptr) == 0;
  }
  uint64_t Hash(__DK_ANIMRENDERINFO* anim) {
    std::vector<uint32_t> pixels;
    return Draw(anim, pixels) ? qx::bench::PixelHash(pixels.data(), pixels.size()) : 0;
  }
};

__DK_ANIMRENDERINFO Frame(int k) {
  __DK_ANIMRENDERINFO info;
  info.mode = 0;
  info.segment = 0;
  info.time.time = 40.0 * k;
  return info;
}

void BM_TimeLineFrame(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the input was not written");
  Book book;
  if (!book.Open()) return state.SkipWithError("the book did not open");
  const uint64_t still = book.Hash(nullptr);
  __DK_ANIMRENDERINFO mid = Frame(kFrames / 2);
  const uint64_t frame = book.Hash(&mid);
  if (!still || !frame || frame == still) return state.SkipWithError("the frame is wrong");
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      __DK_ANIMRENDERINFO at = Frame(k);
      if (!book.Draw(&at, pixels)) return state.SkipWithError("a frame did not render");
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  if (book.Hash(nullptr) != still) state.SkipWithError("the page was not restored");
  if (book.Hash(&mid) != frame) state.SkipWithError("the frame drew differently");
  state.counters["frames/s"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainPageAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the input was not written");
  Book book;
  if (!book.Open()) return state.SkipWithError("the book did not open");
  const uint64_t still = book.Hash(nullptr);
  if (!still) return state.SkipWithError("the page did not render");
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      if (!book.Draw(nullptr, pixels)) return state.SkipWithError("the page did not render");
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  if (book.Hash(nullptr) != still) state.SkipWithError("the page drew differently");
  state.counters["pages/s"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TimeLineFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPageAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/qx_timeline_bench_XXXXXX";
  if (mkdtemp(dir)) {
    g_dir = dir;
    const std::string make = "python3 -B " QX_SOURCE_DIR
                             "/bench/engine/interactive/animated_page.py " + g_dir;
    if (std::system(make.c_str()) != 0) g_dir.clear();
  }
  const bool made = !g_dir.empty();
  wchar_t system[4096];
  CUnicodeString resources, working;
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0 ||
      !DKCreateTempDirectory(system, L"timeline-bench-res", resources) ||
      !DKCreateTempDirectory(system, L"timeline-bench-work", working))
    return 1;
  XEKAddStartHook(DKOutputSystemStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_TimeLineFrame/real_time", "BM_PlainPageAnchor/real_time"}}, 3);
  benchmark::Shutdown();
  XEK_Destroy();
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  if (made) {
    unlink((g_dir + "/animated.ktvf").c_str());
    rmdir(g_dir.c_str());
  }
  return ok && made ? 0 : 1;
}
