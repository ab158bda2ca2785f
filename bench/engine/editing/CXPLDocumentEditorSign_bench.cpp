// Signing a generated 500-page book through the document editor (the digest walk over every
// part, the RSA-2048 signature, the new revision committed), next to `openssl dgst -sha256
// -sign` over the same parts' bytes concatenated. Ours checks its signature with the public
// key after a reopen; the anchor checks its own with `openssl dgst -verify`.
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"
#include "tests/engine/model/signature/signkeys_testutil.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qx::bench;

constexpr unsigned kPages = 500;

// Returns what the command prints to standard output. The exit status is not reported and a pipe
// that cannot be opened gives an empty string, so callers have to judge by the text.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A non-empty error means setup stopped, and both benchmarks skip with that message. The private
// blob goes into the signing parameters and the public one into the check after the reopen.
struct Fixture {
  std::string dir, book, parts, error;
  std::vector<unsigned char> rsaPrivate, rsaPublic;
};

// The bytes of every part the document's digest reads, in its order, into one file.
bool ConcatenateParts(const std::string& book, const std::string& out) {
  IXEKKTVFFile* made = nullptr;
  if (XEK_CreateKTVFFile(made) != 0) return false;
  FilePtr file(made);
  IXEKDoc* opened = nullptr;
  if (file->Open(W(book).c_str(), 0) != 0 || file->OpenDoc(opened, 0) != 0) return false;
  auto* doc = static_cast<CXPLDocument*>(opened);
  std::vector<CUnicodeString> locs;
  if (doc->GetReferendedLocs(locs) != 0) return false;
  // The locations are copied into wstrings so that they can be sorted and compared by value; empty
  // ones are dropped.
  std::vector<std::wstring> names;
  for (const CUnicodeString& loc : locs)
    if (!loc.IsEmpty()) names.emplace_back(loc.GetBuffer(), loc.Length());
  // std::unique removes only adjacent duplicates, so the sort has to come first: b, a, b becomes
  // a, b, b and then a, b. Each part is thus written once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::ofstream sink(out, std::ios::binary);
  for (const std::wstring& name : names) {
    unsigned char* bytes = nullptr;
    long long length = 0;
    // A part that cannot be extracted is passed over and the walk goes on. On success the buffer
    // belongs to this loop, which frees it with delete[] after writing.
    if (doc->GetParserContext()->ExtractFileToMemory(CUnicodeString(name.c_str()), bytes, length,
                                                      false) != 0)
      continue;
    sink.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    delete[] bytes;
  }
  // The stream keeps its error state, so this one test covers both a failed open and a failed
  // write in the loop.
  return static_cast<bool>(sink);
}

// The lambda runs on the first call and its result is shared by both benchmarks and main. Each
// step returns early on failure with dir already set, so the folder can still be removed.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_sign_bench");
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
    const std::string cd = "cd '" + f.dir + "' && ";
    // The commands are joined with && in one shell, so they share the folder and stop at the first
    // failure. The first two write their results to files, which leaves the key's text dump as the
    // output to parse.
    const std::string text = Output(cd + "openssl genpkey -algorithm RSA -pkeyopt "
                                         "rsa_keygen_bits:2048 -out rsa.pem 2>/dev/null && "
                                         "openssl pkey -in rsa.pem -pubout -out rsa_pub.pem && "
                                         "openssl pkey -in rsa.pem -noout -text");
    if (!sign_test::RsaBlobs(text, 256, f.rsaPrivate, f.rsaPublic)) {
      f.error = "openssl made no RSA key";
      return f;
    }
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "no schema";
      return f;
    }
    // The hook is added before the engine starts, and ConcatenateParts comes after the start
    // because it opens the book through the engine.
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0) {
      f.error = "engine did not start";
      return f;
    }
    f.parts = f.dir + "/parts.bin";
    if (!ConcatenateParts(f.book, f.parts)) f.error = "cannot read the parts";
    return f;
  }();
  return fx;
}

// Times opening the book, adding the signature and releasing the file. Copying the book and
// checking the signature happen while the timer is paused.
void BM_SignDocument(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string package = fx.dir + "/work.ktvf";
  __XEK_ADDBINARYSIGNPARAM param = sign_test::SignParams(XEK_ALGORITHM_RSA, fx.rsaPrivate);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration signs a fresh copy, so signatures and revisions do not pile up in the package
    // and the runs stay comparable.
    Shell("cp '" + fx.book + "' '" + package + "'");
    state.ResumeTiming();
    IXEKKTVFFile* made = nullptr;
    XEK_CreateKTVFFile(made);
    FilePtr file(made);
    IXEKDoc* opened = nullptr;
    if (!file || file->Open(W(package).c_str(), 0) != 0 || file->OpenDoc(opened, 0) != 0) {
      state.SkipWithError("the book does not open");
      return;
    }
    auto* doc = static_cast<CXPLDocument*>(opened);
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
    bool saved = false;
    // A missing editor becomes an error code, so it ends in the same failure branch as a refused
    // signature.
    long rc = editor ? editor->AddSignature(1, &param, saved, nullptr) : DKR_OUTOFMEMORY;
    // The file object is released while the timer still runs, so its cost is counted, and before
    // the check below opens the package anew.
    file.reset();
    state.PauseTiming();
    // The signature the package now lists checks with the public key.
    long id = 0;
    int revision = 0, physical = 0;
    __XEK_VERTIFYBINARYSIGNPARAM check;
    check.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
    check.keyData = fx.rsaPublic.data();
    check.keyLength = static_cast<int>(fx.rsaPublic.size());
    XEK_CreateKTVFFile(made);
    file.reset(made);
    // The && chain stops at the first failure, so the package is reopened only if signing returned
    // 0 and reported the document as saved.
    bool ok = rc == 0 && saved && file->Open(W(package).c_str(), 0) == 0 &&
              file->OpenDoc(opened, 0) == 0;
    // If the chain stopped early, opened may still hold the pointer from the released file. doc is
    // therefore used only behind ok, and VerifySignature runs only once GetLastSignatureID has
    // filled in id.
    doc = static_cast<CXPLDocument*>(opened);
    ok = ok && doc->GetLastSignatureID(0, id, revision, physical) == 0 &&
         doc->VerifySignature(1, &check, id) == 0;
    file.reset();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("signing failed or the signature does not check");
      return;
    }
  }
}

// The timed part is one openssl process reading parts.bin, hashing it and writing parts.sig; the
// verification runs with the timer paused.
void BM_OpenSSLSign(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  std::string error;
  const std::string cd = "cd '" + fx.dir + "' && ";
  for (auto _ : state) {
    bool ok = RunSilentCommand(cd + "openssl dgst -sha256 -sign rsa.pem -out parts.sig parts.bin",
                               &error);
    state.PauseTiming();
    // Verification is tried only after a successful signing, since parts.sig from an earlier
    // iteration could otherwise pass for this one.
    ok = ok && Shell(cd + "openssl dgst -sha256 -verify rsa_pub.pem -signature parts.sig "
                          "parts.bin > /dev/null");
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError(("openssl dgst failed: " + error).c_str());
      return;
    }
  }
}

// Wall time is needed because openssl works in a child process. The iteration count becomes part
// of the benchmark's name, which main must repeat exactly.
BENCHMARK(BM_SignDocument)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_OpenSSLSign)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_SignDocument/iterations:5/real_time", "BM_OpenSSLSign/iterations:5/real_time"}});
  // Fix() hands back the fixture already built. dir is empty only when the folder could not be
  // made, and then there is nothing to delete.
  if (!Fix().dir.empty()) Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}
