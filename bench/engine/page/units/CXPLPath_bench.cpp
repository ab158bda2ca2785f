// Path units against plain cairo: 10,000 paths given as abbreviated text (lines, quadratic
// and cubic curves, arcs) converted and drawn filled and stroked through the unit on a
// 1240 x 1754 page, and, as the anchor, the same shapes drawn by cairo from coordinates
// prepared beforehand on the same kind of buffer. The two pictures must agree (a few
// anti-aliasing differences pass) or the run fails.
#include "bench/support/pagepicture.h"
#include "bench/support/ratio.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLPath.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1240, kHeight = 1754, kPaths = 10000;

struct Shape {
  std::wstring text;  // what the unit reads
  double pts[12];     // start, line end, quad control and end, cubic controls and end
  double arcEnd[2];   // a half circle to here from the cubic's end
  __DK_COLOR fill, stroke;
  double width;
};

std::wstring Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return std::wstring(buf, buf + std::char_traits<char>::length(buf));
}

const std::vector<Shape>& Scene() {
  static std::vector<Shape> scene = [] {
    std::mt19937 rng(20261214);
    auto uni = [&](double lo, double hi) {
      return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    // Coordinates on a 1/1000 grid, so the text and the prepared numbers are the same.
    auto grid = [&](double lo, double hi) { return std::round(uni(lo, hi) * 1000) / 1000; };
    std::vector<Shape> s(kPaths);
    for (Shape& sh : s) {
      const double cx = uni(80, kWidth - 80), cy = uni(80, kHeight - 80);
      for (int k = 0; k < 12; k += 2) {
        sh.pts[k] = cx + grid(-60, 60);
        sh.pts[k + 1] = cy + grid(-60, 60);
      }
      sh.arcEnd[0] = sh.pts[10] + grid(5, 30);
      sh.arcEnd[1] = sh.pts[11];
      const double* p = sh.pts;
      sh.text = L"S " + Num(p[0]) + L" " + Num(p[1]) + L" L " + Num(p[2]) + L" " + Num(p[3]) +
                L" Q " + Num(p[4]) + L" " + Num(p[5]) + L" " + Num(p[6]) + L" " + Num(p[7]) +
                L" B " + Num(p[6]) + L" " + Num(p[7]) + L" " + Num(p[8]) + L" " + Num(p[9]) +
                L" " + Num(p[10]) + L" " + Num(p[11]) + L" C";
      // An arc is a contour of its own on the device: a second sub-path, left open.
      const double r = (sh.arcEnd[0] - p[10]) / 2;
      sh.text += L" S " + Num(p[10]) + L" " + Num(p[11]) + L" A " + Num(r) + L" " + Num(r) +
                 L" 0 0 1 " + Num(sh.arcEnd[0]) + L" " + Num(sh.arcEnd[1]);
      __DK_RGBCOLOR f{static_cast<int32_t>(rng() % 256), static_cast<int32_t>(rng() % 256),
                      static_cast<int32_t>(rng() % 256)};
      __DK_RGBCOLOR k{static_cast<int32_t>(rng() % 256), static_cast<int32_t>(rng() % 256),
                      static_cast<int32_t>(rng() % 256)};
      RGB2DKColor(f, sh.fill);
      RGB2DKColor(k, sh.stroke);
      sh.width = uni(0.75, 4);
    }
    return s;
  }();
  return scene;
}

std::vector<uint32_t> g_units, g_cairo;
long g_failed = 0;

void DrawUnits(std::vector<uint32_t>& pixels) {
  qx::bench::DevicePage page(pixels, kWidth, kHeight);
  const __DK_MATRIX identity;
  long failed = 0;
  for (const Shape& s : Scene()) {
    CXPLDrawParam param;
    param.SetFillColor(s.fill);
    param.SetStrokeColor(s.stroke);
    param.SetLineWidth(s.width);
    CXPLPath path;
    failed += path.InitFromAbbrData(s.text.c_str()) != 0;
    path.m_bFill = true;
    path.Draw(page.device(), identity, &param);
  }
  g_failed = failed;
}

void DrawWithCairo(std::vector<uint32_t>& pixels) {
  qx::bench::CairoPage page(pixels, kWidth, kHeight);
  cairo_t* cr = page.cr();
  cairo_set_miter_limit(cr, 10);
  for (const Shape& s : Scene()) {
    const double* p = s.pts;
    cairo_new_path(cr);
    cairo_move_to(cr, p[0], p[1]);
    cairo_line_to(cr, p[2], p[3]);
    // The quadratic curve as its cubic.
    cairo_curve_to(cr, p[2] + 2.0 / 3 * (p[4] - p[2]), p[3] + 2.0 / 3 * (p[5] - p[3]),
                   p[6] + 2.0 / 3 * (p[4] - p[6]), p[7] + 2.0 / 3 * (p[5] - p[7]), p[6], p[7]);
    cairo_curve_to(cr, p[6], p[7], p[8], p[9], p[10], p[11]);
    cairo_close_path(cr);
    // A half circle, clockwise on the page, from the cubic's end, as a sub-path of its own.
    const double r = (s.arcEnd[0] - p[10]) / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, p[10] + r, p[11], r, M_PI, 2 * M_PI);
    cairo_set_source_rgb(cr, s.fill.quad.red / 255.0, s.fill.quad.green / 255.0,
                         s.fill.quad.blue / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, s.stroke.quad.red / 255.0, s.stroke.quad.green / 255.0,
                         s.stroke.quad.blue / 255.0);
    cairo_set_line_width(cr, s.width);
    cairo_stroke(cr);
  }
}

void BM_PathUnits(benchmark::State& state) {
  for (auto _ : state) DrawUnits(g_units);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathUnits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CairoPaths(benchmark::State& state) {
  for (auto _ : state) DrawWithCairo(g_cairo);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_CairoPaths)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({{"BM_PathUnits/iterations:3", "BM_CairoPaths/iterations:3"}});
  if (g_units.empty()) DrawUnits(g_units);
  if (g_cairo.empty()) DrawWithCairo(g_cairo);
  std::printf("%ld texts failed\n", g_failed);
  return ok && g_failed == 0 && qx::bench::PicturesAgree(g_units, g_cairo, 4) ? 0 : 1;
}
