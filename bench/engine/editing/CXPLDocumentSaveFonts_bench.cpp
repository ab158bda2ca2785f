// A save with the font download on: 200 pages added to a generated book each get a text in
// WenQuanYi Micro Hei, a font known only by name, the pages together using 3,000 CJK
// characters; the save subsets the font into a cluster of the package. Next to it
// `python3 -m fontTools.subset` makes the same subset of the same face. Ours checks that the
// cluster maps exactly the characters used and reports its size; the anchor checks that its
// font was written.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx::bench;

// kChars must divide evenly by kPages: 3000 / 200 gives 15 new characters a page. With a remainder
// the last characters would stand in Fixture::used but in no page text, and CheckCluster would
// refuse a correct cluster.
constexpr unsigned kPages = 200;
constexpr unsigned kChars = 3000;
constexpr unsigned kFirst = 0x4E00;  // the CJK ideographs, of which the font holds these

// What both benchmarks share. An empty error means the rest can be used; used is the set the saved
// cluster's map is compared with, and the file at unicodes gives fontTools the same characters.
struct Fixture {
  std::string dir, book, face, unicodes, error;
  std::vector<std::wstring> pageTexts;
  std::set<unsigned long> used;
};

// Gives back what the command prints, unchanged, so a trailing newline would stay in the result. A
// pipe that does not open gives an empty string, and the command's exit status is not reported.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A missing file gives -1 and an empty one 0, so a caller can refuse both with one test, <= 0.
long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Every character once, spread over the pages, plus repeats from a fixed seed.
void MakeTexts(Fixture& f) {
  // The standard fixes the numbers mt19937 gives for a seed, so the page texts are the same in
  // each run.
  std::mt19937 rng(132u);
  const unsigned per = kChars / kPages;
  for (unsigned p = 0; p < kPages; ++p) {
    std::wstring text;
    // Page p takes the 15 characters from kFirst + 15 * p: page 0 has 0x4E00 to 0x4E0E, page 1 has
    // 0x4E0F to 0x4E1D.
    for (unsigned k = 0; k < per; ++k) text += static_cast<wchar_t>(kFirst + p * per + k);
    // The repeats are drawn from the same 3,000 characters, so they lengthen the text without
    // adding a character to the subset.
    for (unsigned k = 0; k < per; ++k) text += static_cast<wchar_t>(kFirst + rng() % kChars);
    f.pageTexts.push_back(text);
  }
  // 0x4E00 to 0x59B7, the same characters the first inner loop has spread over the pages.
  for (unsigned k = 0; k < kChars; ++k) f.used.insert(kFirst + k);
}

