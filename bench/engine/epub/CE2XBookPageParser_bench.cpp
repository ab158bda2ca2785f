// Chapter parsing speed against xmlwf: a generated 5 MB chapter (paragraphs of text with
// inline elements, links, ids and a table every so often) parsed by the page parser into
// pieces, from a stored zip as ParseChapter reads it, next to `xmlwf` checking the same file.
// Our side checks the number of pieces; the anchor must report the file well formed.
#include "engine/base/CUnicodeString.h"
#include "engine/epub/CEKBaseBook.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"
#include "tests/support/storedzip.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using qx::bench::WriteFile;
using qx::test::StoredZip;

// Generates one chapter in memory, writes the same bytes as a plain file and inside a small book,
// and times a reader over each. The fixture is made on first use and shared by both benchmarks and
// the clean-up in main. While the text grows, the builder adds up the pieces the parser must
// deliver, and each timed parse has to match that sum exactly. A failure during building is kept
// as text and handed to both benchmarks.
constexpr size_t kChapterBytes = 5u << 20;

struct Fixture {
  std::string dir, book, chapter, error;
  size_t pieces = 0;  // what the chapter must give
};

// The function-local static runs the builder once, on the first call; if no benchmark asked for
// it, main's call does. Early returns leave error set, and dir stays empty when the folder could
// not be made.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char tmpl[] = "/tmp/qx_epub_page_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.dir = tmpl;
    std::string xhtml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
        "<head><title>Long</title><style>p { text-indent: 2em } .n { color: red }</style></head>"
        "<body>";
    f.pieces = 1;  // body
    for (long i = 0; xhtml.size() < kChapterBytes; ++i) {
      const std::string n = std::to_string(i);
      xhtml += "<p id=\"p" + n + "\" class=\"t\">Some   text of paragraph " + n +
               " with <span class=\"n\">a styled run</span> and a <a href=\"ch2.xhtml#p" + n +
               "\">link \xE4\xB8\xAD</a>, then the rest of the sentence.</p>\n";
      // The five texts are the run before the span, the span, the run up to the link, the link and
      // the tail. A hundred paragraphs with their two tables give 1 + 700 + 20 = 721 pieces.
      f.pieces += 7;  // block begin, five text pieces, block end
      if (i % 50 == 49) {
        xhtml += "<table><tr><td colspan=\"2\">cell</td><td>more</td></tr></table>";
        f.pieces += 10;
      }
    }
    xhtml += "</body></html>\n";
    const std::string container =
        "<?xml version=\"1.0\"?>\n<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
    // The second chapter gives the links a manifest target, but it is neither in the spine nor in
    // the zip, so chapter 1 is the whole reading order.
    const std::string opf =
        "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
        "<item id=\"c\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"d\" href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine><itemref idref=\"c\"/></spine></package>\n";
    f.book = f.dir + "/book.epub";
    f.chapter = f.dir + "/ch1.xhtml";
    const std::string zip = StoredZip({{"mimetype", "application/epub+zip"},
                                       {"META-INF/container.xml", container},
                                       {"OEBPS/content.opf", opf},
                                       {"OEBPS/Text/ch1.xhtml", xhtml}});
    if (!WriteFile(f.book, zip) || !WriteFile(f.chapter, xhtml)) f.error = "cannot write the fixture";
    return f;
  }();
  return fx;
}

void BM_EpubPageParser(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty() || !CEKBaseBook::Init()) {
    state.SkipWithError(fx.error.empty() ? "kit does not initialise" : fx.error.c_str());
    return;
  }
  const CUnicodeString path(fx.book.c_str(), DK_MULTIBYTE_UTF8);
  const CUnicodeString work(fx.dir.c_str(), DK_MULTIBYTE_UTF8);
  for (auto _ : state) {
    // A new book for each iteration keeps earlier parse results out of the timing. Chapter numbers
    // start at 1, while the chapters vector starts at 0.
    CEKBaseBook book(path.GetBuffer(), work.GetBuffer());
    if (book.ParseBasicInfo() != 0 || book.ParseChapter(1) != 0) {
      state.SkipWithError("chapter did not parse");
      return;
    }
    const __EKHTMLPAGEDATA* data = book.chapters[0]->pageData.get();
    if (!data || data->pieces.size() != fx.pieces) {
      state.SkipWithError("wrong piece count");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.chapter, fx.error);
}

// The iteration count and the real-time setting become part of the reported name, so the strings
// in main must change with them.
BENCHMARK(BM_EpubPageParser)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_EpubPageParser/iterations:5/real_time", "BM_Xmlwf/iterations:5/real_time"}});
  qx::bench::RemoveFixture(Fix().dir, {"book.epub", "ch1.xhtml"});
  return ok ? 0 : 1;
}
