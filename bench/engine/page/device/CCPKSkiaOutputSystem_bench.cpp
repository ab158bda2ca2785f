// Output device speed against plain cairo: 10,000 filled, stroked and clipped paths on a
// 1240 x 1754 page (A4 at 150 ppi), drawn through ICPKOutputSystem and, as the anchor, as the
// same cairo calls on the same kind of buffer. The two pictures must agree (a few anti-aliasing
// differences pass) or the run fails.
#include "bench/support/pagepicture.h"
#include "bench/support/ratio.h"
#include "engine/page/device/ICPKOutputSystem.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Clipping every 50th of 10,000 shapes gives 200 clip changes, and since index 0 is one of them,
// no shape is drawn without a clip.
constexpr int kWidth = 1240, kHeight = 1754, kPaths = 10000, kClipEvery = 50;

// One drawing step, held as plain numbers so that both renderers replay identical input. An
// ellipse uses the first four slots of pts as the left, top, width and height of its box.
struct Shape {
  bool ellipse;
  double pts[10];  // ellipse: x, y, w, h; polygon: five points
  __DK_RGBQUAD fill, stroke;
  double width;
  int clip[4];  // a new clip rectangle before this shape when clip[2] > 0
};

// The scene is built on the first call and then shared. The fixed seed keeps it the same in each
// run, but the order of the random draws is part of that: adding or moving a draw changes all the
// shapes after it.
const std::vector<Shape>& Scene() {
  static std::vector<Shape> scene = [] {
    std::mt19937 rng(20261213);
    auto uni = [&](double lo, double hi) {
      return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto colour = [&] {
      // Braces evaluate their values left to right, which fixes the channel each random number
      // goes to. Alpha stays at 255, so the cairo side can use cairo_set_source_rgb and leave
      // alpha out.
      return __DK_RGBQUAD{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                          static_cast<uint8_t>(rng()), 255};
    };
    std::vector<Shape> s(kPaths);
    for (int i = 0; i < kPaths; ++i) {
      Shape& sh = s[i];
      sh.ellipse = i % 3 == 0;
      double cx = uni(0, kWidth), cy = uni(0, kHeight);
      if (sh.ellipse) {
        sh.pts[0] = cx;
        sh.pts[1] = cy;
        sh.pts[2] = uni(5, 120);
        sh.pts[3] = uni(5, 120);
      } else {
        for (int k = 0; k < 5; ++k) {
          sh.pts[2 * k] = cx + uni(-80, 80);
          sh.pts[2 * k + 1] = cy + uni(-80, 80);
        }
      }
      sh.fill = colour();
      sh.stroke = colour();
      sh.width = uni(0.75, 6);
      sh.clip[2] = 0;
      if (i % kClipEvery == 0) {
        int x = static_cast<int>(uni(0, kWidth / 2)), y = static_cast<int>(uni(0, kHeight / 2));
        sh.clip[0] = x;
        sh.clip[1] = y;
        // The limits keep the rectangle on the page and at least 200 pixels wide. With x = 600 the
        // width falls between 200 and 639, so the right edge is at most 1239.
        sh.clip[2] = static_cast<int>(uni(200, kWidth - x));
        sh.clip[3] = static_cast<int>(uni(200, kHeight - y));
      }
    }
    return s;
  }();
  return scene;
}

std::vector<uint32_t> g_device, g_cairo;

void DrawWithDevice(std::vector<uint32_t>& pixels) {
  qx::bench::DevicePage page(pixels, kWidth, kHeight);
  ICPKOutputSystem* dev = page.device();
  std::unique_ptr<IDKOutputPath> path(dev->CreatePath(nullptr));
  for (const Shape& s : Scene()) {
    if (s.clip[2] > 0) {
      // The device takes edges where the scene stores a size, so left 100 with width 300 becomes
      // right 400. The replace mode corresponds to cairo_reset_clip in DrawWithCairo.
      dev->ClipRect({double(s.clip[0]), double(s.clip[1]), double(s.clip[0] + s.clip[2]),
                     double(s.clip[1] + s.clip[3])},
                    DK_COMBINE_REPLACE);
    }
    // One path object serves the whole scene, so it has to be emptied before the next shape is
    // added.
    path->Reset();
    if (s.ellipse) {
      path->AddEllipse(s.pts[0], s.pts[1], s.pts[2], s.pts[3]);
    } else {
      path->MoveTo(s.pts[0], s.pts[1]);
      for (int k = 1; k < 5; ++k) path->Line(s.pts[2 * k], s.pts[2 * k + 1]);
      path->CloseSubPath();
    }
    dev->GetCurBrush()->SetBrushColor(s.fill);
    dev->FillPath(path.get());
    dev->GetCurPen()->SetPenColor(s.stroke);
    dev->GetCurPen()->SetPenWidth(s.width);
    dev->StrokePath(path.get());
  }
}

void DrawWithCairo(std::vector<uint32_t>& pixels) {
  qx::bench::CairoPage page(pixels, kWidth, kHeight);
  cairo_t* cr = page.cr();
  // Cairo's default limit is 10, which would leave longer spikes on the sharp corners of the
  // random polygons. Joins must match for the pictures to agree.
  cairo_set_miter_limit(cr, 4);
  for (const Shape& s : Scene()) {
    if (s.clip[2] > 0) {
      // A cairo clip can only shrink by intersection. Without the reset, 200 successive rectangles
      // would soon leave nothing to draw.
      cairo_reset_clip(cr);
      cairo_rectangle(cr, s.clip[0], s.clip[1], s.clip[2], s.clip[3]);
      cairo_clip(cr);
    }
    cairo_new_path(cr);
    if (s.ellipse) {
      cairo_save(cr);
      // A unit circle is moved and scaled onto the box: left 100 and width 50 give centre 125 and
      // radius 25. The restore comes before the stroke so that the line width isn't stretched with
      // the circle.
      cairo_translate(cr, s.pts[0] + s.pts[2] / 2, s.pts[1] + s.pts[3] / 2);
      cairo_scale(cr, s.pts[2] / 2, s.pts[3] / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      cairo_close_path(cr);
    } else {
      cairo_move_to(cr, s.pts[0], s.pts[1]);
      for (int k = 1; k < 5; ++k) cairo_line_to(cr, s.pts[2 * k], s.pts[2 * k + 1]);
      cairo_close_path(cr);
    }
    cairo_set_source_rgb(cr, s.fill.red / 255.0, s.fill.green / 255.0, s.fill.blue / 255.0);
    // The preserving fill keeps the path for the stroke below, which then consumes it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, s.stroke.red / 255.0, s.stroke.green / 255.0, s.stroke.blue / 255.0);
    cairo_set_line_width(cr, s.width);
    cairo_stroke(cr);
  }
}

void BM_DeviceScene(benchmark::State& state) {
  for (auto _ : state) DrawWithDevice(g_device);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
// The fixed iteration count becomes part of the benchmark's name, so main must ask for the same
// "/iterations:3".
BENCHMARK(BM_DeviceScene)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CairoScene(benchmark::State& state) {
  for (auto _ : state) DrawWithCairo(g_cairo);
  state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_CairoScene)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok =
      qx::bench::RunWithRatios({{"BM_DeviceScene/iterations:3", "BM_CairoScene/iterations:3"}});
  // A benchmark filter on the command line can leave a picture undrawn. Drawing it here gives the
  // comparison two full pages.
  if (g_device.empty()) DrawWithDevice(g_device);
  if (g_cairo.empty()) DrawWithCairo(g_cairo);
  // The scene covers most of the page.
  return ok && qx::bench::PicturesAgree(g_device, g_cairo, 2) ? 0 : 1;
}
