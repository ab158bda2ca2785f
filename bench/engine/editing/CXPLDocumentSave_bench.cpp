// The reader kit's save of reading data: in a generated 500-page book, 100 rounds of a new
// 50 KB "ReadingData" extension part handed to the document editor and saved as a new
// revision (Save(true)), next to `zip -u` replacing one 50 KB member of a zip holding the same
// entries. Both sides check the last round's data reads back; ours reports the bytes each
// save appends to the package.
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/storage/IEosContainer.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <ctime>
#include <unistd.h>

namespace {

using namespace qx::bench;

// Passed to the fixture script and used as the range of the bookmark page numbers, which run from
// 1 to 500.
constexpr unsigned kPages = 500;
constexpr int kRounds = 100;
constexpr size_t kDataBytes = 50 * 1024;
// The same id serves all rounds and the read-back, so the final check shows that the last save's
// data is the one found under it.
const wchar_t kPartID[] = L"0123456789ABCDEF0123456789ABCDEF";

struct Fixture {
  std::string dir, book, zipDir, error;
};

// -1 stands for a file that cannot be looked at.
long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Round r's data: XML text of fixed size from a fixed seed.
std::string RoundData(int round) {
  // The seed depends on the round, so two rounds in a row differ, while the same round gives
  // identical bytes to both benchmarks.
  std::mt19937 rng(1234u + static_cast<unsigned>(round));
  std::string out = "<ReadingData>";
  // A bookmark takes at most 22 bytes and the loop starts one only below 51,160, so the text ends
  // at 51,181 or less. Padding to 51,186 therefore never cuts an element, and the 14 bytes of the
  // closing tag bring the total to exactly 51,200.
  while (out.size() + 40 < kDataBytes)
    out += "<Bookmark Page=\"" + std::to_string(rng() % kPages + 1) + "\"/>";
  out.resize(kDataBytes - 14, ' ');
  return out + "</ReadingData>";
}

// The package's entries as files under dir (for the zip of the same entries).
bool Extract(const std::string& book, const std::string& dir) {
  // param keeps bare pointers into this string, so it has to stay alive while the container is in
  // use.
  const std::wstring temp = W(dir);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  param.schemaFolder = temp.c_str();
  IEosContainer* container = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, container) != 0) return false;
  bool ok = container->Load(W(book).c_str(), true) == 0;
  std::list<CUnicodeString> locs;
  ok = ok && container->GetAllFileLocs(L"/", locs) == 0;
  for (const CUnicodeString& loc : locs) {
    if (!ok) break;
    // Two calls for each entry: the first, with a null buffer, asks for the size, and the second
    // fills a buffer of that size. An empty entry needs no second call and still becomes an empty
    // file.
    long long size = 0;
    ok = container->ExtractFile(loc.GetBuffer(), nullptr, size, 0, nullptr) == 0;
    std::string bytes(static_cast<size_t>(size), '\0');
    ok = ok && (size == 0 || container->ExtractFile(loc.GetBuffer(),
                                                    reinterpret_cast<unsigned char*>(&bytes[0]),
                                                    size, 0, nullptr) == 0);
    CUnicodeString name(loc);
    const char* multi = name.ToMultiByte(DK_MULTIBYTE_UTF8);
    // No separator is added here, so the path depends on the location beginning with a slash.
    const std::string path = dir + (multi ? multi : "");
    // An ofstream does not create folders, so the entry's parent folders are made first.
    ok = ok && Shell("mkdir -p \"$(dirname '" + path + "')\"");
    std::ofstream(path, std::ios::binary) << bytes;
  }
  delete container;
  return ok;
}

// Runs once, on the first call; both benchmarks work from the same book and the same extracted
// entries. A non-empty error means they must not start.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_edit_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/model/ktvf_fixtures.py",
                          "'" + f.dir + "/books' --pages " + std::to_string(kPages))) {
      f.error = "fixture script failed";
      return f;
    }
    f.book = f.dir + "/books/big.ktvf";
    f.zipDir = f.dir + "/entries";
    // The root part is written as binary XML against the engine's schema.
    if (!PlaceSchema(f.dir + "/res") || !Shell("mkdir -p '" + f.zipDir + "'") ||
        !Extract(f.book, f.zipDir)) {
      f.error = "cannot prepare the entries";
      return f;
    }
    // The editing hook is added before the engine starts; the benchmark depends on the documents
    // having editors.
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0)
      f.error = "engine did not start";
    return f;
  }();
  return fx;
}

