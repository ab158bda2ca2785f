// SAX reader speed against xmlwf: the engine's expat reader delivering every event of a
// generated page part (elements, attributes, CJK and astral text) next to `xmlwf` checking
// the same file. Our side counts events and checks them against the generator's count; the
// anchor must report the file well formed.
//   QX_BENCH_MB (default 50) sets the part size.
#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

struct Fixture {
  std::string error;
  std::string path;
  long long events = 0;  // starts + ends + attributes + texts the reader must deliver
};

Fixture& Fix() {
  static Fixture f = [] {
    Fixture fx;
    std::mt19937 rng(20261213);
    const char* words[] = {"text", "\xE4\xB8\xAD\xE6\x96\x87", "&amp;", "\xF0\xA0\x80\x80", "line"};
    fx.events = 3;  // Page start, its attribute, Page end
    qx::bench::WritePart(
        "/tmp/qx_xmlbench_XXXXXX", qx::bench::PartMegabytes(50),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Page ID=\"1\">", "</Page>",
        [&](std::string& buf) {
          int id = static_cast<int>(rng() % 100000);
          buf += "<TextObject ID=\"" + std::to_string(id) + "\" Boundary=\"10 20 300 40\" Font=\"3\">";
          buf += "<TextCode X=\"10.5\" Y=\"20\">";
          for (int w = 0; w < 6; ++w) buf += words[rng() % 5], buf += ' ';
          buf += "</TextCode></TextObject>";
          // TextObject: start, 3 attributes, end; TextCode: start, 2 attributes, text, end.
          fx.events += 5 + 5;
        },
        fx.path, fx.error);
    return fx;
  }();
  return f;
}

class Counter : public CEosXMLSAXContentHandler {
 public:
  long long events = 0;
  long StartElement(const wchar_t*) override { ++events; return 0; }
  long EndElement(const wchar_t*) override { ++events; return 0; }
  long AttributeNode(const wchar_t*, __DK_VARIANT) override { ++events; return 0; }
  long TextNode(__DK_VARIANT) override { ++events; return 0; }
};

void BM_ExpatSAXReader(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  std::wstring path(fx.path.begin(), fx.path.end());
  for (auto _ : state) {
    Counter counter;
    if (!qx::bench::ReadWithExpat(path, &counter)) {
      state.SkipWithError("parse failed");
      return;
    }
    if (counter.events != fx.events) {
      state.SkipWithError("wrong event count");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.path, fx.error);
}

BENCHMARK(BM_ExpatSAXReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios(
      {{"BM_ExpatSAXReader/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"}});
  qx::bench::RemovePart(Fix().path);
  return ok ? 0 : 1;
}
