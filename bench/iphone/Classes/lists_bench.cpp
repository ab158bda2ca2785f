// 300 content rows (news rows and course cards, every third with a cached picture): for each
// the height, a reused cell filled from the record reread from "courseAll", its layout and its
// picture, next to its anchor, cairo drawing the same texts and pictures directly. Each loop
// is bracketed by pictures whose hashes must match, and both sides must draw every row.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXNewsCell.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxwebimage.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/renderer.h"
#include "platform/ui/ui.h"

namespace {

using namespace qx::ui;

// Both benchmarks draw the same 300 rows, one through the app's cells and one with plain cairo
// calls. TheRows builds the shared data on first use: a temporary data root, the database records
// and the picture files. Each benchmark makes a checked pass, repeats unchecked passes under the
// timer and ends with another checked pass whose hash must equal the first. Building the data and
// the first pass both happen before the timer starts.
constexpr int kRows = 300;

// items[i] and pictureFiles[i] describe the same row, so both vectors must grow together.
struct Rows {
  std::string root;
  std::vector<TClassItem> items;
  std::vector<std::string> pictureFiles;  // per row, "" without a picture
};

std::string MakeRoot() {
  char tmpl[] = "/tmp/qxlistsbenchXXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "";
}

// The rows are built for the first benchmark that asks and are never freed, so the reference stays
// valid until the process ends.
Rows& TheRows() {
  static Rows* r = [] {
    auto* r = new Rows;
    r->root = MakeRoot();
    // This comes before the database is opened and picture paths are worked out, so that both use
    // the temporary directory.
    qx::SetDataRoot(r->root);
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl("http://127.0.0.1:9/learn");
    s->SetCustomer("bench");
    s->SetUserName("bench");
    sqlite3* db = qxcontent::OpenCourseAll();
    for (int i = 0; i < kRows; ++i) {
      TClassItem c;
      std::snprintf(c.id, sizeof c.id, "r%d", i);
      std::snprintf(c.flag, sizeof c.flag, "%s", i % 4 == 0 ? "news" : "course");
      std::snprintf(c.title, sizeof c.title, "课程 %d: Leading teams", i);
      std::snprintf(c.brief, sizeof c.brief, "Summary of item %d", i);
      std::snprintf(c.description, sizeof c.description,
                    "Description of row %d, long enough to wrap onto a second line of the card.", i);
      // The day runs from 01 to 28: row 27 gets 28 and row 28 starts again at 01.
      std::snprintf(c.pubdate, sizeof c.pubdate, "2026-12-%02d", 1 + i % 28);
      c.vc = i * 3;
      c.commentcount = i % 17;
      std::string file;
      if (i % 3 == 0) {
        std::string url = "http://127.0.0.1:9/files/p" + std::to_string(i) + ".png";
        std::snprintf(c.image, sizeof c.image, "%s", url.c_str());
        // The picture is written to the cache path for this URL, so it need not be fetched while
        // drawing. Row 3, for example, is a card and gets 288x216 pixels; row 12 is news and gets
        // 80x60.
        file = QXWebImage::FormatFilePath(url.c_str());
        double shade = (i % 7) / 7.0;
        Image::withColor(Color::rgba(shade, 0.5, 1 - shade), Size(i % 4 == 0 ? 80 : 288, i % 4 == 0 ? 60 : 216))
            ->writePng(file);
      }
      if (db) qxcontent::SaveRecord(db, c);
      r->items.push_back(c);
      r->pictureFiles.push_back(file);
    }
    return r;
  }();
  return *r;
}

// `h` carries the value from the rows before, so the result depends on their order as well as
// their pixels. The unsigned multiplication is meant to wrap.
uint64_t Hash(cairo_surface_t* s, uint64_t h) {
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  size_t n = static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A surface counts as blank when every byte equals the first, as in one that is fully transparent
// or plain white. The scan ends at the first difference.
bool Drawn(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  size_t n = static_cast<size_t>(cairo_image_surface_get_stride(s)) * cairo_image_surface_get_height(s);
  for (size_t i = 0; i < n; ++i)
    if (p[i] != p[0]) return true;
  return false;
}

/// Ours: the list's work per row. With `check`, answers the hash of all rows' pictures (0
/// when one is blank); the timed runs skip the checking, which is no part of the work.
uint64_t OurRows(Rows& r, bool check) {
  // One cell of each kind serves all rows and all passes, as in a scrolling list, so setcellinfo
  // has to replace what the previous row left behind.
  static std::shared_ptr<QXNewsCell> news = std::make_shared<QXNewsCell>(TableViewCellStyle::Subtitle, "n");
  static std::shared_ptr<QXClassTableViewCell> card =
      std::make_shared<QXClassTableViewCell>(TableViewCellStyle::Subtitle, "c");
  uint64_t h = 1469598103934665603ull;
  for (const TClassItem& item : r.items) {
    // Refresh works on a copy, which leaves the shared rows as they were for the next pass.
    TClassItem copy = item;
    copy.Refresh();
    TableViewCell* cell;
    double height;
    if (std::string(copy.flag) == "news") {
      height = 80;
      news->setcellinfo(&copy);
      cell = news.get();
    } else {
      height = QXClassTableViewCell::GetCellHeight(&copy, nullptr, 320);
      card->setcellinfo(&copy, nullptr);
      card->lbltime->setText(copy.pubdate);
      cell = card.get();
    }
    cell->setFrame(Rect(0, 0, 320, height));
    // Successive rows can have the same frame, so layout is requested explicitly; otherwise
    // layoutIfNeeded could find nothing to do.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    ImagePtr img = RenderView(*cell, 1);
    if (!img) return 0;
    // An unchecked pass skips the blank test and the hash and returns the start value, or 0 if a
    // row could not be rendered.
    if (!check) continue;
    if (!Drawn(img->cairoSurface())) return 0;
    h = Hash(img->cairoSurface(), h);
  }
  return h;
}

void Text(cairo_t* cr, double x, double y, double size, const char* text) {
  cairo_set_font_size(cr, size);
  // cairo places text by its baseline, while `y` is the top: y = 15 with size 20 gives a baseline
  // at 35.
  cairo_move_to(cr, x, y + size);
  cairo_show_text(cr, text);
}

/// The anchor: the same texts and pictures drawn straight with cairo; `check` as OurRows.
uint64_t AnchorRows(Rows& r, bool check) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < r.items.size(); ++i) {
    const TClassItem& item = r.items[i];
    bool isNews = std::string(item.flag) == "news";
    // News rows are 80 high, cards 130, and cards with a picture 130 + 221 = 351.
    double height = isNews ? 80 : 130 + (r.pictureFiles[i].empty() ? 0 : 221);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, static_cast<int>(height));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, isNews ? 1 : 0.91, isNews ? 1 : 0.91, isNews ? 1 : 0.91);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    Text(cr, 15, 15, isNews ? 15 : 20, item.title);
    Text(cr, 15, 50, isNews ? 12 : 14, isNews ? item.brief : item.description);
    Text(cr, 30, height - 40, 12, std::to_string(item.vc).c_str());
    Text(cr, 80, height - 40, 12, std::to_string(item.commentcount).c_str());
    if (!isNews) Text(cr, 230, height - 40, 12, item.pubdate);
    if (!r.pictureFiles[i].empty()) {
      cairo_surface_t* pic = cairo_image_surface_create_from_png(r.pictureFiles[i].c_str());
      // Both pictures stay within the width of 320: a news picture ends at 230 + 80 = 310 and a
      // card's at 15 + 288 = 303.
      cairo_set_source_surface(cr, pic, isNews ? 230 : 15, isNews ? 10 : 100);
      cairo_paint(cr);
      cairo_surface_destroy(pic);
    }
    cairo_destroy(cr);
    if (!check) {
      // Each way out of a row has to destroy its surface, or up to 300 of them would pile up per
      // call.
      cairo_surface_destroy(s);
      continue;
    }
    if (!Drawn(s)) {
      cairo_surface_destroy(s);
      return 0;
    }
    h = Hash(s, h);
    cairo_surface_destroy(s);
  }
  return h;
}

void BM_ListRows(benchmark::State& state) {
  Rows& r = TheRows();
  uint64_t before = OurRows(r, true);
  if (before == 0) return state.SkipWithError("a row was not drawn");
  for (auto _ : state) benchmark::DoNotOptimize(OurRows(r, false));
  if (OurRows(r, true) != before) state.SkipWithError("the same rows painted differently");
}

void BM_CairoRowsAnchor(benchmark::State& state) {
  Rows& r = TheRows();
  uint64_t before = AnchorRows(r, true);
  if (before == 0) return state.SkipWithError("the anchor left a row blank");
  for (auto _ : state) benchmark::DoNotOptimize(AnchorRows(r, false));
  if (AnchorRows(r, true) != before) state.SkipWithError("the anchor painted differently");
}

BENCHMARK(BM_ListRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoRowsAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qx::RunLoop::Main();  // the UI lives on the main loop of this thread
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // These benchmarks are registered without UseRealTime, so their names carry no /real_time suffix
  // here.
  const bool ok = qx::bench::RunWithRatios({{"BM_ListRows", "BM_CairoRowsAnchor"}});
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
