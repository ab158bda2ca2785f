// Pagination and first-page speed of the EPUB kit against mutool, on a generated book of about
// 5 MB of text (make_chapter_fixtures.py --big: chapters of Chinese and Latin paragraphs with
// tables and pictures, fixed seed) at 600 x 800 pixels:
//   - every chapter paginated (ParseAndPaginate) next to `mutool draw -a -F txt -o /dev/null`
//     laying the whole book out at 450 x 600 points;
//   - EPK_CreateFile to page 1 of chapter 1 built and drawn at 96 dpi next to mutool drawing
//     page 1 at -r 96 (MuPDF lays the whole book out first).
// Ours checks its answers: enough pages for the text's characters, the same count every time,
// and a drawn first page with ink on it.
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <cmath>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qx::bench;

// Starts the engine and the EPUB kit once over a generated book, then times full pagination and
// the first drawn page against mutool commands on the same file. Each timed run of ours creates,
// configures, opens and deletes its own book, so no layout carries over between runs. The fixture
// also holds the page count of the first pagination, which later runs must repeat. The engine and
// kit stay up across the benchmarks until main stops them and removes the folder.
constexpr long kBookBytes = 5L << 20;
constexpr double kWidthPx = 600, kHeightPx = 800, kDpi = 96;
// A page of 12 px text holds fewer characters than this: fewer pages mean text went missing.
constexpr double kMaxCharsPerPage = 4000;

// The face names must match those registered in Fix. The layout parameters receive a pointer to
// this array, and its static storage keeps it valid for every book.
const __EKFONTFORCHARSET kFonts[] = {
    {L"DejaVu Sans", 0, 0}, {L"WenQuanYi Zen Hei", 134, 0}, {L"DejaVu Serif", 0, 1},
    {L"DejaVu Sans", 0, 2}, {L"WenQuanYi Zen Hei", 134, 1}, {L"WenQuanYi Zen Hei", 134, 2},
};

struct Fixture {
  std::string dir, book, error;
  size_t characters = 0;
  // Zero means that no pagination has finished yet; the first one stores its count here.
  long pages = 0;  // of the first full pagination
};

