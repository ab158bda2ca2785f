// Package reading speed against xmlwf: container.xml, the OPF and the NCX of a generated
// 5,000-chapter book read by the EPUB kit from its zip (stored entries) into the base book,
// next to `xmlwf` checking the same three files. Our side checks the chapter and navigation
// point counts; the anchor must report all three well formed.
#include "engine/base/CUnicodeString.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/storage/COCFContainer.h"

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

// Generates the package files of a large book, then times reading them from the zip against
// checking the same three texts as plain files. One loop fills manifest, spine and navigation map
// together, so the chapter numbers agree across them. Each timed run loads a container, passes it
// to a fresh book and compares the resulting counts with the generator's constants. The fixture is
// built on the first request and shared with the clean-up in main.
constexpr int kChapters = 5000;
constexpr int kGroup = 10;  // navigation points nest one level in groups of ten

struct Fixture {
  // files holds the three plain paths separated by spaces, ready to be used as command arguments.
  std::string dir, book, files, error;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    char tmpl[] = "/tmp/qx_epub_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.dir = tmpl;
    std::string container =
        "<?xml version=\"1.0\"?>\n<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
    std::string opf =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><metadata><dc:title>Long book \xE4\xB8\xAD"
        "</dc:title><dc:creator>Ann</dc:creator></metadata><manifest>"
        "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    // The spine must follow the finished manifest, so it grows in its own string and is joined on
    // after the loop.
    std::string spine = "<spine toc=\"ncx\">";
    std::string ncx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>";
    for (int i = 1; i <= kChapters; ++i) {
      const std::string n = std::to_string(i);
      opf += "<item id=\"c" + n + "\" href=\"Text/ch" + n +
             ".xhtml\" media-type=\"application/xhtml+xml\"/>";
      spine += "<itemref idref=\"c" + n + "\"/>";
      // The first point of a group stays open to hold the other nine. Point 1 opens, points 2 to
      // 10 each close themselves, and point 10 adds a second close for point 1. The test against
      // kChapters closes a last group that is shorter than ten.
      const bool head = (i - 1) % kGroup == 0;
      ncx += "<navPoint id=\"p" + n + "\" playOrder=\"" + n + "\"><navLabel><text>Chapter " + n +
             " \xE7\xAB\xA0</text></navLabel><content src=\"Text/ch" + n + ".xhtml#a\"/>";
      if (!head) ncx += "</navPoint>";
      if (i % kGroup == 0 || i == kChapters) ncx += "</navPoint>";
    }
    opf += "</manifest>" + spine + "</spine></package>\n";
    ncx += "</navMap></ncx>\n";
    f.book = f.dir + "/book.epub";
    // The chapters are named in the manifest but not stored, so this book serves package reading
    // and not chapter parsing.
    const std::string zip = StoredZip({{"mimetype", "application/epub+zip"},
                                       {"META-INF/container.xml", container},
                                       {"OEBPS/content.opf", opf},
                                       {"OEBPS/toc.ncx", ncx}});
    const std::string a = f.dir + "/container.xml", b = f.dir + "/content.opf",
                      c = f.dir + "/toc.ncx";
    if (!WriteFile(f.book, zip) || !WriteFile(a, container) || !WriteFile(b, opf) ||
        !WriteFile(c, ncx)) {
      f.error = "cannot write the fixture";
    }
    f.files = a + " " + b + " " + c;
    return f;
  }();
  return fx;
}

void BM_EpubPackageReaders(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  CUnicodeString path(fx.book.c_str(), DK_MULTIBYTE_UTF8);
  for (auto _ : state) {
    // With parentheses in place of the braces this line would declare a function.
    COCFContainer container{OCF_CONTAINER_PARAM()};
    if (container.Load(path.GetBuffer()) != 0) {
      state.SkipWithError("book does not load");
      return;
    }
    CEKBaseBook book;
    // Starting at -1 means that a 0 afterwards was written by the call and not left over.
    long ncx = -1;
    if (book.ReadPackageFiles(&container, &ncx) != 0 || ncx != 0) {
      state.SkipWithError("package did not read");
      return;
    }
    size_t points = 0;
    // Children are counted one level down, which is as deep as the generator nests: 500 heads with
    // nine children each make 5,000.
    for (const auto& p : book.navPoints) points += 1 + (p->children ? p->children->size() : 0);
    // The size test comes first, so back() is not reached on an empty list. The last spineIndex
    // equals the chapter count, so spine positions are numbered from 1.
    if (book.chapters.size() != kChapters || points != kChapters ||
        book.chapters.back()->manifest->spineIndex != kChapters) {
      state.SkipWithError("wrong chapter or navigation point count");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.files, fx.error);
}

BENCHMARK(BM_EpubPackageReaders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// The names passed for removal must match the files that Fix writes.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_EpubPackageReaders/iterations:5/real_time", "BM_Xmlwf/iterations:5/real_time"}});
  qx::bench::RemoveFixture(Fix().dir, {"book.epub", "container.xml", "content.opf", "toc.ncx"});
  return ok ? 0 : 1;
}
