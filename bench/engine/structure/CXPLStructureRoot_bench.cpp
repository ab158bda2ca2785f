// Reading a stored flow structure of 100,000 paragraphs (the model fixture script's flowing
// book): the time until the first paragraph is registered (StartParse) and until every one is
// (ParseToEnd), next to `xmlwf` checking the same "StructureRoot" part extracted to a file.
// Our side checks that exactly one paragraph came first and every one came at the end; the
// anchor must find the part well formed.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace qx::bench;

constexpr unsigned kParagraphs = 100000;
const wchar_t kStructure[] = L"/Doc_1/Flow/Structure.xml";

struct Fixture {
  std::string dir, book, part, error;
  IXEKKTVFFile* file = nullptr;
  CXPLDocument* doc = nullptr;
};

/// The structure part of the book as a file.
bool Extract(const std::string& book, const std::string& dir, const std::string& out) {
  const std::wstring temp = W(dir);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  param.schemaFolder = temp.c_str();
  IEosContainer* container = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, container) != 0) return false;
  long long size = 0;
  bool ok = container->Load(W(book).c_str(), true) == 0 &&
            container->ExtractFile(kStructure, nullptr, size, 0, nullptr) == 0;
  std::string bytes(static_cast<size_t>(ok ? size : 0), '\0');
  ok = ok && container->ExtractFile(kStructure, reinterpret_cast<unsigned char*>(&bytes[0]), size,
                                    0, nullptr) == 0;
  delete container;
  if (ok) std::ofstream(out, std::ios::binary) << bytes;
  return ok;
}

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_flow_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/model/ktvf_fixtures.py",
                          "'" + f.dir + "/books' --flow " + std::to_string(kParagraphs))) {
      f.error = "fixture script failed";
      return f;
    }
    f.book = f.dir + "/books/flow.ktvf";
    f.part = f.dir + "/Structure.xml";
    if (!Extract(f.book, f.dir, f.part)) f.error = "cannot extract the structure part";
    XEKAddStartHook(XPLStructureStartHook());
    if (XEK_Initialize(W(f.dir).c_str(), W(f.dir).c_str()) != 0) f.error = "engine did not start";
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(f.file) != 0 || f.file->Open(W(f.book).c_str(), 0) != 0 ||
        f.file->OpenDoc(doc, 0) != 0 || !doc)
      f.error = "the book does not open";
    f.doc = static_cast<CXPLDocument*>(doc);
    return f;
  }();
  return fx;
}

/// A root of its own on the open document, as the document makes one.
std::unique_ptr<CXPLStructureRoot> NewRoot(Fixture& fx) {
  std::unique_ptr<CXPLStructureRoot> root(
      new CXPLStructureRoot(fx.doc, DK_STRUCTURE_STORED, fx.doc->m_strStructureLoc.GetBuffer()));
  fx.doc->GetParserContext()->SetStructureRoot(root.get());
  return root;
}

void Read(benchmark::State& state, bool toTheEnd) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CXPLStructureRoot> root = NewRoot(fx);
    state.ResumeTiming();
    long rc = root->StartParse();
    if (rc == 0 && toTheEnd) rc = root->ParseToEnd();
    state.PauseTiming();
    auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
    const unsigned count = parser ? parser->GetParaCount() : 0;
    root.reset();  // stopping a sleeping reader is no part of either figure
    fx.doc->GetParserContext()->SetStructureRoot(nullptr);
    state.ResumeTiming();
    if (rc != 0 || count != (toTheEnd ? kParagraphs : 1u)) {
      state.SkipWithError("the paragraphs did not all come");
      return;
    }
  }
}

void BM_FirstParagraph(benchmark::State& state) { Read(state, false); }
void BM_ParseToEnd(benchmark::State& state) { Read(state, true); }

void BM_Xmlwf(benchmark::State& state) {
  const Fixture& fx = Fix();
  qx::bench::XmlwfPart(state, fx.part, fx.error);
}

BENCHMARK(BM_FirstParagraph)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParseToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Xmlwf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_FirstParagraph/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"},
       {"BM_ParseToEnd/iterations:3/real_time", "BM_Xmlwf/iterations:3/real_time"}});
  Fixture& fx = Fix();
  if (fx.file) XEK_DestroyKTVFFile(fx.file);
  XEK_Destroy();
  if (!fx.dir.empty()) {
    const std::string rm = "rm -rf '" + fx.dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
