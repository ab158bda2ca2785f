// A real book paginated whole as a user times it: `tools/reader pages BOOK --size WxH` as a
// whole process (start-up, the kit, the book's open, the pass, exit) against `mutool run` of a
// script that lays the same book out at the same size with body size 18.1 and counts its pages.
// Both real books of the shared folder (pride-and-prejudice.epub, moby-dick.epub) at 600 x 800
// and 320 x 480; each side's wall time is divided by the pages it laid out, so the ratio is per
// page. A one-chapter book cut from the first of them measures start-up alone: there the ratio
// is of whole times, and both sides' peak resident sizes are counters.
//
// Every pair runs ours and mutool back to back, nine rounds, and stands by the medians; pin the
// program (children inherit it) as scripts/bench does with QX_BENCH_CPUS=0,1. Our record of
// pride-and-prejudice at 600 x 800 must be the page-start golden's; every other record must be
// the same in every round, and mutool's count must stay the same too (at 600 x 800 within a
// tenth of ours). QX_BOOKS_DIR names the books' folder, else the shared folder beside the tree.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/NuvraKit/Source/Scene/DocEngine/EPUB/epubbookbench.h"
#include "bench/support/ratio.h"

extern char** environ;

namespace {

using epubbookbench::GoldenRecord;
constexpr int kRounds = 9;

struct Book {
  const char* name;  // file name without ".epub"; "one-chapter" is cut from the first book
  int width, height;
};

const Book kBooks[] = {
    {"pride-and-prejudice", 600, 800}, {"pride-and-prejudice", 320, 480},
    {"moby-dick", 600, 800},           {"moby-dick", 320, 480},
    {"one-chapter", 600, 800},
};

struct Fixture {
  std::string dir, books, error;
  std::vector<long long> golden;  // pride-and-prejudice at 600 x 800
};

struct Ran {
  bool ok = false;
  double seconds = 0, cpu = 0;
  long peak_kb = 0;
};

// Runs argv without a shell (a shell's start would weigh on one side), its standard output into
// `out` and its errors dropped.
Ran Spawn(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Ran ran;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return ran;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return ran;
  ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  ran.peak_kb = usage.ru_maxrss;
  ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ran;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.books = epubbookbench::FindBooks({"pride-and-prejudice.epub", "moby-dick.epub"});
    if (f.books.empty()) {
      f.error = "pride-and-prejudice.epub and moby-dick.epub not found (QX_BOOKS_DIR)";
      return f;
    }
    f.golden = GoldenRecord();
    if (f.golden.empty()) {
      f.error = "no record in the page-start golden";
      return f;
    }
    std::string pattern = "/tmp/qx_epub_process_bench_XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      f.error = "mkdtemp failed";
      return f;
    }
    f.dir = pattern;
    // The reader keeps its settings and working folder under a root of its own.
    setenv("QX_DATA_ROOT", f.dir.c_str(), 1);
    for (const Book& b : kBooks) {
      epubbookbench::WriteMutoolLayoutScript(
          f.dir + "/layout" + std::to_string(b.width) + "x" + std::to_string(b.height) + ".js",
          b.width, b.height);
    }
    const Ran cut = Spawn({"python3", "-B", QX_ONE_CHAPTER_SCRIPT,
                           f.books + "/pride-and-prejudice.epub", f.dir + "/one-chapter.epub"},
                          "/dev/null");
    if (!cut.ok) f.error = "the one-chapter book was not written";
    return f;
  }();
  return fx;
}

std::string BookPath(const Fixture& fx, const Book& b) {
  return (std::string(b.name) == "one-chapter" ? fx.dir : fx.books) + "/" + b.name + ".epub";
}

std::string Size(const Book& b) { return std::to_string(b.width) + "x" + std::to_string(b.height); }

// The first record of each book and size; later rounds must match it.
std::map<std::string, std::string>& Seen() {
  static std::map<std::string, std::string> seen;
  return seen;
}

void SetCounters(benchmark::State& state, const Ran& ran, long long pages) {
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["cpu_ms"] = ran.cpu * 1e3;
  state.counters["peak_MB"] = static_cast<double>(ran.peak_kb) / 1024;
}

