// Page part parsing into the model against xmlwf: 1,000 generated page parts (layers, nested
// page blocks, graphic references with clips) read through the page tree into CXPLPage
// objects, next to `xmlwf` checking the same files. Our side counts the graphic references it
// kept against the generator's count; the anchor must report every file well formed.
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPages = 1000;

struct Fixture {
  std::string error;
  std::string dir;
  std::vector<std::string> paths;
  long long refs = 0;  // graphic references the parse must keep
};

// The lambda runs on the first call and its result is kept, so later callers share the same files
// and the same error text. On failure it returns what it has so far; the folder name is set as
// soon as the folder exists, which lets main remove it.
Fixture& Fix() {
  static Fixture f = [] {
    Fixture fx;
    char dir[] = "/tmp/qx_pagebench_XXXXXX";
    // mkdtemp overwrites the X's in place, hence a writable array and not a pointer to a literal.
    if (!mkdtemp(dir)) {
      fx.error = "no temp folder";
      return fx;
    }
    fx.dir = dir;
    // A fixed seed and plain remainders of the raw numbers give the same parts on each run; the
    // standard fixes mt19937's output but not that of its distributions.
    std::mt19937 rng(20261214);
    for (int n = 0; n < kPages; ++n) {
      std::string xml =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Page><Area><PhysicalBox>0 0 210 297"
          "</PhysicalBox><ApplicationBox>0 0 210 297</ApplicationBox></Area>"
          "<PageRes>Res/page.xml</PageRes><Content>";
      int id = 1;
      for (int layer = 0; layer < 2; ++layer) {
        xml += "<Layer Type=\"Body\">";
        int blocks = 3 + static_cast<int>(rng() % 4);
        for (int b = 0; b < blocks; ++b) {
          xml += "<PageBlock ID=\"" + std::to_string(id++) + "\" Boundary=\"0 0 100 40\">";
          int objects = 4 + static_cast<int>(rng() % 8);
          for (int o = 0; o < objects; ++o, ++fx.refs) {
            xml += "<PageObject ID=\"" + std::to_string(id++) + "\" BaseRef=\"" +
                   std::to_string(rng() % 5000) +
                   "\" CTM=\"1 0 0 1 10.5 20\" Boundary=\"0 0 90 12\">";
            // Objects 0, 3, 6 and so on carry clips: a block of 4 objects has two, a block of 11
            // has four.
            if (o % 3 == 0) xml += "<Clips><Area PageObject=\"7\" DrawParam=\"2\"/></Clips>";
            xml += "</PageObject>";
          }
          // Each outer block ends with a nested block holding one more object, so CountRefs has to
          // recurse to reach the expected total: a block of 4 objects adds 5 references.
          int nested = id++, inner = id++;
          xml += "<PageBlock ID=\"" + std::to_string(nested) + "\"><PageObject ID=\"" +
                 std::to_string(inner) + "\" BaseRef=\"9\"/></PageBlock></PageBlock>";
          ++fx.refs;
        }
        xml += "</Layer>";
      }
      xml += "</Content></Page>";
      std::string path = fx.dir + "/Page_" + std::to_string(n) + ".xml";
      std::ofstream out(path, std::ios::binary);
      out << xml;
      if (!out) {
        fx.error = "cannot write a part";
        return fx;
      }
      fx.paths.push_back(path);
    }
    return fx;
  }();
  return f;
}

// A block adds what it holds and not itself, a graphic reference adds one, and other units add
// nothing. A null list, as an empty block may have, counts as 0.
long long CountRefs(const std::vector<CXPLBaseUnit*>* units) {
  long long n = 0;
  if (!units) return 0;
  for (CXPLBaseUnit* unit : *units) {
    if (auto* block = dynamic_cast<CXPLPageBlock*>(unit))
      n += CountRefs(block->m_pUnits);
    else if (dynamic_cast<CXPLGraphicRef*>(unit))
      ++n;
  }
  return n;
}

void BM_PageTreeIntoModel(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  XPLRegisterSchemaTrees();
  // The schema trees are registered before this lookup, and both stay outside the timed loop. One
  // root serves all pages, while the page, handler and reader are new for each file.
  CXPLXMLElementParser* root =
      CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL)->GetPageParserTree();
  for (auto _ : state) {
    long long refs = 0;
    for (const std::string& path : fx.paths) {
      std::ifstream in(path, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Declared before the handler that points to it, so the page is destroyed after it.
      CXPLPage page;
      CXPLParserSAXHandler handler(root, &page, nullptr);
      CExpatSAXReader reader;
      reader.SetContentHandler(&handler);
      if (reader.Parse(reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<unsigned>(data.size())) != 0 ||
          !page.m_pContent || page.m_pContent->m_pLayers.empty()) {
        state.SkipWithError("parse failed");
        return;
      }
      for (const auto& layer : page.m_pContent->m_pLayers)
        for (const auto& block : layer->m_pBlocks) refs += CountRefs(block->m_pUnits);
    }
    if (refs != fx.refs) {
      state.SkipWithError("wrong graphic reference count");
      return;
    }
  }
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  // The quotes cover only the folder; the star stays outside them so that the shell expands it.
  qx::bench::XmlwfPart(state, "'" + fx.dir + "'/Page_*.xml", fx.error);
}

BENCHMARK(BM_PageTreeIntoModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // These names must match the registered ones, including the suffixes that Iterations(3) and
  // UseRealTime() add.
  bool ok = qx::bench::RunWithRatios({{"BM_PageTreeIntoModel/iterations:3/real_time",
                                       "BM_Xmlwf/iterations:3/real_time"}});
  Fixture& fx = Fix();
  // The files go first, since rmdir removes only an empty folder.
  for (const std::string& path : fx.paths) std::remove(path.c_str());
  if (!fx.dir.empty()) rmdir(fx.dir.c_str());
  return ok ? 0 : 1;
}
