// Editing a stored flow structure of 10,000 paragraphs (the model fixture script's flowing
// book): one paragraph moved inside its section, which renumbers every paragraph, then
// Save(true) writing the structure part as a new revision; and the two flow parts written as
// XML into memory. Both next to `xmllint --format` rewriting the same "StructureRoot" XML.
// Our side checks the paragraph order and count after the edits and again in the package
// reopened, and the size and paragraph count of what it writes; the anchor's output must hold
// every paragraph.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"
#include "bench/support/xmlpart.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace qx::bench;

// Sets the size of the generated book and is also the count that the checks expect.
constexpr unsigned kParagraphs = 10000;

// The search moves on by one character, so overlapping matches would count: "aa" is found twice in
// "aaa". The tags looked for here cannot overlap, and the space at their end keeps longer element
// names out.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

/// The open book: its structure read to the end and the editors of its root and style table.
struct Book {
  // Only file is released by Close(); the other pointers lead into what it opened and are of no
  // use once it is destroyed.
  IXEKKTVFFile* file = nullptr;
  CXPLDocument* doc = nullptr;
  CXPLStructureRoot* root = nullptr;
  CXPLStructureRootEditor* rootEditor = nullptr;
  CXPLStyleTableEditor* tableEditor = nullptr;

  // A false answer can leave file set, so the caller has to call Close() after a failure as well
  // as after a success.
  bool Open(const std::string& path) {
    IXEKDoc* opened = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(W(path).c_str(), 0) != 0 ||
        file->OpenDoc(opened, 0) != 0 || !opened)
      return false;
    doc = static_cast<CXPLDocument*>(opened);
    IXEKStructureDoc* stored = doc->GetStructureDoc();
    root = stored ? static_cast<CXPLStructureRoot*>(stored) : nullptr;
    // Reads the structure through before an editor is fetched, so later counts and edits see all
    // its paragraphs.
    if (!root || root->ParseToEnd() != 0 || !root->GetStyleTableObj()) return false;
    rootEditor = dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj());
    tableEditor = dynamic_cast<CXPLStyleTableEditor*>(root->GetStyleTableObj()->GetEditorObj());
    return rootEditor && tableEditor;
  }
  // Resets all the pointers after releasing the file, so a second call does nothing and the same
  // Book can be opened again.
  void Close() {
    if (file) XEK_DestroyKTVFFile(file);
    *this = Book();
  }
  /// The number of registered paragraphs and the name of the first.
  std::string Head() const {
    // Needs an open book, since root is used unchecked. The "none" given for a missing parser or
    // no paragraphs can never equal an expected text such as "10000 p1".
    auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
    if (!parser || parser->GetParaCount() == 0) return "none";
    CUnicodeString name(parser->GetRegistered(0)->GetName());
    const char* first = name.ToMultiByte(DK_MULTIBYTE_UTF8);
    return std::to_string(parser->GetParaCount()) + " " + (first ? first : "");
  }
};

// Runs the writer into a memory stream, then opens that stream for reading and copies it out. The
// writer's result goes to rc and the text comes back either way, so the caller has to look at
// both.
std::string Written(const std::function<long(IEosStream*)>& write, long& rc) {
  auto* stream = new CEosDynamicMemoryStream();
  rc = write(static_cast<IEosStream*>(stream));
  std::string out;
  stream->Open(DK_OPENMODE_READ);
  out.resize(static_cast<size_t>(stream->GetLength()));
  long long got = 0;
  // An empty result has no bytes to fetch, so the read is skipped.
  if (!out.empty())
    stream->GetData(reinterpret_cast<unsigned char*>(&out[0]), static_cast<long long>(out.size()),
                    got);
  stream->Close();
  stream->Destroy();
  return out;
}

// part is the path of the XML given to xmllint, and partSize its length, which the write benchmark
// must reach again.
struct Fixture {
  std::string dir, book, part, error;
  size_t partSize = 0;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_flowedit_bench");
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
    // Parts are saved as binary XML against the engine's schema.
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "cannot place the schema";
      return f;
    }
    // Both hooks are added before XEK_Initialize: the benchmarks need the structure parser as well
    // as the editors.
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0) {
      f.error = "engine did not start";
      return f;
    }
    // The anchor rewrites the XML our writer gives for the book's structure.
    Book book;
    // Starts as a failure, so a book that does not open is caught by the same test below as a
    // write that failed.
    long rc = -1;
    std::string xml;
    if (book.Open(f.book))
      xml = Written([&](IEosStream* s) { return book.rootEditor->SaveToXML(s, 16, 0x102); }, rc);
    book.Close();
    f.part = f.dir + "/StructureRoot.xml";
    // The XML becomes the measure for two benchmarks, so it is accepted only when it holds exactly
    // 10,000 paragraphs and has reached the disk.
    if (rc != 0 || Count(xml, "<Paragraph ") != kParagraphs ||
        !qx::bench::WriteFile(f.part, xml))
      f.error = "the structure part was not written whole";
    f.partSize = xml.size();
    return f;
  }();
  return fx;
}