// Built on the first call and shared by both benchmarks and main. A step that fails puts its
// reason in error, and the callers must look at that before using the other fields.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_fontsave_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/model/ktvf_fixtures.py", "'" + f.dir + "/books' --pages 1")) {
      f.error = "fixture script failed";
      return f;
    }
    f.book = f.dir + "/books/big.ktvf";
    // The format has no newline, so the output is the bare path and can go straight into a command
    // and the engine's font registration.
    f.face = Output("fc-match -f '%{file}' 'WenQuanYi Micro Hei'");
    // fc-match answers with the nearest font when the one asked for is absent, so a path alone
    // proves nothing; its name has to be looked at.
    if (f.face.find("wqy-microhei") == std::string::npos) {
      f.error = "WenQuanYi Micro Hei is not installed";
      return f;
    }
    MakeTexts(f);
    f.unicodes = f.dir + "/unicodes.txt";
    {
      // The inner block closes the stream, which flushes the file before another process reads it.
      // The codes are written in hexadecimal, one to a line, as --unicodes-file expects.
      std::ofstream out(f.unicodes);
      for (unsigned long code : f.used) out << std::hex << code << "\n";
    }
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "cannot place the schema";
      return f;
    }
    // Both hooks are added before XEK_Initialize. The face name is registered after it, and only
    // when it has answered 0, because || stops at the first failure.
    XEKAddStartHook(XPLEditingStartHook());
    XEKAddStartHook(XPLFontStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0 ||
        XEK_RegisterFontFaceName(L"WenQuanYi Micro Hei", W(f.face).c_str()) != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

// 200 new pages get their texts in a font marked for embedding: the save's work.
bool Prepare(Fixture& fx, CXPLDocument* doc) {
  // A null at any step of this chain gives a null fontEditor, so the one test below covers a
  // missing collection, a refused font and an editor of another class.
  auto* docRes = dynamic_cast<CXPLResourceCollectionFullEditor*>(
      doc->GetResourceCollection() ? doc->GetResourceCollection()->GetEditorObj() : nullptr);
  auto* font = docRes ? dynamic_cast<CXPLFont*>(docRes->AddBaseUnit(XEK_UNIT_FONT)) : nullptr;
  auto* fontEditor = font ? dynamic_cast<CXPLFontUnitEditor*>(font->GetEditorObj()) : nullptr;
  if (!fontEditor || fontEditor->SetFontName(L"WenQuanYi Micro Hei") != 0) return false;
  fontEditor->SetForceEmbedded(true);
  for (unsigned n = 1; n <= kPages; ++n) {
    IXEKPage* page = nullptr;
    // One past the present count puts the page at the end, so the new pages follow the book's own
    // in the order of pageTexts. The static_cast relies on the caller, which has already checked
    // the editor's class with dynamic_cast.
    if (static_cast<CXPLDocumentEditor*>(doc->GetEditorObj())
            ->InsertPage(doc->GetPageCount() + 1, nullptr, page) != 0)
      return false;
    auto* pageEditor =
        page ? dynamic_cast<CXPLPageEditor*>(CXPLPage::FromInterface(page)->GetEditorObj())
             : nullptr;
    // The text unit goes into a collection of its own page, while the font sits in the document's
    // collection and is shared by all 200 pages.
    CXPLResourceCollection* list = pageEditor ? pageEditor->CreatResourceCollection() : nullptr;
    auto* resources =
        list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
    auto* text = resources ? dynamic_cast<CXPLText*>(resources->AddGraphicUnit(XEK_UNIT_TEXT))
                           : nullptr;
    auto* textEditor = text ? dynamic_cast<CXPLTextEditor*>(text->GetEditorObj()) : nullptr;
    if (!textEditor || textEditor->SetFont(font) != 0) return false;
    textEditor->SetFontSize(40);
    XEK_TEXTCODE code;
    code.x = 100;
    code.y = 200;
    // n counts from 1 and pageTexts from 0. The pointer leads into the fixture's own string, which
    // outlives the document.
    code.text = fx.pageTexts[n - 1].c_str();
    if (textEditor->AddTextCode(code) != 0) return false;
    // The text unit is only a resource until a graphic reference in the page body points at it;
    // this step puts it on the page.
    IXEKGraphicRef* ref = nullptr;
    if (pageEditor->AddBodyGraphicRef(ref) != 0) return false;
    auto* refEditor =
        dynamic_cast<CXPLGraphicRefEditor*>(CXPLGraphicRef::FromInterface(ref)->GetEditorObj());
    if (!refEditor || refEditor->SetGraphicUnit(text) != 0) return false;
  }
  return true;
}

// The saved cluster's size, or -1 when its map is not exactly the characters used.
long long CheckCluster(Fixture& fx, CXPLDocument* doc) {
  // Walks the document's resource collections and judges the first embedded font cluster it meets.
  // Having none at all is a failure too, so a save that embedded nothing cannot pass.
  CXPLResourceCollection* list = doc->GetResourceCollection();
  for (unsigned i = 0; list && i < list->GetResourceCount(); ++i) {
    CXPLUnitRegistry::UnitMap* clusters =
        list->GetResourceByIndex(i)->GetUnitRegistry()->GetBaseMap(XEK_UNIT_EMBEDDEDFONTCLUSTER);
    if (!clusters || clusters->empty()) continue;
    auto* cluster = static_cast<CXPLEmbeddedFontCluster*>(clusters->begin()->second);
    CXPLParserContext* context = doc->GetParserContext();
    unsigned char* data = nullptr;
    long long length = 0;
    if (context->ExtractFileToMemory(cluster->m_strBaseLoc, data, length, false) != 0) return -1;
    // Takes over the extracted buffer, so it is released with delete[] on leaving, after its bytes
    // have been copied into the stream.
    std::unique_ptr<unsigned char[]> held(data);
    // The stream is written and closed before Load reads it, and released through Destroy() only
    // after that. The steps are chained through ok, so a failure skips the later reads but not the
    // clean-up.
    auto* stream = new CEosDynamicMemoryStream();
    bool ok = stream->Open(DK_OPENMODE_WRITE) == 0 && stream->WriteData(data, length) == 0;
    stream->Close();
    CXSLEmbeddedFontCluster read;
    ok = ok && read.Load(stream) == 0 && read.GetFontCount() == 1;
    stream->Destroy();
    DK_EFCFONT font;
    ok = ok && read.GetFont(1, font) == 0;
    std::set<unsigned long> codes;
    // ok is tested first in the loop condition, so the pair count is not looked at when the font
    // could not be read.
    for (uint32_t k = 0; ok && k < font.pairCount; ++k) codes.insert(font.pairs[k].code);
    // Equality of the sets refuses both a missing character and a surplus one; a subset that kept
    // the whole font would fail here.
    return ok && codes == fx.used ? length : -1;
  }
  return -1;
}

// Only Save(true) is timed. Copying the book, adding the pages, checking the cluster and closing
// the file happen while the clock is stopped.
void BM_FontDownloadSave(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string package = fx.dir + "/work.ktvf";
  long long clusterBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh copy for each iteration, so a save does not start from a package that already holds
    // the 200 pages and a cluster.
    Shell("cp '" + fx.book + "' '" + package + "'");
    IXEKKTVFFile* file = nullptr;
    IXEKDoc* opened = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(W(package).c_str(), 0) != 0 ||
        file->OpenDoc(opened, 0) != 0) {
      XEK_DestroyKTVFFile(file);
      state.SkipWithError("the book does not open");
      return;
    }
    auto* doc = static_cast<CXPLDocument*>(opened);
    // Room for 202 pages: the one the fixture script is asked for and the 200 added ones fit
    // together.
    doc->SetPageCacheCapacity(kPages + 2);
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
    const bool prepared = editor && Prepare(fx, doc);
    state.ResumeTiming();
    const long rc = prepared ? editor->Save(true) : -1;
    state.PauseTiming();
    // The check needs the open document, so it comes before the file is destroyed.
    clusterBytes = rc == 0 ? CheckCluster(fx, doc) : -1;
    XEK_DestroyKTVFFile(file);
    state.ResumeTiming();
    if (clusterBytes < 0) {
      // prepared is looked at first because rc is also -1 when the save was never tried.
      const std::string why = !prepared ? "the pages could not be given their texts"
                              : rc != 0 ? "the save answered " + std::to_string(rc)
                                        : "the cluster maps other characters";
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["cluster_bytes"] = static_cast<double>(clusterBytes);
}

void BM_FontToolsSubset(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/subset.ttf";
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, an output left by the iteration before could satisfy the size check.
    std::remove(out.c_str());
    state.ResumeTiming();
    // --font-number picks the face inside a font collection. The time includes starting Python and
    // loading the font.
    const bool ok = qx::bench::RunSilentCommand(
        "/usr/bin/python3 -m fontTools.subset '" + fx.face + "' --font-number=0 --drop-tables+=FFTM --unicodes-file='" +
            fx.unicodes + "' --output-file='" + out + "'",
        &error);
    if (!ok || FileSize(out) <= 0) {
      state.SkipWithError(("fontTools.subset failed: " + error).c_str());
      return;
    }
  }
  state.counters["font_bytes"] = static_cast<double>(FileSize(out));
}

// Real time is needed for a fair pair: the anchor's work runs in a child process, which this
// process's CPU time leaves out. The iteration count and the real-time setting become part of the
// benchmark names, so main's strings must change with them.
BENCHMARK(BM_FontDownloadSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FontToolsSubset)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({{"BM_FontDownloadSave/iterations:3/real_time",
                                             "BM_FontToolsSubset/iterations:3/real_time"}});
  // The folder is removed after both benchmarks have run, since they share the book and the
  // character list in it.
  Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}
