// The reading data of 500 annotations saved into a 100 MB book by the KTVF holder (one
// appended revision), next to its anchor `cp` of the same book: the floor a save that rewrote
// the whole book could not go below. Each round works on a fresh copy; only the save is
// timed. Our side checks the book gained exactly one revision and reads back 500 annotations.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "bench/support/ratio.h"
#include "platform/foundation/dataroot.h"

namespace {

constexpr int kAnnotations = 500;
constexpr int kBookMB = 100;

// Holds the inputs and every copy. Empty means the inputs could not be made, and both benchmarks
// then skip with an error.
std::string g_dir;

bool MakeInputs() {
  char dir[] = "/tmp/qx_readingdata_bench_XXXXXX";
  if (!mkdtemp(dir)) return false;
  g_dir = dir;
  const std::string make = "python3 -B " QX_SOURCE_DIR
                           "/bench/NuvraKit/Source/Scene/DocEngine/KTVF/big_reader_book.py " +
                           g_dir + "/book.ktvf " + std::to_string(kBookMB);
  return std::system(make.c_str()) == 0;
}

// Overwrites the same copy each round, so every save starts from the untouched book and revisions
// do not pile up from one round to the next.
std::string Copy() {
  const std::string path = g_dir + "/copy.ktvf";
  std::filesystem::copy_file(g_dir + "/book.ktvf", path,
                             std::filesystem::copy_options::overwrite_existing);
  return path;
}

// Builds the i-th annotation the same way in every run. Every third is a note, so 500 give 167
// notes and 333 highlights. Pages cycle through 1 to 12 and paragraphs through 0 to 47: i = 50 is
// a highlight on page 3, paragraph 2. The casts fill only the fields that the object's real type
// has.
std::unique_ptr<QXKAnnotationObject> Annotation(int i) {
  std::unique_ptr<QXKAnnotationObject> a = QXKCreateAnnotationObject(i % 3 == 0 ? QXKAnnNote
                                                                                : QXKAnnHighlight);
  a->nPageNumber = 1 + i % 12;
  a->author = "Ann";
  if (auto* note = dynamic_cast<QXKAnnNoteObject*>(a.get())) {
    note->strContent = "note " + std::to_string(i);
    note->nParaIndex = static_cast<uint32_t>(i % 48);
  }
  if (auto* block = dynamic_cast<QXKAnnTextBlockObject*>(a.get())) {
    QXKRefContentObject range;
    range.startPos = QXKRefPosObject(100, a->nPageNumber, 0, i % 48, 0);
    range.endPos = QXKRefPosObject(100, a->nPageNumber, 4, i % 48, 4);
    block->refObject = range;
  }
  return a;
}

/// The revision count the independent package reader finds.
int Revisions(const std::string& path) {
  FILE* p = popen(("python3 -B " QX_SOURCE_DIR "/tools/pkgcheck/pkgcheck.py revisions " + path)
                      .c_str(), "r");
  if (!p) return -1;
  // Read to the end, so the reader never writes into a closed pipe.
  int count = -1;
  char line[512];
  // The first line with the marker sets the count and later lines are only drained. The offset 10
  // is the length of "revisions ", so "revisions 3" gives 3. Without such a line the result stays
  // -1.
  while (fgets(line, sizeof line, p))
    if (const char* at = count < 0 ? strstr(line, "revisions ") : nullptr)
      count = std::atoi(at + 10);
  pclose(p);
  return count;
}

void BM_SaveReadingData(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the book was not written");
  const int before = Revisions(g_dir + "/book.ktvf");
  for (auto _ : state) {
    // Copying, opening and adding the annotations are set-up and stay off the clock.
    state.PauseTiming();
    const std::string path = Copy();
    QXKKTVFEngine engine;
    if (engine.openBookfromPath(path) != QXKOpenOK)
      return state.SkipWithError("the book did not open");
    auto* holder = dynamic_cast<QXKKTVFAnnotation*>(engine.annotation());
    if (!holder) return state.SkipWithError("the book has no reading-data holder");
    for (int i = 0; i < kAnnotations; ++i) {
      // The object is destroyed at the end of each pass, so addAnnot has to take what it needs
      // before it returns.
      auto a = Annotation(i);
      if (!holder->addAnnot(a.get())) return state.SkipWithError("the store refused");
    }
    state.ResumeTiming();
    holder->saveAnnotation();
    state.PauseTiming();
    // A flag still set after the save is taken as failure, since saveAnnotation's own result is
    // not looked at.
    if (holder->bChanged) return state.SkipWithError("the save failed");
    auto back = holder->parserExtentionData();
    if (!back || back->getAnnotationCount() != kAnnotations)
      return state.SkipWithError("the book does not read back 500 annotations");
    engine.closeBook();
    // Counted after closeBook, from the file itself. If the reader fails both times, both counts
    // are -1, and -1 is not 0, so the check still fails.
    if (Revisions(path) != before + 1) return state.SkipWithError("not one appended revision");
    // PauseTiming expects a running timer, so each round must hand it back running.
    state.ResumeTiming();
  }
}

void BM_CpAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the book was not written");
  const std::string command = "cp " + g_dir + "/book.ktvf " + g_dir + "/cp.ktvf";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError("cp failed");
  }
  namespace fs = std::filesystem;
  // Compared once after the loop, off the clock, and by size only.
  if (fs::file_size(g_dir + "/cp.ktvf") != fs::file_size(g_dir + "/book.ktvf"))
    state.SkipWithError("cp wrote another size");
}

// Wall time, because the copying happens in a child process whose CPU time is not this process's
// own.
BENCHMARK(BM_SaveReadingData)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CpAnchor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!MakeInputs()) g_dir.clear();
  char root[] = "/tmp/qx_readingdata_root_XXXXXX";
  if (!mkdtemp(root)) return 1;
  qx::SetDataRoot(root);
  // The last argument 0 keeps a value already in the environment. It has to be set before the kit
  // starts.
  setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 0);
  if (!NuvraKit::initialize()) return 1;
  // The store in memory: the book database is not what is measured.
  sqlite3* store = nullptr;
  // The database is given a pointer to this mutex, so it must live until the nulls are passed
  // below.
  std::mutex storeLock;
  if (sqlite3_open(":memory:", &store) != SQLITE_OK) return 1;
  QXKDataBase::createDatabase(store, &storeLock);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The names carry the iteration count and the real_time suffix, so they must change along with
  // the registrations above.
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_SaveReadingData/iterations:5/real_time", "BM_CpAnchor/iterations:5/real_time"}});
  // Takes the store away from the database before the handle is closed, so that it is not left
  // holding a closed one.
  QXKDataBase::createDatabase(nullptr, nullptr);
  sqlite3_close(store);
  NuvraKit::destroy();
  if (!g_dir.empty()) std::system(("rm -rf " + g_dir).c_str());
  std::system((std::string("rm -rf ") + root).c_str());
  return ok ? 0 : 1;
}
