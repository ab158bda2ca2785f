// Engine base speed next to its anchors: GBK to wide conversion of 10 MB next to the iconv
// command, and zip-stream inflate of 50 MB next to zlib's own inflate loop. Each side checks
// its output (bytes against the anchor's, CRC-32 of the expansion) so a fast wrong answer fails.
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosZipStream.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_dir;
double g_iconvSeconds = 0, g_zlibSeconds = 0;

std::string Dir() {
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/engine_base_bench_XXXXXX";
    g_dir = mkdtemp(tmpl);
  }
  return g_dir;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// 10 MB of GBK text: a fixed Chinese and ASCII paragraph, converted by the iconv command.
const std::string& GbkText() {
  static std::string text;
  if (!text.empty()) return text;
  const std::string para =
      "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC\xE8\xBD\xAC\xE6\x8D\xA2 Quorbel "
      "\xE6\xB5\x8B\xE8\xAF\x95\xE6\x95\xB0\xE6\x8D\xAE, 12345.\n";
  std::string utf8;
  while (utf8.size() < 14 * 1024 * 1024) utf8 += para;
  std::ofstream(Dir() + "/in.utf8", std::ios::binary) << utf8;
  std::string cmd = "iconv -f UTF-8 -t GBK '" + Dir() + "/in.utf8' > '" + Dir() + "/in.gbk'";
  if (std::system(cmd.c_str()) != 0) return text;
  text = Slurp(Dir() + "/in.gbk");
  if (text.size() > 10 * 1024 * 1024) text.resize(10 * 1024 * 1024 - (10 * 1024 * 1024) % 38);
  std::ofstream(Dir() + "/in.gbk", std::ios::binary) << text;
  return text;
}

void BM_GbkToWide_IconvCommand(benchmark::State& state) {
  const std::string& gbk = GbkText();
  if (gbk.empty()) return state.SkipWithError("iconv command failed");
  std::string cmd = "iconv -f GBK -t UTF-32LE '" + Dir() + "/in.gbk' > '" + Dir() + "/out.u32'";
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("iconv command failed");
  }
  g_iconvSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                   static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}

void BM_GbkToWide_Engine(benchmark::State& state) {
  const std::string& gbk = GbkText();
  std::string anchor = Slurp(Dir() + "/out.u32");
  if (gbk.empty() || anchor.empty()) return state.SkipWithError("no anchor output");
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    CUnicodeString s(gbk.c_str(), DK_MULTIBYTE_GBK);
    if (s.Length() * sizeof(wchar_t) != anchor.size() ||
        std::memcmp(s.GetBuffer(), anchor.data(), anchor.size()) != 0)
      return state.SkipWithError("conversion differs from the iconv command");
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
  if (g_iconvSeconds > 0) state.counters["ratio_to_iconv"] = secs / g_iconvSeconds;
}

struct ZipInput {
  std::string compressed;
  uLong crc = 0;
  size_t size = 0;
};

const ZipInput& Zip50() {
  static ZipInput in;
  if (in.size) return in;
  const size_t n = 50u * 1024 * 1024;
  std::string data(n, 0);
  unsigned x = 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = (i % 4) ? static_cast<char>('a' + (x >> 16) % 16) : static_cast<char>(x >> 24);
  }
  in.crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
  uLongf bound = compressBound(n);
  in.compressed.resize(bound);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(&data[0]);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = reinterpret_cast<Bytef*>(&in.compressed[0]);
  z.avail_out = static_cast<uInt>(bound);
  deflate(&z, Z_FINISH);
  in.compressed.resize(z.total_out);
  deflateEnd(&z);
  in.size = n;
  return in;
}

void BM_Inflate50_ZlibLoop(benchmark::State& state) {
  const ZipInput& in = Zip50();
  std::vector<unsigned char> out(65536);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.compressed.data()));
    z.avail_in = static_cast<uInt>(in.compressed.size());
    uLong crc = 0;
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = 65536;
      rc = inflate(&z, Z_SYNC_FLUSH);
      crc = crc32(crc, out.data(), 65536 - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || crc != in.crc) return state.SkipWithError("zlib output differs");
  }
  g_zlibSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                  static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
}

void BM_Inflate50_EngineZipStream(benchmark::State& state) {
  const ZipInput& in = Zip50();
  std::vector<unsigned char> out(65536);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    IEosStream* mem = new CEosMemoryStream(reinterpret_cast<unsigned char*>(const_cast<char*>(in.compressed.data())),
                                           static_cast<long long>(in.compressed.size()),
                                           static_cast<long long>(in.compressed.size()));
    CEosZipStream zip(mem, true);
    if (zip.Open(1) != 0) return state.SkipWithError("open failed");
    uLong crc = 0;
    long long got = 0, total = 0;
    long rc;
    while ((rc = zip.GetData(out.data(), 65536, got)) == 0 && got > 0) {
      crc = crc32(crc, out.data(), static_cast<uInt>(got));
      total += got;
    }
    if (rc != 0 || crc != in.crc || total != static_cast<long long>(in.size))
      return state.SkipWithError("zip stream output differs");
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
  if (g_zlibSeconds > 0) state.counters["ratio_to_zlib"] = secs / g_zlibSeconds;
}

}  // namespace

BENCHMARK(BM_GbkToWide_IconvCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GbkToWide_Engine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Inflate50_ZlibLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Inflate50_EngineZipStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_dir.empty()) std::system(("rm -rf '" + g_dir + "'").c_str());
  return 0;
}
