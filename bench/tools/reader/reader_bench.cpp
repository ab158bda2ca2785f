// A PDF page drawn by the reader program from a cold process, start-up included (the kit's
// engines and fonts, the dynamic loader), against `mutool draw` of the same page at the same
// size: a reader that opens every installed face or loads libraries the page never needs
// shows here. Both write a PNG; after the runs both pictures are read back and must be
// 612 x 792 with about as much ink as each other.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "tests/platform/pdf/testpdf.h"

extern char** environ;

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qx_reader_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "");
  }();
  return dir;
}

std::string Book() { return Dir() + "/book.pdf"; }
std::string OursPng() { return Dir() + "/ours.png"; }
std::string AnchorPng() { return Dir() + "/mutool.png"; }

// Runs argv without a shell (a shell's start would weigh on both sides), its standard output
// into `out` and its errors dropped; true when it exits 0.
bool Spawn(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

void BM_ReaderDrawsPdfPage(benchmark::State& state) {
  const std::vector<std::string> args = {QX_READER_PROGRAM, "render", Book(), "--page", "1",
                                         "--size", "612x792", "--png", OursPng()};
  const std::string said = Dir() + "/said.txt";
  for (auto _ : state) {
    if (!Spawn(args, said) || ReadAll(said) != "612x792\n")
      return state.SkipWithError("the reader did not draw the page");
  }
}

void BM_MutoolDrawAnchor(benchmark::State& state) {
  const std::vector<std::string> args = {"mutool", "draw", "-q", "-r", "72",
                                         "-o", AnchorPng(), Book(), "1"};
  for (auto _ : state) {
    if (!Spawn(args, "/dev/null")) return state.SkipWithError("mutool did not draw the page");
  }
}

BENCHMARK(BM_ReaderDrawsPdfPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolDrawAnchor)->Unit(benchmark::kMillisecond);

// Dark pixels of a 612 x 792 picture; -1 when it is missing or of another size.
long Ink(const std::string& png) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  long ink = -1;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == 612 &&
      cairo_image_surface_get_height(s) == 792) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    ink = 0;
    for (int y = 0; y < 792; ++y) {
      const unsigned char* row = data + y * stride;
      for (int x = 0; x < 612; ++x) ink += row[x * 4 + 1] < 128;  // green of a grey picture
    }
  }
  cairo_surface_destroy(s);
  return ink;
}

}  // namespace

int main(int argc, char** argv) {
  if (Dir().empty() || !qx::testpdf::Write(Book(), qx::testpdf::Plain(1))) return 1;
  // The reader keeps its data (settings, the kit's working folder) under a root of its own.
  setenv("QX_DATA_ROOT", Dir().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bool ok = qx::bench::RunWithRatios({{"BM_ReaderDrawsPdfPage", "BM_MutoolDrawAnchor"}}, 3);
  const long ours = Ink(OursPng()), anchor = Ink(AnchorPng());
  if (ours < 500 || anchor < 500 || ours * 4 < anchor * 3 || ours * 3 > anchor * 4) {
    std::fprintf(stderr, "the pictures differ: %ld dark pixels drawn by the reader, %ld by mutool\n",
                 ours, anchor);
    ok = false;
  }
  benchmark::Shutdown();
  std::system(("rm -rf " + Dir()).c_str());
  return ok ? 0 : 1;
}