void BM_ReaderProcessPages(benchmark::State& state, Book b) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::vector<std::string> args = {QX_READER_PROGRAM, "pages", BookPath(fx, b), "--size",
                                         Size(b)};
  const std::string said = fx.dir + "/said.txt";
  const bool whole = std::string(b.name) != "one-chapter";
  for (auto _ : state) {
    const Ran ran = Spawn(args, said);
    const std::string text = ReadAll(said);
    long long pages = 0;
    if (!ran.ok || std::sscanf(text.c_str(), "pages: %lld", &pages) != 1 || pages <= 0)
      return state.SkipWithError("the reader did not paginate the book");
    const size_t chapters = text.find("chapters:");
    if (chapters == std::string::npos) return state.SkipWithError("no chapter record");
    std::istringstream words(text.substr(chapters + 9));
    std::vector<long long> record;
    for (long long n; words >> n;) record.push_back(n);
    if (std::string(b.name) == "pride-and-prejudice" && b.width == 600 && record != fx.golden)
      return state.SkipWithError("the record is not the page-start golden's");
    auto [seen, first] = Seen().emplace(std::string("ours ") + b.name + Size(b), text);
    if (!first && seen->second != text) return state.SkipWithError("the record moved");
    state.SetIterationTime(whole ? ran.seconds / static_cast<double>(pages) : ran.seconds);
    SetCounters(state, ran, pages);
  }
}

void BM_MutoolProcessPages(benchmark::State& state, Book b) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::vector<std::string> args = {"mutool", "run", fx.dir + "/layout" + Size(b) + ".js",
                                         BookPath(fx, b)};
  const std::string said = fx.dir + "/said.txt";
  const bool whole = std::string(b.name) != "one-chapter";
  for (auto _ : state) {
    const Ran ran = Spawn(args, said);
    const std::string text = ReadAll(said);
    long long pages = 0;
    if (!ran.ok || std::sscanf(text.c_str(), "%lld", &pages) != 1 || pages <= 0)
      return state.SkipWithError("mutool run failed");
    auto [seen, first] = Seen().emplace(std::string("mutool ") + b.name + Size(b), text);
    if (!first && seen->second != text) return state.SkipWithError("mutool's count moved");
    if (whole && b.width == 600) {
      const auto ours = Seen().find(std::string("ours ") + b.name + Size(b));
      long long our_pages = 0;
      if (ours == Seen().end() ||
          std::sscanf(ours->second.c_str(), "pages: %lld", &our_pages) != 1 ||
          std::llabs(pages - our_pages) * 10 > our_pages)
        return state.SkipWithError("mutool's page count is not near ours");
    }
    state.SetIterationTime(whole ? ran.seconds / static_cast<double>(pages) : ran.seconds);
    SetCounters(state, ran, pages);
  }
}

std::vector<std::pair<std::string, std::string>>& Names() {
  static std::vector<std::pair<std::string, std::string>> names;
  return names;
}

void Register() {
  for (const Book& b : kBooks) {
    const std::string what = std::string(b.name) + "@" + Size(b);
    auto* ours = benchmark::RegisterBenchmark(("BM_ReaderProcessPages/" + what).c_str(),
                                              BM_ReaderProcessPages, b);
    auto* anchor = benchmark::RegisterBenchmark(("BM_MutoolProcessPages/" + what).c_str(),
                                                BM_MutoolProcessPages, b);
    for (auto* r : {ours, anchor}) r->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
    Names().emplace_back("BM_ReaderProcessPages/" + what + "/iterations:1/manual_time",
                         "BM_MutoolProcessPages/" + what + "/iterations:1/manual_time");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qx::bench::RatioPairs pairs;
  for (const auto& [ours, anchor] : Names()) pairs.emplace_back(ours.c_str(), anchor.c_str());
  const bool ok = qx::bench::RunWithRatios(pairs, kRounds, qx::bench::RatioOf::kMedian);
  benchmark::Shutdown();
  const Fixture& fx = Fix();
  if (!fx.dir.empty()) std::system(("rm -rf '" + fx.dir + "'").c_str());
  return ok ? 0 : 1;
}
