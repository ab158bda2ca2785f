// Chapter layout speed against mutool: a generated 1 MB chapter of mixed Chinese and Latin
// paragraphs (make_layout_fixtures.py --big, fixed seed), and a chapter of 200 tables of 8 x 6
// cells between paragraphs with 300 floated images (--tables; free and percent columns, a third
// with spans), each parsed and laid out on 90 x 120 mm pages through the recording callback,
// next to `mutool draw -a -F txt` laying out the same one-chapter EPUB at the same page size.
// Our side checks that every non-space character of the text arrived on a page.
#include "engine/base/CUnicodeString.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "tools/epub/CEKLayoutRecorder.h"

#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

constexpr long kChapterBytes = 1L << 20;
constexpr double kPageMm[2] = {90, 120};
constexpr unsigned kDpi = 96;

struct Fixture {
  std::string dir, book, text, error;
  size_t characters = 0;  // non-space characters of the text
};

enum Kind { kText = 0, kTables = 1 };

Fixture Make(Kind kind) {
  Fixture f;
  char tmpl[] = "/tmp/qx_epub_layout_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    f.error = "mkdtemp failed";
    return f;
  }
  f.dir = tmpl;
  f.book = f.dir + "/big.epub";
  f.text = f.dir + "/big.txt";
  const std::string& text = f.text;
  const std::string make =
      "python3 -B " QX_SOURCE_DIR "/tests/engine/epub/make_layout_fixtures.py " +
      (kind == kTables ? std::string("--tables ") + f.book + " " + text
                       : std::string("--big ") + f.book + " " + text + " " +
                             std::to_string(kChapterBytes));
  if (std::system(make.c_str()) != 0) {
    f.error = "the fixture was not written";
    return f;
  }
  std::ifstream in(text, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const CUnicodeString wide(bytes.c_str(), DK_MULTIBYTE_UTF8);
  for (unsigned i = 0; i < wide.Length(); ++i) {
    if (!std::iswspace(static_cast<wint_t>(wide.GetAt(i)))) ++f.characters;
  }
  return f;
}

Fixture& Fix(Kind kind = kText) {
  static Fixture fixtures[2] = {Make(kText), Make(kTables)};
  return fixtures[kind];
}

void BM_EpubChapterLayout(benchmark::State& state) {
  Fixture& fx = Fix(static_cast<Kind>(state.range(0)));
  if (!fx.error.empty() || !CEKBaseBook::Init()) {
    state.SkipWithError(fx.error.empty() ? "kit does not initialise" : fx.error.c_str());
    return;
  }
  const CUnicodeString path(fx.book.c_str(), DK_MULTIBYTE_UTF8);
  const CUnicodeString work(fx.dir.c_str(), DK_MULTIBYTE_UTF8);
  for (auto _ : state) {
    CEKBaseBook book(path.GetBuffer(), work.GetBuffer());
    if (book.ParseBasicInfo() != 0 || book.ParseChapter(1) != 0) {
      state.SkipWithError("chapter did not parse");
      return;
    }
    CEKLayoutRecorder recorder(&book, kDpi);
    __EKLAYOUTPARAMFORBOOK params;
    params.baseBook = &book;
    params.callback = &recorder;
    params.param.portraitBox = __DK_BOX{0, 0, kPageMm[0], kPageMm[1]};
    params.param.dpi = kDpi;
    params.param.hyphenation = 0;
    CEKLayoutProcessor layout(&params);
    if (!layout.InitBlockProcessor(1) ||
        layout.CalcFixedLayoutData(book.chapters[0]->pageData.get(), 1, 0, 0, -1) < 1) {
      state.SkipWithError("the chapter did not lay out");
      return;
    }
    size_t delivered = 0;
    for (const CEKLayoutRecorder::Node& n : recorder.Nodes()) {
      if (n.node->kind != 0) continue;
      const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
      for (int i = 0; t->text && i < t->count; ++i) {
        if (!std::iswspace(static_cast<wint_t>(t->text[i]))) ++delivered;
      }
    }
    if (delivered != fx.characters) {
      state.SkipWithError("characters were lost or doubled");
      return;
    }
  }
}

void BM_MutoolEpubLayout(benchmark::State& state) {
  const Fixture& fx = Fix(static_cast<Kind>(state.range(0)));
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  // mutool lays EPUB out in points.
  char size[64];
  std::snprintf(size, sizeof size, "-W %.1f -H %.1f", kPageMm[0] / 25.4 * 72,
                kPageMm[1] / 25.4 * 72);
  // This MuPDF build warns once that it lacks ICC support; only the exit status counts.
  const std::string command = std::string("{ mutool draw -q -a -F txt -o /dev/null ") + size +
                              " " + fx.book + " 2>/dev/null; }";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
}

BENCHMARK(BM_EpubChapterLayout)->Arg(kText)->Arg(kTables)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutoolEpubLayout)->Arg(kText)->Arg(kTables)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_EpubChapterLayout/0/iterations:3/real_time",
        "BM_MutoolEpubLayout/0/iterations:3/real_time"},
       {"BM_EpubChapterLayout/1/iterations:3/real_time",
        "BM_MutoolEpubLayout/1/iterations:3/real_time"}});
  for (Kind kind : {kText, kTables}) {
    const Fixture& fx = Fix(kind);
    if (fx.dir.empty()) continue;
    std::remove(fx.book.c_str());
    std::remove(fx.text.c_str());
    rmdir(fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
