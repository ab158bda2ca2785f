// Pages copied between books: 100 pages of a 500-page book with forms and a flow structure
// inserted into the middle of another 500-page book through the document editor, then the book
// saved into its own package (Save(false)), next to `mutool merge` joining the same page ranges
// of two 500-page PDFs into one. Both sides check the page count they wrote. Ours reports where
// its time went: opening the target, copying the pages in, the save, and of the save the flush
// of the new package to disk and its rename over the old one (through the storage area's file
// hooks).
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/storage/DKStorageFileHooks.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace qx::bench;

constexpr unsigned kPages = 500;   // of each book
constexpr unsigned kCopied = 100;  // from the second book's first page
constexpr unsigned kAt = 251;      // where they go
// Rounds of one run each, ours and the anchor back to back; each side stands by its median, so
// a stall of the disk or of a neighbour in one round moves neither.
constexpr int kRounds = 15;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Time the save spent waiting on the disk, by the storage area's own fsync and rename.
Clock::duration g_synced{}, g_renamed{};

int TimedFsync(int fd) {
  const Clock::time_point start = Clock::now();
  const int rc = ::fsync(fd);
  g_synced += Clock::now() - start;
  return rc;
}

int TimedRename(const char* from, const char* to) {
  const Clock::time_point start = Clock::now();
  const int rc = std::rename(from, to);
  g_renamed += Clock::now() - start;
  return rc;
}

DKStorageFileHooks g_timedHooks{nullptr, TimedFsync, TimedRename};

struct Fixture {
  std::string dir, error;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_copy_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/editing/page_copy_books.py",
                          "'" + f.dir + "' --big " + std::to_string(kPages))) {
      f.error = "the books were not written";
      return f;
    }
    // The PDFs: pages of three text lines, like the books' pages.
    for (const char* book : {"a", "b"}) {
      const std::string pages = f.dir + "/" + book + "_pages";
      if (!Shell("mkdir -p '" + pages + "'")) {
        f.error = "cannot make the page folder";
        return f;
      }
      for (unsigned n = 1; n <= kPages; ++n) {
        std::ofstream(pages + "/p" + std::to_string(10000 + n) + ".txt")
            << "%%MediaBox 0 0 595 842\n%%Font F1 Helvetica\n"
            << "BT /F1 12 Tf 72 760 Td (river stone light " << book << n << ") Tj ET\n"
            << "BT /F1 12 Tf 72 740 Td (paper north quiet) Tj ET\n"
            << "BT /F1 12 Tf 72 720 Td (the quick brown fox jumps) Tj ET\n";
      }
      if (!Shell("mutool create -o '" + f.dir + "/" + book + ".pdf' '" + pages +
                 "'/*.txt > /dev/null 2>&1")) {
        f.error = "mutool create failed";
        return f;
      }
    }
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "cannot place the schema";
      return f;
    }
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

void BM_InsertCopiedPagesSave(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string target = fx.dir + "/target.ktvf";
  const std::string source = fx.dir + "/page_copy_big_b.ktvf";
  g_storageFileHooks = &g_timedHooks;
  double openMs = 0, insertMs = 0, saveMs = 0;
  g_synced = g_renamed = Clock::duration{};
  for (auto _ : state) {
    state.PauseTiming();
    if (!Shell("cp '" + fx.dir + "/page_copy_big_a.ktvf' '" + target + "'")) {
      state.SkipWithError("cannot copy the target book");
      return;
    }
    state.ResumeTiming();
    {
      IXEKKTVFFile* made = nullptr;
      if (XEK_CreateKTVFFile(made) != 0) {
        state.SkipWithError("no file object");
        return;
      }
      FilePtr file(made);
      IXEKDoc* doc = nullptr;
      const Clock::time_point opening = Clock::now();
      if (file->Open(W(target).c_str(), 0) != 0 || file->OpenDoc(doc, 0) != 0) {
        state.SkipWithError("the target book does not open");
        return;
      }
      const Clock::time_point inserting = Clock::now();
      auto* editor =
          dynamic_cast<CXPLDocumentEditor*>(static_cast<CXPLDocument*>(doc)->GetEditorObj());
      if (!editor) {
        state.SkipWithError("no document editor");
        return;
      }
      if (editor->InsertPage(kAt, W(source).c_str(), 1, kCopied) != 0) {
        state.SkipWithError("the pages were not copied");
        return;
      }
      const Clock::time_point saving = Clock::now();
      if (editor->Save(false) != 0) {
        state.SkipWithError("the save failed");
        return;
      }
      const Clock::time_point saved = Clock::now();
      openMs += Ms(inserting - opening);
      insertMs += Ms(saving - inserting);
      saveMs += Ms(saved - saving);
    }
    state.PauseTiming();
    const bool ok = SavedPages(target) == kPages + kCopied;
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the saved book does not hold every page");
      return;
    }
  }
  g_storageFileHooks = nullptr;
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = openMs / n;
  state.counters["insert_ms"] = insertMs / n;
  state.counters["save_ms"] = saveMs / n;
  state.counters["fsync_ms"] = Ms(g_synced) / n;
  state.counters["rename_ms"] = Ms(g_renamed) / n;
}

void BM_MutoolMerge(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/merged.pdf";
  const std::string a = "'" + fx.dir + "/a.pdf'", b = "'" + fx.dir + "/b.pdf'";
  std::string error;
  for (auto _ : state) {
    if (!RunSilentCommand("mutool merge -o '" + out + "' " + a + " 1-" +
                              std::to_string(kAt - 1) + " " + b + " 1-" +
                              std::to_string(kCopied) + " " + a + " " + std::to_string(kAt) +
                              "-" + std::to_string(kPages),
                          &error)) {
      state.SkipWithError(("mutool merge failed: " + error).c_str());
      return;
    }
    state.PauseTiming();
    const bool ok = Shell("test \"$(mutool show '" + out + "' trailer/Root/Pages/Count)\" = " +
                          std::to_string(kPages + kCopied));
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the PDF does not hold every page");
      return;
    }
  }
}

BENCHMARK(BM_InsertCopiedPagesSave)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MutoolMerge)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_InsertCopiedPagesSave/iterations:1/real_time",
        "BM_MutoolMerge/iterations:1/real_time"}},
      kRounds, qx::bench::RatioOf::kMedian);
  Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}
