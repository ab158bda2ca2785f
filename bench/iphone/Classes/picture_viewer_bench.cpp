// Opening a picture in the viewer: the JPEG's bytes decoded and fitted as the viewer does,
// next to ffmpeg decoding the same file to nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/ratio.h"
#include "iphone/Classes/QXPictureFit.h"
#include "platform/ui/image.h"

namespace {

// Filled in by main before any benchmark runs; Path depends on it.
std::string g_dir;
bool g_failed = false;

// Shared by main, which creates the pictures, and by both benchmarks: 2000 and 1000 give
// "2000x1000.jpg" in the temporary folder.
std::string Path(int w, int h) { return g_dir + "/" + std::to_string(w) + "x" + std::to_string(h) + ".jpg"; }

// A file that cannot be opened gives an empty string, not an error; the caller notices through the
// check on the decoded image.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_ViewerOpen(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::string path = Path(w, h);
  for (auto _ : state) {
    // The file read is part of opening a cached picture.
    qx::ui::ImagePtr image = qx::ui::Image::fromData(Read(path));
    // The size in pixels must equal the arguments, so a reduced or partial decode cannot pass as a
    // fast one.
    if (!image || image->pixelWidth() != w || image->pixelHeight() != h) {
      g_failed = true;
      state.SkipWithError("the picture did not decode to its size");
      return;
    }
    // The fit is computed for a 320 by 518 view. Its result is used nowhere else, so DoNotOptimize
    // keeps the compiler from dropping the work.
    const qx_fit::Zoom z = qx_fit::ViewerZoom(qx::ui::Size(320, 518), image->size());
    benchmark::DoNotOptimize(z);
  }
}

void BM_FfmpegDecode(benchmark::State& state) {
  const std::string path = Path(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::string error;
    // Each iteration starts a new ffmpeg process, so its start-up is part of the measured time.
    // "-f null" decodes the picture and throws the frames away.
    if (!qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -", &error)) {
      g_failed = true;
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

BENCHMARK(BM_ViewerOpen)->Args({2000, 1000})->Args({8000, 6000})->UseRealTime()->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time is not this process's own, so wall-clock
// time is what counts. The arguments reappear in the names main pairs.
BENCHMARK(BM_FfmpegDecode)->Args({2000, 1000})->Args({8000, 6000})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxviewerbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  // mkdtemp has replaced the X characters in tmpl with the real folder name.
  g_dir = tmpl;
  bool ready = true;
  for (const auto& [w, h] : {std::pair<int, int>{2000, 1000}, std::pair<int, int>{8000, 6000}}) {
    std::string error;
    // ffmpeg draws one frame of its test pattern for each size. Once one picture fails, the &&
    // skips the next, and ready then keeps the benchmarks from running at all.
    ready = ready && qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" +
                                                     std::to_string(w) + "x" + std::to_string(h) +
                                                     " -frames:v 1 -q:v 3 '" + Path(w, h) + "'",
                                                 &error);
  }
  const bool ok = ready && qx::bench::RunWithRatios({
                               {"BM_ViewerOpen/2000/1000/real_time", "BM_FfmpegDecode/2000/1000/real_time"},
                               {"BM_ViewerOpen/8000/6000/real_time", "BM_FfmpegDecode/8000/6000/real_time"},
                           });
  std::string error;
  // Cleanup happens on failure too, and its own result does not affect the exit code.
  qx::bench::RunSilentCommand("rm -rf '" + g_dir + "'", &error);
  benchmark::Shutdown();
  return g_failed || !ok || !ready ? 1 : 0;
}
