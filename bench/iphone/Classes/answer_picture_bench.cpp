// Attaching a picture to an answer: a camera-sized JPEG decoded, fitted to 1200 points and
// encoded again at quality 0.8, next to ffmpeg doing the same scale and encode; and the same
// photo as a new head photo: fitted to 400 pixels and written as PNG, next to ffmpeg again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/support/ratio.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXQuestionDetailView.h"
#include "platform/ui/image.h"
#include "platform/ui/jpegwriter.h"

namespace {

// main has ffmpeg make a 4000x3000 test JPEG in g_dir, and the four benchmarks work from that one
// file. Ours read it into memory once, then decode, scale and encode through the screens' own
// static functions in every pass; the anchors run an ffmpeg command per pass, which reads and
// writes files. Both kinds check the pixel size of their result and report trouble through Fail,
// whose flag main folds into the exit code.
std::string g_dir;
bool g_failed = false;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Fail(benchmark::State& state, const std::string& why) {
  g_failed = true;
  state.SkipWithError(why.c_str());
}

// The file is read before the loop, so our time covers work in memory only. 4000x3000 has to come
// out as 1200x900, a factor of 0.3 on both sides.
void BM_AnswerPicture(benchmark::State& state) {
  const std::string in = Read(g_dir + "/in.jpg");
  for (auto _ : state) {
    qx::ui::ImagePtr image = qx::ui::Image::fromData(in);
    if (!image) return Fail(state, "the picture did not decode");
    const qx::ui::Size fit =
        QXQuestionDetailView::FittedPictureSize(qx::ui::Size(image->pixelWidth(), image->pixelHeight()));
    qx::ui::ImagePtr scaled = QXQuestionDetailView::scaleFromImage(image, fit);
    // A failed scaling gives an empty string, so a null is not dereferenced, and the decode below
    // decides the outcome. That decode is inside the loop and counts towards our time.
    const std::string jpeg = scaled ? qx::ui::JpegData(*scaled, QXQuestionDetailView::kJpegQuality) : "";
    qx::ui::ImagePtr check = qx::ui::Image::fromData(jpeg);
    if (!check || check->pixelWidth() != 1200 || check->pixelHeight() != 900) return Fail(state, "not 1200x900");
  }
}

void BM_FfmpegScale(benchmark::State& state) {
  const std::string out = g_dir + "/out.jpg";
  for (auto _ : state) {
    std::string error;
    // -y lets each pass overwrite the file left by the one before, and -nostdin keeps ffmpeg from
    // reading the terminal.
    if (!qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -y -i '" + g_dir + "/in.jpg' -vf scale=1200:900 -q:v 3 '" +
                                         out + "'",
                                     &error))
      return Fail(state, error);
  }
  // Checking after the loop looks at the last file written and keeps our decoder out of ffmpeg's
  // time.
  qx::ui::ImagePtr check = qx::ui::Image::fromFile(out);
  if (!check || check->pixelWidth() != 1200 || check->pixelHeight() != 900) Fail(state, "ffmpeg's is not 1200x900");
}

void BM_HeadPhoto(benchmark::State& state) {
  const std::string in = Read(g_dir + "/in.jpg");
  for (auto _ : state) {
    qx::ui::ImagePtr image = qx::ui::Image::fromData(in);
    if (!image) return Fail(state, "the picture did not decode");
    // The 4000x3000 input shrinks by a factor of 0.1 to the 400x300 tested below.
    const qx::ui::Size fit =
        QXPersonController::FittedPhotoSize(qx::ui::Size(image->pixelWidth(), image->pixelHeight()));
    qx::ui::ImagePtr scaled = QXPersonController::scaleFromImage(image, fit);
    const std::string png = scaled ? scaled->pngData() : "";
    qx::ui::ImagePtr check = qx::ui::Image::fromData(png);
    if (!check || check->pixelWidth() != 400 || check->pixelHeight() != 300) return Fail(state, "not 400x300");
  }
}

void BM_FfmpegHeadPhoto(benchmark::State& state) {
  const std::string out = g_dir + "/head.png";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand("ffmpeg -nostdin -v error -y -i '" + g_dir + "/in.jpg' -vf scale=400:300 '" + out + "'",
                                     &error))
      return Fail(state, error);
  }
  qx::ui::ImagePtr check = qx::ui::Image::fromFile(out);
  if (!check || check->pixelWidth() != 400 || check->pixelHeight() != 300) Fail(state, "ffmpeg's is not 400x300");
}

// Wall-clock time is needed because ffmpeg does its work in another process, outside this one's
// CPU time. UseRealTime also adds the /real_time suffix that main's pairs name.
BENCHMARK(BM_AnswerPicture)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegScale)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadPhoto)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegHeadPhoto)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxanswerpicture.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  std::string error;
  const bool ready = qx::bench::RunSilentCommand(
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=4000x3000 -frames:v 1 -q:v 3 '" + g_dir + "/in.jpg'",
      &error);
  // If ffmpeg could not make the input, `ready` keeps the benchmarks from running at all, while
  // the directory is still removed below.
  const bool ok = ready && qx::bench::RunWithRatios({{"BM_AnswerPicture/real_time", "BM_FfmpegScale/real_time"},
                                                      {"BM_HeadPhoto/real_time", "BM_FfmpegHeadPhoto/real_time"}});
  qx::bench::RunSilentCommand("rm -rf '" + g_dir + "'", &error);
  benchmark::Shutdown();
  return g_failed || !ok || !ready ? 1 : 0;
}
