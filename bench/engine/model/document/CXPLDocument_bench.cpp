// Opening a generated 1,000-page book and fetching every page through the document (package
// open, both passes of the main entry, the document part, 1,000 page parts parsed into the
// cache at the reader's capacity of 3, or 50), stored as plain XML and as binary XML, next to
// `xmlwf` checking the plain parts extracted to files. Our side checks that every page came and the cache stayed bounded; the anchor must
// find every part well formed. The resident size after a run at capacities 3 and 50 is
// reported as a counter.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/storage/IEosContainer.h"

#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <string>
#include <unistd.h>

namespace {

constexpr unsigned kPages = 1000;

struct Fixture {
  std::string dir, book, sxcBook, parts, error;
};

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

/// Every part of the package as a file under dir; their paths, blank-separated, in out.
bool Extract(const std::string& book, const std::string& dir, std::string& out) {
  const std::wstring temp = W(dir);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  param.schemaFolder = temp.c_str();
  IEosContainer* container = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, container) != 0) return false;
  bool ok = container->Load(W(book).c_str(), true) == 0;
  std::list<CUnicodeString> locs;
  ok = ok && container->GetAllFileLocs(L"/", locs) == 0;
  int n = 0;
  for (const CUnicodeString& loc : locs) {
    if (!ok) break;
    long long size = 0;
    ok = container->ExtractFile(loc.GetBuffer(), nullptr, size, 0, nullptr) == 0;
    std::string bytes(static_cast<size_t>(size), '\0');
    ok = ok && container->ExtractFile(loc.GetBuffer(), reinterpret_cast<unsigned char*>(&bytes[0]),
                                      size, 0, nullptr) == 0;
    const std::string path = dir + "/part" + std::to_string(n++) + ".xml";
    std::ofstream(path, std::ios::binary) << bytes;
    out += " " + path;
  }
  delete container;
  return ok && n == static_cast<int>(kPages) + 2;
}

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    char tmpl[] = "/tmp/qx_ktvf_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.dir = tmpl;
    const std::string script = QX_SOURCE_DIR "/tests/engine/model/ktvf_fixtures.py";
    const std::string command = "python3 -B '" + script + "' '" + f.dir + "/books' --pages " +
                                std::to_string(kPages) + " --sxc '" QX_BINARY_DIR
                                "/tools/sxc/sxc' '" QX_BINARY_DIR "/ktvf-resources/Schema.bsg'";
    if (std::system(command.c_str()) != 0) {
      f.error = "fixture script failed";
      return f;
    }
    f.book = f.dir + "/books/big.ktvf";
    f.sxcBook = f.dir + "/books/big_sxc.ktvf";
    std::string mkdir = "mkdir -p '" + f.dir + "/parts'";
    if (std::system(mkdir.c_str()) != 0 || !Extract(f.book, f.dir + "/parts", f.parts))
      f.error = "cannot extract the parts";
    if (XEK_Initialize(W(f.dir).c_str(), W(f.dir).c_str()) != 0) f.error = "engine did not start";
    // One open first: the parser trees of a version and subset are built once per process,
    // which is no cost of reading a book.
    IXEKKTVFFile* file = nullptr;
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(file) == 0 && file->Open(W(f.book).c_str(), 0) == 0 &&
        file->OpenDoc(doc, 0) == 0)
      doc->ReleasePage(doc->GetPage(1u));
    XEK_DestroyKTVFFile(file);
    return f;
  }();
  return fx;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_OpenAndFetchEveryPage(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const unsigned capacity = static_cast<unsigned>(state.range(0));
  const std::wstring book = W(state.range(1) ? fx.sxcBook : fx.book);
  for (auto _ : state) {
    IXEKKTVFFile* file = nullptr;
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(book.c_str(), 0) != 0 ||
        file->OpenDoc(doc, 0) != 0 || doc->GetPageCount() != kPages) {
      XEK_DestroyKTVFFile(file);
      state.SkipWithError("the book does not open");
      return;
    }
    doc->SetPageCacheCapacity(capacity);
    unsigned fetched = 0;
    for (unsigned n = 1; n <= kPages; ++n) {
      IXEKPage* page = doc->GetPage(n);
      if (page) ++fetched;
      doc->ReleasePage(page);
    }
    unsigned parsed = 0;
    auto* document = static_cast<CXPLDocument*>(doc);
    for (unsigned n = 1; n <= kPages; ++n) parsed += document->IsPageParsed(n) ? 1 : 0;
    state.counters["rss_kib"] = static_cast<double>(ResidentKiB());
    XEK_DestroyKTVFFile(file);
    if (fetched != kPages || parsed > capacity) {
      state.SkipWithError("a page did not come, or the cache grew past its capacity");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.parts, fx.error);
}

// Arguments: cache capacity, binary XML (1) or plain (0).
BENCHMARK(BM_OpenAndFetchEveryPage)->Args({3, 0})->Args({50, 0})->Args({3, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_OpenAndFetchEveryPage/3/0/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"},
       {"BM_OpenAndFetchEveryPage/50/0/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"},
       {"BM_OpenAndFetchEveryPage/3/1/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"}});
  Fixture& fx = Fix();
  XEK_Destroy();
  if (!fx.dir.empty()) {
    const std::string rm = "rm -rf '" + fx.dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
