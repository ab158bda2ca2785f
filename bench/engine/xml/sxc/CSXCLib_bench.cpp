// The SXC codec over a generated 20 MB corpus part (sequence, choice and all groups, typed
// attributes, mixed CJK and astral text): compression timed next to `gzip -6`, the SAX
// reader's decoding next to `xmlwf` parsing the XML, expansion to text next to `gzip -d`.
// The sizes of the SXC, gzip -6 and xz forms are printed as counters of the compression.
// Checks: the expansion is the part byte for byte (it is generated in the codec's own
// form), and the reader delivers the element count the expansion holds.
//   QX_BENCH_MB (default 20) sets the part size.
#include "engine/xml/sxc/CSXCLib.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "tests/engine/xml/sxc/sxc_corpus.h"

#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Widens each byte to one wide character, which holds for the ASCII paths used here but would
// garble UTF-8.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Gives -1 when the file cannot be examined, so a test for <= 0 catches both a missing and an
// empty file.
long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Fixture {
  std::string error;
  std::string dir, schema, xml, sxc, gz, xz, out;
  std::string text;
  long long elements = 0;
};

// Writes the schema, the part and its gzip and xz forms once, on first use. The SXC file is not
// made here: it comes from BM_SXCCompress.
Fixture& Fix() {
  static Fixture f = [] {
    Fixture fx;
    long mb = 20;
    // Zero, negative or non-numeric values end up as 1 MB; the shift below turns megabytes into
    // bytes, so 20 becomes 20,971,520.
    if (const char* env = std::getenv("QX_BENCH_MB")) mb = std::max(1L, std::atol(env));
    // A writable array, because mkdtemp replaces the X characters in place. On failure fx.dir
    // stays empty and main skips the cleanup.
    char dir[] = "/tmp/qx_sxcbench_XXXXXX";
    if (!mkdtemp(dir)) {
      fx.error = "no temp folder";
      return fx;
    }
    fx.dir = dir;
    fx.schema = fx.dir + "/s.bsg";
    fx.xml = fx.dir + "/part.xml";
    fx.sxc = fx.dir + "/part.sxc";
    fx.gz = fx.dir + "/part.xml.gz";
    fx.xz = fx.dir + "/part.xml.xz";
    fx.out = fx.dir + "/out.xml";
    std::ofstream(fx.schema, std::ios::binary) << sxctest::SchemaBytes();
    fx.text = sxctest::MakeDocument(20261214, static_cast<size_t>(mb) << 20, true);
    // The temporary stream closes at the end of the statement, so the part is complete on disk
    // before gzip and xz read it.
    std::ofstream(fx.xml, std::ios::binary) << fx.text;
    // Counts start tags: every '<' not followed by '/' or '?'. For <a><b/></a> that is 2. A
    // comment or CDATA section would be counted too, so the generated text must hold none.
    for (size_t at = fx.text.find('<'); at != std::string::npos; at = fx.text.find('<', at + 1))
      if (fx.text[at + 1] != '/' && fx.text[at + 1] != '?') ++fx.elements;
    std::string error;
    if (!qx::bench::RunSilentCommand("gzip -6 -c " + fx.xml + " > " + fx.gz, &error) ||
        !qx::bench::RunSilentCommand("xz -6 -c " + fx.xml + " > " + fx.xz, &error))
      fx.error = "anchor failed: " + error;
    return fx;
  }();
  return f;
}

class Counter : public CEosXMLSAXContentHandler {
 public:
  long long elements = 0;
  long StartElement(const wchar_t*) override { ++elements; return 0; }
};

void BM_SXCCompress(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  CSXCLib lib(W(fx.schema).c_str());
  for (auto _ : state) {
    // Compress and Decompress report success as 1, whereas the SAX reader's Parse reports it as 0.
    if (lib.Compress(W(fx.xml).c_str(), W(fx.sxc).c_str()) != 1) {
      state.SkipWithError(("compression refused: " + lib.GetError()).c_str());
      return;
    }
  }
  // Set after the loop, so the file size lookups are outside the timing.
  state.counters["xml_bytes"] = static_cast<double>(fx.text.size());
  state.counters["sxc_bytes"] = static_cast<double>(FileSize(fx.sxc));
  state.counters["gzip6_bytes"] = static_cast<double>(FileSize(fx.gz));
  state.counters["xz_bytes"] = static_cast<double>(FileSize(fx.xz));
}

void BM_Gzip6(benchmark::State& state) {
  Fixture& fx = Fix();
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand("gzip -6 -c " + fx.xml + " > " + fx.gz, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

void BM_SXCSAXReader(benchmark::State& state) {
  Fixture& fx = Fix();
  if (FileSize(fx.sxc) <= 0) {
    state.SkipWithError("no SXC file (the compression ran first?)");
    return;
  }
  for (auto _ : state) {
    // The reader is constructed from the schema in every pass and so is timed, unlike the CSXCLib
    // of the other two benchmarks, which is built once before the loop.
    CSXCSAXReader reader(W(fx.schema).c_str());
    Counter counter;
    reader.SetContentHandler(&counter);
    if (reader.Parse(W(fx.sxc).c_str()) != 0 || counter.elements != fx.elements) {
      state.SkipWithError("decoding failed or lost elements");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  Fixture& fx = Fix();
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand("xmlwf " + fx.xml, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

void BM_SXCExpand(benchmark::State& state) {
  Fixture& fx = Fix();
  CSXCLib lib(W(fx.schema).c_str());
  for (auto _ : state) {
    if (lib.Decompress(W(fx.sxc).c_str(), W(fx.out).c_str()) != 1) {
      state.SkipWithError("expansion failed");
      return;
    }
  }
  // Compared after the loop to keep reading the file back out of the figure; it therefore checks
  // the output of the last pass. An unreadable file reads as empty and fails the comparison.
  if (Read(fx.out) != fx.text) state.SkipWithError("expansion differs from the part");
}

void BM_Gunzip(benchmark::State& state) {
  Fixture& fx = Fix();
  std::string error;
  for (auto _ : state) {
    // Writes to a name of its own so that the codec's expansion in fx.out is not overwritten; the
    // cleanup in main repeats this name.
    if (!qx::bench::RunSilentCommand("gzip -d -c " + fx.gz + " > " + fx.out + ".gz.xml", &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

// Benchmarks run in the order they are registered. Compression must stay ahead of BM_SXCSAXReader
// and BM_SXCExpand, which read the SXC file it leaves; a filter that drops it makes the reader
// benchmark skip when no such file exists.
BENCHMARK(BM_SXCCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gzip6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SXCSAXReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SXCExpand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gunzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({
      {"BM_SXCCompress/iterations:3/real_time", "BM_Gzip6/iterations:3/real_time"},
      {"BM_SXCSAXReader/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"},
      {"BM_SXCExpand/iterations:3/real_time", "BM_Gunzip/iterations:3/real_time"},
  });
  Fixture& fx = Fix();
  if (!fx.dir.empty()) {
    // rmdir removes only an empty folder, so any new file put into the fixture folder has to be
    // added to this list.
    for (const std::string& p : {fx.schema, fx.xml, fx.sxc, fx.gz, fx.xz, fx.out, fx.out + ".gz.xml"})
      std::remove(p.c_str());
    rmdir(fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
