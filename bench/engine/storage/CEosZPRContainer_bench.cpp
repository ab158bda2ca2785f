// Package container speed against unzip: extracting every entry of a generated package next
// to `unzip -p` of a zip holding the same entries, and saving one small change by appending a
// revision next to a full rewrite. Both sides hash what they produce; a mismatch fails the run.
//   QX_BENCH_MB (default 200) sets the package size.
#include "engine/base/DKFile.h"
#include "engine/storage/CEosZPRContainer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/support/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The container stays open across the benchmarks, which share it and the package file behind it.
struct Fixture {
  std::string error;  // why the fixture could not be made; every benchmark then fails
  std::string dir, package, zip, expected;
  std::vector<std::string> names;
  std::unique_ptr<IEosContainer> container;
};

// Two lower-case digits a byte, the form md5sum prints, so a 16-byte digest gives 32 characters
// that compare directly with its output. The third char of b holds snprintf's terminator.
std::string Hex(const unsigned char* d, unsigned n) {
  std::string s;
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, 3, "%02x", d[i]);
    s += b;
  }
  return s;
}

std::wstring Wide(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_SYSTEM);
  return std::wstring(u.GetBuffer(), u.Length());
}

// The parameters hold bare pointers into w, so w has to live until CreateContainer returns. The
// result is null if creation sets nothing, and the caller takes ownership.
IEosContainer* NewContainer(const std::string& dir) {
  std::wstring w = Wide(dir);
  EOS_CONTAINER_PARAM p;
  p.tempFolder = w.c_str();
  p.schemaFolder = w.c_str();
  p.noPathTree = true;
  IEosContainer* c = nullptr;
  IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, c);
  return c;
}

// Keeps the first reason only, and returns false so that Make can report and leave in one
// statement.
bool Fail(Fixture& f, const std::string& why) {
  if (f.error.empty()) f.error = why;
  return false;
}

// Each entry's bytes go three ways in one pass: into the container, into the running MD5 and into
// a plain file for zip. The package is then saved, the zip built from the files, and the package
// loaded again for the benchmarks. The folder name is stored early so that main can clean up after
// a failure at a later step.
bool Make(Fixture& f) {
  char tmpl[] = "/tmp/zprbenchXXXXXX";
  if (!mkdtemp(tmpl)) return Fail(f, "no temporary folder");
  f.dir = tmpl;
  f.package = f.dir + "/big.ktvf";
  f.zip = f.dir + "/big.zip";
  const char* mbEnv = std::getenv("QX_BENCH_MB");
  // Megabytes to bytes: 200 << 20 is 209,715,200, which makes 200 entries of 1 MiB. Text that is
  // not a number reads as 0 and gives a package with no entries.
  long long total = (mbEnv ? std::atoll(mbEnv) : 200) << 20;
  const size_t entry = 1 << 20;
  // The seed is fixed, so each run packs the same bytes; random data also leaves compression
  // nothing to gain.
  std::mt19937 rng(7);
  f.container.reset(NewContainer(f.dir));
  if (!f.container) return Fail(f, "no container");
  std::wstring wpkg = Wide(f.package);
  if (f.container->Create(wpkg.c_str(), 16, 0x0102, 8, 0) != 0) return Fail(f, "Create failed");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_md5(), nullptr);
  std::string data(entry, '\0');
  for (long long done = 0, i = 0; done < total; done += entry, ++i) {
    // The entry size is a multiple of 4, so the last copy ends exactly at the end of the buffer.
    for (size_t k = 0; k < entry; k += 4) {
      uint32_t v = rng();
      std::memcpy(&data[k], &v, 4);
    }
    char name[64];
    // At most 100 entries a folder: number 123 becomes dir001/entry00123.bin. The stored name has
    // no leading slash, as zip and unzip need it; the slash is added for calls to the container.
    std::snprintf(name, sizeof name, "dir%03lld/entry%05lld.bin", i / 100, i);
    f.names.push_back(name);
    std::wstring wn = Wide(std::string("/") + name);
    if (f.container->InsertFile(wn.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<long long>(data.size()), nullptr, 0, false) != 0) {
      EVP_MD_CTX_free(md);
      return Fail(f, "InsertFile failed");
    }
    // The digest covers contents alone, in insertion order, so whoever checks against it must read
    // the entries in the order of f.names.
    EVP_DigestUpdate(md, data.data(), data.size());
    std::string onDisk = f.dir + "/zipsrc/" + name;
    FILE* out = nullptr;
    if (std::system(("mkdir -p $(dirname '" + onDisk + "')").c_str()) == 0) out = std::fopen(onDisk.c_str(), "wb");
    bool written = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    // fclose writes out what is still buffered, so a full disk may show only here.
    if (out && std::fclose(out) != 0) written = false;
    if (!written) {
      EVP_MD_CTX_free(md);
      return Fail(f, "cannot write the zip's source files");
    }
  }
  unsigned char d[16];
  unsigned n = 16;
  EVP_DigestFinal_ex(md, d, &n);
  EVP_MD_CTX_free(md);
  f.expected = Hex(d, n);
  if (f.container->Save(false, false) != 0) return Fail(f, "Save failed");
  // Archive order = our order, as unzip -p writes entries in archive order.
  FILE* list = std::fopen((f.dir + "/names.txt").c_str(), "w");
  if (!list) return Fail(f, "cannot write the name list");
  for (const std::string& name : f.names) std::fprintf(list, "%s\n", name.c_str());
  if (std::fclose(list) != 0) return Fail(f, "cannot write the name list");
  // -0 stores without compressing, so unzip has nothing to inflate. Running inside zipsrc makes
  // the archive's names relative and equal to those in f.names, which BM_UnzipAnchor passes back.
  if (std::system(("cd '" + f.dir + "/zipsrc' && zip -q -0 ../big.zip -@ < ../names.txt").c_str()) != 0)
    return Fail(f, "zip failed");
  if (std::system(("rm -rf '" + f.dir + "/zipsrc'").c_str()) != 0) return Fail(f, "cannot clean up");
  if (f.container->Load(wpkg.c_str(), false) != 0) return Fail(f, "Load failed");
  return true;
}

