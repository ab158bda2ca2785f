// Rendering a navigation screen with a 12-row table (320x568 at scale 2) next to its anchor,
// cairo filling the same view rectangles directly. The pictures before and after each timed
// loop are hashed and must match; ours must show its selected row, the anchor its white rows.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/support/ratio.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/ui.h"

namespace {

using namespace qx::ui;

class Rows : public TableViewDataSource {
 public:
  int numberOfRowsInSection(TableView&, int) override { return 40; }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    TableViewCellPtr c = tv.dequeueReusableCellWithIdentifier("row");
    if (!c) c = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
    c->textLabel()->setText("课程 " + std::to_string(ip.row));
    c->detailTextLabel()->setText("第" + std::to_string(ip.row) + "讲 detail");
    c->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return c;
  }
};

struct Screen {
  Rows rows;
  std::shared_ptr<Window> window;
  std::shared_ptr<TableView> table;
};

Screen& TheScreen() {
  static Screen* s = [] {
    auto* s = new Screen;
    s->window = View::make<Window>();
    s->window->setBackgroundColor(Color::whiteColor());
    s->window->makeKeyAndVisible();
    auto root = std::make_shared<ViewController>();
    root->setTitle("课程列表");
    auto nav = std::make_shared<NavigationController>(root);
    s->table = std::make_shared<TableView>(Rect(0, 64, 320, 568 - 64));
    s->table->setDataSource(&s->rows);
    root->view()->addSubview(s->table);
    s->window->setRootViewController(nav);
    s->table->reloadData();
    s->table->selectRowAtIndexPath(IndexPath(0, 1), false, TableViewScrollPosition::None);
    UITestDriver::settle();
    return s;
  }();
  return *s;
}

uint64_t Hash(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  size_t n = static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

/// The filled rectangles of the tree in window points, as the anchor draws them.
struct Fill {
  Rect r;
  Color c;
};
void Collect(const View& v, std::vector<Fill>* out) {
  if (v.isHidden() || v.alpha() <= 0) return;
  if (v.backgroundColor().a() > 0) out->push_back({v.convertRectTo(v.bounds(), nullptr), v.backgroundColor()});
  for (const ViewPtr& s : v.subviews()) Collect(*s, out);
}

/// Our picture of the screen; null with the reason when it is wrong.
ImagePtr RenderChecked(Screen& s, const char** error) {
  ImagePtr img = RenderView(*s.window, 2);
  if (!img || img->pixelWidth() != 640 || img->pixelHeight() != 1136) {
    *error = "wrong picture size";
    return nullptr;
  }
  // The selected row is grey, the next one white.
  if (img->pixelAt(600, (64 + 44 + 4) * 2).r() > 0.95 || img->pixelAt(600, (64 + 88 + 4) * 2).r() < 0.99) {
    *error = "the table screen is not drawn";
    return nullptr;
  }
  return img;
}

cairo_surface_t* FillRectangles(const std::vector<Fill>& fills) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
  cairo_t* cr = cairo_create(surf);
  cairo_scale(cr, 2, 2);
  for (const Fill& f : fills) {
    cairo_set_source_rgba(cr, f.c.r(), f.c.g(), f.c.b(), f.c.a());
    cairo_rectangle(cr, f.r.x(), f.r.y(), f.r.width(), f.r.height());
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return surf;
}

// Each timed loop is bracketed by two checked pictures that must hash the same.
void BM_RenderTableScreen(benchmark::State& state) {
  Screen& s = TheScreen();
  const char* error = nullptr;
  ImagePtr before = RenderChecked(s, &error);
  if (!before) return state.SkipWithError(error);
  for (auto _ : state) benchmark::DoNotOptimize(RenderView(*s.window, 2));
  ImagePtr after = RenderChecked(s, &error);
  if (!after || Hash(after->cairoSurface()) != Hash(before->cairoSurface()))
    state.SkipWithError("the same tree painted differently");
}

void BM_CairoRectanglesAnchor(benchmark::State& state) {
  Screen& s = TheScreen();
  std::vector<Fill> fills;
  s.window->layoutIfNeeded();
  Collect(*s.window, &fills);
  cairo_surface_t* before = FillRectangles(fills);
  const unsigned char* row = cairo_image_surface_get_data(before) + cairo_image_surface_get_stride(before) * (64 + 88 + 4) * 2;
  bool white = row[600 * 4] == 255 && row[600 * 4 + 1] == 255 && row[600 * 4 + 2] == 255;
  uint64_t expect = Hash(before);
  cairo_surface_destroy(before);
  if (!white) return state.SkipWithError("the anchor's rows are not white");
  for (auto _ : state) cairo_surface_destroy(FillRectangles(fills));
  cairo_surface_t* after = FillRectangles(fills);
  if (Hash(after) != expect) state.SkipWithError("the anchor painted differently");
  cairo_surface_destroy(after);
}

BENCHMARK(BM_RenderTableScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRectanglesAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qx::RunLoop::Main();  // the UI lives on the main loop of this thread
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_RenderTableScreen", "BM_CairoRectanglesAnchor"}});
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
