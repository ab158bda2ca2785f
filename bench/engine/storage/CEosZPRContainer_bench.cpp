// Package container speed against unzip: extracting every entry of a generated package next
// to `unzip -p` of a zip holding the same entries, and saving one small change by appending a
// revision next to a full rewrite. Both sides hash what they produce; a mismatch fails the run.
//   QX_BENCH_MB (default 200) sets the package size.
#include "engine/base/DKFile.h"
#include "engine/storage/CEosZPRContainer.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Fixture {
  std::string dir, package, zip, expected;
  std::vector<std::string> names;
  std::unique_ptr<IEosContainer> container;
};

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

Fixture& Get() {
  static Fixture f;
  if (!f.package.empty()) return f;
  char tmpl[] = "/tmp/zprbenchXXXXXX";
  f.dir = mkdtemp(tmpl);
  f.package = f.dir + "/big.ktvf";
  f.zip = f.dir + "/big.zip";
  const char* mbEnv = std::getenv("QX_BENCH_MB");
  long long total = (mbEnv ? std::atoll(mbEnv) : 200) << 20;
  const size_t entry = 1 << 20;
  std::mt19937 rng(7);
  f.container.reset(NewContainer(f.dir));
  std::wstring wpkg = Wide(f.package);
  f.container->Create(wpkg.c_str(), 16, 0x0102, 8, 0);
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_md5(), nullptr);
  std::string data(entry, '\0');
  for (long long done = 0, i = 0; done < total; done += entry, ++i) {
    for (size_t k = 0; k < entry; k += 4) {
      uint32_t v = rng();
      std::memcpy(&data[k], &v, 4);
    }
    char name[64];
    std::snprintf(name, sizeof name, "dir%03lld/entry%05lld.bin", i / 100, i);
    f.names.push_back(name);
    std::wstring wn = Wide(std::string("/") + name);
    f.container->InsertFile(wn.c_str(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size(), nullptr, 0, false);
    EVP_DigestUpdate(md, data.data(), data.size());
    std::string onDisk = f.dir + "/zipsrc/" + name;
    std::system(("mkdir -p $(dirname '" + onDisk + "')").c_str());
    FILE* out = std::fopen(onDisk.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), out);
    std::fclose(out);
  }
  unsigned char d[16];
  unsigned n = 16;
  EVP_DigestFinal_ex(md, d, &n);
  EVP_MD_CTX_free(md);
  f.expected = Hex(d, n);
  f.container->Save(false, false);
  // Archive order = our order, as unzip -p writes entries in archive order.
  FILE* list = std::fopen((f.dir + "/names.txt").c_str(), "w");
  for (const std::string& name : f.names) std::fprintf(list, "%s\n", name.c_str());
  std::fclose(list);
  std::system(("cd '" + f.dir + "/zipsrc' && zip -q -0 ../big.zip -@ < ../names.txt").c_str());
  std::system(("rm -rf '" + f.dir + "/zipsrc'").c_str());
  f.container->Load(wpkg.c_str(), false);
  return f;
}

void BM_ExtractAllEntries(benchmark::State& state) {
  Fixture& f = Get();
  std::vector<unsigned char> buf(1 << 20);
  for (auto _ : state) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    for (const std::string& name : f.names) {
      std::wstring wn = Wide("/" + name);
      long long size = static_cast<long long>(buf.size());
      f.container->ExtractFile(wn.c_str(), buf.data(), size, 0, nullptr);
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

void BM_UnzipAnchor(benchmark::State& state) {
  Fixture& f = Get();
  std::string cmd = "cd '" + f.dir + "' && unzip -p big.zip";
  for (const std::string& name : f.names) cmd += " '" + name + "'";
  cmd += " | md5sum";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    char out[64] = {0};
    if (!p || !std::fgets(out, sizeof out, p)) state.SkipWithError("unzip failed");
    if (p) pclose(p);
    if (f.expected != std::string(out).substr(0, 32)) state.SkipWithError("unzip content differs");
  }
  state.SetBytesProcessed(state.iterations() * f.names.size() * (1 << 20));
}
BENCHMARK(BM_UnzipAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

void SmallChange(benchmark::State& state, bool incremental) {
  Fixture& f = Get();
  int round = 0;
  for (auto _ : state) {
    std::string text = "change " + std::to_string(++round);
    f.container->InsertFile(L"/small.txt", reinterpret_cast<const unsigned char*>(text.data()),
                            text.size(), nullptr, 0, false);
    if (f.container->Save(incremental, false) != 0) state.SkipWithError("save failed");
    long long size = 64;
    unsigned char back[64];
    f.container->ExtractFile(L"/small.txt", back, size, 0, nullptr);
    if (std::string(reinterpret_cast<char*>(back), static_cast<size_t>(size)) != text)
      state.SkipWithError("saved change differs");
  }
}
void BM_SaveSmallChangeAppend(benchmark::State& state) { SmallChange(state, true); }
void BM_SaveSmallChangeRewrite(benchmark::State& state) { SmallChange(state, false); }
BENCHMARK(BM_SaveSmallChangeAppend)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveSmallChangeRewrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Fixture& f = Get();
  f.container.reset();
  std::system(("rm -rf '" + f.dir + "'").c_str());
  return 0;
}