// One package stays open for all iterations, so each move starts from the order the last one left
// and each save follows the earlier ones. What is timed is the move and the save; opening and
// checking lie outside the loop.
void BM_ParagraphEditSave(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string package = fx.dir + "/edit.ktvf";
  // The edits go into a copy because the write benchmark needs the original book unchanged.
  Shell("cp '" + fx.book + "' '" + package + "'");
  Book book;
  if (!book.Open(package)) {
    book.Close();
    state.SkipWithError("the book does not open");
    return;
  }
  // The first section of the first story holds the paragraphs moved. The result of QueryInterface
  // is cast to the interface that was asked for and only then to the editor class, since the two
  // pointers need not be equal.
  auto* section = dynamic_cast<CXPLSectionEditor*>(static_cast<IXEKSectionEditor*>(
      book.root->GetStoryByIndex(0)->GetSectionByIndex(0)->QueryInterface(
          XEK_IID_IXEKSectionEditor)));
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(book.doc->GetEditorObj());
  int moves = 0;
  bool ok = section && editor;
  for (auto _ : state) {
    // p0 and p1 change places: every paragraph after them is numbered again.
    ok = ok && section->MoveChild(0, 1) == 0 && editor->Save(true) == 0;
    ++moves;
  }
  // An odd number of swaps leaves p1 in front and an even number p0: three iterations give "10000
  // p1".
  const std::string expected = std::to_string(kParagraphs) + (moves % 2 ? " p1" : " p0");
  // The order is checked twice, first in the edited model and then, after closing, in the package
  // read again from disk. An edit that was made but not saved passes the first check and fails the
  // second.
  ok = ok && book.Head() == expected;
  book.Close();
  ok = ok && book.Open(package) && book.Head() == expected;
  book.Close();
  if (!ok) state.SkipWithError("an edit or save failed, or the saved order is wrong");
  state.counters["saves"] = moves;
}

// Works on the unedited book and writes only to memory, so its output can be compared in size with
// the part written by Fix().
void BM_WriteFlowParts(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  Book book;
  if (!book.Open(fx.book)) {
    book.Close();
    state.SkipWithError("the book does not open");
    return;
  }
  // These outlive the loop, so the checks after it judge the last iteration.
  size_t structureSize = 0, paragraphs = 0, styles = 0;
  long rc = 0, rcStyles = 0;
  for (auto _ : state) {
    const std::string structure =
        Written([&](IEosStream* s) { return book.rootEditor->SaveToXML(s, 16, 0x102); }, rc);
    const std::string table =
        Written([&](IEosStream* s) { return book.tableEditor->SaveToXML(s, 16, 0x102); }, rcStyles);
    // Counting the tags in the written text is checking, so it is kept off the clock.
    state.PauseTiming();
    structureSize = structure.size();
    paragraphs = Count(structure, "<Paragraph ");
    styles = Count(table, "<PieceStyle ");
    state.ResumeTiming();
  }
  // The checks below need only the collected numbers, so the book can be closed before them.
  book.Close();
  if (rc != 0 || rcStyles != 0 || structureSize != fx.partSize || paragraphs != kParagraphs ||
      styles != 3)
    state.SkipWithError("the flow parts were not written whole");
  state.counters["bytes"] = static_cast<double>(structureSize);
}

// Starting xmllint, reading the part and writing the result to disk are all in the time.
void BM_XmllintFormat(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/formatted.xml";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand("xmllint --format -o '" + out + "' '" + fx.part + "'",
                                     &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // grep -c counts lines, not matches. That works because --format puts each paragraph element on
  // a line of its own. The check runs once, on the last output.
  if (!Shell("test \"$(grep -c '<Paragraph ' '" + out + "')\" -eq " +
             std::to_string(kParagraphs)))
    state.SkipWithError("xmllint's output lost paragraphs");
}

// All three run three times on real time; main's pairs name them with both settings.
BENCHMARK(BM_ParagraphEditSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteFlowParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_XmllintFormat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The one anchor serves both pairs, so the edit with its save and the plain write are measured
  // against the same xmllint time.
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_ParagraphEditSave/iterations:3/real_time", "BM_XmllintFormat/iterations:3/real_time"},
       {"BM_WriteFlowParts/iterations:3/real_time", "BM_XmllintFormat/iterations:3/real_time"}});
  Fixture& fx = Fix();
  // The engine is shut down before the folder it was started with is removed.
  XEK_Destroy();
  if (!fx.dir.empty()) Shell("rm -rf '" + fx.dir + "'");
  return ok ? 0 : 1;
}
