// Reading 1,000 bound values from a form data part of 10,000 nodes (100 groups of 100
// answers, fixed seed): the part is parsed through the DOM and each value read by its path,
// as a page of bound controls reads them; next to its anchor, xmllint --xpath reading the same
// paths from the same part in one expression. Both runs check that they read exactly the
// generated values, so a fast wrong answer fails.
#include "bench/support/ratio.h"
#include "engine/interactive/CXPLForms.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kAnswers = 100;
constexpr int kLookups = 1000;

struct Lookup {
  std::wstring path;  // the part of a binding path after "Survey:"
  std::string xpath;
  std::string value;
};

struct Input {
  std::string part;
  std::vector<Lookup> lookups;
  std::string expected;  // the looked-up values joined by '|'
  std::string folder;

  Input() {
    std::mt19937 rng(138);
    std::vector<std::string> values;
    part = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>";
    for (int g = 1; g <= kGroups; ++g) {
      part += "<G>";
      for (int q = 1; q <= kAnswers; ++q) {
        values.push_back("a" + std::to_string(rng() % 100000));
        part += "<Q>" + values.back() + "</Q>";
      }
      part += "</G>";
    }
    part += "</Data>";
    for (int i = 0; i < kLookups; ++i) {
      const int g = static_cast<int>(rng() % kGroups) + 1;
      const int q = static_cast<int>(rng() % kAnswers) + 1;
      const std::string xpath = "/Data/G[" + std::to_string(g) + "]/Q[" + std::to_string(q) + "]";
      lookups.push_back({std::wstring(xpath.begin(), xpath.end()), xpath,
                         values[(g - 1) * kAnswers + (q - 1)]});
      expected += (i ? "|" : "") + lookups.back().value;
    }
    folder = (std::filesystem::temp_directory_path() /
              ("qx-forms-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Survey_Data.xml", std::ios::binary) << part;
    std::ofstream(folder + "/expected.txt", std::ios::binary) << expected;
  }
  ~Input() { std::filesystem::remove_all(folder); }
};

const Input& Data() {
  static const Input input;
  return input;
}

void BM_FormDataBoundValues(benchmark::State& state) {
  const Input& in = Data();
  CXPLParserContext context(L"");
  std::string got;
  for (auto _ : state) {
    CXPLFormData data;
    if (data.SetFormData(&context, reinterpret_cast<const unsigned char*>(in.part.data()),
                         static_cast<long>(in.part.size())) != 0)
      return state.SkipWithError("the part did not read");
    got.clear();
    CUnicodeString text;
    for (size_t i = 0; i < in.lookups.size(); ++i) {
      if (data.GetTextOfXPath(in.lookups[i].path.c_str(), text) != 0)
        return state.SkipWithError("a bound value was not found");
      if (i) got += '|';
      for (unsigned k = 0; k < text.Length(); ++k) got += static_cast<char>(text.GetAt(k));
    }
    benchmark::DoNotOptimize(got.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
  if (got != in.expected) state.SkipWithError("read something else");
}

void BM_XmllintBoundValuesAnchor(benchmark::State& state) {
  const Input& in = Data();
  std::string expression = "concat(";
  for (size_t i = 0; i < in.lookups.size(); ++i)
    expression += (i ? ",\"|\"," : "") + in.lookups[i].xpath;
  expression += ")";
  const std::string command = "test \"$(xmllint --xpath '" + expression + "' '" + in.folder +
                              "/Survey_Data.xml')\" = \"$(cat '" + in.folder +
                              "/expected.txt')\" || echo 'xmllint read something else'";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}

}  // namespace

BENCHMARK(BM_FormDataBoundValues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmllintBoundValuesAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_FormDataBoundValues/real_time", "BM_XmllintBoundValuesAnchor/real_time"}}, 3);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
