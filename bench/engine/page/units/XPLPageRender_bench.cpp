// 200 generated vector pages (60 filled squares each) drawn at 150 dpi by the document's page
// rendering on a bitmap, as ktvf-render draws them (in one process, so both sides pay one
// start), next to its anchor `mutool draw -r 150` over a PDF of the same squares written with
// cairo's PDF surface. Page 1's pixels are hashed before and after the timed loop and must
// match and show ink; the peak resident size of each side is reported as a counter.
#include "bench/support/pagebook.h"
#include "bench/support/ratio.h"
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/device/DKOutputTypes.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 200;
constexpr int kDpi = 150;
// A4 in document units of 0.1 mm, and in pixels at kDpi.
constexpr double kPageW = 2100, kPageH = 2970;
const int kPixW = static_cast<int>(kPageW / 254 * kDpi + 0.999);
const int kPixH = static_cast<int>(kPageH / 254 * kDpi + 0.999);

std::string g_dir;

/// The same squares vector_pages.py writes: place and side in document units.
void Square(int page, int i, int& x, int& y, int& side) {
  x = (i % 6) * 330 + 60 + (page % 7) * 10;
  y = (i / 6) * 280 + 80;
  side = 100 + (i * 37 + page) % 150;
}

bool WritePdf(const std::string& path) {
  const double pt = 72.0 / 254;  // points per document unit
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageW * pt, kPageH * pt);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= kPages; ++page) {
    cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 30 / 255.0);
    for (int i = 0; i < 60; ++i) {
      int x, y, side;
      Square(page, i, x, y, side);
      cairo_rectangle(cr, x * pt, y * pt, side * pt, side * pt);
    }
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  return qx::bench::FinishPdf(cr, surface);
}

bool MakeInputs() {
  char dir[] = "/tmp/qx_page_bench_XXXXXX";
  if (!mkdtemp(dir)) return false;
  g_dir = dir;
  const std::string make = "python3 -B " QX_SOURCE_DIR
                           "/bench/engine/page/units/vector_pages.py " +
                           g_dir + " " + std::to_string(kPages);
  return std::system(make.c_str()) == 0 && WritePdf(g_dir + "/vector.pdf");
}

struct Book : qx::bench::KtvfBook {
  bool Open() { return KtvfBook::Open(g_dir + "/vector.ktvf", kPages); }
  /// Draws page n on white; false when rendering fails.
  bool Draw(int n, std::vector<uint32_t>& pixels) {
    pixels.assign(static_cast<size_t>(kPixW) * kPixH, 0xffffffffu);
    __DK_OUTPUTBITMAP bitmap;
    bitmap.width = kPixW;
    bitmap.height = kPixH;
    bitmap.format = DK_BITMAP_ALPHA;
    bitmap.rowBytes = kPixW * 4;
    bitmap.resolution = kDpi;
    bitmap.pixels = pixels.data();
    __DK_RENDERINFO info;
    info.pageNum = n;
    info.deviceType = DK_OUTPUTDEV_BITMAP;
    info.deviceTarget = &bitmap;
    info.renderBox = __DK_BOX{0, 0, kPageW, kPageH};
    info.zoomX = info.zoomY = 1;
    info.smoothFlag = DK_SMOOTH_FIGURE;
    return doc->RenderPage(&info, nullptr) == 0;
  }
  /// Page 1's hash, or 0 when it shows too little ink.
  uint64_t PageOne() {
    std::vector<uint32_t> pixels;
    if (!Draw(1, pixels)) return 0;
    size_t red = 0;
    for (uint32_t p : pixels) red += p != 0xffffffffu;
    return red > pixels.size() / 10 ? qx::bench::PixelHash(pixels.data(), pixels.size()) : 0;
  }
};

double PeakKiB(int who) {
  struct rusage usage;
  return getrusage(who, &usage) == 0 ? static_cast<double>(usage.ru_maxrss) : 0;
}

void BM_KtvfRenderPages(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  Book book;
  if (!book.Open()) return state.SkipWithError("the book did not open");
  const uint64_t before = book.PageOne();
  if (!before) return state.SkipWithError("page 1 is wrong");
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    for (int n = 1; n <= kPages; ++n) {
      if (!book.Draw(n, pixels)) return state.SkipWithError("a page did not render");
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  if (book.PageOne() != before) state.SkipWithError("page 1 drew differently");
  state.counters["pages/s"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak KiB"] = PeakKiB(RUSAGE_SELF);
}

void BM_MutoolDrawAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  // mutool may warn that its build lacks colour management; only its failure counts.
  const std::string command = "{ mutool draw -q -r " + std::to_string(kDpi) +
                              " -F pam -o /dev/null " + g_dir + "/vector.pdf 2>/dev/null; }";
  // Run from a forked child, whose own children are mutool alone: their peak is mutool's,
  // not the input generator's this process ran before.
  double peak = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("no pipe");
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      std::string error;
      double result[2] = {qx::bench::RunSilentCommand(command, &error) ? 1.0 : 0.0,
                          PeakKiB(RUSAGE_CHILDREN)};
      const ssize_t wrote = write(fds[1], result, sizeof result);
      _exit(wrote == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    double result[2] = {0, 0};
    const bool read_all =
        child > 0 && read(fds[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (!read_all || result[0] != 1.0) return state.SkipWithError("mutool draw failed");
    peak = result[1];
  }
  state.counters["pages/s"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak KiB"] = peak;
}

BENCHMARK(BM_KtvfRenderPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MutoolDrawAnchor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const bool made = MakeInputs();
  if (!made) g_dir.clear();
  wchar_t system[4096];
  CUnicodeString resources, working;
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0 ||
      !DKCreateTempDirectory(system, L"page-bench-res", resources) ||
      !DKCreateTempDirectory(system, L"page-bench-work", working))
    return 1;
  XEKAddStartHook(DKOutputSystemStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_KtvfRenderPages/iterations:1/real_time",
                                              "BM_MutoolDrawAnchor/iterations:1/real_time"}});
  benchmark::Shutdown();
  XEK_Destroy();
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  if (!g_dir.empty()) {
    unlink((g_dir + "/vector.ktvf").c_str());
    unlink((g_dir + "/vector.pdf").c_str());
    rmdir(g_dir.c_str());
  }
  return ok && made ? 0 : 1;
}