Fixture& Get() {
  static Fixture f;
  // f must exist before Make fills it, hence two statics in this order. Make runs once; a failure
  // is not retried, and its reason stays in f.error.
  static bool made = Make(f);
  (void)made;
  return f;
}

void BM_ExtractAllEntries(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::vector<unsigned char> buf(1 << 20);
  for (auto _ : state) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    for (const std::string& name : f.names) {
      std::wstring wn = Wide("/" + name);
      // Goes in as the room in buf and comes back as the entry's length, so it is set afresh for
      // each entry. A failed extraction hashes no bytes, and the digest check after the loop then
      // reports it.
      long long size = static_cast<long long>(buf.size());
      if (f.container->ExtractFile(wn.c_str(), buf.data(), size, 0, nullptr) != 0) size = 0;
      EVP_DigestUpdate(md, buf.data(), static_cast<size_t>(size));
      f.container->ReleaseExtractCachedData(wn.c_str());
    }
    unsigned char d[16];
    unsigned n = 16;
    EVP_DigestFinal_ex(md, d, &n);
    EVP_MD_CTX_free(md);
    if (Hex(d, n) != f.expected) state.SkipWithError("extracted content differs");
  }
  state.SetBytesProcessed(state.iterations() * f.names.size() * (1 << 20));
}
BENCHMARK(BM_ExtractAllEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// The time includes starting the shell, unzip and md5sum; the hashing matches the MD5 work done in
// BM_ExtractAllEntries.
void BM_UnzipAnchor(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::string cmd = "cd '" + f.dir + "' && unzip -p big.zip";
  for (const std::string& name : f.names) cmd += " '" + name + "'";
  cmd += " | md5sum";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    // Zeroed so that a failed read leaves an empty string, which the comparison below can still
    // take. md5sum's line starts with the 32 digits; the rest is cut off.
    char out[64] = {0};
    if (!p || !std::fgets(out, sizeof out, p)) state.SkipWithError("unzip failed");
    if (p) pclose(p);
    if (f.expected != std::string(out).substr(0, 32)) state.SkipWithError("unzip content differs");
  }
  state.SetBytesProcessed(state.iterations() * f.names.size() * (1 << 20));
}
BENCHMARK(BM_UnzipAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// One round is insert, save and read back, all of it timed. Both callers work on the same loaded
// container and keep writing to the same path; the extraction benchmarks read only f.names, so the
// added entry does not disturb their digest.
void SmallChange(benchmark::State& state, bool incremental) {
  Fixture& f = Get();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  int round = 0;
  for (auto _ : state) {
    // The number makes each round's text differ from the one before, so reading back the previous
    // round's content counts as a failure.
    std::string text = "change " + std::to_string(++round);
    if (f.container->InsertFile(L"/small.txt", reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<long long>(text.size()), nullptr, 0, false) != 0) {
      state.SkipWithError("InsertFile failed");
      break;
    }
    if (f.container->Save(incremental, false) != 0) {
      state.SkipWithError("save failed");
      break;
    }
    // Room in, length out: "change 5" comes back as 8, and only those bytes are compared.
    long long size = 64;
    unsigned char back[64];
    if (f.container->ExtractFile(L"/small.txt", back, size, 0, nullptr) != 0 ||
        std::string(reinterpret_cast<char*>(back), static_cast<size_t>(size)) != text) {
      state.SkipWithError("saved change differs");
      break;
    }
  }
}
void BM_SaveSmallChangeAppend(benchmark::State& state) { SmallChange(state, true); }
void BM_SaveSmallChangeRewrite(benchmark::State& state) { SmallChange(state, false); }
BENCHMARK(BM_SaveSmallChangeAppend)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveSmallChangeRewrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({
      {"BM_ExtractAllEntries/iterations:3", "BM_UnzipAnchor/iterations:3"},
      {"BM_SaveSmallChangeAppend/iterations:5", "BM_SaveSmallChangeRewrite/iterations:2"},
  });
  Fixture& f = Get();
  // The container is released before its package is deleted; left to the static fixture, it would
  // be destroyed after main, with the folder already gone.
  f.container.reset();
  if (!f.dir.empty()) std::system(("rm -rf '" + f.dir + "'").c_str());
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
