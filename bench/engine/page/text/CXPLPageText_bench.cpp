// 100 generated Latin pages (40 rows of words each): every page's raw text and a search for
// "the", through the page text a reader uses, next to its anchor `mutool draw -F txt` over a
// PDF of the same rows written with cairo's PDF surface in DejaVu Sans. Our side checks every
// page's text against the generated rows and the match count against the words; mutool's text
// must hold page 1's first row.
#include "bench/support/pagebook.h"
#include "bench/support/ratio.h"
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLPageContent.h"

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
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kRows = 40;
constexpr double kPageW = 2100, kPageH = 2970;  // document units of 0.1 mm
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string g_dir;
// Rows by page, counted from 0, while the document counts pages from 1. Page n is therefore
// g_pages[n - 1].
std::vector<std::vector<std::string>> g_pages;
long g_theCount = 0;  // "the" as a substring, case-blind, over all pages

// Fills g_pages from a fixed seed, so each run has the same text, then works out g_theCount
// independently of the engine's search.
void MakeRows() {
  static const char* kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog",
                                 "and", "then", "reads", "a", "book", "of", "many", "pages",
                                 "while", "rain", "falls", "on", "quiet", "streets", "at",
                                 "night", "There", "is", "no", "other", "way", "home"};
  uint32_t seed = 20261214;
  for (int p = 0; p < kPages; ++p) {
    std::vector<std::string> rows;
    for (int r = 0; r < kRows; ++r) {
      std::string line;
      // A row stops growing once it has 60 characters. The longest word has 7 letters, so a row of
      // 59 can still grow to 67.
      while (line.size() < 60) {
        seed = seed * 1103515245u + 12345u;
        if (!line.empty()) line += ' ';
        // The word is picked from the upper half of the seed, because the low bits of this kind of
        // generator repeat after very short cycles.
        line += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
      }
      rows.push_back(line);
    }
    g_pages.push_back(rows);
  }
  // Count on the text as rows are joined for search: a space between rows.
  for (const auto& rows : g_pages) {
    std::string all;
    for (const auto& row : rows) all += row + " ";
    for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Matches inside words count too: "then", "There" and "other" each add one. The space appended
    // to each row keeps a match from running across two rows.
    for (size_t at = all.find("the"); at != std::string::npos; at = all.find("the", at + 1))
      ++g_theCount;
  }
}

bool WritePdf(const std::string& path) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, kDejaVu, 0, &face) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  // 2100 x 2970 units become about 595 x 842 points, which is A4.
  const double pt = 72.0 / 254;  // points per document unit
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageW * pt, kPageH * pt);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, font);
  cairo_set_font_size(cr, 10);
  for (const auto& rows : g_pages) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // Baselines start at 150 units and are 60 apart, so the 40th row sits at 2490, well within
      // the page height of 2970.
      cairo_move_to(cr, 100 * pt, (150 + 60 * static_cast<double>(i)) * pt);
      cairo_show_text(cr, rows[i].c_str());
    }
    cairo_show_page(cr);
  }
  const bool ok = qx::bench::FinishPdf(cr, surface);
  // The cairo font face only borrows the FreeType face, so it is released first, then the face,
  // then the library.
  cairo_font_face_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

bool MakeInputs() {
  MakeRows();
  char dir[] = "/tmp/qx_pagetext_bench_XXXXXX";
  if (!mkdtemp(dir)) return false;
  // g_dir is set only once the directory exists. The benchmarks read an empty g_dir as missing
  // inputs.
  g_dir = dir;
  {
    // The inner block closes the stream, so the file is completely written before the Python
    // script reads it. A blank line ends each page.
    std::ofstream lines(g_dir + "/lines.txt");
    for (const auto& rows : g_pages) {
      for (const auto& row : rows) lines << row << "\n";
      lines << "\n";
    }
  }
  const std::string make = "python3 -B " QX_SOURCE_DIR "/bench/engine/page/text/latin_pages.py " +
                           g_dir + " " + g_dir + "/lines.txt";
  return std::system(make.c_str()) == 0 && WritePdf(g_dir + "/latin.pdf");
}

