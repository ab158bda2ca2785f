// One text-dense fixed page (50 rows of words in DejaVu Sans) drawn by the kit's KTVF engine
// at 1536 x 2048 pixels, as the reading screen draws a pad's page at scale 2, next to its
// anchor `mutool draw` of a PDF twin (the same rows, font and places, written with cairo's PDF
// surface) at the same size. Our side checks its picture's hash stays the same and that it has
// ink; mutool's must be written at the size asked for.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

constexpr int kRows = 50;
constexpr double kPageW = 2100, kPageH = 2970;  // document units of 0.1 mm
constexpr int kWidth = 1536, kHeight = 2048;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string g_dir;
std::vector<std::string> g_rows;

void MakeRows() {
  static const char* kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                 "and", "then", "reads", "a", "book", "of", "many", "pages",
                                 "while", "rain", "falls", "on", "quiet", "streets", "at",
                                 "night", "There", "is", "no", "other", "way", "home"};
  uint32_t seed = 20261216;
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    while (line.size() < 90) {
      seed = seed * 1103515245u + 12345u;
      if (!line.empty()) line += ' ';
      line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
    }
    g_rows.push_back(line);
  }
}

// The rows where latin_pages.py puts them: x 100, baselines 60 units apart from 150, 10 points.
bool WritePdf(const std::string& path) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, kDejaVu, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  const double pt = 72.0 / 254;  // points per document unit
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageW * pt, kPageH * pt);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, 10);
  for (size_t i = 0; i < g_rows.size(); ++i) {
    cairo_move_to(cr, 100 * pt, (150 + 60 * static_cast<double>(i)) * pt);
    cairo_show_text(cr, g_rows[i].c_str());
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

bool MakeInputs() {
  MakeRows();
  char dir[] = "/tmp/qx_ktvfpage_bench_XXXXXX";
  if (!mkdtemp(dir)) return false;
  g_dir = dir;
  {
    std::ofstream lines(g_dir + "/lines.txt");
    for (const auto& row : g_rows) lines << row << "\n";
  }
  const std::string make = "python3 -B " QX_SOURCE_DIR "/bench/engine/page/text/latin_pages.py " +
                           g_dir + " " + g_dir + "/lines.txt";
  return std::system(make.c_str()) == 0 && WritePdf(g_dir + "/latin.pdf");
}

uint64_t Hash(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void BM_KtvfPageRender(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  QXKKTVFEngine engine;
  if (engine.openBookfromPath(g_dir + "/latin.ktvf") != QXKOpenOK)
    return state.SkipWithError("the book did not open");
  engine.setCurrentStrategy(QXKStrategyFixed);
  QXKKTVFDocPageData page;
  page.nPageNumber = 1;
  page.nFitType = 1;  // by width: 768 points at scale 2
  page.rcPage = qx::ui::Rect(0, 0, kWidth / 2.0, kHeight / 2.0);
  uint64_t first = 0;
  for (auto _ : state) {
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> px = engine.getPageImageBytes(page, &w, &h);
    if (!px || w != kWidth) return state.SkipWithError("no picture of the asked width");
    const size_t n = static_cast<size_t>(w) * h * 4;
    const uint64_t hash = Hash(px.get(), n);
    if (first == 0) {
      size_t dark = 0;
      for (size_t i = 0; i < n; i += 4) dark += px[i] < 128;
      if (dark < 10000) return state.SkipWithError("the page has no ink");
      first = hash;
    } else if (hash != first) {
      return state.SkipWithError("the page drew differently");
    }
  }
  engine.closeBook();
}

void BM_MutoolDrawAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  const std::string out = g_dir + "/mutool.png";
  const std::string command = "{ mutool draw -q -w " + std::to_string(kWidth) + " -o " + out +
                              " " + g_dir + "/latin.pdf 1 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError("mutool draw failed");
  }
  cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
                  cairo_image_surface_get_width(s) == kWidth;
  cairo_surface_destroy(s);
  if (!ok) state.SkipWithError("mutool's picture is not of the asked width");
}

BENCHMARK(BM_KtvfPageRender)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_MutoolDrawAnchor)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!MakeInputs()) g_dir.clear();
  char root[] = "/tmp/qx_ktvfpage_root_XXXXXX";
  if (!mkdtemp(root)) return 1;
  qx::SetDataRoot(root);
  setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 0);
  qx::ui::Screen::set({kWidth / 2.0, kHeight / 2.0}, 2);
  // The settings' resolution for a pad at scale 2, which maps the page to the width asked.
  if (!NuvraKit::initialize()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_KtvfPageRender/iterations:10/real_time", "BM_MutoolDrawAnchor/iterations:10/real_time"}},
      3);
  NuvraKit::destroy();
  if (!g_dir.empty()) std::system(("rm -rf " + g_dir).c_str());
  std::system((std::string("rm -rf ") + root).c_str());
  return ok ? 0 : 1;
}
