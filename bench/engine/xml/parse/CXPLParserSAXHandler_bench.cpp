// Part parsing speed against xmlwf: a generated part read by the expat reader and driven
// through a tree of 30 unit kinds into plain objects (ids, numbers, texts into lists), next to
// `xmlwf` checking the same bytes. Our side checks the object count against the generator's;
// the anchor must report the file well formed.
//   QX_BENCH_MB (default 20) sets the part size.
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parser/CXPLParserBindings.h"

#include <benchmark/benchmark.h>

#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// BuildTree makes one unit parser for each of these kinds and the generator draws its kinds with
// rng() % kKinds, so every generated element name has a parser in the tree.
constexpr int kKinds = 30;

// Owns its text list, so the list must come from new; the pointer stays null for a unit without
// texts, which delete accepts.
struct Unit {
  long id = 0;
  double x = 0;
  std::vector<CUnicodeString>* texts = nullptr;
  ~Unit() { delete texts; }
};

// Owns the list and every unit in it. The units pointer is null until something is attached, so
// readers must test it first, as the count in BM_PartThroughTree does.
struct Page {
  std::vector<Unit*>* units = nullptr;
  ~Page() {
    if (units)
      for (Unit* u : *units) delete u;
    delete units;
  }
};

const std::vector<std::wstring>& KindNames() {
  static std::vector<std::wstring> names = [] {
    std::vector<std::wstring> n;
    for (int i = 0; i < kKinds; ++i) n.push_back(L"Unit" + std::to_wstring(i));
    return n;
  }();
  return names;
}

// Returns the tree with the one reference taken here; the caller gives it back with
// CXPLXMLNodeParser::ReleaseRef once no handler uses the tree any more.
CXPLXMLElementParser* BuildTree() {
  auto* page = new CXPLXMLElementParser(L"Page", XPL_OCCUR_ONCE);
  page->AddRef();
  for (const std::wstring& name : KindNames()) {
    auto* unit = new CXPLXMLElementParser(name.c_str(), XPL_OCCUR_ANY);
    unit->SetFactory(new CXPLNewObjectFactory<Unit>());
    // The finished unit is appended to Page::units, so the root object handed to the handler has
    // to be a Page.
    unit->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Page, Unit*>(&Page::units));
    auto* id = new CXPLXMLAttributeParser(L"ID", XPL_OCCUR_ONCE);
    id->SetFactory(new CXPLMemberVarFactory<Unit, long>(&Unit::id));
    id->SetDataWriter(new CXPLTextDataWriter<long>());
    unit->AddAttribute(id);
    auto* x = new CXPLXMLAttributeParser(L"X", XPL_OCCUR_OPTIONAL);
    x->SetFactory(new CXPLMemberVarFactory<Unit, double>(&Unit::x));
    x->SetDataWriter(new CXPLTextDataWriter<double>());
    unit->AddAttribute(x);
    unit->AddChildElem(
        (new CXPLXMLElementParser(L"Text", XPL_OCCUR_ANY))->ParseTextAsVector(&Unit::texts));
    page->AddChildElem(unit);
  }
  return page;
}

struct Fixture {
  std::string error;
  std::string path;
  long long units = 0;
};

Fixture& Fix() {
  static Fixture f = [] {
    Fixture fx;
    std::mt19937 rng(20261213);
    // These go into the markup as they stand, hence the escaped ampersand. The rng() % 4 below
    // must follow the size of this array.
    const char* words[] = {"text", "\xE4\xB8\xAD\xE6\x96\x87", "&amp;", "line"};
    qx::bench::WritePart(
        "/tmp/qx_parsebench_XXXXXX", qx::bench::PartMegabytes(20),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Page>\n", "</Page>\n",
        [&](std::string& buf) {
          // Each call appends one whole unit with two texts and counts it, so fx.units is the
          // object count a full parse must reach.
          std::string kind = "Unit" + std::to_string(rng() % kKinds);
          buf += "<" + kind + " ID=\"" + std::to_string(rng() % 100000) + "\" X=\"10.5\">";
          for (int t = 0; t < 2; ++t) {
            buf += "<Text>";
            for (int w = 0; w < 4; ++w) buf += words[rng() % 4], buf += ' ';
            buf += "</Text>";
          }
          buf += "</" + kind + ">\n";
          ++fx.units;
        },
        fx.path, fx.error);
    return fx;
  }();
  return f;
}

void BM_PartThroughTree(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  CXPLXMLElementParser* tree = BuildTree();
  // Widens byte by byte, which is right only for ASCII paths such as the /tmp template gives.
  std::wstring path(fx.path.begin(), fx.path.end());
  for (auto _ : state) {
    // A new page for each pass starts the count from zero. It is destroyed at the end of the loop
    // body, so freeing the units is part of the timed figure.
    Page page;
    CXPLParserLogger logger;
    CXPLParserSAXHandler handler(tree, &page, &logger);
    if (!qx::bench::ReadWithExpat(path, &handler)) {
      state.SkipWithError("parse failed");
      // Leaves by break, not return, so that the tree is still released after the loop.
      break;
    }
    long long objects = page.units ? static_cast<long long>(page.units->size()) : 0;
    if (objects != fx.units) {
      state.SkipWithError("wrong object count");
      break;
    }
    state.counters["objects"] = static_cast<double>(objects);
  }
  CXPLXMLNodeParser::ReleaseRef(tree);
}

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.path, fx.error);
}

// The iteration count and real time setting become part of the reported name, so a change here
// must be repeated in the name strings in main.
BENCHMARK(BM_PartThroughTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios(
      {{"BM_PartThroughTree/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"}});
  qx::bench::RemovePart(Fix().path);
  return ok ? 0 : 1;
}