// Adds reading to the shared book opener. Open expects latin.ktvf in the directory that was handed
// to the Python script.
struct Book : qx::bench::KtvfBook {
  bool Open() { return KtvfBook::Open(g_dir + "/latin.ktvf", kPages); }
  /// Page n's raw text (rows on lines) and its count of "the"; false on a failure.
  bool Read(unsigned n, std::wstring& text, unsigned& matches) {
    // The cast yields null both for a missing page and for a page of another class, so one test
    // covers the two cases.
    auto* page = dynamic_cast<CXPLPage*>(doc->GetPage(n, false));
    if (!page) return false;
    CXPLResource* resource = doc->GetPageResources(n);
    // A page without resources of its own falls back to the document's collection.
    page->Adopt(doc, n, resource ? resource : doc->GetResourceCollection());
    CXPLPageText pageText(page);
    bool ok = CXPLPageText::GetPageRawText(page, text, true, nullptr) == 0;
    __XEK_SEARCHOPTION option;
    option.text = L"the";
    __XEK_SEARCHRESULT* results = nullptr;
    matches = 0;
    const long rc = pageText.FindTextInPage(option, results, matches);
    // Finding nothing is a valid answer for a page; any other code is a failure. The result is
    // kept in ok instead of returned at once, so the page is released either way.
    ok = ok && (rc == XEK_FIND_FOUND || rc == XEK_FIND_NONE);
    // Temporary search data is dropped while the page that pageText was built on is still held.
    pageText.FreeAllTempData();
    doc->ReleasePage(n, false);
    return ok;
  }
};

std::wstring Expected(unsigned n) {
  std::wstring out;
  // Characters are widened one by one, which is correct only because the word list is plain ASCII.
  // Each row ends in a newline, the last one included, since the comparison is exact.
  for (const auto& row : g_pages[n - 1]) out += std::wstring(row.begin(), row.end()) + L"\n";
  return out;
}

void BM_PageTextAndSearch(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  Book book;
  // Opening happens before the timed loop, so only text extraction, search and their checks are
  // measured.
  if (!book.Open()) return state.SkipWithError("the book did not open");
  std::wstring text;
  for (auto _ : state) {
    long total = 0;
    for (unsigned n = 1; n <= kPages; ++n) {
      unsigned matches = 0;
      if (!book.Read(n, text, matches)) return state.SkipWithError("a page gave no text");
      if (text != Expected(n)) return state.SkipWithError("a page's text is wrong");
      total += matches;
    }
    // Each pass is checked against the full count, so wrong results on single pages show up here
    // even if the text itself was right.
    if (total != g_theCount) return state.SkipWithError("wrong number of matches");
  }
  // The counter is given pages per iteration; the flag multiplies by the iterations and divides by
  // the time. Three passes count as 300 pages.
  state.counters["pages/s"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MutoolTextAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  const std::string out = g_dir + "/mutool.txt";
  const std::string command = "{ mutool draw -q -F txt -o " + out + " " + g_dir +
                              "/latin.pdf 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError("mutool draw failed");
  }
  // The output is read after the loop, outside the timing, and is the file left by the last pass.
  std::ifstream in(out);
  std::stringstream all;
  all << in.rdbuf();
  if (all.str().find(g_pages[0][0]) == std::string::npos)
    state.SkipWithError("mutool's text lacks page 1's first row");
  state.counters["pages/s"] =
      benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

// Real time is needed because mutool works in a child process, whose CPU time is not this
// process's own. It also adds "/real_time" to the names that main has to use.
BENCHMARK(BM_PageTextAndSearch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MutoolTextAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // On failure g_dir is emptied, which makes both benchmarks skip with an error and turns off the
  // directory removal at the end.
  if (!MakeInputs()) g_dir.clear();
  wchar_t system[4096];
  CUnicodeString working;
  // The size is passed in characters, 4096, not in bytes.
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0 ||
      !DKCreateTempDirectory(system, L"pagetext-bench-work", working))
    return 1;
  const std::string res = std::string(QX_BINARY_DIR) + "/page-text-resources/";
  const CUnicodeString resources(res.c_str(), 1);
  // The start hooks are added before XEK_Initialize, which is where the engine starts.
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_PageTextAndSearch/iterations:3/real_time",
                                             "BM_MutoolTextAnchor/iterations:3/real_time"}});
  // Each Book is local to its benchmark and gone by now. The engine is shut down before its
  // working directory is deleted.
  XEK_Destroy();
  SafeDeleteDirectory(working.GetBuffer());
  // The test matters: with an empty g_dir the command would name no directory at all.
  if (!g_dir.empty()) std::system(("rm -rf " + g_dir).c_str());
  return ok ? 0 : 1;
}
