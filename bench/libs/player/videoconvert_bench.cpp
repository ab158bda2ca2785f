// Decoding a 720p H.264 clip and converting every picture to RGB565 as the player does, next
// to ffmpeg doing the same ("-vf format=rgb565le -f null -"), both with automatic threads.
// Our pictures are hashed and checked against ffmpeg's own RGB565 output of the clip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/ratio.h"
#include "libs/player/videoconvert.h"

namespace {

std::string g_dir, g_clip;
uint64_t g_expect_hash = 0;
int g_expect_frames = 0;

uint64_t Fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
constexpr uint64_t kFnvStart = 1469598103934665603ull;

void BM_PlayerDecodeRgb565(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t hash = kFnvStart;
    int frames = qx::player::DecodeVideoFile(g_clip, [&](const uint8_t* p, int w, int h) {
      hash = Fnv1a(hash, p, size_t(w) * h * 2);
    });
    if (frames != g_expect_frames || hash != g_expect_hash) {
      state.SkipWithError("pictures differ from ffmpeg's");
      return;
    }
  }
}

void BM_FfmpegDecodeRgb565(benchmark::State& state) {
  std::string cmd = "ffmpeg -nostdin -v error -threads auto -i '" + g_clip + "' -vf format=rgb565le -f null -";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(cmd, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

BENCHMARK(BM_PlayerDecodeRgb565)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegDecodeRgb565)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

bool Run(const std::string& cmd) { return system(cmd.c_str()) == 0; }

// The clip (fixed lavfi content) and ffmpeg's RGB565 pictures of it, hashed.
bool MakeClip() {
  g_clip = g_dir + "/clip720.mp4";
  std::string raw = g_dir + "/clip720.rgb";
  if (!Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 "
           "-c:v libx264 -preset veryfast -pix_fmt yuv420p '" + g_clip + "'") ||
      !Run("ffmpeg -nostdin -v error -y -i '" + g_clip + "' -autoscale 0 -pix_fmt rgb565le -f rawvideo '" + raw + "'"))
    return false;
  std::ifstream in(raw, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string s = bytes.str();
  size_t frame = 1280 * 720 * 2;
  if (s.empty() || s.size() % frame) return false;
  g_expect_frames = int(s.size() / frame);
  g_expect_hash = Fnv1a(kFnvStart, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  std::remove(raw.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxplayerbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  if (!MakeClip()) {
    fprintf(stderr, "player bench: ffmpeg could not make the clip\n");
    return 1;
  }
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_PlayerDecodeRgb565/iterations:5/real_time", "BM_FfmpegDecodeRgb565/iterations:5/real_time"}});
  Run("rm -rf '" + g_dir + "'");
  return ok ? 0 : 1;
}
