// A whole-book paragraph search: FindTextInParagraph from paragraph 0 to the end, one call a
// paragraph, with 20-character snippets, over the generated book of some 2,000 pages
// (flow_render_books.py's long.ktvf, 7,000 Latin paragraphs), in paragraphs a second. The
// anchor is `grep -o -b -F` finding the same word in the book's text, one paragraph a line.
// Both sides must give the same matches (paragraph and element of each, checked once before
// timing, against grep's byte offsets), so a fast wrong search fails.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowText.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qx::bench;

const wchar_t kWord[] = L"harbour";  // one of the generator's words, never part of another
const char kWordUtf8[] = "harbour";
constexpr int kContext = 20;

/// (paragraph, element) of each match.
typedef std::set<std::pair<unsigned, unsigned>> Matches;

struct Fixture {
  std::string dir, text, error;
  unsigned paragraphs = 0;
  Matches expected;  // from grep
  IXEKKTVFFile* file = nullptr;
  CXPLStructureRoot* root = nullptr;
};

/// One walk over the book: the matches, and the paragraphs searched.
Matches SearchBook(CXPLStructureRoot* root, unsigned& paragraphs, bool& failed) {
  Matches found;
  paragraphs = 0;
  failed = false;
  __XEK_SEARCHOPTION option;
  option.text = kWord;
  option.matchCase = true;  // as grep -F
  option.contextLength = kContext;
  __DK_FLOWPOSITION at{0, 0};
  for (;;) {
    const __XEK_FLOWSEARCHRESULT* results = nullptr;
    unsigned count = 0;
    const long rc = root->FindTextInParagraph(option, at, results, count);
    if (rc == XPLR_FLOWSEARCH_END) break;
    ++paragraphs;
    if (rc == XPLR_FLOWSEARCH_NONE) continue;
    if (rc != 0) {
      failed = true;
      break;
    }
    for (unsigned i = 0; i < count; ++i)
      found.emplace(results[i].posStart.nParaIndex, results[i].posStart.nElemIndex);
    root->FreeFindTextResult(results, count);
  }
  return found;
}

/// grep's byte offsets turned into (line, column): the text is ASCII, one paragraph a line.
Matches GrepMatches(const Fixture& f) {
  Matches out;
  std::vector<size_t> starts{0};
  std::ifstream in(f.text, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string all = bytes.str();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\n') starts.push_back(i + 1);
  const std::string command =
      std::string("grep -o -b -F '") + kWordUtf8 + "' '" + f.text + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  unsigned long offset = 0;
  char word[64];
  while (std::fscanf(pipe, "%lu:%63s", &offset, word) == 2) {
    const size_t line = static_cast<size_t>(
        std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
    out.emplace(static_cast<unsigned>(line), static_cast<unsigned>(offset - starts[line]));
  }
  pclose(pipe);
  return out;
}

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_flowtext_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/structure/flow_render_books.py", "'" + f.dir + "'")) {
      f.error = "fixture script failed";
      return f;
    }
    // The book's text for grep, from the XHTML of the same paragraphs: one "<p>…</p>" a line.
    {
      std::ifstream in(f.dir + "/long.xhtml", std::ios::binary);
      f.text = f.dir + "/long.txt";
      std::ofstream out(f.text, std::ios::binary);
      std::string line;
      while (std::getline(in, line))
        if (line.rfind("<p>", 0) == 0 && line.size() >= 7)
          out << line.substr(3, line.size() - 7) << '\n';
    }
    XEKAddStartHook(XPLStructureStartHook());
    IXEKDoc* doc = nullptr;
    if (XEK_Initialize(W(f.dir + "/").c_str(), W(f.dir).c_str()) != 0 ||
        XEK_CreateKTVFFile(f.file) != 0 || f.file->Open(W(f.dir + "/long.ktvf").c_str(), 0) != 0 ||
        f.file->OpenDoc(doc, 0) != 0 || !doc) {
      f.error = "the book did not open";
      return f;
    }
    f.root = static_cast<CXPLDocument*>(doc)->GetStructureRoot(0);
    if (!f.root) {
      f.error = "no structure";
      return f;
    }
    // Once untimed: it reads the whole structure, and it checks the answer against grep's.
    f.expected = GrepMatches(f);
    bool failed = false;
    const Matches found = SearchBook(f.root, f.paragraphs, failed);
    if (failed) f.error = "the search failed";
    else if (f.expected.size() < 1000) f.error = "grep found too little";
    else if (found != f.expected) f.error = "the search differs from grep";
    return f;
  }();
  return fx;
}

void BM_FindTextInParagraph(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  for (auto _ : state) {
    unsigned paragraphs = 0;
    bool failed = false;
    const size_t found = SearchBook(fx.root, paragraphs, failed).size();
    if (failed || paragraphs != fx.paragraphs || found != fx.expected.size())
      return state.SkipWithError("the search gave another answer");
  }
  state.counters["paragraphs/s"] = benchmark::Counter(
      static_cast<double>(fx.paragraphs) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_GrepFixed(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const std::string command = std::string("grep -o -b -F '") + kWordUtf8 + "' '" + fx.text +
                              "' > '" + fx.dir + "/grep.out'";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError(("grep failed: " + error).c_str());
  }
  state.counters["paragraphs/s"] = benchmark::Counter(
      static_cast<double>(fx.paragraphs) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FindTextInParagraph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepFixed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const qx::bench::RatioPairs pairs = {
      {"BM_FindTextInParagraph/real_time", "BM_GrepFixed/real_time"},
  };
  const bool ok = qx::bench::RunWithRatios(pairs);
  Fixture& fx = Fix();
  if (fx.file) XEK_DestroyKTVFFile(fx.file);
  XEK_Destroy();
  if (!fx.dir.empty()) {
    const std::string rm = "rm -rf '" + fx.dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