// Builds the fixture on the first call only. The steps depend on each other: the script writes
// book and text, the schema is placed before the engine starts from that folder, and the fonts are
// registered before the kit starts. A step that fails leaves its reason in error.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_epub_chapter_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.book = f.dir + "/big.epub";
    const std::string text = f.dir + "/big.txt";
    if (!RunFixtureScript("engine/epub/make_chapter_fixtures.py",
                          "--big '" + f.book + "' '" + text + "' " + std::to_string(kBookBytes))) {
      f.error = "the fixture was not written";
      return f;
    }
    std::ifstream in(text, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CUnicodeString wide(bytes.c_str(), DK_MULTIBYTE_UTF8);
    for (unsigned i = 0; i < wide.Length(); ++i) {
      // White space is left out because layout may collapse or drop it at line ends, which would
      // make the count a poor measure of the text.
      if (!std::iswspace(static_cast<wint_t>(wide.GetAt(i)))) ++f.characters;
    }
    if (!PlaceSchema(f.dir + "/res") || !Shell("mkdir -p '" + f.dir + "/engine'")) {
      f.error = "cannot place the schema";
      return f;
    }
    // The hooks are added before the engine starts, so that they are in place when it does.
    EPKAddEngineStartHooks();
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir + "/engine").c_str()) != 0) {
      f.error = "the engine did not start";
      return f;
    }
    const std::pair<const wchar_t*, const wchar_t*> faces[] = {
        {L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {L"DejaVu Serif", L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
        {L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
    };
    for (const auto& face : faces) XEK_RegisterFontFaceName(face.first, face.second);
    if (EPK_Initialize(W(f.dir + "/res").c_str(), W(f.dir + "/kit").c_str()) != 0)
      f.error = "the kit did not start";
    return f;
  }();
  return fx;
}

// A book made and opened through the entry points; null with the reason in error.
CEPKBook* OpenBook(const Fixture& fx, std::string& error) {
  IEPKBook* made = EPK_CreateFile(W(fx.book).c_str());
  // The cast gives null both for a null result and for an object of another type, so one test
  // covers both. On success the caller owns the book and must pass it to EPK_DeleteFile; the
  // failure paths here do that themselves.
  auto* book = dynamic_cast<CEPKBook*>(made);
  if (!book) {
    EPK_DeleteFile(made);
    error = "no book object";
    return nullptr;
  }
  __EKLAYOUTPARAM param;
  // Millimetres per pixel: 25.4 / 96 is about 0.2646, so 600 x 800 pixels become a box of 158.75 x
  // 211.67 mm.
  const double mm = 25.4 / kDpi;
  param.portraitBox = __DK_BOX{0, 0, kWidthPx * mm, kHeightPx * mm};
  param.fonts = kFonts;
  param.fontCount = sizeof(kFonts) / sizeof(kFonts[0]);
  param.defaultFontSize = 12;
  param.dpi = static_cast<unsigned>(kDpi);
  // The layout parameters are set before the book is opened, and a failure there skips the
  // opening.
  if (book->SetDefaultLayoutParam(&param) != 0 || book->Open() != 0) {
    EPK_DeleteFile(made);
    error = "the book did not open";
    return nullptr;
  }
  return book;
}

void BM_EpubPaginateBook(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  long pages = 0;
  for (auto _ : state) {
    std::string error;
    CEPKBook* book = OpenBook(fx, error);
    if (!book) return state.SkipWithError(error.c_str());
    pages = 0;
    // Chapters are numbered from 1, so the count itself is the last valid number.
    for (long n = 1; n <= book->GetChapterCount(); ++n) {
      long count = 0;
      if (book->GetChapter(n)->ParseAndPaginate(count) != 0) {
        EPK_DeleteFile(book);
        return state.SkipWithError("a chapter did not paginate");
      }
      pages += count;
    }
    EPK_DeleteFile(book);
    if (fx.pages == 0) fx.pages = pages;
    // The lower bound is a floating-point quotient cut to a whole number: 1,000,000 characters
    // would require at least 250 pages. The book is already deleted here, so the early return
    // leaves nothing behind.
    if (pages != fx.pages || pages < static_cast<long>(fx.characters / kMaxCharsPerPage))
      return state.SkipWithError("the page count is wrong");
  }
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_EpubFirstPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  // One 32-bit value per pixel, 480,000 in all, allocated outside the timed loop.
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidthPx * kHeightPx));
  for (auto _ : state) {
    std::string error;
    CEPKBook* book = OpenBook(fx, error);
    if (!book) return state.SkipWithError(error.c_str());
    CEPKChapter* chapter = book->GetChapter(1);
    auto* page = dynamic_cast<CXPLPage*>(chapter ? chapter->GetPage(1, nullptr) : nullptr);
    // rc carries the first failure forward and the later steps are skipped, so every outcome
    // passes through the same release and delete below.
    long rc = page ? 0 : 1;
    __DK_BOX box;
    if (rc == 0) rc = page->GetPageBox(0, box);
    if (rc == 0) {
      // Repainting white on each run keeps the ink of the previous run from satisfying the check.
      std::fill(pixels.begin(), pixels.end(), 0xffffffffu);
      __DK_OUTPUTBITMAP bitmap;
      bitmap.width = static_cast<int32_t>(kWidthPx);
      bitmap.height = static_cast<int32_t>(kHeightPx);
      bitmap.format = DK_BITMAP_ALPHA;
      // Four bytes per pixel with no padding, 2,400 for a 600-pixel row, to match the layout of
      // the vector.
      bitmap.rowBytes = bitmap.width * 4;
      bitmap.resolution = static_cast<int32_t>(kDpi);
      bitmap.pixels = pixels.data();
      __DK_RENDERINFO info;
      info.pageNum = static_cast<int32_t>(page->GetPageNumber());
      info.deviceType = DK_OUTPUTDEV_BITMAP;
      info.deviceTarget = &bitmap;
      info.renderBox = box;
      info.zoomX = info.zoomY = 1;
      info.smoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
      rc = book->GetDocument()->RenderPage(&info, nullptr);
    }
    // The page came from a chapter of this book, so it is handed back before the book is deleted.
    if (chapter) chapter->AutoReleasePage(page);
    EPK_DeleteFile(book);
    size_t ink = 0;
    // The mask drops the top byte, so white does not count whatever that byte holds, while
    // 0xff000000 counts as ink.
    for (uint32_t p : pixels) ink += (p & 0xffffff) != 0xffffff;
    if (rc != 0 || ink < 1000) return state.SkipWithError("page 1 was not drawn");
  }
}

std::string MutoolSize() {
  char size[96];
  // mutool takes the page size in points: 600 * 72 / 96 = 450 and 800 * 72 / 96 = 600. At -r 96
  // this gives 600 x 800 pixels again.
  std::snprintf(size, sizeof size, "-W %.0f -H %.0f -r %.0f", kWidthPx * 72 / kDpi,
                kHeightPx * 72 / kDpi, kDpi);
  return size;
}

void BM_MutoolPaginateBook(benchmark::State& state) {
  const Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  // This MuPDF build warns once that it lacks ICC support; only the exit status counts.
  const std::string command = "{ mutool draw -q -a -F txt -o /dev/null " + MutoolSize() + " '" +
                              fx.book + "' 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

void BM_MutoolFirstPage(benchmark::State& state) {
  const Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  // The trailing 1 selects the first page. The PNG is still encoded, but it goes to /dev/null, so
  // no disk write is timed.
  const std::string command = "{ mutool draw -q -a -F png -o /dev/null " + MutoolSize() + " '" +
                              fx.book + "' 1 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

// At least two iterations are needed for the page count to be compared with an earlier run. The
// counts also appear in the names listed in main.
BENCHMARK(BM_EpubPaginateBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MutoolPaginateBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EpubFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = RunWithRatios(
      {{"BM_EpubPaginateBook/iterations:2/real_time", "BM_MutoolPaginateBook/iterations:2/real_time"},
       {"BM_EpubFirstPage/iterations:3/real_time", "BM_MutoolFirstPage/iterations:3/real_time"}});
  // The kit is stopped before the engine it was started on, the reverse of the order in Fix, and
  // each loop runs until its start count reaches zero. The folder goes last, and only if one was
  // made.
  const Fixture& fx = Fix();
  while (EPKStartCount() > 0) EPK_Destroy();
  while (XEKStartCount() > 0) XEK_Destroy();
  if (!fx.dir.empty()) Shell("rm -rf '" + fx.dir + "'");
  return ok ? 0 : 1;
}