// Opening the book, the 100 saves and closing it are timed together. Copying the package and
// reading the data back are not.
void BM_ReadingDataSave(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  // Made ahead so that generating the text is not timed. The strings must also outlive the saves,
  // because a part carries only a pointer to the bytes.
  std::vector<std::string> rounds;
  for (int r = 0; r < kRounds; ++r) rounds.push_back(RoundData(r));
  const std::string package = fx.dir + "/work.ktvf";
  long long appended = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Shell("cp '" + fx.book + "' '" + package + "'");
    // Taken before the package is opened, as the base for the growth worked out after the saves.
    const long long before = FileSize(package);
    state.ResumeTiming();
    IXEKKTVFFile* file = nullptr;
    IXEKDoc* doc = nullptr;
    if (XEK_CreateKTVFFile(file) != 0 || file->Open(W(package).c_str(), 0) != 0 ||
        file->OpenDoc(doc, 0) != 0) {
      XEK_DestroyKTVFFile(file);
      state.SkipWithError("the book does not open");
      return;
    }
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(static_cast<CXPLDocument*>(doc)->GetEditorObj());
    bool ok = editor != nullptr;
    // Stops at the first round that fails; ok then stays false through the read-back and ends the
    // benchmark with an error.
    for (int r = 0; ok && r < kRounds; ++r) {
      __DK_EXTENSION_PART part;
      part.partID = kPartID;
      part.name = L"ReadingData";
      // The part does not copy the text: it points into rounds[r], which stays unchanged for the
      // whole benchmark.
      part.data.data = reinterpret_cast<unsigned char*>(&rounds[r][0]);
      part.data.length = static_cast<int32_t>(rounds[r].size());
      ok = editor->SetExtensionPartByID(part) == 0 && editor->Save(true) == 0;
    }
    // Closed before the size is taken and the package reopened, so the read-back goes through a
    // new file object and not the document that was just edited.
    XEK_DestroyKTVFFile(file);
    state.PauseTiming();
    // An average in whole bytes: growth of 5,200,050 bytes over 100 rounds would be reported as
    // 52,000.
    appended = (FileSize(package) - before) / kRounds;
    // The last round's data is what the package gives back.
    file = nullptr;
    __DK_EXTENSION_PART read;
    read.partID = kPartID;
    ok = ok && XEK_CreateKTVFFile(file) == 0 && file->Open(W(package).c_str(), 0) == 0 &&
         file->OpenDoc(doc, 0) == 0 && doc->GetExtensionPartByID(read) == 0 &&
         std::string(reinterpret_cast<char*>(read.data.data), read.data.length) == rounds.back();
    // The data is handed back through the document that gave it, so this has to come before the
    // file is destroyed.
    if (read.data.data) doc->FreeExtensionPart(read);
    XEK_DestroyKTVFFile(file);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("a save failed or the data did not read back");
      return;
    }
  }
  state.counters["bytes_per_save"] = static_cast<double>(appended);
}

// Each round starts a new zip process, and that start is part of the time. Building the first
// archive and the final comparison are left out.
void BM_ZipUpdate(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string archive = fx.dir + "/work.zip";
  const std::string member = fx.zipDir + "/Doc_1/Extension/reading.dat";
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    // The member left by an earlier iteration is removed before zipping, so each iteration begins
    // with an archive without it: round 0 adds it and rounds 1 to 99 replace it.
    Shell("rm -f '" + archive + "' '" + member + "' && cd '" + fx.zipDir + "' && zip -q -r '" +
          archive + "' .");
    // The book may have no such folder, and the ofstream below cannot create it.
    Shell("mkdir -p '" + fx.zipDir + "/Doc_1/Extension'");
    // Read once, so the stamps depend on the round and not on how fast the rounds run: start + 2
    // for round 0, start + 200 for round 99.
    const time_t start = time(nullptr);
    state.ResumeTiming();
    bool ok = true;
    for (int r = 0; ok && r < kRounds; ++r) {
      // The temporary stream is closed at the end of this statement. The stamp has to be set after
      // that, or the write would put the present time back.
      std::ofstream(member, std::ios::binary) << RoundData(r);
      // zip -u replaces a member only when the file is newer, in the archive's two-second
      // steps: each round two seconds later.
      const time_t stamp = start + 2 * (r + 1);
      struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
      utimes(member.c_str(), times);
      // Run from inside the entries folder, so the relative name given to zip matches the name
      // stored in the archive.
      ok = qx::bench::RunSilentCommand("cd '" + fx.zipDir + "' && zip -q -u '" + archive +
                                           "' Doc_1/Extension/reading.dat",
                                       &error);
    }
    state.PauseTiming();
    // The file on disk still holds the last round's data, so comparing the unpacked member with it
    // shows that the last update arrived. The pipe's status is that of cmp.
    ok = ok && Shell("unzip -p '" + archive + "' Doc_1/Extension/reading.dat | cmp -s - '" +
                     member + "'");
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError(("zip -u failed or read back wrong: " + error).c_str());
      return;
    }
  }
}

// Three iterations of 100 saves. The names main pairs contain this count and the real-time
// setting, so both places have to agree.
BENCHMARK(BM_ReadingDataSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ZipUpdate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_ReadingDataSave/iterations:3/real_time", "BM_ZipUpdate/iterations:3/real_time"}});
  // Both benchmarks read from this folder, so it goes only after the ratio run has ended.
  Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}
